// The one settings router and the settings page list of the shell's sidebar.
#include "settings/SettingsRouter.h"
#include "costs/CostsSettingsTab.h"
#include "saver-app/ScreensaverSettingsTab.h"
#include "settings/SettingsSidebarPages.h"
#include "sounds/SoundsSettingsTab.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

using tarnwick::SettingsRouter;
using tarnwick::SettingsSidebarPages;
using tarnwick::SettingsTab;

// The General page has the raw value "preferences", which is also where a new router starts.
TEST(SettingsRouter, StartsOnGeneralAndAnnouncesOnlyANewTabOnceStored) {
    SettingsRouter router;
    EXPECT_EQ(router.tab(), SettingsTab::preferences);
    EXPECT_EQ(router.tabName(), QStringLiteral("preferences"));
    QSignalSpy changes(&router, &SettingsRouter::tabChanged);
    SettingsTab seen = SettingsTab::preferences;
    // Reads the router inside the slot instead of using the signal's argument, which shows that
    // the tab is stored before the change is announced.
    QObject::connect(&router, &SettingsRouter::tabChanged, [&](const SettingsTab &) { seen = router.tab(); });
    // Setting the current tab again emits nothing, so followers aren't told of a change that
    // didn't happen.
    router.setTab(SettingsTab::preferences);
    EXPECT_EQ(changes.count(), 0);
    router.setTab(SettingsTab::logs);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<SettingsTab>(), SettingsTab::logs);
    EXPECT_EQ(seen, SettingsTab::logs) << "followers read the new tab";
    router.setTab(SettingsTab::logs);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(router.tabName(), QStringLiteral("logs"));

    // A feature's tab, by its key or its raw value, is announced as the app's own are.
    router.setTab(tarnwick::SoundsSettingsTab::key);
    // The raw value "aws" resolves to the costs tab's key. With logs and sounds before it, this is
    // the third announcement.
    router.showTab(QStringLiteral("aws"));
    ASSERT_EQ(changes.count(), 3);
    EXPECT_EQ(changes.at(1).at(0).value<SettingsTab>(), tarnwick::SoundsSettingsTab::key);
    EXPECT_EQ(changes.at(2).at(0).value<SettingsTab>(), tarnwick::CostsSettingsTab::key);
    EXPECT_EQ(router.tab(), tarnwick::CostsSettingsTab::key);
}

TEST(SettingsSidebarPages, ListsFivePagesWithTheirTitles) {
    QStringList rows;
    for (const SettingsSidebarPages::Entry &entry : SettingsSidebarPages::pages()) {
        // Joins raw value and title so that one comparison covers the order, the keys and the
        // titles of the pages.
        rows << entry.tab.rawValue() + QLatin1Char('=') + entry.title;
    }
    EXPECT_EQ(rows, QStringList({"preferences=General", "notifications=Notifications", "tools=Tools", "account=Account",
                                 "about=About"}));
}

TEST(SettingsSidebarPages, MarksItsOwnRowAndAboutForDiagnosticsAndLogs) {
    struct Case {
        SettingsTab current;
        int row; // -1: no row is marked
    };
    // Rows count from 0 in the order of the page list. Diagnostics and logs have no row of their
    // own and mark About, row 4; the feature tabs and an unknown tab mark none.
    const std::vector<Case> cases{
        {SettingsTab::preferences, 0},
        {SettingsTab::notifications, 1},
        {tarnwick::SoundsSettingsTab::key, -1},
        {SettingsTab::tools, 2},
        {tarnwick::ScreensaverSettingsTab::key, -1},
        {SettingsTab::account, 3},
        {tarnwick::CostsSettingsTab::key, -1},
        {SettingsTab::diagnostics, 4},
        {SettingsTab::logs, 4},
        {SettingsTab::about, 4},
        {SettingsTab(QStringLiteral("example")), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.current.rawValue().toStdString());
        EXPECT_EQ(SettingsSidebarPages::rowIndex(c.current), c.row);
        const auto &pages = SettingsSidebarPages::pages();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // The index is cast to int so that -1 compares as a negative number and matches no
            // page. For logs the result is true at index 4 and false at 0 to 3.
            EXPECT_EQ(SettingsSidebarPages::isSelected(pages[i].tab, c.current), static_cast<int>(i) == c.row);
        }
    }
}
