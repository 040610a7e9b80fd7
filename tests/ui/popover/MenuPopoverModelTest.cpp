// The popover's model against a real status-bar controller: the 30 s clock, the page-change refreshes, the
// screen-saver invite's install, the inbox card's total and thread fallback, the More entries and what it
// publishes on changes.
#include "ui/popover/MenuPopoverModel.h"

#include "dashboard/InboxPopoverCard.h"
#include "saver-app/ScreensaverInviteModel.h"
#include "inbox/InboxCardModel.h"

#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include "FeatureRows.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <limits>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;
using namespace tarnwick;
using tarnwick::test::TempHome;
using Kind = StatusBarController::PopoverAction::Kind;

namespace {

// The invite's side of a saver environment; the rest left empty.
tarnwick::ScreensaverEnvironment saverEnvironment(std::function<bool()> carried, std::function<bool()> installed,
                                                  std::function<std::optional<QString>()> install = {},
                                                  std::function<void()> picker = {}) {
    // Callers that pass two arguments leave install and openPicker as empty std::functions, which
    // is enough for tests that never press Install.
    tarnwick::ScreensaverEnvironment environment;
    environment.isCarried = std::move(carried);
    environment.isInstalled = std::move(installed);
    environment.install = std::move(install);
    environment.openPicker = std::move(picker);
    return environment;
}

// A fixed UTC instant, so ages and expiries come out the same on every machine, whatever its date
// or time zone.
const QDateTime kStart = QDateTime(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC);

// Each test drives the real controller and reads the model's answers. Whatever the controller
// would hand on to the rest of the app is written to calls instead, so one string list shows both
// which hooks ran and in which order.
class MenuPopoverModelTest : public ::testing::Test {
protected:
    // Also run by hand between the rounds of the infra table test, so it has to rebuild every
    // object it owns. The temp home, the clock and calls are not reset here and carry over within
    // a test.
    void SetUp() override {
        preferences = std::make_unique<platform::Preferences>(home.file(QStringLiteral("prefs.json")));
        log = std::make_unique<DebugLog>(std::unique_ptr<DebugLogFile>());
        bar = std::make_unique<StatusBarController>();
        featureRows = tarnwick::test::addFeatureRows(*bar);
        bar->setPreferences(preferences.get());
        bar->setLog(log.get());
        // A plain content: the popover's own view would bring a model of its own.
        bar->setMenuContentUrl(QUrl::fromLocalFile(home.write(
            QStringLiteral("qml/Menu.qml"), "import QtQuick\nItem { implicitWidth: 100; implicitHeight: 100 }\n")));
        // Each hook writes its own name, and those with an argument add it after a colon, so a
        // comparison with calls checks the argument too.
        bar->onRefreshNow = [this] { calls << QStringLiteral("refreshNow"); };
        featureRows.costs->onAWSPageOpened = [this] { calls << QStringLiteral("awsPageOpened"); };
        featureRows.quota->onClaudeSignIn = [this] { calls << QStringLiteral("claudeSignIn"); };
        bar->onSettings = [this] { calls << QStringLiteral("settings"); };
        bar->onJoinTown = [this](const QString &id) { calls << QStringLiteral("joinTown:") + id; };
        bar->showShellPlace = [this](const tarnwick::ShellPlace &place) {
            calls << QStringLiteral("show:") + place.name();
        };
        model = std::make_unique<MenuPopoverModel>();
        // The manual clock goes in before the controller, so a reading taken while the controller
        // is attached comes from it and not from the machine's time.
        model->setClock(&clock);
        model->setController(bar.get());
    }

    // The model goes first because it was given a raw pointer to the controller. Doing this here,
    // and not leaving it to the member destructors, also matters for calls: it is declared last
    // and so destroyed first, and a hook that ran during the teardown would otherwise append to a
    // dead list.
    void TearDown() override {
        model.reset();
        bar.reset();
    }

    void withCostMonitor() {
        // The recorded number tells the callers apart: opening the page asks with 3600, the
        // Refresh button with 300.
        featureRows.costs->refreshCosts = [this](int age) { calls << QStringLiteral("costs:") + QString::number(age); };
    }
    // Kept apart from the cost hook because the infra page must cope with either one missing.
    void withActionsMonitor() {
        featureRows.costs->refreshActions = [this](int age) {
            calls << QStringLiteral("actions:") + QString::number(age);
        };
    }
    // Looked up on each call, so after a second SetUp it gives the new row and not the one from
    // the round before.
    ScreensaverInviteModel &invite() { return *featureRows.screensaverInvite; }

    void withTeamMonitor() {
        featureRows.crew->refreshTeam = [this](int age) { calls << QStringLiteral("team:") + QString::number(age); };
    }
    // The popover opens (its state, without a window).
    void open() {
        // The status item is set up before the popover opens on it.
        bar->setupStatusItem();
        bar->openPopover();
        // An ASSERT in a helper leaves only the helper: the test would go on, with calls not yet
        // cleared.
        ASSERT_TRUE(bar->popoverOpen());
        // Drops whatever the opening itself sent, so tests see only the calls made after it.
        calls.clear();
    }

    TempHome home;
    platform::ManualClock clock{kStart};
    // Declaration order matters: preferences and log come before the controller that holds raw
    // pointers to them, and the controller before the model, so destruction in reverse order never
    // leaves a pointer to a dead object.
    std::unique_ptr<platform::Preferences> preferences;
    std::unique_ptr<DebugLog> log;
    std::unique_ptr<StatusBarController> bar;
    tarnwick::test::FeatureRows featureRows;
    std::unique_ptr<MenuPopoverModel> model;
    QStringList calls;
};

QuotaState onlineQuota(QDateTime lastUpdated) {
    QuotaState quota;
    quota.isOffline = false;
    // A tier has to be set: with an empty one the model shows a note with a "Set up" button, which
    // would get in the way of other tests.
    quota.planTier = QStringLiteral("max20");
    quota.lastUpdated = std::move(lastUpdated);
    return quota;
}

} // namespace

TEST_F(MenuPopoverModelTest, TheClockTicksOnlyWhileThePopoverIsOpen) {
    EXPECT_FALSE(model->clockRunning());
    bar->setQuotaState(onlineQuota(kStart));
    EXPECT_EQ(model->lastReadText(), QStringLiteral("Just now"));
    clock.advance(5min);
    // Closed: nothing reads the clock, the text stays as it was.
    EXPECT_EQ(model->lastReadText(), QStringLiteral("Just now"));
    open();
    EXPECT_TRUE(model->clockRunning());
    EXPECT_EQ(model->lastReadText(), QStringLiteral("5 min ago")) << "opening reads the clock";
    clock.advance(2min);
    QSignalSpy changed(model.get(), &MenuPopoverModel::changed);
    // Called directly in place of waiting for the timer. The quota was read at the start and the
    // clock has moved 5 and then 2 minutes, hence 7.
    model->tick();
    EXPECT_EQ(model->lastReadText(), QStringLiteral("7 min ago"));
    EXPECT_EQ(changed.count(), 1);
    model->tick();
    EXPECT_EQ(changed.count(), 1) << "nothing new, nothing announced";
    // The clock itself is announced whenever it moved, for the views drawn for it.
    QSignalSpy moved(model.get(), &MenuPopoverModel::nowChanged);
    clock.advance(30s);
    // At 7 min 30 s the text still says "7 min ago". So nowChanged fires for the moved clock while
    // changed stays at 1, which keeps views that show only texts from updating for nothing.
    model->tick();
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    model->tick();
    EXPECT_EQ(moved.count(), 1);
    bar->closePopover();
    // Closing may finish on a later turn of the event loop, so the test waits for the closed state
    // before it looks at the clock.
    ASSERT_TRUE(tarnwick::test::waitUntil([&] { return !bar->popoverOpen(); }, 5s));
    EXPECT_FALSE(model->clockRunning());
}

TEST_F(MenuPopoverModelTest, AnInviteDisappearsAtTheTickAfterItsExpiry) {
    open();
    // The first invite ends 20 s after the start. The second has no expiry and no sender name, so
    // it outlives the tick and shows the fallback name.
    bar->setTownInvites(
        {TownInvite{QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("Ada"), QString(), kStart.addSecs(20)},
         TownInvite{QStringLiteral("2"), QStringLiteral("b"), QString(), QString(), std::nullopt}});
    ASSERT_EQ(model->keptInviteList().size(), 2u);
    clock.advance(20s);
    model->tick();
    ASSERT_EQ(model->keptInviteList().size(), 1u) << "an expiry equal to now is over";
    EXPECT_EQ(model->keptInviteList()[0].id, QStringLiteral("2"));
    // value(0) gives an empty variant for an empty list, so a missing row would fail the
    // comparisons below and not crash.
    const QVariantMap row = model->invites().value(0).toMap();
    EXPECT_EQ(row.value(QStringLiteral("senderName")).toString(), QStringLiteral("A Tarnwick builder"));
    EXPECT_EQ(row.value(QStringLiteral("help")).toString(), QStringLiteral("A Tarnwick builder wants to chat."));
    EXPECT_EQ(row.value(QStringLiteral("text")).toString(), QStringLiteral("A Tarnwick builder wants to chat in town"));
    EXPECT_EQ(row.value(QStringLiteral("joinTitle")).toString(), QStringLiteral("Join"));
    EXPECT_EQ(row.value(QStringLiteral("accessibleName")).toString(),
              QStringLiteral("A Tarnwick builder wants to chat in town. Join"));
    // Joining takes the invite's second field, "b", and not its id "2"; mixing them up would send
    // the wrong value to onJoinTown.
    model->joinInvite(QStringLiteral("b"));
    EXPECT_EQ(calls, QStringList{QStringLiteral("joinTown:b")});
}

TEST_F(MenuPopoverModelTest, ChoosingInfraWhileOpenRefreshesWhatIsUsable) {
    // The connection or switch and the monitor hook are separate flags because a refresh needs
    // both. The expected list is in call order: costs, then the page-opened notice, then actions.
    struct Case {
        const char *name;
        bool aws;
        bool costMonitor;
        bool actions;
        bool actionsMonitor;
        QStringList expected;
    };
    // In AwsConnectedWithoutMonitor the page-opened notice is missing along with the cost refresh:
    // being connected is not enough to send it.
    const Case cases[] = {
        {"AwsAndActions",
         true,
         true,
         true,
         true,
         {QStringLiteral("costs:3600"), QStringLiteral("awsPageOpened"), QStringLiteral("actions:900")}},
        {"ActionsAlone", false, false, true, true, {QStringLiteral("actions:900")}},
        {"AwsAlone", true, true, false, false, {QStringLiteral("costs:3600"), QStringLiteral("awsPageOpened")}},
        {"AwsConnectedWithoutMonitor", true, false, true, true, {QStringLiteral("actions:900")}},
        {"ActionsSwitchedOff",
         true,
         true,
         false,
         true,
         {QStringLiteral("costs:3600"), QStringLiteral("awsPageOpened")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each round a new controller and model. The framework's own TearDown still runs
        // after the last round, which is fine since resetting pointers twice does no harm.
        TearDown();
        SetUp();
        // All rounds share one prefs.json, and each ends on the aws page. If that choice carried
        // over, choosing aws would be no change and would start nothing.
        preferences->remove(QStringLiteral("popoverPage"));
        // Both hooks start empty, so a round has only the monitors its flags ask for.
        featureRows.costs->refreshCosts = nullptr;
        featureRows.costs->refreshActions = nullptr;
        if (c.costMonitor) {
            withCostMonitor();
        }
        if (c.actionsMonitor) {
            withActionsMonitor();
        }
        featureRows.costs->setAwsConnected(c.aws);
        featureRows.costs->setActionsEnabled(c.actions);
        open();
        model->choosePage(QStringLiteral("aws"));
        EXPECT_EQ(calls, c.expected);
        // Every choice of the page refreshes again (the monitors decide what is fresh).
        model->choosePage(QStringLiteral("claude"));
        calls.clear();
        // The detour over the claude page is needed because choosing the page already shown sends
        // nothing.
        model->choosePage(QStringLiteral("aws"));
        EXPECT_EQ(calls, c.expected);
    }
}

TEST_F(MenuPopoverModelTest, PageChangesRefreshTheTeamOnlyWhenItsTabIsOn) {
    withTeamMonitor();
    open();
    model->choosePage(QStringLiteral("team"));
    // A page change asks with 60, unlike the Refresh button on the same page, which asks with 0.
    EXPECT_EQ(calls, QStringList{QStringLiteral("team:60")});
    EXPECT_EQ(model->pageName(), QStringLiteral("team"));
    EXPECT_EQ(model->pageContent(), QStringLiteral("team"));
    EXPECT_EQ(model->refreshActionName(), QStringLiteral("refreshTeam"));
    calls.clear();
    model->choosePage(QStringLiteral("claude"));
    EXPECT_TRUE(calls.isEmpty()) << "the Code page starts nothing";

    // The setting is read when the page is chosen, so switching the tab off works on a live model:
    // the team page then falls back to the Code content and its tab leaves the list.
    preferences->setValue(QStringLiteral("teamTabEnabled"), false);
    model->choosePage(QStringLiteral("team"));
    EXPECT_TRUE(calls.isEmpty());
        EXPECT_EQ(model->pageContent(), QStringLiteral("code"));
    EXPECT_EQ(model->pageNames(), QStringList{QStringLiteral("claude")});
}

TEST_F(MenuPopoverModelTest, PageChangesWhileClosedOrToTheSamePageStartNothing) {
    withTeamMonitor();
    // The choice is kept although the popover is closed; only the refresh is held back. That is
    // why the same choice after opening counts as no change.
    model->choosePage(QStringLiteral("team"));
    EXPECT_TRUE(calls.isEmpty()) << "closed";
    open();
    model->choosePage(QStringLiteral("team"));
    EXPECT_TRUE(calls.isEmpty()) << "no change";
    // An unknown page name is ignored and leaves the current page in place.
    model->choosePage(QStringLiteral("nonsense"));
    EXPECT_EQ(bar->popoverPage(), QStringLiteral("team"));
}

TEST_F(MenuPopoverModelTest, RefreshSendsThePagesRefreshAndKeepsThePopoverOpen) {
    withCostMonitor();
    withTeamMonitor();
    featureRows.costs->setAwsConnected(true);
    open();
    model->refresh();
    EXPECT_EQ(calls, QStringList{QStringLiteral("refreshNow")});
    model->choosePage(QStringLiteral("aws"));
    // Removes the costs:3600 and awsPageOpened that the page change has just sent, leaving only
    // what the button sends.
    calls.clear();
    model->refresh();
    EXPECT_EQ(calls, QStringList{QStringLiteral("costs:300")});
    model->choosePage(QStringLiteral("team"));
    calls.clear();
    model->refresh();
    EXPECT_EQ(calls, QStringList{QStringLiteral("team:0")});
    EXPECT_TRUE(bar->popoverOpen());
}

TEST_F(MenuPopoverModelTest, TabDotsFollowTheCrewAndTheAwsNote) {
    withTeamMonitor();
    withCostMonitor();
    featureRows.costs->setAwsConnected(true);
    bool attention = false;
    // The crew is asked through this hook, and attentionChanged only tells the model to ask again.
    // The first emit below shows that the signal alone lights no dot.
    featureRows.crew->crewHasAttention = [&] { return attention; };
    auto dots = [&] {
        QStringList pages;
        for (const MenuPopoverModel::Tab &tab : model->tabList()) {
            if (tab.dot) {
                pages << tab.page;
            }
        }
        return pages;
    };
    emit featureRows.crew->attentionChanged();
    EXPECT_TRUE(dots().isEmpty());
    attention = true;
    emit featureRows.crew->attentionChanged();
    EXPECT_EQ(dots(), QStringList{QStringLiteral("team")});
    using Action = AWSPageNote::Action;
    // These notes inform or wait, so they add no dot on the aws tab; only a note asking for a
    // sign-in does.
    for (Action action : {Action::openSettings, Action::waiting}) {
        featureRows.costs->setAWSNote(AWSPageNote{QStringLiteral("x"), action});
        EXPECT_EQ(dots(), QStringList{QStringLiteral("team")});
    }
    featureRows.costs->setAWSNote(AWSPageNote{QStringLiteral("Sign in to AWS"), Action::signIn});
    EXPECT_EQ(dots(), (QStringList{QStringLiteral("team"), QStringLiteral("aws")}));
    // Only the aws dot goes. The team tab is not selected and its attention still stands, so its
    // dot remains.
    model->choosePage(QStringLiteral("aws"));
    EXPECT_EQ(dots(), QStringList{QStringLiteral("team")}) << "the selected tab has no dot";
}

TEST_F(MenuPopoverModelTest, NoteActionGoesToTheController) {
    bar->setQuotaState(onlineQuota(kStart));
    // An ended sign-in over an otherwise online quota gives the critical note with a sign-in
    // button.
    bar->setClaudeSignIn(ClaudeSignInState::ended(std::nullopt));
    ASSERT_TRUE(model->hasNote());
    EXPECT_EQ(model->noteText(), QStringLiteral("Claude Code signed out. Limits paused."));
    EXPECT_TRUE(model->noteCritical());
    model->activateNote();
    EXPECT_EQ(calls, QStringList{QStringLiteral("claudeSignIn")});

    calls.clear();
    // While a sign-in is running the note has no button title, and activateNote sends nothing
    // without one, so a second press cannot start another sign-in.
    bar->setClaudeSigningIn(true);
    EXPECT_EQ(model->noteActionTitle(), QString());
    model->activateNote();
    EXPECT_TRUE(calls.isEmpty()) << "a note without a button sends nothing";

    calls.clear();
    QuotaState nothing = onlineQuota(kStart);
    // With no plan tier the button leads to the tools section of the settings. It goes through
    // showShellPlace, so the record is "show:settings(tools)" and not the plain "settings" of the
    // onSettings hook.
    nothing.planTier.clear();
    bar->setQuotaState(nothing);
    EXPECT_EQ(model->noteActionTitle(), QStringLiteral("Set up"));
    model->activateNote();
    EXPECT_EQ(calls, QStringList{QStringLiteral("show:settings(tools)")});
}

TEST_F(MenuPopoverModelTest, ScreensaverInstallFailureShowsTheTextAndASecondTrySucceeds) {
    int installs = 0;
    int pickers = 0;
    bool installed = false;
    // The install hook returns a text on failure and nullopt on success. Changing this variable
    // picks the outcome of the next try.
    std::optional<QString> nextError = QStringLiteral("This build of Tarnwick does not include the screensaver.");
    invite().setEnvironment(saverEnvironment([] { return true; }, [&] { return installed; },
                                                      [&]() -> std::optional<QString> {
                                                          ++installs;
                                                          if (nextError) {
                                                              return nextError;
                                                          }
                                                          installed = true;
                                                          return std::nullopt;
                                                      },
                                                      [&] { ++pickers; }));
    EXPECT_TRUE(invite().shown());
    invite().install();
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(invite().shown()) << "the card stays for another try";
    EXPECT_EQ(invite().installError(), nextError);
    EXPECT_EQ(pickers, 0);

    nextError.reset();
    // The environment is the same as before; only the hook's answer differs, so the retry needs no
    // new setup.
    invite().install();
    EXPECT_EQ(installs, 2);
    EXPECT_FALSE(invite().shown());
    // Success is to be read from justInstalled and not from an empty installError, since the text
    // of the failed try is still there.
    EXPECT_TRUE(invite().justInstalled());
    EXPECT_TRUE(invite().installError().has_value()) << "the old text is not cleared";
    EXPECT_EQ(pickers, 0) << "the picker opens on a later turn";
    // The wait lets the event loop turn, which the deferred picker needs. It also checks that the
    // picker opens once, for the successful try alone.
    ASSERT_TRUE(tarnwick::test::waitUntil([&] { return pickers == 1; }, 5s));
}

TEST_F(MenuPopoverModelTest, AThrowingInstallBecomesTheErrorText) {
    invite().setEnvironment(
        saverEnvironment([] { return true; }, [] { return false; },
                         []() -> std::optional<QString> { throw std::runtime_error("No room left on the disk."); }));
    // The exception must not escape from install(): its what() becomes the error text, just as a
    // returned text would. The card stays because isInstalled still says false.
    invite().install();
    EXPECT_EQ(invite().installError(), QStringLiteral("No room left on the disk."));
    EXPECT_TRUE(invite().shown());
}

TEST_F(MenuPopoverModelTest, ScreensaverInviteRespectsDismissalInstallAndCarriage) {
    EXPECT_FALSE(invite().shown()) << "an empty environment carries no saver";
    bool carried = true;
    bool installed = false;
    // The hooks capture both flags by reference, so flipping one changes the answer, but the
    // invite takes it up only at the model's next tick.
    invite().setEnvironment(saverEnvironment([&] { return carried; }, [&] { return installed; }));
    EXPECT_TRUE(invite().shown());
    installed = true;
    model->tick();
    EXPECT_FALSE(invite().shown()) << "installed by hand";
    installed = false;
    carried = false;
    model->tick();
    EXPECT_FALSE(invite().shown()) << "not carried";
    carried = true;
    model->tick();
    EXPECT_TRUE(invite().shown());
    // At this point the saver is carried and not installed, so only the dismissal can hide the
    // card.
    invite().dismiss();
    EXPECT_FALSE(invite().shown());
    EXPECT_EQ(preferences->boolValue(QStringLiteral("screensaverInviteDismissed")), true);

    // The dismissal is kept: a new invite over the same preferences does not show.
    ScreensaverInviteModel other(*bar, saverEnvironment([] { return true; }, [] { return false; }));
    // This invite's hooks also say carried and not installed, so it can be hidden only by the
    // dismissal stored in the preferences.
    EXPECT_FALSE(other.shown());
}

TEST_F(MenuPopoverModelTest, TheInboxCardOpensTheThreadOrFallsBackToMessages) {
    // Sets the base address before openThread builds its links from it.
    tarnwick::test::ScopedEnvironment web("TARNWICK_WEB_URL", "https://web.example.test");
    struct Recorder : platform::Workspace {
        OpenResult open(const QUrl &url, OpenPolicy) const override {
            // The fully encoded form keeps the space as %20; the default form of toString could
            // show it decoded and miss an encoding fault.
            opened << url.toString(QUrl::FullyEncoded);
            return {true, {}};
        }
        // Mutable because open() is const in the interface, yet has to record the address.
        mutable QStringList opened;
    } workspace;
    bar->setWorkspace(&workspace);
    // The outer spaces are trimmed and the inner one is kept and encoded, giving thread=t%201. The
    // second id is blank after trimming, so the link has no thread and leads to the message list.
    featureRows.inbox->card()->openThread(QStringLiteral(" t 1 "));
    featureRows.inbox->card()->openThread(QStringLiteral("  "));
    EXPECT_EQ(workspace.opened, (QStringList{QStringLiteral("https://web.example.test/messages?thread=t%201"),
                                             QStringLiteral("https://web.example.test/messages")}));
}

TEST_F(MenuPopoverModelTest, FooterRowsFollowTheCountsAndThePolicy) {
    bool inboxItems = false;
    featureRows.inbox->inboxHasItems = [&] { return inboxItems; };
    featureRows.inbox->inboxItemCount = [&] { return inboxItems ? qint64(5) : qint64(0); };
    // One notification and two messages give the inbox card a total of 3, which it holds even
    // while hidden for lack of items.
    bar->setNotificationCount(1);
    bar->setMessagesUnread(2);
    open();
    EXPECT_TRUE(model->showsBannerRow());
    EXPECT_EQ(model->bannerText(), QStringLiteral("You have 1 new notification"));
    EXPECT_EQ(model->bannerActionTitle(), QStringLiteral("View"));
    EXPECT_TRUE(model->showsMessagesRow());
    EXPECT_EQ(model->messagesText(), QStringLiteral("2 unread messages"));
    InboxPopoverCard &card = *featureRows.inbox->card();
    EXPECT_FALSE(card.shown());
    EXPECT_EQ(card.card()->total(), 3);

    inboxItems = true;
    // The hooks' new answers are taken up on this signal. With 5 items against 1 + 2 counted, the
    // larger number, 5, becomes the total.
    emit featureRows.inbox->itemsChanged();
    EXPECT_TRUE(card.shown());
    EXPECT_EQ(card.card()->total(), 5);
    EXPECT_FALSE(model->showsBannerRow()) << "the inbox card covers it";
    EXPECT_FALSE(model->showsMessagesRow());

    ClientPolicy soft;
    // The card replaces the rows for notifications and messages, but an update text is not in the
    // inbox, so the banner has to come back for it.
    soft.level = ClientPolicyLevel::soft;
    soft.message = QStringLiteral("Tarnwick 2.0 is out.");
    bar->setClientPolicy(soft);
    EXPECT_TRUE(model->showsBannerRow()) << "an update banner shows even with the inbox card";
    EXPECT_EQ(model->bannerText(), QStringLiteral("Tarnwick 2.0 is out."));
    EXPECT_EQ(model->bannerActionTitle(), QStringLiteral("Update"));
}

TEST_F(MenuPopoverModelTest, UsageCardSlotFollowsTheQuotaAndTheBurn) {
    // Attached before the first change, so it counts the feeds from all five setter calls below.
    // The check at the end is a lower bound and allows extra feeds.
    QSignalSpy fed(model->usageCard(), &LauncherUsageCardModel::changed);
    EXPECT_FALSE(model->showsUsageCard());
    EXPECT_FALSE(model->showsWaitingCard());
    bar->setAwaitingFirstPoll(true);
    EXPECT_TRUE(model->showsWaitingCard());
    // A burn that is present but has zero tokens must not take the slot from the waiting card.
    SevenDayBurn empty;
    bar->setSevenDayBurn(empty);
    EXPECT_FALSE(model->showsUsageCard()) << "a burn without tokens counts as none";
    EXPECT_TRUE(model->showsWaitingCard());
    SevenDayBurn week;
    week.bars = {10, 20};
    week.totalTokens = 30;
    bar->setSevenDayBurn(week);
    EXPECT_TRUE(model->showsUsageCard());
    EXPECT_FALSE(model->showsWaitingCard());
    // Takes the burn away first, so what shows the card next is the quota's seven-day figure
    // alone.
    bar->setSevenDayBurn(std::nullopt);
    QuotaState quota = onlineQuota(kStart);
    AnthropicQuotaState vendor;
    vendor.source = AnthropicQuotaState::Source::oauthAPI;
    vendor.sevenDayPct = 30;
    quota.anthropicState = vendor;
    bar->setQuotaState(quota);
    EXPECT_TRUE(model->showsUsageCard());
    EXPECT_GE(fed.count(), 4) << "the card is fed on every change";
}

TEST(MenuPopoverModelStatic, MoreMenuEntriesAreTheControllersSix) {
    const QVariantList items = MenuPopoverModel::moreMenuItems();
    // An ASSERT, because the loop below indexes six items and must not run past a shorter list.
    ASSERT_EQ(items.size(), 6);
    const std::pair<const char *, const char *> expected[] = {
        {"Settings\u2026", "settings"},
        {"Diagnostics & Logs", "diagnostics"},
        {"Check for Updates\u2026", "checkForUpdates"},
        {"", ""},
        {"Sign Out", "signOut"},
        {"Quit Tarnwick", "quit"},
    };
    // Entry 3 has neither title nor action. It still counts as an entry, so six entries hold five
    // commands.
    for (int i = 0; i < 6; ++i) {
        const QVariantMap item = items[i].toMap();
        EXPECT_EQ(item.value(QStringLiteral("title")).toString(), QString::fromUtf8(expected[i].first));
        EXPECT_EQ(item.value(QStringLiteral("action")).toString(), QString::fromUtf8(expected[i].second));
    }
}

TEST(MenuPopoverModelStatic, FixedTextsOfTheViews) {
    // Each text is paired with its literal, so a changed wording fails here even when no behaviour
    // test reads it.
    const std::pair<QString, const char *> texts[] = {
        {MenuPopoverModel::wordmark(), "Tarnwick"},
        {MenuPopoverModel::lastReadHelp(), "When your usage was last read"},
        {MenuPopoverModel::refreshTitle(), "Refresh"},
        {MenuPopoverModel::refreshHelp(), "Refresh (Ctrl+R)"},
        {MenuPopoverModel::usageWaitingText(), "Reading your usage"},
        {ScreensaverInviteModel::title(), "Try the screensaver"},
        {ScreensaverInviteModel::text(),
         "Your usage, live on screen while your computer is idle. Four styles to pick from."},
        {ScreensaverInviteModel::installTitle(), "Install"},
        {ScreensaverInviteModel::notNowTitle(), "Not now"},
        {MenuPopoverModel::messagesActionTitle(), "Read"},
        {MenuPopoverModel::openTitle(), "Open Tarnwick"},
        {MenuPopoverModel::openShortcut(), "Ctrl+O"},
        {MenuPopoverModel::openHelp(), "Open the Tarnwick window (Ctrl+O)"},
        {MenuPopoverModel::moreTitle(), "More"},
        {MenuPopoverModel::moreHelp(), "Settings, diagnostics, updates, sign out, quit"},
        {MenuPopoverModel::inviteText(QStringLiteral("Ada")), "Ada wants to chat in town"},
        {MenuPopoverModel::inviteJoinTitle(), "Join"},
        {MenuPopoverModel::inviteAccessibleName(QStringLiteral("Ada")), "Ada wants to chat in town. Join"},
    };
    for (const auto &[text, expected] : texts) {
        EXPECT_EQ(text, QString::fromUtf8(expected));
    }
}

// Uses no fixture, so no controller is ever set. The last three calls have nothing to compare:
// they pass by returning without touching a null controller, while send() reports false.
TEST(MenuPopoverModelStatic, WithoutAControllerNothingIsShownOrSent) {
    MenuPopoverModel model;
    EXPECT_FALSE(model.hasNote());
    EXPECT_TRUE(model.pageNames().isEmpty());
    EXPECT_FALSE(model.send(QStringLiteral("quit")));
    model.refresh();
    model.activateNote();
    model.choosePage(QStringLiteral("team"));
}

TEST_F(MenuPopoverModelTest, TheInboxCardGetsTheItemsTheTotalAndThePopoversClock) {
    std::vector<InboxItem> items;
    // All three hooks read the same vector, so the flag, the count and the list cannot disagree.
    featureRows.inbox->inboxHasItems = [&] { return !items.empty(); };
    featureRows.inbox->inboxItemCount = [&] { return qint64(items.size()); };
    featureRows.inbox->inboxItems = [&] { return items; };
    bar->setNotificationCount(4);
    bar->setMessagesUnread(3);
    open();
    InboxItem note;
    note.id = QStringLiteral("n1");
    note.action = QStringLiteral("A note");
    // 90 s before the popover's time. Ages are cut down to full minutes, so this shows as 1m.
    note.at = clock.now().addSecs(-90);
    items = {note, note};
    // The two notes are copies, and separate ids make them two distinct items.
    items[1].id = QStringLiteral("n2");
    // Filling the vector changes nothing in the card by itself; the signal makes it read the hooks
    // again.
    emit featureRows.inbox->itemsChanged();
    InboxCardModel *card = featureRows.inbox->card()->card();
    ASSERT_EQ(card->items().size(), 2u);
    EXPECT_EQ(card->total(), 7) << "4 + 3 with 2 items";
    EXPECT_EQ(card->rows().first().toMap().value("time").toString(), QStringLiteral("1m"));
    clock.advance(std::chrono::minutes(2));
    // The age is now 90 + 120 = 210 s, which is cut down to 3m. No signal is sent for the items,
    // so the new age can come only from the tick passing the time on.
    model->tick();
    EXPECT_EQ(card->rows().first().toMap().value("time").toString(), QStringLiteral("3m")) << "ages follow the tick";
}

TEST(InboxPopoverCard, TotalIsTheLargerOfTheCountsAndTheItems) {
    EXPECT_EQ(InboxPopoverCard::total(2, 1, 5), 5);
    EXPECT_EQ(InboxPopoverCard::total(4, 3, 2), 7);
    EXPECT_EQ(InboxPopoverCard::total(0, 0, 0), 0);
    const qint64 huge = std::numeric_limits<qint64>::max();
    // Adding two maximum values would overflow a signed integer, which is undefined in C++, so the
    // total has to stop at the largest qint64.
    EXPECT_EQ(InboxPopoverCard::total(huge, huge, 1), huge) << "the sum must not wrap";
}
