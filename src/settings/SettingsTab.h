#pragma once

#include "ui/kit/AccentGlyph.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>
#include <vector>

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

// The tab's own title, as the tab bar shows it: "Preferences", "Notifications", "Sounds", "Tools", "Screensaver",
// "Account", "AWS", "Diagnostics", "Logs", "About".
QString settingsTabTitle(SettingsTab tab);
// The title above the page when the settings stand in the shell window: "General", "Notifications", "Tools",
// "Screensaver", "Account" and "Infra costs"; none for Sounds, Diagnostics, Logs and About, whose pages carry
// their own headings.
std::optional<QString> settingsTabShellPageTitle(SettingsTab tab);

// The tab's icon: one of the kit's ten two-tone tab geometries.
const AccentGlyph::Geometry &settingsTabIcon(SettingsTab tab);

// The tabs of the tab bar, in order: every tab but Diagnostics and Logs.
const std::vector<SettingsTab> &settingsTabBarTabs();
// The digit of the tab's Ctrl+digit shortcut: its place in the tab bar counted from 1, up to 9; none for a tab
// without a place there.
std::optional<int> settingsTabShortcutDigit(SettingsTab tab);

// Hashes the raw value, so that equal tabs hash alike whatever their numbering.
size_t qHash(SettingsTab tab, size_t seed = 0) noexcept;

} // namespace tarnwick
