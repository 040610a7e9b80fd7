// The rules of the shell window's view, without drawing it: the features listed, the open rows, the page lists
// and the pager, the window's height, the folded sidebar kept in the preferences, the clean-up refresh and the
// question.
#include "SidebarFakes.h"

#include "awake/AwakeModel.h"
#include "platform/Preferences.h"
#include "settings/SettingsRouter.h"
#include "ui/shell/AppShellModel.h"
#include "ui/shell/ShellRouter.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

#include <memory>

using tarnwick::AppShellModel;
using tarnwick::AwakeModel;
using tarnwick::AwakeView;
using tarnwick::CrewPage;
using tarnwick::DiskItem;
using tarnwick::DiskQuestion;
using tarnwick::DiskView;
using tarnwick::SettingsRouter;
using tarnwick::SettingsTab;
using tarnwick::ShellFeature;
using tarnwick::shellFeatureTitle;
using tarnwick::ShellPageEntry;
using tarnwick::ShellParts;
using tarnwick::ShellPlace;
using tarnwick::ShellRegistry;
using tarnwick::ShellRouter;
using tarnwick::test::FakeDiskMonitor;
using tarnwick::test::TempHome;

namespace {

QStringList titlesOf(const std::vector<ShellFeature> &features) {
    QStringList titles;
    for (const ShellFeature feature : features) {
        titles << shellFeatureTitle(feature);
    }
    return titles;
}

QStringList titlesOf(const std::vector<ShellPageEntry> &entries) {
    QStringList titles;
    for (const ShellPageEntry &entry : entries) {
        titles << entry.title;
    }
    return titles;
}

// The titles of the open rows, Settings included.
QStringList openRows(const AppShellModel &model) {
    QStringList open;
    for (const QVariant &row : model.featureRows()) {
        if (row.toMap().value(QStringLiteral("open")).toBool()) {
            open << row.toMap().value(QStringLiteral("title")).toString();
        }
    }
    if (model.settingsRow().value(QStringLiteral("open")).toBool()) {
        open << model.settingsRow().value(QStringLiteral("title")).toString();
    }
    return open;
}

class AppShellModelTest : public ::testing::Test {
protected:
    AppShellModelTest()
        : preferences(home.file(QStringLiteral("prefs.json"))) {}

    ShellParts parts(bool crew, bool withAwake) {
        ShellParts made;
        made.crewEnabled = crew;
        made.awake = withAwake ? &awake : nullptr;
        made.disk = &disk;
        made.settingsRouter = &settings;
        return made;
    }

    std::unique_ptr<AppShellModel> model(bool crew = true, bool withAwake = true) {
        return std::make_unique<AppShellModel>(&router, parts(crew, withAwake), tarnwick::ShellPage(), registry,
                                               &preferences);
    }

    TempHome home;
    tarnwick::platform::Preferences preferences;
    ShellRouter router;
    SettingsRouter settings;
    AwakeModel awake{false};
    FakeDiskMonitor disk;
    ShellRegistry registry;
};

} // namespace

TEST(AppShellRules, TheSidebarListsItsFeaturesInOrderWithSettingsApart) {
    EXPECT_EQ(titlesOf(AppShellModel::features(false, false)),
              QStringList({"Dashboard", "Leaderboard", "Clean up", "Infra costs", "Screensaver", "Sounds"}));
    EXPECT_EQ(
        titlesOf(AppShellModel::features(true, true)),
        QStringList({"Dashboard", "Leaderboard", "Crew", "Awake", "Clean up", "Infra costs", "Screensaver", "Sounds"}));
    EXPECT_EQ(titlesOf(AppShellModel::features(false, true)).indexOf("Awake"), 2);
    EXPECT_EQ(titlesOf(AppShellModel::features(true, false)).indexOf("Crew"), 2);
}

TEST(AppShellRules, TheWindowIsAlways870WideAndItsHeightFollowsTheScreen) {
    struct Case {
        std::optional<double> visible;
        int height;
    };
    for (const Case &c : std::vector<Case>{
             {600, 520}, {400, 480}, {1200, 790}, {std::nullopt, 790}, {870, 790}, {560, 480}, {869.5, 789}}) {
        EXPECT_EQ(AppShellModel::windowHeight(c.visible), c.height) << c.visible.value_or(-1);
    }
    EXPECT_EQ(AppShellModel::windowWidth, 870);
}

TEST(AppShellRules, EachFeatureWalksItsOwnPages) {
    EXPECT_EQ(titlesOf(AppShellModel::pageList(ShellFeature::settings, false)),
              QStringList({"General", "Notifications", "Tools", "Account", "About"}));
    EXPECT_EQ(titlesOf(AppShellModel::pageList(ShellFeature::crew, false)),
              QStringList({"Today", "Hire", "Calendar", "Digest"}));
    EXPECT_EQ(titlesOf(AppShellModel::pageList(ShellFeature::cleanUp, false)),
              QStringList({"Overview", "Worktrees", "Scratch", "Old versions", "npx tools", "Automation", "Sharing",
                           "History", "File indexing", "Backups", "Synced folders"}));
    // Xcode's pages are not walked: nothing of theirs exists on this system.
    for (const ShellPageEntry &entry : AppShellModel::pageList(ShellFeature::cleanUp, false)) {
        EXPECT_FALSE(entry.place.diskPage() && entry.place.diskPage()->itemKind() &&
                     !DiskItem::foundHere(*entry.place.diskPage()->itemKind()))
            << entry.title.toStdString();
    }
    EXPECT_EQ(titlesOf(AppShellModel::pageList(ShellFeature::awake, true)),
              QStringList({"Overview", "Sessions", "Agents", "Timer", "Apps", "Lid closed", "Limits", "Log"}));
    EXPECT_FALSE(titlesOf(AppShellModel::pageList(ShellFeature::awake, false)).contains("Lid closed"));
    for (const ShellFeature feature : {ShellFeature::dashboard, ShellFeature::leaderboard, ShellFeature::aws,
                                       ShellFeature::screensaver, ShellFeature::sounds}) {
        EXPECT_TRUE(AppShellModel::pageList(feature, true).empty()) << shellFeatureTitle(feature).toStdString();
    }
}

TEST(AppShellRules, DiagnosticsAndLogsStandForAboutAndAMembersPageHasNoEntry) {
    const auto settingsPages = AppShellModel::pageList(ShellFeature::settings, false);
    const auto about = AppShellModel::pageIndex(settingsPages, ShellPlace::settings(SettingsTab::about));
    ASSERT_TRUE(about);
    EXPECT_EQ(AppShellModel::pageIndex(settingsPages, ShellPlace::settings(SettingsTab::logs)), about);
    EXPECT_EQ(AppShellModel::pageIndex(settingsPages, ShellPlace::settings(SettingsTab::diagnostics)), about);
    EXPECT_EQ(AppShellModel::pageIndex(settingsPages, ShellPlace::settings(SettingsTab::tools)), 2);
    const auto crewPages = AppShellModel::pageList(ShellFeature::crew, false);
    EXPECT_FALSE(AppShellModel::pageIndex(crewPages, ShellPlace::crew(CrewPage::changes(QStringLiteral("scout")))));
    EXPECT_EQ(AppShellModel::pageIndex(crewPages, ShellPlace::crew(CrewPage::digest())), 3);
}

TEST_F(AppShellModelTest, TheOpenRowFollowsTheFeatureOfThePlace) {
    const auto shell = model();
    struct Case {
        ShellPlace place;
        QStringList open;
        QString pages;
    };
    const std::vector<Case> cases{
        {ShellPlace::settings(SettingsTab::sounds), {"Sounds"}, ""},
        {ShellPlace::settings(SettingsTab::diagnostics), {"Settings"}, ""},
        {ShellPlace::settings(SettingsTab::aws), {"Infra costs"}, ""},
        {ShellPlace::awake(AwakeView::Page::log), {"Awake"}, "awake"},
        {ShellPlace::cleanUp(DiskView::Page::history()), {"Clean up"}, "cleanUp"},
        // No crew list is registered: the crew row opens without one.
        {ShellPlace::crew(CrewPage::hire()), {"Crew"}, ""},
        {ShellPlace::leaderboard(), {"Leaderboard"}, ""},
    };
    for (const Case &c : cases) {
        router.setPlace(c.place);
        EXPECT_EQ(openRows(*shell), c.open) << c.place.name().toStdString();
        EXPECT_EQ(shell->pagesKind(), c.pages) << c.place.name().toStdString();
        EXPECT_EQ(shell->showsSettingsPages(), c.open == QStringList{"Settings"});
        EXPECT_EQ(shell->showsSettings(), c.place.kind() == ShellPlace::Case::settings);
        const int listed = shell->openIndex();
        EXPECT_EQ(listed >= 0 ? shell->featureList().at(listed).toMap().value("title").toString() : "Settings",
                  c.open.first());
    }
}

TEST_F(AppShellModelTest, SelectingAFeatureOpensItsFirstPageEvenWhenItIsOpen) {
    const auto shell = model();
    router.setPlace(ShellPlace::cleanUp(DiskView::Page::backups()));
    shell->select(static_cast<int>(ShellFeature::cleanUp));
    EXPECT_EQ(router.place(), ShellPlace::cleanUp(DiskView::Page::overview()));
    router.setPlace(ShellPlace::settings(SettingsTab::logs));
    shell->select(static_cast<int>(ShellFeature::settings));
    EXPECT_EQ(router.place(), ShellPlace::settings(SettingsTab::preferences));
    shell->select(static_cast<int>(ShellFeature::sounds));
    EXPECT_EQ(router.place(), ShellPlace::settings(SettingsTab::sounds));
    shell->select(42);
    shell->select(-1);
    EXPECT_EQ(router.place(), ShellPlace::settings(SettingsTab::sounds));

    shell->go(QVariant::fromValue(ShellPlace::crew(CrewPage::hire())));
    EXPECT_EQ(router.place(), ShellPlace::crew(CrewPage::hire()));
    shell->go(QStringLiteral("dashboard"));
    EXPECT_EQ(router.place(), ShellPlace::crew(CrewPage::hire())) << "only a place is a place";
}

TEST_F(AppShellModelTest, TheSettingsListMarksAboutForItsSubPagesAndSetsTheRouter) {
    router.attach(&settings);
    const auto shell = model();
    auto selected = [&] {
        QStringList titles;
        for (const QVariant &row : shell->settingsRows()) {
            if (row.toMap().value(QStringLiteral("selected")).toBool()) {
                titles << row.toMap().value(QStringLiteral("title")).toString();
            }
        }
        return titles;
    };
    shell->select(static_cast<int>(ShellFeature::settings));
    EXPECT_EQ(selected(), QStringList{"General"});
    router.setPlace(ShellPlace::settings(SettingsTab::diagnostics));
    EXPECT_EQ(selected(), QStringList{"About"});
    router.setPlace(ShellPlace::settings(SettingsTab::logs));
    EXPECT_EQ(selected(), QStringList{"About"});

    // Sounds sets the router to sounds; General sets it back.
    shell->select(static_cast<int>(ShellFeature::sounds));
    EXPECT_EQ(settings.tab(), SettingsTab::sounds);
    shell->select(static_cast<int>(ShellFeature::settings));
    shell->chooseSetting(2);
    EXPECT_EQ(settings.tab(), SettingsTab::tools);
    shell->chooseSetting(0);
    EXPECT_EQ(settings.tab(), SettingsTab::preferences);
    EXPECT_EQ(router.place(), ShellPlace::settings(SettingsTab::preferences));
    shell->chooseSetting(5);
    EXPECT_EQ(router.place(), ShellPlace::settings(SettingsTab::preferences));
}

TEST_F(AppShellModelTest, ThePagerShowsOnlyFoldedOnAListedPage) {
    const auto shell = model();
    router.setPlace(ShellPlace::settings(SettingsTab::logs));
    EXPECT_FALSE(shell->pagerShown()) << "not while the sidebar is out";
    shell->toggleSidebar();
    ASSERT_TRUE(shell->collapsed());
    EXPECT_TRUE(shell->pagerShown());
    EXPECT_EQ(shell->pagerTitle(), QStringLiteral("About"));
    EXPECT_TRUE(shell->hasPreviousPage());
    EXPECT_FALSE(shell->hasNextPage());
    shell->nextPage();
    EXPECT_EQ(router.place(), ShellPlace::settings(SettingsTab::logs));
    shell->previousPage();
    EXPECT_EQ(router.place(), ShellPlace::settings(SettingsTab::account));

    for (const ShellPlace &place : {ShellPlace::crew(CrewPage::changes(QStringLiteral("scout"))),
                                    ShellPlace::dashboard(), ShellPlace::settings(SettingsTab::sounds)}) {
        router.setPlace(place);
        EXPECT_FALSE(shell->pagerShown()) << place.name().toStdString();
        shell->previousPage();
        shell->nextPage();
        EXPECT_EQ(router.place(), place);
    }

    router.setPlace(ShellPlace::crew(CrewPage::overview()));
    EXPECT_EQ(shell->pagerTitle(), QStringLiteral("Today"));
    EXPECT_FALSE(shell->hasPreviousPage());
    shell->nextPage();
    EXPECT_EQ(router.place(), ShellPlace::crew(CrewPage::hire()));

    // Without the lid page, Apps is followed by Limits.
    router.setPlace(ShellPlace::awake(AwakeView::Page::apps));
    shell->nextPage();
    EXPECT_EQ(router.place(), ShellPlace::awake(AwakeView::Page::limits));
}

TEST_F(AppShellModelTest, TheFoldedSidebarIsKeptInThePreferencesWithItsHelpText) {
    {
        const auto shell = model();
        EXPECT_FALSE(shell->collapsed());
        EXPECT_EQ(shell->collapseHelp(), QStringLiteral("Hide the sidebar"));
        EXPECT_EQ(shell->sidebarWidth(), 188);
        QSignalSpy changes(shell.get(), &AppShellModel::collapsedChanged);
        shell->toggleSidebar();
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(shell->collapseHelp(), QStringLiteral("Show the sidebar"));
        EXPECT_EQ(shell->sidebarWidth(), 78);
    }
    EXPECT_EQ(preferences.value(QStringLiteral("shellSidebarCollapsed")), QVariant(true));
    // Another window, and another run over the same file, start folded.
    EXPECT_TRUE(model()->collapsed());
    tarnwick::platform::Preferences again(home.file(QStringLiteral("prefs.json")));
    const auto later =
        std::make_unique<AppShellModel>(&router, parts(true, true), tarnwick::ShellPage(), registry, &again);
    EXPECT_TRUE(later->collapsed());
    later->toggleSidebar();
    EXPECT_FALSE(std::make_unique<AppShellModel>(&router, parts(true, true), tarnwick::ShellPage(), registry, &again)
                     ->collapsed());
}

TEST_F(AppShellModelTest, TheCleanUpDataRefreshesOnEnteringTheFeatureNeverBetweenItsPages) {
    router.setPlace(ShellPlace::cleanUp(DiskView::Page::sharing()));
    const auto shell = model();
    EXPECT_TRUE(disk.refreshes.empty()) << "not before the view shows";
    shell->viewShown();
    EXPECT_EQ(disk.refreshes, std::vector<double>{60});

    router.setPlace(ShellPlace::cleanUp(DiskView::Page::history()));
    shell->select(static_cast<int>(ShellFeature::cleanUp));
    EXPECT_EQ(disk.refreshes.size(), 1u);

    router.setPlace(ShellPlace::dashboard());
    router.setPlace(ShellPlace::cleanUp(DiskView::Page::items(DiskItem::Kind::build)));
    EXPECT_EQ(disk.refreshes, (std::vector<double>{60, 60}));

    router.setPlace(ShellPlace::leaderboard());
    const auto elsewhere = model();
    elsewhere->viewShown();
    EXPECT_EQ(disk.refreshes.size(), 2u) << "a window opened elsewhere does not refresh";
}

TEST_F(AppShellModelTest, AQuestionIsAskedThroughTheRouterAndDismissed) {
    const auto shell = model();
    QSignalSpy changes(shell.get(), &AppShellModel::questionChanged);
    const DiskQuestion asked(QStringLiteral("trash"), QStringLiteral("Clear it?"), QStringLiteral("Gone."),
                             QStringLiteral("Clear"), []() -> QCoro::Task<void> { co_return; });
    shell->ask(QVariant::fromValue(asked));
    EXPECT_TRUE(shell->asking());
    EXPECT_EQ(router.question(), asked);
    shell->ask(QVariant::fromValue(DiskQuestion()));
    shell->ask(QStringLiteral("Clear it?"));
    EXPECT_EQ(router.question(), asked) << "only a question is asked";
    shell->dismissQuestion();
    EXPECT_FALSE(shell->asking());
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(AppShellModelTest, RegisteredPagesLoadOnTheirFeatureAndKeptOnesStay) {
    registry.registerPage({ShellFeature::dashboard, ShellRegistry::pageUrl("Dashboard", "DashboardPage"),
                           [](const ShellParts &with) {
                               return QVariantMap{{QStringLiteral("crew"), with.crewEnabled}};
                           },
                           true});
    registry.registerPage({ShellFeature::leaderboard, QUrl(QStringLiteral("qrc:/x/Leaderboard.qml")), {}, false});
    registry.registerPage({ShellFeature::awake, QUrl(QStringLiteral("qrc:/x/Awake.qml")), {}, false});
    router.setPlace(ShellPlace::dashboard());
    const auto shell = model(false, false);
    const int dashboard = 1 << static_cast<int>(ShellFeature::dashboard);
    const int leaderboard = 1 << static_cast<int>(ShellFeature::leaderboard);
    EXPECT_EQ(shell->loadedPages(), dashboard);
    EXPECT_EQ(shell->pageUrl(0), QUrl(QStringLiteral("qrc:/Tarnwick/Dashboard/DashboardPage.qml")));
    const QVariantMap properties = shell->pageProperties(0);
    EXPECT_EQ(properties.value(QStringLiteral("crew")), QVariant(false));
    EXPECT_EQ(properties.value(QStringLiteral("shell")).value<QObject *>(), shell.get());

    router.setPlace(ShellPlace::leaderboard());
    EXPECT_EQ(shell->loadedPages(), dashboard | leaderboard);
    router.setPlace(ShellPlace::cleanUp(DiskView::Page::overview()));
    EXPECT_EQ(shell->loadedPages(), dashboard) << "the leaderboard is not kept";
    EXPECT_TRUE(shell->pageUrl(static_cast<int>(ShellFeature::cleanUp)).isEmpty()) << "unregistered: empty";
    EXPECT_TRUE(shell->pageUrl(static_cast<int>(ShellFeature::awake)).isEmpty()) << "no Awake model: no page";
    EXPECT_TRUE(shell->pageUrl(99).isEmpty());
    EXPECT_TRUE(shell->crewPagesUrl().isEmpty());
}

TEST_F(AppShellModelTest, FreshPartsChangeTheListedFeaturesInPlace) {
    router.setPlace(ShellPlace::cleanUp(DiskView::Page::overview()));
    const auto shell = model(false, false);
    EXPECT_FALSE(titlesOf(shell->listedFeatures()).contains("Awake"));
    QSignalSpy features(shell.get(), &AppShellModel::featuresChanged);
    shell->setParts(parts(true, true));
    EXPECT_EQ(features.count(), 1);
    EXPECT_TRUE(titlesOf(shell->listedFeatures()).contains("Awake"));
    EXPECT_TRUE(titlesOf(shell->listedFeatures()).contains("Crew"));
    EXPECT_EQ(shell->awake(), &awake);
    EXPECT_EQ(router.place(), ShellPlace::cleanUp(DiskView::Page::overview()));
}
