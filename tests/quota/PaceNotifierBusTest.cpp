// The pace alerts, the permission helpers and the test alert against a dbusmock notification server.
#include "quota/PaceNotifier.h"

#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "platform/Preferences.h"

#include "DBusHarness.h"
#include "QuotaTestSupport.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

using tarnwick::PaceNotifier;
using tarnwick::SessionPace;
using tarnwick::platform::Clock;
using tarnwick::platform::ManualClock;
using tarnwick::platform::Notifications;
using tarnwick::platform::Preferences;
using tarnwick::platform::SystemLog;
using namespace tarnwick::test;
using namespace std::chrono_literals;
using Limit = SessionPace::Limit;

namespace {

// The manual clock starts here and the resets are computed from it, so no result depends on the
// real time of day.
const QDateTime start = QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);

// Keeps the milliseconds as a fraction, the form in which the window marker is stored; a marker
// cut to whole seconds would not equal this for a reset that ends in 250 ms.
double secondsSince1970(const QDateTime &date) {
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

// Fixture without a notification server. Its tests decide themselves when a server appears on the
// bus and whether it accepts or refuses.
class PaceNotifierTest : public ::testing::Test {
protected:
    PaceNotifierTest() {
        // The callback counts into this fixture. The counter is declared after the notifier but
        // already has its 0 here, because all member initialisers run before the constructor's
        // body.
        notifier.setOnOpen([this] { ++opened; });
    }

    // Lets the notifier's jobs run to their end: a post is in flight until its last step. The permission ask of the
    // first evaluation is not, and it asks the bus who owns the server's name: a ping to the bus is answered after it.
    void settle() {
        // Both limits are awaited, since either may have a post under way. A failed ASSERT leaves
        // just this helper, not the test that called it.
        ASSERT_TRUE(
            waitUntil([&] { return !notifier.isInFlight(Limit::session) && !notifier.isInFlight(Limit::week); }, 40s));
        letTheBusAnswer();
    }

    static void letTheBusAnswer() {
        // The name belongs to the bus daemon itself, so the round trip also works in tests that
        // run no notification server.
        ASSERT_TRUE(waitForBusRoundTrip(QDBusConnection::sessionBus(), QStringLiteral("org.freedesktop.DBus")))
            << "the bus did not answer";
    }

    // Half of the session used with four hours left: "Session cap in about 1h", locked out 3h early.
    void evaluateHalfUsed(const QDateTime &resetsAt) {
        // The evaluation time moves along with the reset, so any reset gives the same warning and
        // only the reset tells windows apart. One of the session's five hours has used 50 %, so
        // the other 50 % lasts about one hour more, which is 3 h short of the reset.
        notifier.evaluate(Limit::session, 50.0, resetsAt, resetsAt.addSecs(-4 * 3600));
    }

    DebugLogBaseline debugLog; // first: lines of earlier tests in this process do not count
    TempHome home;
    Preferences defaults{home.file(QStringLiteral("config/preferences.json"))};
    // Generous: a loaded CI machine can keep the mock server from answering for seconds.
    Notifications centre{QDBusConnection::sessionBus(), 30s};
    ManualClock clock{start};
    RecordingSystemLog systemLog;
    // Declared after the preferences, the centre, the clock and the log that it is given, and
    // therefore destroyed before them.
    PaceNotifier notifier{defaults, centre, clock, systemLog};
    int opened = 0;
};

class PaceNotifierWithServerTest : public PaceNotifierTest {
protected:
    // The base fixture is built first, so the centre and the notifier exist before this server
    // starts, and the server is gone before they are destroyed.
    DBusMock server{QStringLiteral("notification_daemon"), plainTextServer()};
};

} // namespace

TEST_F(PaceNotifierWithServerTest, HalfUsedFourHoursBeforeTheResetPostsOneSessionAlert) {
    // The extra 250 ms tell two forms of the reset apart: the identifier holds whole seconds,
    // while the stored marker keeps the fraction.
    const QDateTime resetsAt = start.addSecs(4 * 3600).addMSecs(250);
    notifier.evaluate(Limit::session, 50.0, resetsAt, start);
    // The server's answer can be there before the post awaits it, so whether the post is still under way here
    // is up to timing; a second evaluation at once, either way, posts nothing more.
    notifier.evaluate(Limit::session, 50.0, resetsAt, start);
    settle();

    const QList<NotifyCall> calls = notifyCalls(server);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().summary, QStringLiteral("Session cap in about 1h"));
    EXPECT_EQ(calls.first().body, QStringLiteral("At this pace you'll be locked out 3h before the session resets."));
    const QString identifier = QStringLiteral("pace-session-%1").arg(resetsAt.toSecsSinceEpoch());
    EXPECT_TRUE(centre.deliveredNotification(identifier)) << identifier.toStdString();
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("paceNotificationLastWindow")), secondsSince1970(resetsAt));
    // The weekly marker's key is the session's key with ".week" added, so a post for one limit
    // must leave the other key absent.
    EXPECT_FALSE(defaults.contains(QStringLiteral("paceNotificationLastWindow.week")));
    EXPECT_FALSE(notifier.lastFailure(Limit::session));

    const QString line = QStringLiteral("Pace notification posted: Session cap in about 1h");
    EXPECT_EQ(systemLog.lines, (QList<RecordingSystemLog::Line>{{SystemLog::Level::standard, line}}));
    EXPECT_EQ(debugLog.count(line), 1);
}

TEST_F(PaceNotifierWithServerTest, AWeeklyWarningHasItsOwnTextsIdentifierAndMarker) {
    // 60 % used after two days of the week.
    const QDateTime resetsAt = start.addSecs(432000);
    // Two of seven days used 60 %, which is 30 % a day. The remaining 40 % lasts 1 1/3 days, or 1d
    // 8h, and the reset is 5 days off, which leaves 3d 16h locked out.
    notifier.evaluate(Limit::week, 60.0, resetsAt, start);
    settle();
    const QList<NotifyCall> calls = notifyCalls(server);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().summary, QStringLiteral("Weekly cap in about 1d 8h"));
    EXPECT_EQ(calls.first().body,
              QStringLiteral("At this pace you'll be locked out 3d 16h before your weekly limit resets."));
    EXPECT_TRUE(centre.deliveredNotification(QStringLiteral("pace-week-%1").arg(resetsAt.toSecsSinceEpoch())));
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("paceNotificationLastWindow.week")), secondsSince1970(resetsAt));
    EXPECT_FALSE(defaults.contains(QStringLiteral("paceNotificationLastWindow")));
}

TEST_F(PaceNotifierWithServerTest, OneAlertPerWindowUntilTheResetMovesTenMinutes) {
    const QDateTime resetsAt = start.addSecs(4 * 3600);
    evaluateHalfUsed(resetsAt);
    settle();
    ASSERT_EQ(notifyCalls(server).size(), 1);

    // The next polls of the same window, also with a reset that wandered by five minutes either way.
    evaluateHalfUsed(resetsAt);
    evaluateHalfUsed(resetsAt.addSecs(300));
    // This reset is 600 s away from the one in the poll before, yet it stays quiet: the distance
    // is measured from the reset that was alerted, not from the last one seen.
    evaluateHalfUsed(resetsAt.addSecs(-300));
    evaluateHalfUsed(resetsAt.addSecs(599));
    settle();
    EXPECT_EQ(notifyCalls(server).size(), 1);

    // Ten minutes away is another window.
    evaluateHalfUsed(resetsAt.addSecs(600));
    settle();
    ASSERT_EQ(notifyCalls(server).size(), 2);
    // The marker has moved on to the newly alerted reset, from which later polls are then
    // measured.
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("paceNotificationLastWindow")),
              secondsSince1970(resetsAt.addSecs(600)));

    // The vendor's next window, five hours on.
    evaluateHalfUsed(resetsAt.addSecs(600 + 5 * 3600));
    settle();
    EXPECT_EQ(notifyCalls(server).size(), 3);
}

TEST_F(PaceNotifierWithServerTest, AWindowWarnedBeforeARestartIsNotWarnedAgain) {
    const QDateTime resetsAt = start.addSecs(4 * 3600);
    evaluateHalfUsed(resetsAt);
    settle();
    ASSERT_EQ(notifyCalls(server).size(), 1);

    // A second Preferences object on the same file plays the restart: the marker must have reached
    // the file, as the first object's memory is not shared.
    Preferences reread(defaults.filePath());
    PaceNotifier restarted(reread, centre, clock, systemLog);
    // 55 % in two hours leaves 45 % for about 1h 38m, while the reset is three hours away. The
    // pace would still run out early, so it is the stored marker that has to keep this quiet.
    restarted.evaluate(Limit::session, 55.0, resetsAt, resetsAt.addSecs(-3 * 3600));
    // A post starts, if at all, within evaluate: it is in flight from there until its last step.
    EXPECT_FALSE(restarted.isInFlight(Limit::session));
    letTheBusAnswer(); // the restarted notifier's permission ask
    EXPECT_EQ(notifyCalls(server).size(), 1);
}

TEST_F(PaceNotifierWithServerTest, TwoPollsWhileThePostIsUnderWayPostOnce) {
    const QDateTime resetsAt = start.addSecs(4 * 3600);
    evaluateHalfUsed(resetsAt);
    // A repeated poll meets either the post in flight or, if that has ended, its marker. Both must
    // lead to the same single alert.
    evaluateHalfUsed(resetsAt);
    evaluateHalfUsed(resetsAt);
    settle();
    EXPECT_EQ(notifyCalls(server).size(), 1);
}

TEST_F(PaceNotifierWithServerTest, TheTwoWindowsPostIndependently) {
    evaluateHalfUsed(start.addSecs(4 * 3600));
    // The week's evaluation comes while the session's post may still be under way: neither holds the other back.
    notifier.evaluate(Limit::week, 60.0, start.addSecs(432000), start);
    settle();
    EXPECT_EQ(notifyCalls(server).size(), 2);
    // Each limit has a marker key of its own; with a shared one, the later post would overwrite
    // the marker of the earlier.
    EXPECT_TRUE(defaults.contains(QStringLiteral("paceNotificationLastWindow")));
    EXPECT_TRUE(defaults.contains(QStringLiteral("paceNotificationLastWindow.week")));
}

TEST_F(PaceNotifierWithServerTest, NoWarningOrMissingReadingsPostNothing) {
    notifier.evaluate(Limit::session, std::nullopt, start.addSecs(4 * 3600), start);
    notifier.evaluate(Limit::session, 50.0, std::nullopt, start);
    // 17400 s are left of the session's 18000, so only ten minutes have passed.
    notifier.evaluate(Limit::session, 10.0, start.addSecs(17400), start); // too early in the window
    // At 100 % the cap is already reached, so there is no pace left to warn about.
    notifier.evaluate(Limit::session, 100.0, start.addSecs(3600), start);
    settle();
    EXPECT_TRUE(notifyCalls(server).isEmpty());
    EXPECT_TRUE(notifier.askedThisLaunch()) << "the first enabled evaluation asks, even without readings";
    EXPECT_TRUE(systemLog.lines.isEmpty()) << "a server that runs needs no asking";
}

TEST_F(PaceNotifierWithServerTest, SwitchedOffPostsNothingAndAsksNothingButTheTestAlertWorks) {
    defaults.setValue(PaceNotifier::enabledKey, false);
    EXPECT_FALSE(PaceNotifier::isEnabled(defaults));
    evaluateHalfUsed(start.addSecs(4 * 3600));
    settle();
    EXPECT_TRUE(notifyCalls(server).isEmpty());
    // The switch is looked at before the permission ask, so the ask is not used up while the
    // alerts are off.
    EXPECT_FALSE(notifier.askedThisLaunch());
    EXPECT_FALSE(defaults.contains(QStringLiteral("paceNotificationLastWindow")));

    EXPECT_EQ(runTask(notifier.sendTest()), PaceNotifier::testSentText);
    EXPECT_EQ(notifyCalls(server).size(), 1);
}

TEST_F(PaceNotifierWithServerTest, OnlyAStoredFalseSwitchesTheAlertsOff) {
    EXPECT_TRUE(PaceNotifier::isEnabled(defaults)) << "absent";
    // A value of another type counts like an absent one, so the alerts stay on unless a real
    // Boolean false is stored.
    defaults.setValue(PaceNotifier::enabledKey, QStringLiteral("false"));
    EXPECT_TRUE(PaceNotifier::isEnabled(defaults)) << "a string is no Boolean";
    defaults.setValue(PaceNotifier::enabledKey, 0);
    EXPECT_TRUE(PaceNotifier::isEnabled(defaults)) << "nor is a number";
    defaults.setValue(PaceNotifier::enabledKey, true);
    EXPECT_TRUE(PaceNotifier::isEnabled(defaults));
    defaults.setValue(PaceNotifier::enabledKey, false);
    EXPECT_FALSE(PaceNotifier::isEnabled(defaults));
}

TEST_F(PaceNotifierWithServerTest, TheTestAlertHasAFreshIdentifierEachTime) {
    EXPECT_EQ(runTask(notifier.sendTest()), PaceNotifier::testSentText);
    EXPECT_EQ(runTask(notifier.sendTest()), PaceNotifier::testSentText);

    const QList<NotifyCall> calls = notifyCalls(server);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.first().summary, QStringLiteral("Session cap in about 1h 30m"));
    EXPECT_EQ(calls.first().body,
              QStringLiteral("Test alert\nAt this pace you'll be locked out 27m before the session resets."));
    // In the notification protocol a replaces id of 0 asks for a new notification rather than an
    // update of an older one.
    EXPECT_EQ(calls.at(1).replacesId, 0u) << "the second does not replace the first";

    const QList<Notifications::Delivered> delivered = centre.delivered();
    ASSERT_EQ(delivered.size(), 2);
    for (const Notifications::Delivered &entry : delivered) {
        ASSERT_TRUE(entry.identifier.startsWith(QStringLiteral("pace-test-"))) << entry.identifier.toStdString();
        // The prefix "pace-test-" is ten characters long, so mid(10) leaves what must parse as a
        // UUID.
        EXPECT_FALSE(QUuid::fromString(entry.identifier.mid(10)).isNull()) << entry.identifier.toStdString();
    }
    EXPECT_NE(delivered.at(0).identifier, delivered.at(1).identifier);
    EXPECT_EQ(systemLog.count(QStringLiteral("Test pace notification posted")), 2);
    EXPECT_EQ(debugLog.count(QStringLiteral("Test pace notification posted")), 2);
    EXPECT_FALSE(defaults.contains(QStringLiteral("paceNotificationLastWindow"))) << "no marker for a test";
}

TEST_F(PaceNotifierWithServerTest, PermissionIsAllowedWhileAServerRuns) {
    EXPECT_EQ(runTask(notifier.permission()), PaceNotifier::Permission::allowed);
    // With a server running, the request is granted without a question to the user, and the grant
    // is logged once.
    EXPECT_TRUE(runTask(notifier.requestAuthorization()));
    EXPECT_EQ(systemLog.lines, (QList<RecordingSystemLog::Line>{
                                   {SystemLog::Level::standard, QStringLiteral("Notification permission granted")}}));
    EXPECT_EQ(debugLog.count(QStringLiteral("Notification permission granted")), 1);
    runTask(notifier.requestPermissionIfNeeded());
    EXPECT_EQ(systemLog.lines.size(), 1) << "allowed already: nothing is asked";
}

TEST_F(PaceNotifierWithServerTest, AClickOnAPaceAlertOpensThePopoverOnce) {
    evaluateHalfUsed(start.addSecs(4 * 3600));
    settle();
    const QList<Notifications::Delivered> delivered = centre.delivered();
    ASSERT_EQ(delivered.size(), 1);
    // The signal carries the number the server gave the notification, not the app's own
    // identifier, so the centre has to map one back to the other.
    emitAction(server, delivered.first().serverId, Notifications::defaultActionIdentifier);
    ASSERT_TRUE(waitUntil([&] { return opened > 0; }));
    // A second open would come from the same signal: the server answers a ping after every signal it sent before.
    ASSERT_TRUE(waitForBusRoundTrip(QDBusConnection::sessionBus(), server.busName()));
    EXPECT_EQ(opened, 1);
}

TEST_F(PaceNotifierWithServerTest, AResponseHandlerThatClaimsAClickKeepsItFromThePopover) {
    QList<PaceNotifier::Response> seen;
    // The handler is asked before the popover is opened, and returning true claims the click. It
    // writes to a local list, which therefore has to outlive the clicks sent below.
    notifier.addResponseHandler([&](const PaceNotifier::Response &response) {
        seen.append(response);
        return response.categoryIdentifier == QStringLiteral("MINE");
    });
    // Both requests go straight to the centre and not through the notifier, which still receives
    // the clicks on them.
    Notifications::Request mine;
    mine.identifier = QStringLiteral("mine-1");
    mine.title = QStringLiteral("Mine");
    mine.categoryIdentifier = QStringLiteral("MINE");
    const Notifications::PostResult posted = runTask(centre.post(mine));
    ASSERT_TRUE(posted.ok());
    Notifications::Request other;
    other.identifier = QStringLiteral("other");
    other.title = QStringLiteral("Other");
    const Notifications::PostResult test = runTask(centre.post(other));
    ASSERT_TRUE(test.ok());

    // The first click is awaited before the second is sent, which fixes the order of the entries
    // in the list.
    emitAction(server, posted.serverId, QStringLiteral("ACT"));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    emitAction(server, test.serverId, Notifications::defaultActionIdentifier);
    ASSERT_TRUE(waitUntil([&] { return opened == 1; }));
    // Whatever else the two clicks would do has come through once the server has answered a ping sent after them.
    ASSERT_TRUE(waitForBusRoundTrip(QDBusConnection::sessionBus(), server.busName()));
    // The handler was asked about the second click as well; it declined that one because the
    // category is not "MINE".
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.at(0).identifier, QStringLiteral("mine-1"));
    EXPECT_EQ(seen.at(0).categoryIdentifier, QStringLiteral("MINE"));
    EXPECT_EQ(seen.at(0).actionIdentifier, QStringLiteral("ACT"));
    EXPECT_EQ(seen.at(1).identifier, QStringLiteral("other"));
    EXPECT_EQ(opened, 1) << "only the unclaimed click";
}

TEST_F(PaceNotifierTest, WithoutAServerNothingIsPostedOrRecordedAndTheNextPollTriesAgain) {
    const QDateTime resetsAt = start.addSecs(4 * 3600);
    evaluateHalfUsed(resetsAt);
    settle();
    // A missing server does not count as a failure. A recorded failure would hold the session's
    // alerts back for 600 s, and the same poll repeated below could not post.
    EXPECT_FALSE(notifier.lastFailure(Limit::session));
    EXPECT_FALSE(defaults.contains(QStringLiteral("paceNotificationLastWindow")));
    EXPECT_TRUE(systemLog.lines.isEmpty());
    EXPECT_EQ(runTask(notifier.permission()), PaceNotifier::Permission::unavailable);
    EXPECT_FALSE(runTask(notifier.requestAuthorization()));
    EXPECT_EQ(runTask(notifier.sendTest()), PaceNotifier::testUnavailableText);
    EXPECT_TRUE(systemLog.lines.isEmpty()) << "unavailable leaves no trace";

    // The server appears in mid-test. The same reset at the same time is now posted, because the
    // earlier attempt left neither a marker nor a failure behind.
    DBusMock server(QStringLiteral("notification_daemon"), plainTextServer());
    evaluateHalfUsed(resetsAt);
    settle();
    EXPECT_EQ(notifyCalls(server).size(), 1);
    EXPECT_TRUE(defaults.contains(QStringLiteral("paceNotificationLastWindow")));
}

TEST_F(PaceNotifierTest, ARefusedAlertIsLoggedAndNotRetriedFor600Seconds) {
    // Held by pointer so that this server can be taken off the bus in the middle of the test,
    // before an accepting one starts.
    auto refusing = std::make_unique<DBusMock>(refusingServerObject());
    makeRefusing(*refusing);
    const QDateTime resetsAt = start.addSecs(4 * 3600);
    evaluateHalfUsed(resetsAt);
    settle();
    ASSERT_EQ(notifyCalls(*refusing).size(), 1);
    ASSERT_EQ(systemLog.lines.size(), 1);
    EXPECT_EQ(systemLog.lines.first().level, SystemLog::Level::error);
    const QString line = systemLog.lines.first().message;
    EXPECT_TRUE(line.startsWith(QStringLiteral("Pace notification (session) not shown: "))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("The server is full"))) << line.toStdString();
    EXPECT_EQ(debugLog.count(line), 1);
    EXPECT_EQ(notifier.lastFailure(Limit::session), start) << "the clock's time of the failure";
    // Without a marker the window still counts as not warned, which is what allows the later
    // retry.
    EXPECT_FALSE(defaults.contains(QStringLiteral("paceNotificationLastWindow")));

    // Polls within 600 s of the failure try nothing; the weekly window is not held back.
    notifier.evaluate(Limit::session, 50.0, resetsAt, start.addSecs(599));
    settle();
    EXPECT_EQ(notifyCalls(*refusing).size(), 1);
    // One second after the session's failure the week still posts, since the failure time is kept
    // per limit.
    notifier.evaluate(Limit::week, 60.0, start.addSecs(432000), start.addSecs(1));
    settle();
    EXPECT_EQ(notifyCalls(*refusing).size(), 2);

    // At 600 s it tries again, and a success clears the failure.
    refusing.reset();
    // Started after the refusing server is gone, since both serve the same bus name, which has one
    // owner at a time.
    DBusMock server(QStringLiteral("notification_daemon"), plainTextServer());
    // The clock and the time handed to evaluate move together, so both say 600 s after the
    // failure. The boundary is inclusive: 599 s was still held back.
    clock.advance(600s);
    notifier.evaluate(Limit::session, 50.0, resetsAt.addSecs(300), start.addSecs(600));
    settle();
    EXPECT_EQ(notifyCalls(server).size(), 1);
    EXPECT_FALSE(notifier.lastFailure(Limit::session));
    // The success cleared the session's failure alone; the refused weekly alert keeps its own.
    EXPECT_TRUE(notifier.lastFailure(Limit::week));
}

TEST_F(PaceNotifierTest, ARefusedTestAlertSaysWhy) {
    DBusMock refusing(refusingServerObject());
    makeRefusing(refusing);
    const QString text = runTask(notifier.sendTest());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Couldn't send: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("The server is full"))) << text.toStdString();
    ASSERT_EQ(systemLog.lines.size(), 1);
    EXPECT_EQ(systemLog.lines.first().level, SystemLog::Level::error);
    // The log line and the returned text give the same reason behind different prefixes, so mid()
    // cuts off the text's prefix before the two are compared.
    EXPECT_EQ(systemLog.lines.first().message,
              QStringLiteral("Test pace notification failed: ") + text.mid(QStringLiteral("Couldn't send: ").size()));
    EXPECT_FALSE(notifier.lastFailure(Limit::session)) << "a test touches no window's state";
}
