// The one settings router and the settings page list of the shell's sidebar.
#include "settings/SettingsRouter.h"
#include "settings/SettingsSidebarPages.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

using tarnwick::allSettingsTabs;
using tarnwick::SettingsRouter;
using tarnwick::SettingsSidebarPages;
using tarnwick::SettingsTab;

TEST(SettingsRouter, StartsOnGeneralAndAnnouncesOnlyANewTabOnceStored) {
    SettingsRouter router;
    EXPECT_EQ(router.tab(), SettingsTab::preferences);
    EXPECT_EQ(router.tabName(), QStringLiteral("preferences"));
    QSignalSpy changes(&router, &SettingsRouter::tabChanged);
    SettingsTab seen = SettingsTab::preferences;
    QObject::connect(&router, &SettingsRouter::tabChanged, [&](SettingsTab) { seen = router.tab(); });
    router.setTab(SettingsTab::preferences);
    EXPECT_EQ(changes.count(), 0);
    router.setTab(SettingsTab::logs);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<SettingsTab>(), SettingsTab::logs);
    EXPECT_EQ(seen, SettingsTab::logs) << "followers read the new tab";
    router.setTab(SettingsTab::logs);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(router.tabName(), QStringLiteral("logs"));
}

TEST(SettingsSidebarPages, ListsFivePagesWithTheirTitles) {
    QStringList rows;
    for (const SettingsSidebarPages::Entry &entry : SettingsSidebarPages::pages()) {
        rows << tarnwick::settingsTabRawValue(entry.tab) + QLatin1Char('=') + entry.title;
    }
    EXPECT_EQ(rows, QStringList({"preferences=General", "notifications=Notifications", "tools=Tools", "account=Account",
                                 "about=About"}));
}

TEST(SettingsSidebarPages, MarksItsOwnRowAndAboutForDiagnosticsAndLogs) {
    struct Case {
        SettingsTab current;
        int row; // -1: no row is marked
    };
    const std::vector<Case> cases{
        {SettingsTab::preferences, 0}, {SettingsTab::notifications, 1}, {SettingsTab::sounds, -1},
        {SettingsTab::tools, 2},       {SettingsTab::screensaver, -1},  {SettingsTab::account, 3},
        {SettingsTab::aws, -1},        {SettingsTab::diagnostics, 4},   {SettingsTab::logs, 4},
        {SettingsTab::about, 4},
    };
    ASSERT_EQ(cases.size(), allSettingsTabs.size());
    for (const Case &c : cases) {
        SCOPED_TRACE(tarnwick::settingsTabRawValue(c.current).toStdString());
        EXPECT_EQ(SettingsSidebarPages::rowIndex(c.current), c.row);
        const auto &pages = SettingsSidebarPages::pages();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(SettingsSidebarPages::isSelected(pages[i].tab, c.current), static_cast<int>(i) == c.row);
        }
    }
}

TEST(SettingsTab, DiagnosticsAndLogsAreLeftOutOfTheTabBar) {
    QStringList shown;
    for (const SettingsTab tab : allSettingsTabs) {
        if (tarnwick::settingsTabInTabBar(tab)) {
            shown << tarnwick::settingsTabRawValue(tab);
        }
    }
    EXPECT_EQ(shown, QStringList({"preferences", "notifications", "sounds", "tools", "screensaver", "account", "aws",
                                  "about"}));
}
