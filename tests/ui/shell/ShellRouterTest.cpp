// The shell router: its place, its question, the page bindings, and how it keeps the one settings router on the
// tab of a settings place, both ways, without a loop.
#include "ui/shell/ShellRouter.h"
#include "settings/SettingsRouter.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

using tarnwick::AwakeView;
using tarnwick::CrewPage;
using tarnwick::DiskItem;
using tarnwick::DiskQuestion;
using tarnwick::DiskView;
using tarnwick::SettingsRouter;
using tarnwick::SettingsTab;
using tarnwick::ShellPlace;
using tarnwick::ShellRouter;

namespace {

// A settings router that counts who follows it and can announce a tab before it stores it, as some observable
// objects do (the announcement reaches the followers while tab() still reads the old one).
class TestSettingsRouter : public SettingsRouter {
public:
    int followers() const { return receivers(SIGNAL(tabChanged(tarnwick::SettingsTab))); }

    void announceThenStore(SettingsTab tab) {
        emit tabChanged(tab);
        setTab(tab);
    }
};

DiskQuestion question(const QString &title) {
    return DiskQuestion(QStringLiteral("trash"), title, QStringLiteral("Gone for good."), QStringLiteral("Clear"),
                        []() -> QCoro::Task<void> { co_return; });
}

class ShellRouterTest : public ::testing::Test {
protected:
    ShellRouter router;
    TestSettingsRouter settings;
};

} // namespace

TEST_F(ShellRouterTest, StartsOnTheAwakeOverviewWithNoQuestionAndFollowsNothing) {
    EXPECT_EQ(router.place(), ShellPlace::awake(AwakeView::Page::overview));
    EXPECT_FALSE(router.asking());
    EXPECT_FALSE(router.questionValue().isValid());
    EXPECT_EQ(router.settingsRouter(), nullptr);
}

TEST_F(ShellRouterTest, ThePageBindingsReadThePlaceOrTheFirstPageAndMoveThePlace) {
    router.setPlace(ShellPlace::dashboard());
    EXPECT_EQ(router.awakePage(), AwakeView::Page::overview);
    EXPECT_EQ(router.cleanUpPage(), DiskView::Page::overview());
    EXPECT_EQ(router.crewPage(), CrewPage::overview());
    EXPECT_EQ(router.settingsTab(), SettingsTab::preferences);

    struct Case {
        std::function<void()> set;
        ShellPlace place;
    };
    const std::vector<Case> cases{
        {[&] { router.setAwakePage(AwakeView::Page::timer); }, ShellPlace::awake(AwakeView::Page::timer)},
        {[&] { router.setCleanUpPage(DiskView::Page::items(DiskItem::Kind::npx)); },
         ShellPlace::cleanUp(DiskView::Page::items(DiskItem::Kind::npx))},
        {[&] { router.setCrewPage(CrewPage::changes(QStringLiteral("scout"))); },
         ShellPlace::crew(CrewPage::changes(QStringLiteral("scout")))},
        {[&] { router.setSettingsTab(SettingsTab::logs); }, ShellPlace::settings(SettingsTab::logs)},
    };
    for (const Case &c : cases) {
        c.set();
        EXPECT_EQ(router.place(), c.place) << c.place.name().toStdString();
    }
    EXPECT_EQ(router.settingsTab(), SettingsTab::logs);
    router.setCrewPage(CrewPage::hire());
    EXPECT_EQ(router.crewPage(), CrewPage::hire());
    EXPECT_EQ(router.settingsTab(), SettingsTab::preferences) << "elsewhere the settings binding reads General";
}

TEST_F(ShellRouterTest, APlaceAnnouncesOnlyWhatChangesAndAQuestionReplacesTheOneShown) {
    QSignalSpy places(&router, &ShellRouter::placeChanged);
    router.setPlace(ShellPlace::dashboard());
    router.setPlace(ShellPlace::dashboard());
    EXPECT_EQ(places.count(), 1);

    QSignalSpy questions(&router, &ShellRouter::questionChanged);
    const DiskQuestion first = question(QStringLiteral("Clear the scratch folders?"));
    const DiskQuestion second = question(QStringLiteral("Clear the scratch folders?"));
    router.ask(first);
    router.ask(second);
    EXPECT_EQ(router.question(), second) << "questions with the same texts are still two";
    EXPECT_EQ(router.questionValue().value<DiskQuestion>(), second);
    router.clearQuestion();
    router.clearQuestion();
    EXPECT_FALSE(router.asking());
    EXPECT_EQ(questions.count(), 3);
}

TEST_F(ShellRouterTest, AttachingDeliversTheTabAtOnceAndTheSameRouterTwiceKeepsOneSubscription) {
    router.setPlace(ShellPlace::settings(SettingsTab::tools));
    settings.setTab(SettingsTab::account);
    router.attach(&settings);
    EXPECT_EQ(router.place(), ShellPlace::settings(SettingsTab::account)) << "the current tab arrives at once";
    EXPECT_EQ(settings.followers(), 1);
    router.attach(&settings);
    EXPECT_EQ(settings.followers(), 1);

    QSignalSpy places(&router, &ShellRouter::placeChanged);
    settings.setTab(SettingsTab::about);
    EXPECT_EQ(places.count(), 1);

    // Another router replaces the subscription.
    TestSettingsRouter other;
    router.attach(&other);
    EXPECT_EQ(settings.followers(), 0);
    EXPECT_EQ(other.followers(), 1);
    EXPECT_EQ(router.place(), ShellPlace::settings(SettingsTab::preferences));
    settings.setTab(SettingsTab::logs);
    EXPECT_EQ(router.place(), ShellPlace::settings(SettingsTab::preferences));
}

TEST_F(ShellRouterTest, ASettingsPlaceAndTheSettingsRouterFollowEachOther) {
    router.attach(&settings);

    // logs chosen in the window reaches the settings pages; about chosen there moves the window.
    router.setPlace(ShellPlace::settings(SettingsTab::logs));
    EXPECT_EQ(settings.tab(), SettingsTab::logs);
    settings.setTab(SettingsTab::about);
    EXPECT_EQ(router.place(), ShellPlace::settings(SettingsTab::about));

    // Another feature's place stays where it is; the tab waits in the settings router.
    router.setPlace(ShellPlace::dashboard());
    settings.setTab(SettingsTab::sounds);
    EXPECT_EQ(router.place(), ShellPlace::dashboard());
    EXPECT_EQ(settings.tab(), SettingsTab::sounds);

    // Every assignment of a settings place, even of the place already held, brings the router into step.
    router.setPlace(ShellPlace::settings(SettingsTab::tools));
    EXPECT_EQ(settings.tab(), SettingsTab::tools);
    {
        const QSignalBlocker quiet(&settings);
        settings.setTab(SettingsTab::account);
    }
    router.setPlace(ShellPlace::settings(SettingsTab::tools));
    EXPECT_EQ(settings.tab(), SettingsTab::tools);
}

TEST_F(ShellRouterTest, ARouterThatAnnouncesBeforeStoringSettlesAfterOneExchange) {
    router.attach(&settings);
    router.setPlace(ShellPlace::settings(SettingsTab::preferences));
    QSignalSpy places(&router, &ShellRouter::placeChanged);
    QSignalSpy tabs(&settings, &SettingsRouter::tabChanged);

    settings.announceThenStore(SettingsTab::notifications);

    EXPECT_EQ(router.place(), ShellPlace::settings(SettingsTab::notifications));
    EXPECT_EQ(settings.tab(), SettingsTab::notifications);
    EXPECT_EQ(places.count(), 1);
    // The early announcement, and the one of the shell's own setting: nothing more.
    EXPECT_EQ(tabs.count(), 2);
}

TEST_F(ShellRouterTest, AGoneSettingsRouterIsNoLongerFollowedOrSet) {
    auto gone = std::make_unique<SettingsRouter>();
    router.attach(gone.get());
    gone.reset();
    EXPECT_EQ(router.settingsRouter(), nullptr);
    router.setPlace(ShellPlace::settings(SettingsTab::aws));
    EXPECT_EQ(router.place(), ShellPlace::settings(SettingsTab::aws));
    router.attach(&settings);
    EXPECT_EQ(settings.tab(), SettingsTab::preferences) << "a settings place takes the new router's tab";
    EXPECT_EQ(router.place(), ShellPlace::settings(SettingsTab::preferences));
}
