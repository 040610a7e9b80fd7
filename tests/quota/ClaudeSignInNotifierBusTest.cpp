// The sign-in alerts against a dbusmock notification server: stages, ledger, failures and the
// "Sign in" action.
#include "quota/ClaudeSignInNotifier.h"

#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/Preferences.h"

#include "DBusHarness.h"
#include "QuotaTestSupport.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QFile>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>

using tarnwick::ClaudeSignInNotifier;
using tarnwick::ClaudeSignInState;
using tarnwick::PaceNotifier;
using tarnwick::platform::Clock;
using tarnwick::platform::ManualClock;
using tarnwick::platform::Notifications;
using tarnwick::platform::Preferences;
using tarnwick::platform::SystemLog;
using namespace tarnwick::test;
using namespace std::chrono_literals;
using Stage = ClaudeSignInNotifier::Stage;
using Ledger = ClaudeSignInNotifier::Ledger;

namespace {

// Takes UTC fields, so no expected time depends on the zone of the machine that runs the tests.
// Add 13 hours for the Auckland wall clock: utc(2024, 1, 10, 18) is 07:00 on 11 January there.
QDateTime utc(int year, int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

// 13:00 on 10 January 2024 in Auckland (UTC+13), where the tests' calendar is.
const QDateTime t0 = utc(2024, 1, 10, 0);

// Zone and locale are fixed because the expected texts depend on both: the zone decides between
// "today" and "tomorrow", the locale writes 09:00 instead of 9:00 AM.
ClaudeSignInNotifier::Calendar auckland() {
    return ClaudeSignInNotifier::Calendar{QTimeZone("Pacific/Auckland"),
                                          QLocale(QLocale::English, QLocale::UnitedKingdom)};
}

// The unit of a ledger's episode. Dividing by 1000.0 keeps the milliseconds; t0 gives
// 1704844800.0. The ledger's endedNoticeAt counts from 2001 instead, so the two stored numbers
// must not be compared directly.
double secondsSince1970(const QDateTime &date) {
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

// Builds the notifier and all it works with, but no server, so that a test can start its own, a
// refusing one, or none. Members are built in the order they are declared, and each uses only
// those above it when it is built.
class ClaudeSignInNotifierTest : public ::testing::Test {
protected:
    ClaudeSignInNotifierTest() {
        // The alerts name this category, so it has to be known to the centre before the first
        // post.
        centre.setCategories({ClaudeSignInNotifier::category()});
        // Counts the clicks that reach the pace notifier, which shows whether the sign-in notifier
        // kept a click or passed it on.
        pace.setOnOpen([this] { ++opened; });
    }

    // Sets the manual clock to the same instant that is passed in, so code that reads the clock
    // and code that takes the argument agree. It does not wait for the post: call settle() before
    // counting the server's calls.
    void evaluate(const ClaudeSignInState &state, const QDateTime &now, bool present = true) {
        clock.setNow(now);
        notifier->evaluate(state, present, now);
    }

    // Waits 40 s, longer than the centre's 30 s limit for an answer, so that a call which times
    // out can still end inside the wait. A failed ASSERT here leaves only this helper, not the
    // test that called it.
    void settle(ClaudeSignInNotifier &which) {
        ASSERT_TRUE(waitUntil([&] { return !which.isInFlight(); }, 40s));
        // A post is in flight until its last step. An alert taken away on a renewed login is closed outside it, by a
        // call to the server: the server answers a ping sent now after that call (with no server, the bus answers).
        ASSERT_TRUE(
            waitForBusRoundTrip(QDBusConnection::sessionBus(), QStringLiteral("org.freedesktop.Notifications")));
    }
    void settle() { settle(*notifier); }

    // Reads the stored bytes directly and not through loadLedger, which would answer with a fresh
    // ledger when none fits. Empty means either no bytes or bytes that do not decode, so tests for
    // absence ask defaults.contains() instead.
    std::optional<Ledger> storedLedger() const {
        const std::optional<QByteArray> bytes = defaults.dataValue(ClaudeSignInNotifier::ledgerKey);
        return bytes ? Ledger::decoded(*bytes) : std::nullopt;
    }

    // The preferences are a parameter so that the restart test can hand over a second object on
    // the same file. Centre, clock, log and sign-in counter stay those of the fixture.
    std::unique_ptr<ClaudeSignInNotifier> makeNotifier(Preferences &preferences) {
        return std::make_unique<ClaudeSignInNotifier>(
            preferences, pace, centre, clock, systemLog, [this] { ++signIns; }, auckland());
    }

    DebugLogBaseline debugLog; // first: lines of earlier tests in this process do not count
    TempHome home;
    // The file lies inside the temporary home, so home has to be declared first.
    Preferences defaults{home.file(QStringLiteral("config/preferences.json"))};
    // Generous: a loaded CI machine can keep the mock server from answering for seconds.
    Notifications centre{QDBusConnection::sessionBus(), 30s};
    ManualClock clock{t0};
    // Keeps each system log line with its level, so that a test can also show that nothing was
    // logged.
    RecordingSystemLog systemLog;
    // Shares the centre with the sign-in notifier, which is given it below: responses to other
    // alerts end up here.
    PaceNotifier pace{defaults, centre, clock, systemLog};
    // Declared after everything makeNotifier() uses, because this initialiser runs at this point
    // of the construction.
    std::unique_ptr<ClaudeSignInNotifier> notifier = makeNotifier(defaults);
    // Runs of the callback given to the notifier; the signInRequested signal is counted apart, by
    // a QSignalSpy.
    int signIns = 0;
    int opened = 0;
};

// The server starts after the base fixture is complete and stops before it is taken down, so the
// notifier is already there when the server comes onto the bus.
class ClaudeSignInNotifierWithServerTest : public ClaudeSignInNotifierTest {
protected:
    DBusMock server{QStringLiteral("notification_daemon"), plainTextServer()};
};

} // namespace

// One episode from start to end: endsAt stays fixed while the clock moves towards it, and only the
// ledger keeps a stage from being posted twice.
TEST_F(ClaudeSignInNotifierWithServerTest, TheDayBeforeThenTwoHoursThenNothingMore) {
    const QDateTime endsAt = t0.addSecs(20 * 3600); // 09:00 the next morning in Auckland
    const ClaudeSignInState soon = ClaudeSignInState::endingSoon(endsAt);
    evaluate(soon, t0);
    // Another poll at once, whether the first post is still under way or already done, posts nothing more.
    evaluate(soon, t0);
    settle();

    QList<NotifyCall> calls = notifyCalls(server);
    // Fatal on purpose: first() on an empty list is not allowed.
    ASSERT_EQ(calls.size(), 1);
    // The end is 20 hours away but on the next Auckland date (13:00 on the 10th to 09:00 on the
    // 11th), hence "tomorrow".
    EXPECT_EQ(calls.first().summary, QStringLiteral("Claude Code sign-in ends tomorrow"));
    EXPECT_EQ(calls.first().body,
              QStringLiteral("Your usage limits in Tarnwick will pause at 09:00 unless you sign in again."));
    // A flat list of identifier and label pairs, as the notification protocol has it. The default
    // action is the click on the alert itself.
    EXPECT_EQ(calls.first().actions, (QStringList{QStringLiteral("CLAUDE_SIGNIN_NOW"), QStringLiteral("Sign in"),
                                                  Notifications::defaultActionIdentifier, QStringLiteral("Open")}));
    const std::optional<Notifications::Delivered> delivered =
        centre.deliveredNotification(QStringLiteral("claude-signin"));
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->categoryIdentifier, QStringLiteral("CLAUDE_SIGNIN"));

    std::optional<Ledger> ledger = storedLedger();
    ASSERT_TRUE(ledger);
    // The episode is the end of the login itself, here 1704916800, and not the time of the post.
    EXPECT_EQ(ledger->episode, secondsSince1970(endsAt));
    EXPECT_EQ(ledger->sent, (std::set<Stage>{Stage::dayBefore}));
    // Only an ended notice has a time to remember; the day-before alert leaves it empty.
    EXPECT_FALSE(ledger->endedNoticeAt);
    const QString line = QStringLiteral("Claude sign-in notification posted: Claude Code sign-in ends tomorrow");
    // Compares the whole list, so the second evaluation must not have logged anything either.
    EXPECT_EQ(systemLog.lines, (QList<RecordingSystemLog::Line>{{SystemLog::Level::standard, line}}));
    EXPECT_EQ(debugLog.count(line), 1);

    // The following polls of the episode post nothing until two hours remain.
    for (const qint64 hours : {1, 6, 12, 17}) {
        // The last step, 17 hours on, still leaves three hours of the login.
        evaluate(soon, t0.addSecs(hours * 3600));
        settle();
    }
    // One second more than the two-hour limit of 7200 s, so the stage is not yet due.
    evaluate(soon, endsAt.addSecs(-7201));
    settle();
    EXPECT_EQ(notifyCalls(server).size(), 1);

    // 100 minutes are 6000 s, under the limit. The text rounds 1.67 hours to "2 hours".
    evaluate(soon, endsAt.addSecs(-100 * 60));
    settle();
    calls = notifyCalls(server);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(1).summary, QStringLiteral("Claude Code sign-in ends in 2 hours"));
    EXPECT_EQ(calls.at(1).body, QStringLiteral("Sign in again to keep your usage limits in Tarnwick."));
    EXPECT_EQ(calls.at(1).replacesId, delivered->serverId) << "a newer alert replaces the older";
    ledger = storedLedger();
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->sent, (std::set<Stage>{Stage::dayBefore, Stage::twoHours}));

    // With 30 minutes and then 20 seconds left the same stage still applies, and it is in the
    // ledger already. The text is not refreshed as the end comes nearer.
    evaluate(soon, endsAt.addSecs(-30 * 60));
    evaluate(soon, endsAt.addSecs(-20));
    settle();
    EXPECT_EQ(notifyCalls(server).size(), 2);
}

// 5400 s are left at first sight, so the later stage is chosen straight away and the missed one is
// marked as sent. Presence is false here: this stage does not wait for the user.
TEST_F(ClaudeSignInNotifierWithServerTest, FirstSeenNinetyMinutesBeforeTheEndSkipsTheDayBefore) {
    const QDateTime endsAt = t0.addSecs(90 * 60);
    evaluate(ClaudeSignInState::endingSoon(endsAt), t0, false);
    settle();
    const QList<NotifyCall> calls = notifyCalls(server);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().summary, QStringLiteral("Claude Code sign-in ends in 2 hours"));
    const std::optional<Ledger> ledger = storedLedger();
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->sent, (std::set<Stage>{Stage::dayBefore, Stage::twoHours})) << "the earlier stage is covered";
}

// The follow-up needs three things at once: a later local date than the ended notice, 07:00 or
// later, and presence. The steps below each lack one of them until all three hold. At 18:00 UTC it
// is still the 10th in UTC but 07:00 on the 11th in Auckland, so counting days in UTC would fail
// here.
TEST_F(ClaudeSignInNotifierWithServerTest, EndedIsPostedEvenWhileAwayThenTheNextLocalMorningOnce) {
    const QDateTime endedAt = utc(2024, 1, 10, 9, 30);
    const ClaudeSignInState ended = ClaudeSignInState::ended(endedAt);
    // 23:00 on 10 January in Auckland.
    const QDateTime noticeTime = utc(2024, 1, 10, 10);
    evaluate(ended, noticeTime, false);
    settle();
    QList<NotifyCall> calls = notifyCalls(server);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().summary, QStringLiteral("Claude Code signed out"));
    EXPECT_EQ(calls.first().body, QStringLiteral("Sign in again to keep your usage limits in Tarnwick."));
    std::optional<Ledger> ledger = storedLedger();
    ASSERT_TRUE(ledger);
    // Posting the ended alert marks the two earlier stages as well, so neither can follow it.
    EXPECT_EQ(ledger->sent, (std::set<Stage>{Stage::dayBefore, Stage::twoHours, Stage::ended}));
    // The time of the notice is kept, not the 09:30 at which the login ended: the next morning is
    // counted from when the user was told.
    EXPECT_EQ(ledger->endedNoticeAt, noticeTime);
    // Stored as seconds since 2001.
    const nlohmann::json stored =
        nlohmann::json::parse(defaults.dataValue(ClaudeSignInNotifier::ledgerKey)->toStdString());
    // The same ledger holds two time scales. The notice is 726573600 (from 2001), while the
    // episode below is 1704879000 (from 1970).
    EXPECT_EQ(stored.at("endedNoticeAt").get<double>(), *Clock::referenceSeconds(noticeTime));
    EXPECT_EQ(stored.at("episode").get<double>(), secondsSince1970(endedAt));

    // Later the same local day (23:30), present: nothing.
    evaluate(ended, utc(2024, 1, 10, 10, 30));
    // 06:59 on 11 January: too early. 07:00 but away: nothing.
    evaluate(ended, utc(2024, 1, 10, 17, 59));
    // Right hour and date, but away. The evaluation is not used up by this: the same instant with
    // presence posts further down.
    evaluate(ended, utc(2024, 1, 10, 18, 0), false);
    settle();
    EXPECT_EQ(notifyCalls(server).size(), 1);

    // 07:00 and present.
    evaluate(ended, utc(2024, 1, 10, 18, 0));
    settle();
    calls = notifyCalls(server);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(1).summary, QStringLiteral("Claude Code is still signed out"));
    EXPECT_EQ(calls.at(1).body, QStringLiteral("Your usage limits are paused until you sign in again."));
    ledger = storedLedger();
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->sent.count(Stage::nextMorning), 1u);
    EXPECT_EQ(ledger->endedNoticeAt, noticeTime) << "the ended alert's time stays";

    // 07:00 on 12 January and 09:00 on 15 January, local time, both present. Date and hour would
    // allow an alert, so only the stored nextMorning holds it back.
    evaluate(ended, utc(2024, 1, 11, 18, 0));
    evaluate(ended, utc(2024, 1, 14, 20, 0));
    settle();
    EXPECT_EQ(notifyCalls(server).size(), 2) << "once per episode";
}

// The new notifier remembers nothing itself; what stops the repeat is the ledger, read back from
// the file.
TEST_F(ClaudeSignInNotifierWithServerTest, ARestartPostsNothingAlreadySent) {
    const ClaudeSignInState ended = ClaudeSignInState::ended(t0);
    evaluate(ended, t0.addSecs(60));
    settle();
    ASSERT_EQ(notifyCalls(server).size(), 1);

    // A second object on the same path, so the ledger must have reached the file and not just the
    // first object's memory.
    Preferences reread(defaults.filePath());
    notifier = makeNotifier(reread);
    evaluate(ended, t0.addSecs(120));
    settle();
    EXPECT_EQ(notifyCalls(server).size(), 1);
}

// A renewed login must clean up even when alerts are switched off, or an outdated alert would stay
// on screen.
TEST_F(ClaudeSignInNotifierWithServerTest, SigningInAgainRemovesTheLedgerAndTheAlertEvenWithAlertsOff) {
    const QDateTime endsAt = t0.addSecs(20 * 3600);
    evaluate(ClaudeSignInState::endingSoon(endsAt), t0);
    settle();
    const std::optional<Notifications::Delivered> delivered =
        centre.deliveredNotification(QStringLiteral("claude-signin"));
    ASSERT_TRUE(delivered);
    ASSERT_TRUE(storedLedger());

    // Switched off after the alert is out, so the clean-up below runs with the setting already
    // false.
    defaults.setValue(ClaudeSignInNotifier::alertsEnabledKey, false);
    const ClaudeSignInState renewed = ClaudeSignInState::ok(t0.addDays(30));
    evaluate(renewed, t0.addSecs(3600));
    // Closing is not part of a post, so isInFlight() says nothing about it; the test waits for the
    // call in the server's log.
    ASSERT_TRUE(waitUntil([&] { return !callsOf(server, QStringLiteral("CloseNotification")).isEmpty(); }));
    EXPECT_EQ(callsOf(server, QStringLiteral("CloseNotification")).first().value(0).toUInt(), delivered->serverId);
    EXPECT_FALSE(defaults.contains(ClaudeSignInNotifier::ledgerKey));
    EXPECT_FALSE(centre.deliveredNotification(QStringLiteral("claude-signin")));
    EXPECT_EQ(notifier->lastState(), renewed);

    // The same ok state again changes nothing further.
    defaults.setValue(ClaudeSignInNotifier::ledgerKey, QByteArray(R"({"episode":1,"sent":[]})"));
    // The ledger planted above survives, which shows that clearing hangs on the change to this
    // state and is not repeated with each poll that reports it.
    evaluate(renewed, t0.addSecs(7200));
    EXPECT_TRUE(defaults.contains(ClaudeSignInNotifier::ledgerKey));
}

// Writing no ledger matters: a stage recorded while alerts are off would count as sent after they
// are switched on again.
TEST_F(ClaudeSignInNotifierWithServerTest, SwitchedOffPostsNothingAndWritesNoLedger) {
    defaults.setValue(ClaudeSignInNotifier::alertsEnabledKey, false);
    EXPECT_FALSE(ClaudeSignInNotifier::alertsEnabled(defaults));
    const ClaudeSignInState ended = ClaudeSignInState::ended(t0);
    evaluate(ended, t0);
    settle();
    EXPECT_TRUE(notifyCalls(server).isEmpty());
    EXPECT_FALSE(defaults.contains(ClaudeSignInNotifier::ledgerKey));
    EXPECT_EQ(notifier->lastState(), ended) << "the last state follows all the same";

    // The text "no" is not a Boolean and so does not switch the alerts off.
    defaults.setValue(ClaudeSignInNotifier::alertsEnabledKey, QStringLiteral("no"));
    EXPECT_TRUE(ClaudeSignInNotifier::alertsEnabled(defaults)) << "only a Boolean false switches off";
    // Without the key the alerts are on.
    defaults.remove(ClaudeSignInNotifier::alertsEnabledKey);
    EXPECT_TRUE(ClaudeSignInNotifier::alertsEnabled(defaults));
}

// Neither state gives a stage to post: one says nothing about the login, the other is a valid
// login without an end date.
TEST_F(ClaudeSignInNotifierWithServerTest, AnUnknownStatePostsNothing) {
    evaluate(ClaudeSignInState::unknown(), t0);
    evaluate(ClaudeSignInState::ok(std::nullopt), t0);
    settle();
    EXPECT_TRUE(notifyCalls(server).isEmpty());
    EXPECT_FALSE(defaults.contains(ClaudeSignInNotifier::ledgerKey));
}

TEST_F(ClaudeSignInNotifierWithServerTest, TwoEvaluationsWhileThePostWaitsPostOnce) {
    // The first post is still under way for the next two evaluations, however fast the server is.
    const QString gate = home.file(QStringLiteral("answer-now"));
    // The server holds its answer until the gate file exists, so the post stays under way for as
    // long as the test needs.
    holdNotifyUntil(server, gate);
    const ClaudeSignInState ended = ClaudeSignInState::ended(t0);
    evaluate(ended, t0);
    // The held server answers nothing, not even the calls it logged, until the gate opens.
    ASSERT_TRUE(notifier->isInFlight());
    evaluate(ended, t0);
    const ClaudeSignInState other = ClaudeSignInState::ended(t0.addSecs(3600));
    // Ends an hour later, well outside the 600 s that count as one episode, and still posts
    // nothing because the first post is under way.
    evaluate(other, t0);
    EXPECT_EQ(notifier->lastState(), other) << "evaluations in between still follow the state";
    QFile release(gate);
    // Creating the file is what opens the gate; nothing has to be written into it.
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    settle();
    EXPECT_EQ(notifyCalls(server).size(), 1);
}

// An end date may shift a little between polls without starting a new episode. A difference under
// 600 s keeps the stored ledger, 600 s or more gives a fresh one.
TEST_F(ClaudeSignInNotifierWithServerTest, TheLedgerOfAnEpisodeWithin600Seconds) {
    const QDateTime endsAt = t0.addSecs(20 * 3600);
    Ledger stored;
    // 599 s before the end, just inside the tolerance.
    stored.episode = secondsSince1970(endsAt) - 599;
    stored.sent = {Stage::dayBefore};
    notifier->saveLedger(stored);
    EXPECT_EQ(notifier->loadLedger(ClaudeSignInState::endingSoon(endsAt)), stored);
    // The other side: endsAt - 1198 lies 599 s before the stored episode, so the same ledger is
    // returned, with its episode unchanged.
    EXPECT_EQ(notifier->loadLedger(ClaudeSignInState::endingSoon(endsAt.addSecs(-1198))), stored);

    // One second later the difference is exactly 600 s, which no longer matches.
    const Ledger fresh = notifier->loadLedger(ClaudeSignInState::endingSoon(endsAt.addSecs(1)));
    EXPECT_EQ(fresh.episode, secondsSince1970(endsAt) + 1);
    EXPECT_TRUE(fresh.sent.empty());
    EXPECT_EQ(notifier->loadLedger(ClaudeSignInState::ended(std::nullopt)).episode, 0) << "no date, episode 0";

    // A new episode is stored only once one of its alerts is out: the older ledger stays meanwhile.
    EXPECT_EQ(defaults.dataValue(ClaudeSignInNotifier::ledgerKey), stored.encoded());

    // Broken JSON, a string in place of bytes, and a number: each is read as if nothing had been
    // sent, without an error.
    for (const QVariant &damaged : {QVariant(QByteArray("{broken")), QVariant(QStringLiteral("text")), QVariant(3)}) {
        defaults.setValue(ClaudeSignInNotifier::ledgerKey, damaged);
        EXPECT_TRUE(notifier->loadLedger(ClaudeSignInState::endingSoon(endsAt)).sent.empty());
    }

    // In use: the stored day-before counts, so only the two-hours alert is left for this episode.
    notifier->saveLedger(stored);
    evaluate(ClaudeSignInState::endingSoon(endsAt), t0);
    settle();
    EXPECT_TRUE(notifyCalls(server).isEmpty());
}

// A refused post has to stay due, so the ledger is not written, but retries wait 600 s so that
// polling does not flood the server or the log.
TEST_F(ClaudeSignInNotifierTest, ARefusedAlertPausesFor600SecondsAndLeavesTheLedger) {
    // Held by pointer so that the test can stop this server midway.
    auto refusing = std::make_unique<DBusMock>(refusingServerObject());
    makeRefusing(*refusing);
    const ClaudeSignInState ended = ClaudeSignInState::ended(t0);
    evaluate(ended, t0);
    settle();
    ASSERT_EQ(notifyCalls(*refusing).size(), 1);
    ASSERT_EQ(systemLog.lines.size(), 1);
    EXPECT_EQ(systemLog.lines.first().level, SystemLog::Level::error);
    const QString line = systemLog.lines.first().message;
    EXPECT_TRUE(line.startsWith(QStringLiteral("Claude sign-in notification not shown: "))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("The server is full"))) << line.toStdString();
    EXPECT_EQ(debugLog.count(line), 1);
    // The pause is counted from the time of the evaluation that failed.
    EXPECT_EQ(notifier->lastFailure(), t0);
    EXPECT_FALSE(defaults.contains(ClaudeSignInNotifier::ledgerKey));

    evaluate(ended, t0.addSecs(599));
    settle();
    EXPECT_EQ(notifyCalls(*refusing).size(), 1) << "silence for 600 s";
    EXPECT_EQ(systemLog.lines.size(), 1);

    // Gives up the bus name before the next mock server takes it.
    refusing.reset();
    DBusMock server(QStringLiteral("notification_daemon"), plainTextServer());
    // Exactly 600 s after the failure the pause is over; at 599 s it still held.
    evaluate(ended, t0.addSecs(600));
    settle();
    ASSERT_EQ(notifyCalls(server).size(), 1);
    EXPECT_EQ(notifyCalls(server).first().summary, QStringLiteral("Claude Code signed out"));
    // A successful post clears the failure.
    EXPECT_FALSE(notifier->lastFailure());
    EXPECT_TRUE(storedLedger());
}

// A missing server is not a refusal: no failure time, no log line and so no pause, which is why
// one second later is soon enough below.
TEST_F(ClaudeSignInNotifierTest, WithoutAServerNothingIsPostedOrRecorded) {
    evaluate(ClaudeSignInState::ended(t0), t0);
    settle();
    EXPECT_FALSE(notifier->lastFailure());
    EXPECT_TRUE(systemLog.lines.isEmpty());
    EXPECT_FALSE(defaults.contains(ClaudeSignInNotifier::ledgerKey));

    DBusMock server(QStringLiteral("notification_daemon"), plainTextServer());
    evaluate(ClaudeSignInState::ended(t0), t0.addSecs(1));
    settle();
    EXPECT_EQ(notifyCalls(server).size(), 1) << "the next evaluation tries again at once";
}

TEST_F(ClaudeSignInNotifierWithServerTest, SignInOrAClickStartsTheSignInRunner) {
    QSignalSpy requested(notifier.get(), &ClaudeSignInNotifier::signInRequested);
    evaluate(ClaudeSignInState::ended(t0), t0);
    settle();
    const std::optional<Notifications::Delivered> alert = centre.deliveredNotification(QStringLiteral("claude-signin"));
    ASSERT_TRUE(alert);

    // The action is sent for the server's own id, and the centre has to match it to the alert.
    emitAction(server, alert->serverId, QStringLiteral("CLAUDE_SIGNIN_NOW"));
    ASSERT_TRUE(waitUntil([&] { return signIns == 1; }));
    EXPECT_EQ(requested.count(), 1);
    emitAction(server, alert->serverId, Notifications::defaultActionIdentifier);
    ASSERT_TRUE(waitUntil([&] { return signIns == 2; }));
    emitAction(server, alert->serverId, QStringLiteral("SOMETHING_ELSE"));
    // The click has been handled, and what it queued has run, once the server has answered a ping sent after it.
    ASSERT_TRUE(waitForBusRoundTrip(QDBusConnection::sessionBus(), server.busName()));
    // The round trip before this gives a wrongly started sign-in time to show up; without it the
    // check could pass too early.
    EXPECT_EQ(signIns, 2) << "another action of the alert does nothing";
    EXPECT_EQ(requested.count(), 2);
    EXPECT_EQ(opened, 0) << "the sign-in alert's clicks are not the popover's";

    // A pace alert's click is not ours: it goes on to the pace notifier.
    Notifications::Request paceAlert;
    paceAlert.identifier = QStringLiteral("pace-session-1704852000");
    paceAlert.title = QStringLiteral("Session cap in about 1h");
    // Posted through the same centre but without the sign-in identifier or category.
    const Notifications::PostResult posted = runTask(centre.post(paceAlert));
    ASSERT_TRUE(posted.ok());
    emitAction(server, posted.serverId, Notifications::defaultActionIdentifier);
    ASSERT_TRUE(waitUntil([&] { return opened == 1; }));
    ASSERT_TRUE(waitForBusRoundTrip(QDBusConnection::sessionBus(), server.busName()));
    EXPECT_EQ(signIns, 2);
}

// Returning true claims a response, which is separate from acting on it: three of the five are
// claimed, but only two ask for a sign-in.
TEST_F(ClaudeSignInNotifierTest, ResponsesAreOursByIdentifierOrCategory) {
    QSignalSpy requested(notifier.get(), &ClaudeSignInNotifier::signInRequested);
    using Response = PaceNotifier::Response;
    EXPECT_FALSE(
        notifier->handleResponse(Response{QStringLiteral("pace-test-1"), QString(), QStringLiteral("default"), {}}));
    // The action's name alone does not make a response ours: identifier and category both belong
    // to something else.
    EXPECT_FALSE(notifier->handleResponse(
        Response{QStringLiteral("town-7"), QStringLiteral("TOWN_INVITE"), QStringLiteral("CLAUDE_SIGNIN_NOW"), {}}));
    // The identifier is enough when the category is empty.
    EXPECT_TRUE(notifier->handleResponse(
        Response{QStringLiteral("claude-signin"), QString(), QStringLiteral("CLAUDE_SIGNIN_NOW"), {}}));
    // The category is enough when the identifier is another one.
    EXPECT_TRUE(notifier->handleResponse(
        Response{QStringLiteral("older-alert"), QStringLiteral("CLAUDE_SIGNIN"), QStringLiteral("default"), {}}));
    // A dismissal is claimed but starts nothing.
    EXPECT_TRUE(notifier->handleResponse(
        Response{QStringLiteral("claude-signin"), QStringLiteral("CLAUDE_SIGNIN"), QStringLiteral("dismissed"), {}}));
    EXPECT_EQ(requested.count(), 0) << "posted in a later turn of the event loop";
    ASSERT_TRUE(waitUntil([&] { return requested.count() == 2; }));
    // Every answer above queued its request in the same turn: one more turn shows there is no third.
    ASSERT_TRUE(waitForQueuedEvents());
    EXPECT_EQ(requested.count(), 2);
    EXPECT_EQ(signIns, 2);
}
