#include "settings/SettingsTab.h"
#include "ui/kit/GlyphPaths.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <QStringList>

using tarnwick::allSettingsTabs;
using tarnwick::SettingsTab;
using tarnwick::settingsTabFromRawValue;
using tarnwick::settingsTabRawValue;

TEST(SettingsTab, CasesInOrderWithTheirNamesAsRawValuesAndBack) {
    QStringList raw;
    for (const SettingsTab tab : allSettingsTabs) {
        raw << settingsTabRawValue(tab);
        EXPECT_EQ(settingsTabFromRawValue(settingsTabRawValue(tab)), tab);
    }
    EXPECT_EQ(raw, QStringList({"preferences", "notifications", "sounds", "tools", "screensaver", "account", "aws",
                                "diagnostics", "logs", "about"}));
    for (const QString &unknown :
         {QString(), QStringLiteral("Sounds"), QStringLiteral("sounds "), QStringLiteral("settings")}) {
        EXPECT_FALSE(settingsTabFromRawValue(unknown).has_value()) << unknown.toStdString();
    }
}

TEST(SettingsTab, HashesByRawValueAndKeysAHash) {
    for (const SettingsTab tab : allSettingsTabs) {
        EXPECT_EQ(qHash(tab, 7u), qHash(settingsTabRawValue(tab), 7u));
    }
    QHash<SettingsTab, int> seen;
    for (const SettingsTab tab : allSettingsTabs) {
        seen[tab] += 1;
    }
    seen[SettingsTab::logs] += 1;
    EXPECT_EQ(seen.size(), 10);
    EXPECT_EQ(seen.value(SettingsTab::logs), 2);
}

TEST(SettingsTab, TitlesShellPageTitlesAndTabBarDigits) {
    const struct {
        SettingsTab tab;
        const char *title;
        const char *shellTitle; // nullptr: none
        int digit;              // 0: none
    } cases[] = {
        {SettingsTab::preferences, "Preferences", "General", 1},
        {SettingsTab::notifications, "Notifications", "Notifications", 2},
        {SettingsTab::sounds, "Sounds", nullptr, 3},
        {SettingsTab::tools, "Tools", "Tools", 4},
        {SettingsTab::screensaver, "Screensaver", "Screensaver", 5},
        {SettingsTab::account, "Account", "Account", 6},
        {SettingsTab::aws, "AWS", "Infra costs", 7},
        {SettingsTab::diagnostics, "Diagnostics", nullptr, 0},
        {SettingsTab::logs, "Logs", nullptr, 0},
        {SettingsTab::about, "About", nullptr, 8},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.title);
        EXPECT_EQ(tarnwick::settingsTabTitle(test.tab), QString::fromUtf8(test.title));
        EXPECT_EQ(tarnwick::settingsTabShellPageTitle(test.tab),
                  test.shellTitle ? std::optional<QString>(QString::fromUtf8(test.shellTitle)) : std::nullopt);
        EXPECT_EQ(tarnwick::settingsTabShortcutDigit(test.tab),
                  test.digit > 0 ? std::optional<int>(test.digit) : std::nullopt);
    }
    const std::vector<SettingsTab> expected{SettingsTab::preferences, SettingsTab::notifications, SettingsTab::sounds,
                                            SettingsTab::tools,       SettingsTab::screensaver,   SettingsTab::account,
                                            SettingsTab::aws,         SettingsTab::about};
    EXPECT_EQ(tarnwick::settingsTabBarTabs(), expected);
    EXPECT_EQ(&tarnwick::settingsTabBarTabs(), &tarnwick::settingsTabBarTabs());
}

TEST(SettingsTab, IconsAreTheKitsTenTabGeometries) {
    EXPECT_EQ(&tarnwick::settingsTabIcon(SettingsTab::preferences), &tarnwick::GlyphPaths::sliders);
    EXPECT_EQ(&tarnwick::settingsTabIcon(SettingsTab::sounds), &tarnwick::GlyphPaths::speaker);
    EXPECT_EQ(&tarnwick::settingsTabIcon(SettingsTab::aws), &tarnwick::GlyphPaths::cloud);
    EXPECT_EQ(&tarnwick::settingsTabIcon(SettingsTab::about), &tarnwick::GlyphPaths::info);
    QSet<QString> outlines;
    for (const SettingsTab tab : allSettingsTabs) {
        outlines.insert(QString::fromLatin1(tarnwick::settingsTabIcon(tab).outline));
    }
    EXPECT_EQ(outlines.size(), 10);
}
