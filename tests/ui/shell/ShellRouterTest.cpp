// The shell router: its place, its question, and how it keeps the one settings router on the
// tab of a settings place, both ways, without a loop.
#include "ui/shell/ShellRouter.h"
#include "awake/AwakePlace.h"
#include "costs/CostsSettingsTab.h"
#include "crew/views/CrewPlace.h"
#include "dashboard/DashboardPlace.h"
#include "disk/DiskPlace.h"
#include "disk/DiskQuestion.h"
#include "settings/SettingsPlace.h"
#include "settings/SettingsRouter.h"
#include "sounds/SoundsSettingsTab.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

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
using tarnwick::ShellPlace;
using tarnwick::ShellRouter;

namespace {

// A settings router that counts who follows it and can announce a tab before it stores it, as some observable
// objects do (the announcement reaches the followers while tab() still reads the old one).
class TestSettingsRouter : public SettingsRouter {
public:
    int followers() const { return receivers(SIGNAL(tabKeyChanged(QString))); }

    void announceThenStore(const SettingsTab &tab) {
        emit tabKeyChanged(tab.rawValue());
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

TEST_F(ShellRouterTest, StartsOnTheDashboardWithNoQuestionAndFollowsNothing) {
    EXPECT_EQ(router.place(), DashboardPlace::dashboard());
    EXPECT_FALSE(router.asking());
    EXPECT_FALSE(router.question().isValid());
    EXPECT_EQ(router.settingsRouter(), nullptr);
}

TEST_F(ShellRouterTest, APlaceOfEveryFeatureIsStoredAsItIs) {
    const std::vector<ShellPlace> places{
        AwakePlace::of(AwakeView::Page::timer), DiskPlace::of(DiskView::Page::items(DiskItem::Kind::npx)),
        CrewPlace::of(CrewPage::changes(QStringLiteral("scout"))), SettingsPlace::of(SettingsTab::logs),
        ShellPlace::of(QStringLiteral("elsewhere"), 7, QStringLiteral("seven"))};
    for (const ShellPlace &place : places) {
        router.setPlace(place);
        EXPECT_EQ(router.place(), place) << place.name().toStdString();
    }
    EXPECT_EQ(router.place().settingsTab(), std::nullopt) << "elsewhere no settings tab shows";
}

TEST_F(ShellRouterTest, APlaceAnnouncesOnlyWhatChangesAndAQuestionReplacesTheOneShown) {
    QSignalSpy places(&router, &ShellRouter::placeChanged);
    router.setPlace(DashboardPlace::leaderboard());
    router.setPlace(DashboardPlace::leaderboard());
    EXPECT_EQ(places.count(), 1);

    QSignalSpy questions(&router, &ShellRouter::questionChanged);
    const DiskQuestion first = question(QStringLiteral("Clear the scratch folders?"));
    const DiskQuestion second = question(QStringLiteral("Clear the scratch folders?"));
    router.ask(QVariant::fromValue(first));
    router.ask(QVariant::fromValue(second));
    EXPECT_EQ(router.question().value<DiskQuestion>(), second) << "questions with the same texts are still two";
    router.clearQuestion();
    router.clearQuestion();
    EXPECT_FALSE(router.asking());
    EXPECT_EQ(questions.count(), 3);
}

TEST_F(ShellRouterTest, AttachingDeliversTheTabAtOnceAndTheSameRouterTwiceKeepsOneSubscription) {
    router.setPlace(SettingsPlace::of(SettingsTab::tools));
    settings.setTab(SettingsTab::account);
    router.attach(&settings);
    EXPECT_EQ(router.place(), SettingsPlace::of(SettingsTab::account)) << "the current tab arrives at once";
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
    EXPECT_EQ(router.place(), SettingsPlace::of(SettingsTab::preferences));
    settings.setTab(SettingsTab::logs);
    EXPECT_EQ(router.place(), SettingsPlace::of(SettingsTab::preferences));
}

TEST_F(ShellRouterTest, ASettingsPlaceAndTheSettingsRouterFollowEachOther) {
    router.attach(&settings);

    // logs chosen in the window reaches the settings pages; about chosen there moves the window.
    router.setPlace(SettingsPlace::of(SettingsTab::logs));
    EXPECT_EQ(settings.tab(), SettingsTab::logs);
    settings.setTab(SettingsTab::about);
    EXPECT_EQ(router.place(), SettingsPlace::of(SettingsTab::about));

    // Another feature's place stays where it is; the tab waits in the settings router.
    router.setPlace(DashboardPlace::dashboard());
    settings.setTab(tarnwick::SoundsSettingsTab::key);
    EXPECT_EQ(router.place(), DashboardPlace::dashboard());
    EXPECT_EQ(settings.tab(), tarnwick::SoundsSettingsTab::key);

    // Every assignment of a settings place, even of the place already held, brings the router into step.
    router.setPlace(SettingsPlace::of(SettingsTab::tools));
    EXPECT_EQ(settings.tab(), SettingsTab::tools);
    {
        const QSignalBlocker quiet(&settings);
        settings.setTab(SettingsTab::account);
    }
    router.setPlace(SettingsPlace::of(SettingsTab::tools));
    EXPECT_EQ(settings.tab(), SettingsTab::tools);
}

TEST_F(ShellRouterTest, ARouterThatAnnouncesBeforeStoringSettlesAfterOneExchange) {
    router.attach(&settings);
    router.setPlace(SettingsPlace::of(SettingsTab::preferences));
    QSignalSpy places(&router, &ShellRouter::placeChanged);
    QSignalSpy tabs(&settings, &SettingsRouter::tabKeyChanged);

    settings.announceThenStore(SettingsTab::notifications);

    EXPECT_EQ(router.place(), SettingsPlace::of(SettingsTab::notifications));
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
    router.setPlace(SettingsPlace::of(tarnwick::CostsSettingsTab::key));
    EXPECT_EQ(router.place(), SettingsPlace::of(tarnwick::CostsSettingsTab::key));
    router.attach(&settings);
    EXPECT_EQ(settings.tab(), SettingsTab::preferences) << "a settings place takes the new router's tab";
    EXPECT_EQ(router.place(), SettingsPlace::of(SettingsTab::preferences));
}
