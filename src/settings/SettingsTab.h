#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace tarnwick {

// The settings pages, in their order. Each is known by its raw value, which is the case's name; the raw value is
// also what a tab hashes by.
enum class SettingsTab {
    preferences,
    notifications,
    sounds,
    tools,
    screensaver,
    account,
    aws,
    diagnostics,
    logs,
    about
};

// Every tab in order.
inline constexpr std::array<SettingsTab, 10> allSettingsTabs{
    SettingsTab::preferences, SettingsTab::notifications, SettingsTab::sounds, SettingsTab::tools,
    SettingsTab::screensaver, SettingsTab::account,       SettingsTab::aws,    SettingsTab::diagnostics,
    SettingsTab::logs,        SettingsTab::about};

QString settingsTabRawValue(SettingsTab tab);
// The tab of a raw value (exact match), or none.
std::optional<SettingsTab> settingsTabFromRawValue(const QString &raw);

// Whether the tab has a place in the settings tab bar: all but Diagnostics and Logs, which are reached from the
// About page (and Diagnostics from the status bar's menu).
bool settingsTabInTabBar(SettingsTab tab);

// Hashes the raw value, so that equal tabs hash alike whatever their numbering.
size_t qHash(SettingsTab tab, size_t seed = 0) noexcept;

} // namespace tarnwick
