// The rules of the shell window's view, without drawing it: the features listed, the open rows, the page lists
// and the pager, the window's height, the folded sidebar kept in the preferences, the clean-up refresh and the
// question.
#include "SidebarFakes.h"

#include "awake/AwakeModel.h"
#include "awake/AwakePlace.h"
#include "crew/views/CrewPlace.h"
#include "dashboard/DashboardPlace.h"
#include "disk/DiskPlace.h"
#include "disk/DiskQuestion.h"
#include "platform/Preferences.h"
#include "settings/SettingsPlace.h"
#include "settings/SettingsRouter.h"
#include "ui/shell/AppShellModel.h"
#include "ui/shell/ShellRouter.h"

#include "AppShellEntriesForTests.h"
#include "QtMessageGuard.h"
#include "RefusedGlyphs.h"
#include "TempHome.h"
#include "costs/CostsSettingsTab.h"
#include "saver-app/ScreensaverSettingsTab.h"
#include "sounds/SoundsSettingsTab.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

#include <memory>

using tarnwick::AppShellModel;
using tarnwick::AwakeModel;
using tarnwick::AwakePlace;
using tarnwick::AwakeView;
using tarnwick::CrewPage;
using tarnwick::CrewPlace;
using tarnwick::DashboardPlace;
using tarnwick::DiskItem;
using tarnwick::DiskPlace;
using tarnwick::DiskQuestion;
using tarnwick::DiskView;
using tarnwick::SettingsPlace;
using tarnwick::SettingsRouter;
using tarnwick::SettingsTab;
using tarnwick::ShellPageEntry;
using tarnwick::ShellParts;
using tarnwick::ShellPlace;
using tarnwick::ShellRegistry;
using tarnwick::ShellRouter;
using tarnwick::test::FakeDiskMonitor;
using tarnwick::test::TempHome;

namespace {

// Reduces the features to their titles in the order given, so one comparison of string lists
// checks membership, order and duplicates at once and a failure prints both lists whole.
QStringList titlesOf(const std::vector<ShellRegistry::Feature> &features) {
    QStringList titles;
    for (const ShellRegistry::Feature &feature : features) {
        titles << feature.title;
    }
    return titles;
}

// The same reduction for page entries. The element type of the vector picks the overload, so
// listedFeatures() and pageList() are both read through titlesOf().
QStringList titlesOf(const std::vector<ShellPageEntry> &entries) {
    QStringList titles;
    for (const ShellPageEntry &entry : entries) {
        titles << entry.title;
    }
    return titles;
}

// The titles of the open rows, Settings included.
QStringList openRows(const AppShellModel &model) {
    // A list rather than one title, so that two rows open at the same time fail a comparison with
    // a single expected title.
    QStringList open;
    for (const QVariant &row : model.featureRows()) {
        if (row.toMap().value(QStringLiteral("open")).toBool()) {
            open << row.toMap().value(QStringLiteral("title")).toString();
        }
    }
    // The Settings row is not part of featureRows(), so it is asked for on its own and comes last
    // in the result.
    if (model.settingsRow().value(QStringLiteral("open")).toBool()) {
        open << model.settingsRow().value(QStringLiteral("title")).toString();
    }
    return open;
}

class AppShellModelTest : public ::testing::Test {
protected:
    AppShellModelTest()
        : preferences(home.file(QStringLiteral("prefs.json"))) {
        // The entries are in the registry before a test body runs, so the first model a test
        // builds already has features to list. A test that needs more entries registers them
        // before it calls model().
        tarnwick::test::registerTheAppsShellEntries(registry);
    }

    // The two optional features are turned off in different ways: the crew is there unless its key
    // is in switchedOff, while Awake is there when its object is in the parts. parts(false, false)
    // therefore gives switchedOff {"crew"} and objects {"disk"}; parts(true, true) gives an empty
    // switchedOff and objects {"awake", "disk"}.
    ShellParts parts(bool crew, bool withAwake, AwakeModel *model = nullptr) {
        ShellParts made;
        if (!crew) {
            made.switchedOff.insert(QStringLiteral("crew"));
        }
        // A model passed in takes the place of the fixture's own, but only together with
        // withAwake; with withAwake false it is ignored.
        if (withAwake) {
            made.objects.insert(QStringLiteral("awake"), model != nullptr ? model : &awake);
        }
        // The disk monitor is put in for every combination, so its recorded refreshes can be read
        // whatever the other parts are.
        made.objects.insert(QStringLiteral("disk"), &disk);
        made.settingsRouter = &settings;
        return made;
    }

    // Builds a new model on every call, over the one router and the one preferences object of the
    // fixture. Two models of the same test therefore see the same place and the same folded state,
    // which the tests use to stand for two windows. A model not kept in a variable dies at the end
    // of its statement.
    std::unique_ptr<AppShellModel> model(bool crew = true, bool withAwake = true, AwakeModel *awakeModel = nullptr) {
        return std::make_unique<AppShellModel>(&router, parts(crew, withAwake, awakeModel), tarnwick::ShellPage(),
                                               registry, &preferences);
    }

    // Declared before the preferences, because members are built in the order of declaration and
    // the path of prefs.json is taken from this folder. It also goes after them when the fixture
    // is destroyed.
    TempHome home;
    tarnwick::platform::Preferences preferences;
    ShellRouter router;
    SettingsRouter settings;
    // Built with false, this model has no "Lid closed" page; a test that wants the page passes a
    // model built with true.
    AwakeModel awake{false};
    // Keeps the argument of every refresh in its refreshes list, so the tests can count the
    // refreshes and see what they were called with.
    FakeDiskMonitor disk;
    ShellRegistry registry;
};

} // namespace

TEST_F(AppShellModelTest, TheSidebarListsItsFeaturesInOrderWithSettingsApart) {
    // With neither optional feature present, the other six keep their order and close up around
    // the gap.
    EXPECT_EQ(titlesOf(model(false, false)->listedFeatures()),
              QStringList({"Dashboard", "Leaderboard", "Clean up", "Infra costs", "Screensaver", "Sounds"}));
    EXPECT_EQ(
        titlesOf(model(true, true)->listedFeatures()),
        QStringList({"Dashboard", "Leaderboard", "Crew", "Awake", "Clean up", "Infra costs", "Screensaver", "Sounds"}));
    // With one of the two optional features missing, the other stands at index 2, right after
    // Leaderboard at 1. With both, the list above puts Crew at 2 and Awake at 3.
    EXPECT_EQ(titlesOf(model(false, true)->listedFeatures()).indexOf("Awake"), 2);
    EXPECT_EQ(titlesOf(model(true, false)->listedFeatures()).indexOf("Crew"), 2);
    const auto shell = model();
    EXPECT_EQ(shell->settingsTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(shell->settingsGlyph(), tarnwick::Glyph::symbol("gearshape").toVariantMap());
    // Each row with its key, title and symbol, and the place it opens.
    struct Row {
        const char *key;
        const char *title;
        const char *symbol;
        ShellPlace place;
    };
    // In sidebar order, with Settings last: the loop takes the last row from settingsRow() and the
    // others from featureList(). Infra costs, Screensaver and Sounds open places made by
    // SettingsPlace, yet each is a feature with a row of its own.
    const std::vector<Row> table{
        {"dashboard", "Dashboard", "chart.bar", DashboardPlace::dashboard()},
        {"leaderboard", "Leaderboard", "trophy", DashboardPlace::leaderboard()},
        {"crew", "Crew", "person.2", CrewPlace::of(CrewPage::overview())},
        {"awake", "Awake", "moon", AwakePlace::of(AwakeView::Page::overview)},
        {"cleanUp", "Clean up", "internaldrive", DiskPlace::of(DiskView::Page())},
        {"aws", "Infra costs", "dollarsign.circle", SettingsPlace::of(tarnwick::CostsSettingsTab::key)},
        {"screensaver", "Screensaver", "display", SettingsPlace::of(tarnwick::ScreensaverSettingsTab::key)},
        {"sounds", "Sounds", "speaker.wave.2", SettingsPlace::of(tarnwick::SoundsSettingsTab::key)},
        {"settings", "Settings", "gearshape", SettingsPlace::of(SettingsTab::preferences)},
    };
    const QVariantList rows = shell->featureList();
    // Stops the test on a mismatch, because the loop indexes featureList() by the table's
    // positions. Here 8 listed rows and the Settings row make the table's 9.
    ASSERT_EQ(rows.size() + 1, static_cast<qsizetype>(table.size()));
    for (size_t i = 0; i < table.size(); ++i) {
        const Row &row = table[i];
        // Indices 0 to 7 read the listed features; index 8, the last, reads the Settings row,
        // which featureList() leaves out.
        const QVariantMap shown =
            i < table.size() - 1 ? rows.at(static_cast<qsizetype>(i)).toMap() : shell->settingsRow();
        EXPECT_EQ(shown.value("feature").toString(), QString::fromLatin1(row.key));
        EXPECT_EQ(shown.value("title").toString(), QString::fromLatin1(row.title));
        EXPECT_EQ(shown.value("glyph").toMap(), tarnwick::Glyph::symbol(row.symbol).toVariantMap()) << row.key;
        // The key goes both ways: select() turns it into a place on the router, and openFeature()
        // has to turn that place back into the same key. For "sounds" this shows that a settings
        // place can open a row other than Settings.
        shell->select(QString::fromLatin1(row.key));
        EXPECT_EQ(router.place(), row.place) << row.key;
        // The feature of a feature's place is the feature itself.
        EXPECT_EQ(shell->openFeature(), QString::fromLatin1(row.key));
    }
}

// A sidebar entry whose icon the sidebar cannot draw is refused as it is registered, with a warning; an entry of
// that key already there stays as it was.
TEST(ShellRegistryGlyphs, AnEntryWhoseIconCannotBeDrawnIsRefused) {
    tarnwick::ShellRegistry registry;
    tarnwick::test::registerTheAppsShellEntries(registry);
    // Taken before the refusals as the value to compare with afterwards, so a refused entry that
    // still changed the icon would be noticed.
    const tarnwick::Glyph awake = registry.feature(QStringLiteral("awake"))->glyph;
    for (const tarnwick::test::RefusedGlyph &c : tarnwick::test::refusedGlyphs()) {
        SCOPED_TRACE(c.name);
        // One key that is new and one that is taken: a refusal must neither add an entry nor write
        // over the one that is there.
        for (const char *key : {"broken", "awake"}) {
            // The pattern is anchored at the start and names the key, so a warning about another
            // entry does not match. The fault text is escaped because it is plain text and may
            // hold characters that mean something in a regular expression. The allowance lives for
            // one pass of the loop, so matched() counts the warnings of this one call.
            const tarnwick::test::ScopedQtMessageAllowance warning(
                QStringLiteral("^The shell window's sidebar refuses the entry \"") + QString::fromLatin1(key) +
                QStringLiteral("\": ") + QRegularExpression::escape(QString::fromUtf8(c.fault)));
            EXPECT_FALSE(registry.registerFeature({.key = QString::fromLatin1(key),
                                                   .title = QStringLiteral("Broken"),
                                                   .glyph = c.glyph,
                                                   .order = 5,
                                                   .place = DashboardPlace::dashboard()}));
            EXPECT_EQ(warning.matched(), 1);
        }
        EXPECT_FALSE(registry.feature(QStringLiteral("broken")));
        // The refused entry carried the title "Broken", so finding "Awake" here shows that the
        // earlier entry was not replaced in part either.
        EXPECT_EQ(registry.feature(QStringLiteral("awake"))->title, QStringLiteral("Awake"));
        EXPECT_EQ(registry.feature(QStringLiteral("awake"))->glyph, awake);
    }
}

TEST(AppShellRules, TheWindowIsAlways870WideAndItsHeightFollowsTheScreen) {
    struct Case {
        std::optional<double> visible;
        int height;
    };
    // The expected heights follow one rule: the visible height less 80, kept between 480 and 790,
    // with the fraction dropped. 600 gives 520; 400 would give 320 and is raised to 480; 1200
    // would give 1120 and is cut to 790; 869.5 gives 789.5 and so 789. The edges 560 and 870 land
    // exactly on the two limits, and no screen height at all gives the upper one.
    for (const Case &c : std::vector<Case>{
             {600, 520}, {400, 480}, {1200, 790}, {std::nullopt, 790}, {870, 790}, {560, 480}, {869.5, 789}}) {
        // The case without a screen height is printed as -1 on failure, which none of the real
        // heights uses.
        EXPECT_EQ(AppShellModel::windowHeight(c.visible), c.height) << c.visible.value_or(-1);
    }
    EXPECT_EQ(AppShellModel::windowWidth, 870);
}

TEST_F(AppShellModelTest, EachFeatureWalksItsOwnPages) {
    const auto shell = model();
    // Five entries, although Settings has more places: Diagnostics and Logs have none of their own
    // and are counted as About by pageIndex().
    EXPECT_EQ(titlesOf(shell->pageList("settings")),
              QStringList({"General", "Notifications", "Tools", "Account", "About"}));
    EXPECT_EQ(titlesOf(shell->pageList("crew")), QStringList({"Today", "Hire", "Calendar", "Digest"}));
    EXPECT_EQ(titlesOf(shell->pageList("cleanUp")),
              QStringList({"Overview", "Worktrees", "Scratch", "Old versions", "npx tools", "Automation", "Sharing",
                           "History", "File indexing", "Backups", "Synced folders"}));
    // Xcode's pages are not walked: nothing of theirs exists on this system.
    for (const ShellPageEntry &entry : shell->pageList("cleanUp")) {
        // Both the page and its item kind are optional. A page without a kind passes; an entry
        // fails when it has a kind and foundHere() denies that kind.
        const std::optional<DiskView::Page> page = DiskPlace::page(entry.place);
        EXPECT_FALSE(page && page->itemKind() && !DiskItem::foundHere(*page->itemKind())) << entry.title.toStdString();
    }
    // Declared before the model that points to it, and used in place of the fixture's awake, which
    // was built without the lid page. The model in the next statement is a temporary, so it is
    // gone long before this one.
    AwakeModel lid(true);
    EXPECT_EQ(titlesOf(model(true, true, &lid)->pageList("awake")),
              QStringList({"Overview", "Sessions", "Agents", "Timer", "Apps", "Lid closed", "Limits", "Log"}));
    EXPECT_FALSE(titlesOf(shell->pageList("awake")).contains("Lid closed"));
    // These features have nothing to walk through, so their list is empty rather than a list of
    // one page. The pager depends on that to stay hidden for them.
    for (const char *feature : {"dashboard", "leaderboard", "aws", "screensaver", "sounds"}) {
        EXPECT_TRUE(shell->pageList(QString::fromLatin1(feature)).empty()) << feature;
    }
}

TEST_F(AppShellModelTest, DiagnosticsAndLogsStandForAboutAndAMembersPageHasNoEntry) {
    const auto shell = model();
    const auto settingsPages = shell->pageList("settings");
    const auto about = AppShellModel::pageIndex(settingsPages, SettingsPlace::of(SettingsTab::about));
    // Without this stop, a list that lacked About would give an empty index, and the next two
    // comparisons would pass by comparing empty with empty.
    ASSERT_TRUE(about);
    EXPECT_EQ(AppShellModel::pageIndex(settingsPages, SettingsPlace::of(SettingsTab::logs)), about);
    EXPECT_EQ(AppShellModel::pageIndex(settingsPages, SettingsPlace::of(SettingsTab::diagnostics)), about);
    EXPECT_EQ(AppShellModel::pageIndex(settingsPages, SettingsPlace::of(SettingsTab::tools)), 2);
    const auto crewPages = shell->pageList("crew");
    // A member's changes page belongs to the crew but is not in its list, so there is no index at
    // all, not the index of a neighbouring page.
    EXPECT_FALSE(AppShellModel::pageIndex(crewPages, CrewPlace::of(CrewPage::changes(QStringLiteral("scout")))));
    EXPECT_EQ(AppShellModel::pageIndex(crewPages, CrewPlace::of(CrewPage::digest())), 3);
}

TEST_F(AppShellModelTest, TheOpenRowFollowsTheFeatureOfThePlace) {
    const auto shell = model();
    struct Case {
        ShellPlace place;
        QStringList open;
        QString pages;
    };
    const std::vector<Case> cases{
        {SettingsPlace::of(tarnwick::SoundsSettingsTab::key), {"Sounds"}, ""},
        {SettingsPlace::of(SettingsTab::diagnostics), {"Settings"}, ""},
        {SettingsPlace::of(tarnwick::CostsSettingsTab::key), {"Infra costs"}, ""},
        {AwakePlace::of(AwakeView::Page::log), {"Awake"}, "awake"},
        {DiskPlace::of(DiskView::Page::history()), {"Clean up"}, "cleanUp"},
        // No crew list is registered: the crew row opens without one.
        {CrewPlace::of(CrewPage::hire()), {"Crew"}, ""},
        {DashboardPlace::leaderboard(), {"Leaderboard"}, ""},
    };
    // One model follows the router through all the cases, so every step also checks that the row
    // opened by the case before it has closed again.
    for (const Case &c : cases) {
        router.setPlace(c.place);
        EXPECT_EQ(openRows(*shell), c.open) << c.place.name().toStdString();
        // Diagnostics opens the Settings row and still has an empty pagesKind(): the settings list
        // is reported by showsSettingsPages() instead.
        EXPECT_EQ(shell->pagesKind(), c.pages) << c.place.name().toStdString();
        // The two questions differ: showsSettingsPages() is held to the open row, showsSettings()
        // to the feature that the place itself names.
        EXPECT_EQ(shell->showsSettingsPages(), c.open == QStringList{"Settings"});
        EXPECT_EQ(shell->showsSettings(), c.place.feature() == QStringLiteral("settings"));
        // An index into featureList(), negative when the open row is not in that list. The
        // Settings row is the one outside it, hence the title used for a negative index.
        const int listed = shell->openIndex();
        EXPECT_EQ(listed >= 0 ? shell->featureList().at(listed).toMap().value("title").toString() : "Settings",
                  c.open.first());
    }
}

TEST_F(AppShellModelTest, SelectingAFeatureOpensItsFirstPageEvenWhenItIsOpen) {
    const auto shell = model();
    // Backups lies inside the feature about to be selected, so this checks that select() returns
    // to the first page and does not treat an open feature as nothing to do.
    router.setPlace(DiskPlace::of(DiskView::Page::backups()));
    shell->select("cleanUp");
    EXPECT_EQ(router.place(), DiskPlace::of(DiskView::Page::overview()));
    router.setPlace(SettingsPlace::of(SettingsTab::logs));
    shell->select("settings");
    EXPECT_EQ(router.place(), SettingsPlace::of(SettingsTab::preferences));
    shell->select("sounds");
    EXPECT_EQ(router.place(), SettingsPlace::of(tarnwick::SoundsSettingsTab::key));
    // An unknown key and an empty key are both ignored: the place stays on Sounds, where the last
    // valid select() left it.
    shell->select("nowhere");
    shell->select("");
    EXPECT_EQ(router.place(), SettingsPlace::of(tarnwick::SoundsSettingsTab::key));

    shell->go(QVariant::fromValue(CrewPlace::of(CrewPage::hire())));
    EXPECT_EQ(router.place(), CrewPlace::of(CrewPage::hire()));
    // The string is the key of a real feature and is still refused: go() takes a variant that
    // holds a place, while keys are for select().
    shell->go(QStringLiteral("dashboard"));
    EXPECT_EQ(router.place(), CrewPlace::of(CrewPage::hire())) << "only a place is a place";
}

TEST_F(AppShellModelTest, TheSettingsListMarksAboutForItsSubPagesAndSetsTheRouter) {
    // The shell's router is tied to the settings router before the steps below read settings.tab()
    // to see each choice arrive there.
    router.attach(&settings);
    const auto shell = model();
    // Collects every marked row instead of the first, so a mark left behind on an earlier page
    // would make the comparison fail.
    auto selected = [&] {
        QStringList titles;
        for (const QVariant &row : shell->settingsRows()) {
            if (row.toMap().value(QStringLiteral("selected")).toBool()) {
                titles << row.toMap().value(QStringLiteral("title")).toString();
            }
        }
        return titles;
    };
    shell->select("settings");
    EXPECT_EQ(selected(), QStringList{"General"});
    router.setPlace(SettingsPlace::of(SettingsTab::diagnostics));
    EXPECT_EQ(selected(), QStringList{"About"});
    router.setPlace(SettingsPlace::of(SettingsTab::logs));
    EXPECT_EQ(selected(), QStringList{"About"});

    // Sounds sets the router to sounds; General sets it back.
    shell->select("sounds");
    EXPECT_EQ(settings.tab(), tarnwick::SoundsSettingsTab::key);
    shell->select("settings");
    // The argument is a position in the settings list: 0 General, 1 Notifications, 2 Tools, 3
    // Account, 4 About.
    shell->chooseSetting(2);
    EXPECT_EQ(settings.tab(), SettingsTab::tools);
    shell->chooseSetting(0);
    EXPECT_EQ(settings.tab(), SettingsTab::preferences);
    EXPECT_EQ(router.place(), SettingsPlace::of(SettingsTab::preferences));
    // One past the last position of the five pages. It is ignored, so the place stays on General.
    shell->chooseSetting(5);
    EXPECT_EQ(router.place(), SettingsPlace::of(SettingsTab::preferences));
}

TEST_F(AppShellModelTest, ThePagerShowsOnlyFoldedOnAListedPage) {
    const auto shell = model();
    router.setPlace(SettingsPlace::of(SettingsTab::logs));
    // Logs counts as About and so is a listed page. The pager stays hidden here purely because the
    // sidebar is not folded.
    EXPECT_FALSE(shell->pagerShown()) << "not while the sidebar is out";
    shell->toggleSidebar();
    ASSERT_TRUE(shell->collapsed());
    EXPECT_TRUE(shell->pagerShown());
    // The title comes from the entry that stands for the place. Logs is read as About at index 4
    // of 0 to 4, so there is a page before it and none after.
    EXPECT_EQ(shell->pagerTitle(), QStringLiteral("About"));
    EXPECT_TRUE(shell->hasPreviousPage());
    EXPECT_FALSE(shell->hasNextPage());
    // At the end of the list the step does nothing at all: the place stays Logs and is not even
    // changed to the About page that stands for it.
    shell->nextPage();
    EXPECT_EQ(router.place(), SettingsPlace::of(SettingsTab::logs));
    // Steps back from index 4 to 3, which is Account, although the place itself was Logs.
    shell->previousPage();
    EXPECT_EQ(router.place(), SettingsPlace::of(SettingsTab::account));

    // Three ways to have no entry: a crew page missing from a list that exists, a feature without
    // pages, and a settings place that is a feature of its own. In each the pager is hidden and
    // both steps leave the place alone.
    for (const ShellPlace &place : {CrewPlace::of(CrewPage::changes(QStringLiteral("scout"))),
                                    DashboardPlace::dashboard(), SettingsPlace::of(tarnwick::SoundsSettingsTab::key)}) {
        router.setPlace(place);
        EXPECT_FALSE(shell->pagerShown()) << place.name().toStdString();
        shell->previousPage();
        shell->nextPage();
        EXPECT_EQ(router.place(), place);
    }

    // The crew's overview is the entry titled "Today" at index 0, so there is nothing before it
    // and the next page is Hire.
    router.setPlace(CrewPlace::of(CrewPage::overview()));
    EXPECT_EQ(shell->pagerTitle(), QStringLiteral("Today"));
    EXPECT_FALSE(shell->hasPreviousPage());
    shell->nextPage();
    EXPECT_EQ(router.place(), CrewPlace::of(CrewPage::hire()));

    // Without the lid page, Apps is followed by Limits.
    router.setPlace(AwakePlace::of(AwakeView::Page::apps));
    // The fixture's Awake model has no lid page, so the walk goes from index 4 to index 5 of the
    // shorter list. With a lid page, "Lid closed" would stand between the two.
    shell->nextPage();
    EXPECT_EQ(router.place(), AwakePlace::of(AwakeView::Page::limits));
}

TEST_F(AppShellModelTest, TheFoldedSidebarIsKeptInThePreferencesWithItsHelpText) {
    {
        // The model lives in this block alone. What the checks after it find can therefore come
        // from the preferences and not from a model that is still alive.
        const auto shell = model();
        EXPECT_FALSE(shell->collapsed());
        EXPECT_EQ(shell->collapseHelp(), QStringLiteral("Hide the sidebar"));
        EXPECT_EQ(shell->sidebarWidth(), 188);
        QSignalSpy changes(shell.get(), &AppShellModel::collapsedChanged);
        shell->toggleSidebar();
        // One toggle gives one signal; the help text and the width read next already have their
        // folded values.
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(shell->collapseHelp(), QStringLiteral("Show the sidebar"));
        EXPECT_EQ(shell->sidebarWidth(), 78);
    }
    EXPECT_EQ(preferences.value(QStringLiteral("shellSidebarCollapsed")), QVariant(true));
    // Another window, and another run over the same file, start folded.
    EXPECT_TRUE(model()->collapsed());
    // A second preferences object over the same file shows that the state was written to disk and
    // is not merely held in the fixture's object.
    tarnwick::platform::Preferences again(home.file(QStringLiteral("prefs.json")));
    // Built by hand, because model() hands over the fixture's preferences and this one must read
    // the second object.
    const auto later =
        std::make_unique<AppShellModel>(&router, parts(true, true), tarnwick::ShellPage(), registry, &again);
    EXPECT_TRUE(later->collapsed());
    // Unfolding has to be kept as well. If only the folded state were written, the next model over
    // the same preferences would start folded again.
    later->toggleSidebar();
    EXPECT_FALSE(std::make_unique<AppShellModel>(&router, parts(true, true), tarnwick::ShellPage(), registry, &again)
                     ->collapsed());
}

TEST_F(AppShellModelTest, TheCleanUpDataRefreshesOnEnteringTheFeatureNeverBetweenItsPages) {
    // Set before the model is built, so the model starts out inside the feature and no later
    // change of place can be what causes the first refresh.
    router.setPlace(DiskPlace::of(DiskView::Page::sharing()));
    const auto shell = model();
    EXPECT_TRUE(disk.refreshes.empty()) << "not before the view shows";
    // The view being shown is what counts as entering when the window opens on this feature.
    // Building the model alone must not start a refresh.
    shell->viewShown();
    EXPECT_EQ(disk.refreshes, std::vector<double>{60});

    // A move to another page and a select() of the open feature both stay inside it, so the count
    // remains 1.
    router.setPlace(DiskPlace::of(DiskView::Page::history()));
    shell->select("cleanUp");
    EXPECT_EQ(disk.refreshes.size(), 1u);

    router.setPlace(DashboardPlace::dashboard());
    // Comes back to an item page rather than the overview: it is the change of feature that
    // refreshes, whichever page is entered.
    router.setPlace(DiskPlace::of(DiskView::Page::items(DiskItem::Kind::build)));
    EXPECT_EQ(disk.refreshes, (std::vector<double>{60, 60}));

    // Moves out of the feature first, so that the second model starts at a place where viewShown()
    // has nothing to refresh. The count stays at the 2 reached above.
    router.setPlace(DashboardPlace::leaderboard());
    const auto elsewhere = model();
    elsewhere->viewShown();
    EXPECT_EQ(disk.refreshes.size(), 2u) << "a window opened elsewhere does not refresh";
}

TEST_F(AppShellModelTest, AQuestionIsAskedThroughTheRouterAndDismissed) {
    const auto shell = model();
    QSignalSpy changes(shell.get(), &AppShellModel::questionChanged);
    // The action is an empty coroutine, since the test compares the question and does not confirm
    // it.
    const DiskQuestion asked(QStringLiteral("trash"), QStringLiteral("Clear it?"), QStringLiteral("Gone."),
                             QStringLiteral("Clear"), []() -> QCoro::Task<void> { co_return; });
    shell->ask(QVariant::fromValue(asked));
    EXPECT_TRUE(shell->asking());
    // The question is kept by the router, which is why it is read there although it was asked
    // through the model.
    EXPECT_EQ(router.question().value<DiskQuestion>(), asked);
    // A question without content and a plain string are both turned away, and the question already
    // standing is not replaced by either.
    shell->ask(QVariant::fromValue(DiskQuestion()));
    shell->ask(QStringLiteral("Clear it?"));
    EXPECT_EQ(router.question().value<DiskQuestion>(), asked) << "only a question is asked";
    shell->dismissQuestion();
    EXPECT_FALSE(shell->asking());
    // One change for the accepted question and one for its dismissal; the two refused ones must
    // not signal.
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(AppShellModelTest, RegisteredPagesLoadOnTheirFeatureAndKeptOnesStay) {
    // The four values are the feature's key, the page's address, a function that makes the page's
    // properties from the parts, and whether the page stays loaded once its feature is left. Here
    // the function reads switchedOff, so the check further down can tell that it was given the
    // model's own parts.
    registry.registerPage({"dashboard", ShellRegistry::pageUrl("Dashboard", "DashboardPage"),
                           [](const ShellParts &with) {
                               return QVariantMap{{QStringLiteral("crew"), !with.switchedOff.contains("crew")}};
                           },
                           true});
    registry.registerPage({"leaderboard", QUrl(QStringLiteral("qrc:/x/Leaderboard.qml")), {}, false});
    // Registered although this test's model has no Awake object, to show that a registered page
    // still has no address while its feature is not listed.
    registry.registerPage({"awake", QUrl(QStringLiteral("qrc:/x/Awake.qml")), {}, false});
    router.setPlace(DashboardPlace::dashboard());
    const auto shell = model(false, false);
    EXPECT_EQ(shell->loadedPages(), QStringList{"dashboard"});
    EXPECT_EQ(shell->pageUrl("dashboard"), QUrl(QStringLiteral("qrc:/Tarnwick/Dashboard/DashboardPage.qml")));
    const QVariantMap properties = shell->pageProperties("dashboard");
    EXPECT_EQ(properties.value(QStringLiteral("crew")), QVariant(false));
    // The model adds itself as "shell" to the properties that the registered function returned,
    // which held nothing but "crew".
    EXPECT_EQ(properties.value(QStringLiteral("shell")).value<QObject *>(), shell.get());

    router.setPlace(DashboardPlace::leaderboard());
    // The dashboard was registered to stay, so it remains loaded next to the page now open. The
    // leaderboard was not, and goes with the next change of place.
    EXPECT_EQ(shell->loadedPages(), QStringList({"dashboard", "leaderboard"}));
    router.setPlace(DiskPlace::of(DiskView::Page::overview()));
    EXPECT_EQ(shell->loadedPages(), QStringList({"dashboard", "cleanUp"})) << "the leaderboard is not kept";
    EXPECT_TRUE(shell->pageUrl("sounds").isEmpty()) << "unregistered: empty";
    EXPECT_TRUE(shell->pageUrl("awake").isEmpty()) << "no Awake model: no page";
    EXPECT_TRUE(shell->pageUrl("nowhere").isEmpty());
    // Page lists are registered apart from pages: the shared entries bring one for the clean-up
    // feature and none for the crew.
    EXPECT_TRUE(shell->pageListUrl("crew").isEmpty());
    EXPECT_FALSE(shell->pageListUrl("cleanUp").isEmpty());
}

TEST_F(AppShellModelTest, FreshPartsChangeTheListedFeaturesInPlace) {
    // A place that both sets of parts can show, so the last check can ask for it to be unmoved.
    router.setPlace(DiskPlace::of(DiskView::Page::overview()));
    const auto shell = model(false, false);
    EXPECT_FALSE(titlesOf(shell->listedFeatures()).contains("Awake"));
    QSignalSpy features(shell.get(), &AppShellModel::featuresChanged);
    shell->setParts(parts(true, true));
    // Two features are added by one call, and a single signal covers both.
    EXPECT_EQ(features.count(), 1);
    EXPECT_TRUE(titlesOf(shell->listedFeatures()).contains("Awake"));
    EXPECT_TRUE(titlesOf(shell->listedFeatures()).contains("Crew"));
    EXPECT_EQ(shell->parts().object("awake"), &awake);
    EXPECT_EQ(router.place(), DiskPlace::of(DiskView::Page::overview()));
}
