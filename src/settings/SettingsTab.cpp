#include "settings/SettingsTab.h"

namespace tarnwick {

QString settingsTabRawValue(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::preferences:
        return QStringLiteral("preferences");
    case SettingsTab::notifications:
        return QStringLiteral("notifications");
    case SettingsTab::sounds:
        return QStringLiteral("sounds");
    case SettingsTab::tools:
        return QStringLiteral("tools");
    case SettingsTab::screensaver:
        return QStringLiteral("screensaver");
    case SettingsTab::account:
        return QStringLiteral("account");
    case SettingsTab::aws:
        return QStringLiteral("aws");
    case SettingsTab::diagnostics:
        return QStringLiteral("diagnostics");
    case SettingsTab::logs:
        return QStringLiteral("logs");
    case SettingsTab::about:
        return QStringLiteral("about");
    }
    return {};
}

std::optional<SettingsTab> settingsTabFromRawValue(const QString &raw) {
    for (const SettingsTab tab : allSettingsTabs) {
        if (settingsTabRawValue(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

bool settingsTabInTabBar(SettingsTab tab) {
    return tab != SettingsTab::diagnostics && tab != SettingsTab::logs;
}

size_t qHash(SettingsTab tab, size_t seed) noexcept {
    return ::qHash(settingsTabRawValue(tab), seed);
}

} // namespace tarnwick
