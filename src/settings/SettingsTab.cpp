/*
 * Gives each settings tab its fixed facts: raw value, titles, icon, place in the tab bar and
 * shortcut digit. The facts come from switches over the tab. The reverse lookup and the bar's list
 * instead walk allSettingsTabs, so a tab's place there decides its place in the bar. The bar's
 * list is built once, and the shortcut digits are positions in it.
 */
#include "settings/SettingsTab.h"

#include "ui/kit/GlyphPaths.h"

namespace tarnwick {

// There is no default case, so a compiler with switch warnings on can name a tab left out here.
// The lookup from a raw value and the hash both go through these strings, so no two tabs may share
// one.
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

// Compares against each tab's own raw value, so the two directions can't drift apart. The match is
// exact and case-sensitive: "aws" finds a tab, "AWS" and an empty string give nullopt.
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

QString settingsTabTitle(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::preferences:
        return QStringLiteral("Preferences");
    case SettingsTab::notifications:
        return QStringLiteral("Notifications");
    case SettingsTab::sounds:
        return QStringLiteral("Sounds");
    case SettingsTab::tools:
        return QStringLiteral("Tools");
    case SettingsTab::screensaver:
        return QStringLiteral("Screensaver");
    case SettingsTab::account:
        return QStringLiteral("Account");
    case SettingsTab::aws:
        return QStringLiteral("AWS");
    case SettingsTab::diagnostics:
        return QStringLiteral("Diagnostics");
    case SettingsTab::logs:
        return QStringLiteral("Logs");
    case SettingsTab::about:
        return QStringLiteral("About");
    }
    return {};
}

// The title may differ from the tab's own: preferences is "General" here and aws is "Infra costs".
// Nullopt means the page has no such title, which a caller must tell apart from an empty one.
std::optional<QString> settingsTabShellPageTitle(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::preferences:
        return QStringLiteral("General");
    case SettingsTab::notifications:
        return QStringLiteral("Notifications");
    case SettingsTab::tools:
        return QStringLiteral("Tools");
    case SettingsTab::screensaver:
        return QStringLiteral("Screensaver");
    case SettingsTab::account:
        return QStringLiteral("Account");
    case SettingsTab::aws:
        return QStringLiteral("Infra costs");
    // Listed one by one rather than left to a default, so that a new tab needs a decision here.
    case SettingsTab::sounds:
    case SettingsTab::diagnostics:
    case SettingsTab::logs:
    case SettingsTab::about:
        return std::nullopt;
    }
    return std::nullopt;
}

const AccentGlyph::Geometry &settingsTabIcon(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::preferences:
        return GlyphPaths::sliders;
    case SettingsTab::notifications:
        return GlyphPaths::bellBadge;
    case SettingsTab::sounds:
        return GlyphPaths::speaker;
    case SettingsTab::tools:
        return GlyphPaths::terminal;
    case SettingsTab::screensaver:
        return GlyphPaths::monitor;
    case SettingsTab::account:
        return GlyphPaths::person;
    case SettingsTab::aws:
        return GlyphPaths::cloud;
    case SettingsTab::diagnostics:
        return GlyphPaths::heartPulse;
    case SettingsTab::logs:
        return GlyphPaths::document;
    // Shares the final return, which also gives a value outside the enumeration a valid reference.
    case SettingsTab::about:
        break;
    }
    return GlyphPaths::info;
}

// The lambda runs on the first call only. Later calls return the same vector, so the reference
// stays valid until the program's static objects are destroyed.
const std::vector<SettingsTab> &settingsTabBarTabs() {
    static const std::vector<SettingsTab> tabs = [] {
        std::vector<SettingsTab> list;
        for (const SettingsTab tab : allSettingsTabs) {
            if (settingsTabInTabBar(tab)) {
                list.push_back(tab);
            }
        }
        return list;
    }();
    return tabs;
}

// Digits start at 1 and stop at 9: the bar's first tab gets 1, its ninth 9, a tenth nullopt. A tab
// outside the bar is never found and has no digit either.
std::optional<int> settingsTabShortcutDigit(SettingsTab tab) {
    const std::vector<SettingsTab> &tabs = settingsTabBarTabs();
    for (size_t index = 0; index < tabs.size() && index < 9; ++index) {
        if (tabs[index] == tab) {
            return static_cast<int>(index) + 1;
        }
    }
    return std::nullopt;
}

// Equal tabs have equal raw values and so equal hashes, and a tab hashes as its raw string does
// under the same seed.
size_t qHash(SettingsTab tab, size_t seed) noexcept {
    return ::qHash(settingsTabRawValue(tab), seed);
}

} // namespace tarnwick
