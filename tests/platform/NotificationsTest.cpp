// Notifications against a dbusmock notification server on the test's private session bus.
#include "platform/Notifications.h"

#include "DBusHarness.h"
#include "RunTask.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <chrono>
#include <optional>
#include <tuple>

using tarnwick::platform::Notifications;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// The object path and interface name shared by the mock queries, the hand-made signals and the
// in-process server that holds its replies. The service name has the same text as the interface,
// but is spelled out where a server registers it.
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// One recorded Notify call. The fields stand in the order of the method's eight arguments, because
// notifyCalls fills them by position.
struct NotifyCall {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

// Returns the argument lists of the calls to one method, in the order the mock lists them. Each
// log entry is itself a list with the method name at index 1 and the arguments at index 2. A short
// entry gives an invalid QVariant from value(), which reads as an empty name, so it is passed over
// instead of asserting.
QList<QVariantList> callsOf(const DBusMock &mock, const QString &method) {
    QList<QVariantList> found;
    for (const QVariant &entry : mock.methodCalls(path)) {
        const QVariantList call = entry.toList();
        if (call.value(1).toString() == method) {
            found.append(call.value(2).toList());
        }
    }
    return found;
}

// Decodes the recorded Notify calls into named fields. The log is read afresh each time, so within
// a test the list grows with each post and last() is the newest one.
QList<NotifyCall> notifyCalls(const DBusMock &mock) {
    QList<NotifyCall> calls;
    for (const QVariantList &args : callsOf(mock, QStringLiteral("Notify"))) {
        // EXPECT_EQ records the failure but does not leave the function, and ASSERT_EQ cannot be
        // used where a value is returned. The separate check keeps the at() calls below within
        // bounds.
        EXPECT_EQ(args.size(), 8);
        if (args.size() != 8) {
            continue;
        }
        NotifyCall call;
        call.appName = args.at(0).toString();
        call.replacesId = args.at(1).toUInt();
        call.appIcon = args.at(2).toString();
        call.summary = args.at(3).toString();
        call.body = args.at(4).toString();
        call.actions = args.at(5).toStringList();
        // The hints are a nested D-Bus map and may still be wrapped in a QDBusArgument. qdbus_cast
        // unpacks it, while toMap() on such a wrapper would give an empty map.
        call.hints = qdbus_cast<QVariantMap>(args.at(6));
        call.expireTimeout = args.at(7).toInt();
        calls.append(call);
    }
    return calls;
}

// Has the mock send a signal from its own connection, so that the sender is the server itself. The
// arguments are wrapped in one QVariant to travel as a single list beside the signature, for
// example "us" with an id and an action, rather than being spread into the outer list.
void emitFromMock(const DBusMock &mock, const QString &name, const QString &signature, const QVariantList &arguments) {
    mock.callMock(path, QStringLiteral("EmitSignal"), {interface, name, signature, QVariant(arguments)});
}

// One emission of actionInvoked, as the lambda in the fixture received it.
struct Invoked {
    QString identifier;
    QString action;
    QVariantMap userInfo;
};

// Setup without a server: a client on the session bus, two registered categories, and lists that
// collect the client's signals. Tests that need a server use the derived fixture, or start one in
// their own body when its start, its capabilities or its replies matter.
class NotificationsTest : public ::testing::Test {
protected:
    NotificationsTest() {
        // One category has a single action and the other has two, so tests can check both the
        // number and the order of the buttons. ActionsFollowTheCategory shows how the pairs of id
        // and label are flattened for the server.
        notifications.setCategories(
            {{QStringLiteral("CLAUDE_SIGNIN"), {{QStringLiteral("CLAUDE_SIGNIN_NOW"), QStringLiteral("Sign in")}}},
             {QStringLiteral("CREW_JOB"),
              {{QStringLiteral("CREW_JOB_RUN"), QStringLiteral("Run now")},
               {QStringLiteral("CREW_JOB_LATER"), QStringLiteral("Later")}}}});
        // Without a context object the lambda runs directly in the emitting thread, so the entry
        // is in the list by the time the emission returns.
        QObject::connect(&notifications, &Notifications::actionInvoked,
                         [this](const QString &identifier, const QString &action, const QVariantMap &userInfo) {
                             invoked.append({identifier, action, userInfo});
                         });
        QObject::connect(&notifications, &Notifications::closed, [this](const QString &identifier, uint reason) {
            closed.append({identifier, reason});
        });
    }

    // The baseline request, built anew on each call: a test can change its copy and still compare
    // against an unchanged one. userInfo mixes a string and a number, so comparing it covers more
    // than text.
    static Notifications::Request signInRequest() {
        Notifications::Request request;
        request.identifier = QStringLiteral("claude-signin");
        request.title = QStringLiteral("Claude Code is signed out");
        request.body = QStringLiteral("Sign in again");
        request.categoryIdentifier = QStringLiteral("CLAUDE_SIGNIN");
        request.userInfo = {{QStringLiteral("kind"), QStringLiteral("signin")}, {QStringLiteral("attempt"), 2}};
        return request;
    }

    // Drives the coroutine to its end, so on return the server has answered or the post has
    // failed, and the mock's log can be read.
    Notifications::PostResult post(const Notifications::Request &request) {
        return runTask(notifications.post(request));
    }

    // The second argument limits how long the client waits for the server.
    // AServerThatNeverAnswersFailsThePostInTime builds its own client with a shorter limit.
    Notifications notifications{QDBusConnection::sessionBus(), 3s};
    QList<Invoked> invoked;
    QList<std::pair<QString, uint>> closed;
};

// The base class is constructed first and destroyed last, so the client already exists when the
// mock takes the service name and is still there when the mock goes away.
class NotificationsWithServerTest : public NotificationsTest {
protected:
    DBusMock server{QStringLiteral("notification_daemon")};

    // Whether the server has answered a ping sent now: the signals it sent before have been handled by then.
    [[nodiscard]] bool serverAnswered() const {
        // This holds because D-Bus keeps the order of messages from one sender to one receiver. It
        // lets a test establish that no signal came without sleeping for a guessed time.
        return waitForBusRoundTrip(QDBusConnection::sessionBus(), server.busName());
    }
};

} // namespace

TEST_F(NotificationsWithServerTest, PermissionIsAllowedWhileAServerRuns) {
    EXPECT_EQ(runTask(notifications.permission()), Notifications::Permission::Allowed);
}

// Follows one full request through: the text rules, the action list, the hints, and the record
// kept under the identifier.
TEST_F(NotificationsWithServerTest, PostsAnEscapedBodyWithTheCategoryActions) {
    Notifications::Request request = signInRequest();
    // The title holds markup characters too, but is compared unchanged with the summary below:
    // escaping applies to the subtitle and the body.
    request.title = QStringLiteral("Title <i>stays</i> & plain");
    request.subtitle = QStringLiteral("Account <me@example.com>");
    request.body = QStringLiteral("Tom & Jerry <b>bold</b> <a href=\"https://x\">link</a> 'q'");
    request.urgency = Notifications::Urgency::Critical;
    request.hintCategory = QStringLiteral("im.received");

    const Notifications::PostResult result = post(request);
    ASSERT_TRUE(result.ok()) << result.errorText.toStdString();
    // 0 is what replacesId carries for a new notification, so a real id has to be above it.
    EXPECT_GT(result.serverId, 0u);

    const QList<NotifyCall> calls = notifyCalls(server);
    ASSERT_EQ(calls.size(), 1);
    const NotifyCall &call = calls.first();
    EXPECT_EQ(call.appName, QStringLiteral("Tarnwick"));
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.summary, request.title);
    // Subtitle and body are each escaped and joined by one newline. The tags in the body therefore
    // reach the server as text to show, not as markup to act on.
    EXPECT_EQ(call.body, QStringLiteral("Account &lt;me@example.com&gt;\nTom &amp; Jerry &lt;b&gt;bold&lt;/b&gt; &lt;a "
                                        "href=&quot;https://x&quot;&gt;link&lt;/a&gt; &#39;q&#39;"));
    // The list is flat, with each id followed by its label. The category's one action gives the
    // first pair and the default action is appended as the last, which makes four strings.
    EXPECT_EQ(call.actions, (QStringList{QStringLiteral("CLAUDE_SIGNIN_NOW"), QStringLiteral("Sign in"),
                                         Notifications::defaultActionIdentifier, QStringLiteral("Open")}));
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("tarnwick"));
    // Critical travels as level 2. toInt() compares the number whatever integer type the mock
    // reports it in.
    EXPECT_EQ(call.hints.value(QStringLiteral("urgency")).toInt(), 2);
    EXPECT_EQ(call.hints.value(QStringLiteral("category")).toString(), QStringLiteral("im.received"));
    // -1 leaves the time on screen to the server's own settings.
    EXPECT_EQ(call.expireTimeout, -1);

    // The client's record must carry the id the server gave out: closing a notification and
    // matching an incoming signal both depend on this pair of identifier and id.
    const std::optional<Notifications::Delivered> delivered =
        notifications.deliveredNotification(QStringLiteral("claude-signin"));
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->serverId, result.serverId);
    EXPECT_EQ(delivered->categoryIdentifier, QStringLiteral("CLAUDE_SIGNIN"));
    EXPECT_EQ(delivered->userInfo, request.userInfo);
}

TEST_F(NotificationsWithServerTest, ActionsFollowTheCategory) {
    struct Case {
        QString category;
        QStringList actions;
    };
    // Two actions, no category, and a category that was not registered. The last two expect the
    // default pair alone, so an unknown category is no error and still leaves the notification
    // clickable.
    const QList<Case> cases{
        {QStringLiteral("CREW_JOB"),
         {QStringLiteral("CREW_JOB_RUN"), QStringLiteral("Run now"), QStringLiteral("CREW_JOB_LATER"),
          QStringLiteral("Later"), Notifications::defaultActionIdentifier, QStringLiteral("Open")}},
        {QString(), {Notifications::defaultActionIdentifier, QStringLiteral("Open")}},
        {QStringLiteral("NOT_REGISTERED"), {Notifications::defaultActionIdentifier, QStringLiteral("Open")}},
    };
    // Each round posts under its own identifier, case-0 to case-2, so nothing is replaced. The log
    // then holds i + 1 calls, and the size check makes sure that last() belongs to this round.
    for (qsizetype i = 0; i < cases.size(); ++i) {
        Notifications::Request request;
        request.identifier = QStringLiteral("case-%1").arg(i);
        request.title = QStringLiteral("t");
        request.categoryIdentifier = cases.at(i).category;
        ASSERT_TRUE(post(request).ok());
        const QList<NotifyCall> calls = notifyCalls(server);
        ASSERT_EQ(calls.size(), i + 1);
        EXPECT_EQ(calls.last().actions, cases.at(i).actions) << i;
        // The request leaves urgency and hintCategory unset. Both hints must then be missing
        // altogether, not sent with some default value.
        EXPECT_FALSE(calls.last().hints.contains(QStringLiteral("urgency"))) << "only when asked for";
        EXPECT_FALSE(calls.last().hints.contains(QStringLiteral("category")));
    }
}

// Three posts under two identifiers. The second post names the id of the first in replacesId,
// while the third has a new identifier and so starts from 0 again.
TEST_F(NotificationsWithServerTest, PostingTheSameIdentifierReplacesTheNotification) {
    const Notifications::PostResult first = post(signInRequest());
    ASSERT_TRUE(first.ok());
    Notifications::Request again = signInRequest();
    again.body = QStringLiteral("Still signed out");
    again.userInfo = {{QStringLiteral("attempt"), 3}};
    const Notifications::PostResult second = post(again);
    ASSERT_TRUE(second.ok());
    Notifications::Request other = signInRequest();
    other.identifier = QStringLiteral("pace-test-1");
    const Notifications::PostResult third = post(other);
    ASSERT_TRUE(third.ok());

    const QList<NotifyCall> calls = notifyCalls(server);
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls.at(0).replacesId, 0u);
    EXPECT_EQ(calls.at(1).replacesId, first.serverId);
    EXPECT_EQ(calls.at(1).body, QStringLiteral("Still signed out"));
    EXPECT_EQ(calls.at(2).replacesId, 0u);
    EXPECT_NE(third.serverId, first.serverId);

    // The repeat updated its record in place: there are two records rather than three, the first
    // identifier is still in front, and its userInfo is that of the repeat.
    const QList<Notifications::Delivered> delivered = notifications.delivered();
    ASSERT_EQ(delivered.size(), 2);
    EXPECT_EQ(delivered.at(0).identifier, QStringLiteral("claude-signin"));
    EXPECT_EQ(delivered.at(0).userInfo, again.userInfo);
    EXPECT_EQ(delivered.at(1).identifier, QStringLiteral("pace-test-1"));
    EXPECT_TRUE(callsOf(server, QStringLiteral("CloseNotification")).isEmpty()) << "a replace closes nothing";
}

TEST_F(NotificationsWithServerTest, WithdrawClosesTheNotificationByIdentifier) {
    const Notifications::PostResult posted = post(signInRequest());
    ASSERT_TRUE(posted.ok());

    EXPECT_TRUE(runTask(notifications.withdraw(QStringLiteral("claude-signin"))));
    const QList<QVariantList> closes = callsOf(server, QStringLiteral("CloseNotification"));
    ASSERT_EQ(closes.size(), 1);
    // The close goes out with the server's number, looked up from our identifier.
    EXPECT_EQ(closes.first().value(0).toUInt(), posted.serverId);
    EXPECT_FALSE(notifications.deliveredNotification(QStringLiteral("claude-signin")));

    // Neither of these two withdrawals may reach the server. The count of CloseNotification calls,
    // still 1 below, shows that they end in the client.
    EXPECT_FALSE(runTask(notifications.withdraw(QStringLiteral("claude-signin")))) << "nothing left to withdraw";
    EXPECT_FALSE(runTask(notifications.withdraw(QStringLiteral("never-posted"))));
    EXPECT_EQ(callsOf(server, QStringLiteral("CloseNotification")).size(), 1);
    // The server's NotificationClosed for our own withdrawal is not reported as a close by the server. The server
    // sends it before it answers a ping sent now.
    ASSERT_TRUE(serverAnswered());
    EXPECT_TRUE(closed.isEmpty());

    // After a withdrawal the identifier starts afresh.
    ASSERT_TRUE(post(signInRequest()).ok());
    EXPECT_EQ(notifyCalls(server).last().replacesId, 0u);
}

// Three posts leave three ids, and withdrawAll has to send one close for each of them and empty
// the client's records.
TEST_F(NotificationsWithServerTest, WithdrawAllClosesEveryNotificationOfOurs) {
    QList<uint> ids;
    for (const QString &identifier : {QStringLiteral("town-1"), QStringLiteral("town-2"), QStringLiteral("dm-7")}) {
        Notifications::Request request;
        request.identifier = identifier;
        request.title = identifier;
        const Notifications::PostResult posted = post(request);
        ASSERT_TRUE(posted.ok());
        ids.append(posted.serverId);
    }
    runTask(notifications.withdrawAll());
    EXPECT_TRUE(notifications.delivered().isEmpty());
    QList<uint> closedIds;
    for (const QVariantList &args : callsOf(server, QStringLiteral("CloseNotification"))) {
        closedIds.append(args.value(0).toUInt());
    }
    // Both lists are sorted before they are compared, so the test does not depend on the order in
    // which withdrawAll closes the notifications.
    std::sort(closedIds.begin(), closedIds.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(closedIds, ids);
}

// Two notifications are showing when the signals arrive, so the test proves that an id leads back
// to its own identifier and userInfo, not simply to the latest post.
TEST_F(NotificationsWithServerTest, AnActionReachesTheCallerWithOurIdentifierAndUserInfo) {
    const Notifications::PostResult posted = post(signInRequest());
    ASSERT_TRUE(posted.ok());
    Notifications::Request other;
    other.identifier = QStringLiteral("pace-5h-1700000000");
    other.title = QStringLiteral("Pace");
    other.userInfo = {{QStringLiteral("limit"), QStringLiteral("5h")}};
    const Notifications::PostResult otherPosted = post(other);
    ASSERT_TRUE(otherPosted.ok());

    emitFromMock(server, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                 {posted.serverId, QStringLiteral("CLAUDE_SIGNIN_NOW")});
    emitFromMock(server, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                 {otherPosted.serverId, Notifications::defaultActionIdentifier});
    // 999 belongs to neither post. It is sent last, so waiting for two entries could not rule out
    // a third one; the round trip below can.
    emitFromMock(server, QStringLiteral("ActionInvoked"), QStringLiteral("us"), {999u, QStringLiteral("ACTION")});
    // Waiting for two or more leaves the exact count to the assertion below, so a surplus entry
    // shows up as a wrong size and not as a timeout.
    ASSERT_TRUE(waitUntil([&] { return invoked.size() >= 2; }));
    ASSERT_TRUE(serverAnswered()); // the third signal came before the answer

    ASSERT_EQ(invoked.size(), 2) << "an id that is not ours is ignored";
    EXPECT_EQ(invoked.at(0).identifier, QStringLiteral("claude-signin"));
    EXPECT_EQ(invoked.at(0).action, QStringLiteral("CLAUDE_SIGNIN_NOW"));
    EXPECT_EQ(invoked.at(0).userInfo, signInRequest().userInfo);
    EXPECT_EQ(invoked.at(1).identifier, QStringLiteral("pace-5h-1700000000"));
    EXPECT_EQ(invoked.at(1).action, Notifications::defaultActionIdentifier);
    EXPECT_EQ(invoked.at(1).userInfo, other.userInfo);
}

// A connection on the bus can send a signal with any path, interface and member. The client is
// therefore expected to go by the sender as well, which is the one thing that differs here.
TEST_F(NotificationsWithServerTest, SignalsFromOtherSendersAreIgnored) {
    const Notifications::PostResult posted = post(signInRequest());
    ASSERT_TRUE(posted.ok());

    // A second named connection gets its own unique name on the bus, so what it sends does not
    // come from the owner of the service name.
    QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
    ASSERT_TRUE(impostor.isConnected());
    QDBusMessage action = QDBusMessage::createSignal(path, interface, QStringLiteral("ActionInvoked"));
    action << posted.serverId << QStringLiteral("CLAUDE_SIGNIN_NOW");
    QDBusMessage close = QDBusMessage::createSignal(path, interface, QStringLiteral("NotificationClosed"));
    close << posted.serverId << 2u;
    ASSERT_TRUE(impostor.send(action));
    ASSERT_TRUE(impostor.send(close));
    // A round trip through the bus: its signals have been routed before the server's below.
    impostor.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                 QStringLiteral("/org/freedesktop/DBus"),
                                                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));

    // The server's signal carries another action than the one sent above. The check on first()
    // thus tells which sender got through: "default", not "CLAUDE_SIGNIN_NOW".
    emitFromMock(server, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                 {posted.serverId, QStringLiteral("default")});
    ASSERT_TRUE(waitUntil([&] { return !invoked.isEmpty(); }));
    // The impostor's signals came in before the server's; whatever they queued has run once the server answers.
    ASSERT_TRUE(serverAnswered());
    ASSERT_EQ(invoked.size(), 1);
    EXPECT_EQ(invoked.first().action, QStringLiteral("default"));
    EXPECT_TRUE(closed.isEmpty());
    // The record is still there, so the close from the other connection did not prune it.
    EXPECT_TRUE(notifications.deliveredNotification(QStringLiteral("claude-signin")));
    // Named connections stay in a table of the whole process until they are removed by name.
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

// A close reported by the server removes the record of that id alone. It is passed on with our
// identifier and the server's reason, here 2.
TEST_F(NotificationsWithServerTest, NotificationClosedPrunesTheRegistry) {
    const Notifications::PostResult posted = post(signInRequest());
    ASSERT_TRUE(posted.ok());
    Notifications::Request other = signInRequest();
    other.identifier = QStringLiteral("other");
    ASSERT_TRUE(post(other).ok());

    emitFromMock(server, QStringLiteral("NotificationClosed"), QStringLiteral("uu"), {posted.serverId, 2u});
    ASSERT_TRUE(waitUntil([&] { return !closed.isEmpty(); }));
    EXPECT_EQ(closed.first(), std::make_pair(QStringLiteral("claude-signin"), 2u));
    EXPECT_FALSE(notifications.deliveredNotification(QStringLiteral("claude-signin")));
    EXPECT_TRUE(notifications.deliveredNotification(QStringLiteral("other")));

    // Its id means nothing any more, and the identifier posts as a new notification.
    emitFromMock(server, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                 {posted.serverId, QStringLiteral("CLAUDE_SIGNIN_NOW")});
    ASSERT_TRUE(serverAnswered()); // the signal came before the answer
    EXPECT_TRUE(invoked.isEmpty());
    ASSERT_TRUE(post(signInRequest()).ok());
    EXPECT_EQ(notifyCalls(server).last().replacesId, 0u);
}

// Nothing owns the service name in this test. That is reported as Unavailable, which stays
// distinct from Failed, the status expected when a server is there but does not answer.
TEST_F(NotificationsTest, WithoutAServerPermissionIsUnavailableAndPostsFail) {
    EXPECT_EQ(runTask(notifications.permission()), Notifications::Permission::Unavailable);
    const Notifications::PostResult result = post(signInRequest());
    EXPECT_EQ(result.status, Notifications::Status::Unavailable);
    EXPECT_FALSE(result.errorText.isEmpty());
    EXPECT_TRUE(notifications.delivered().isEmpty());
    // The failed post left no record, so there is nothing to withdraw.
    EXPECT_FALSE(runTask(notifications.withdraw(QStringLiteral("claude-signin"))));
}

TEST_F(NotificationsTest, ARestartedServerStartsWithAnEmptyRegistry) {
    {
        // The inner scope ends this server while the client lives on. The client's records have to
        // go with it, since its ids mean nothing to a later server.
        DBusMock first(QStringLiteral("notification_daemon"));
        ASSERT_TRUE(post(signInRequest()).ok());
        EXPECT_EQ(notifications.delivered().size(), 1);
    }
    // The loss of the name reaches the client as a message from the bus, so the list can become
    // empty only once the event loop has run. A plain check here would come too early.
    ASSERT_TRUE(waitUntil([&] { return notifications.delivered().isEmpty(); }));
    EXPECT_EQ(runTask(notifications.permission()), Notifications::Permission::Unavailable);

    DBusMock second(QStringLiteral("notification_daemon"));
    EXPECT_EQ(runTask(notifications.permission()), Notifications::Permission::Allowed);
    ASSERT_TRUE(post(signInRequest()).ok());
    ASSERT_EQ(notifyCalls(second).size(), 1);
    EXPECT_EQ(notifyCalls(second).first().replacesId, 0u) << "the old server's id is not sent to the new one";
}

// The capabilities given to this mock do not include body-markup. Escaping would then make the
// user read the entities literally, so the body goes out unescaped, though still joined to the
// subtitle by a newline.
TEST_F(NotificationsTest, APlainTextServerGetsTheBodyAsItIs) {
    DBusMock plain(QStringLiteral("notification_daemon"),
                   {{QStringLiteral("capabilities"), QStringLiteral("body actions")}});
    Notifications::Request request = signInRequest();
    request.subtitle = QStringLiteral("R&D");
    request.body = QStringLiteral("a < b & \"c\"");
    ASSERT_TRUE(post(request).ok());
    ASSERT_EQ(notifyCalls(plain).size(), 1);
    EXPECT_EQ(notifyCalls(plain).first().body, QStringLiteral("R&D\na < b & \"c\""));
}

namespace {

// Owns the server's name and never answers a call: a hung notification server.
class SilentServer : public QDBusVirtualObject {
public:
    // The object is registered before the name, so a caller that sees the name also finds the
    // handler in place.
    SilentServer()
        : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("silent-server"))) {
        // SubPath at the root brings calls to the paths below it here as well. Without it, Qt
        // would answer a call to the notification path with an error, and the server would not be
        // silent.
        connection_.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath);
        registered_ = connection_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    // disconnectFromBus drops the entry by name, and the connection closes once connection_, the
    // last handle to it, is destroyed. The bus then frees the service name for the next test.
    ~SilentServer() override {
        connection_.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("silent-server"));
    }
    // False if the name could not be taken, for instance because another server still owns it.
    // Tests assert this first, since otherwise they would be talking to the wrong server.
    bool registered() const { return registered_; }
    QString introspect(const QString &) const override { return {}; }
    // Returning true tells Qt that the message was dealt with, which keeps it from sending an
    // error reply. As no reply is sent here either, the caller waits until its own limit runs out.
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }

private:
    QDBusConnection connection_;
    bool registered_ = false;
};

// A notification server in this process that answers GetCapabilities at once but holds every Notify
// until the test answers it, so the test decides the order in which posts get their ids.
class HoldingServer : public QDBusVirtualObject {
public:
    HoldingServer()
        : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("holding-server"))) {
        // SingleNode is enough, since the calls the tests need go to this one path. As in
        // SilentServer, the object is in place before the name is taken.
        connection_.registerVirtualObject(path, this, QDBusConnection::SingleNode);
        registered_ = connection_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~HoldingServer() override {
        connection_.unregisterObject(path);
        QDBusConnection::disconnectFromBus(QStringLiteral("holding-server"));
    }
    // The connection holds the address of this object, so a copy would not be the one that
    // receives the calls.
    HoldingServer(const HoldingServer &) = delete;
    HoldingServer &operator=(const HoldingServer &) = delete;

    bool registered() const { return registered_; }
    QString introspect(const QString &) const override { return {}; }
    // Runs for each call that arrives. Every branch but the one for Notify replies before
    // returning, so a held Notify is what keeps a client waiting.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.member() == QLatin1String("GetCapabilities")) {
            connection.send(
                message.createReply(QVariant(QStringList{QStringLiteral("body"), QStringLiteral("actions")})));
        } else if (message.member() == QLatin1String("Notify")) {
            // The whole message is kept because createReply() needs its sender and serial to
            // address the answer later.
            held.append(message);
        } else if (message.member() == QLatin1String("CloseNotification")) {
            closes.append(message.arguments().value(0).toUInt());
            connection.send(message.createReply());
        } else {
            // An error instead of silence makes an unexpected call fail at once rather than after
            // the caller's time limit.
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        }
        return true;
    }
    // Answers the held Notify at `index` with `id`.
    void answer(qsizetype index, uint id) { connection_.send(held.at(index).createReply(QVariant::fromValue(id))); }

    // Calls in the order of arrival. answer() does not remove its entry, so an index stays valid
    // for the life of the server.
    QList<QDBusMessage> held;
    QList<uint> closes;

private:
    QDBusConnection connection_;
    bool registered_ = false;
};

} // namespace

// The client's own limit of 300ms has to end the post. The 5s given to runTask is the outer guard
// for the case that it does not.
TEST_F(NotificationsTest, AServerThatNeverAnswersFailsThePostInTime) {
    SilentServer silent;
    ASSERT_TRUE(silent.registered());
    Notifications impatient(QDBusConnection::sessionBus(), 300ms);
    const Notifications::PostResult result = runTask(impatient.post(signInRequest()), 5s);
    EXPECT_EQ(result.status, Notifications::Status::Failed);
    EXPECT_FALSE(result.errorText.isEmpty());
    EXPECT_TRUE(impatient.delivered().isEmpty());
}

// The identifier is the key for replacing, finding and withdrawing. No server runs here, yet the
// status is Failed and not Unavailable, so the identifier must be checked before the server is
// looked for.
TEST_F(NotificationsTest, ARequestWithoutIdentifierIsRefused) {
    Notifications::Request request = signInRequest();
    request.identifier.clear();
    EXPECT_EQ(post(request).status, Notifications::Status::Failed);
}

TEST(NotificationsMarkup, EscapesEveryMarkupCharacter) {
    // Text that is already escaped gets escaped again, so the reader sees exactly what was passed
    // in. Letters outside ASCII, emoji and newlines go through unchanged.
    const QList<std::pair<QString, QString>> cases{
        {QString(), QString()},
        {QStringLiteral("plain text"), QStringLiteral("plain text")},
        {QStringLiteral("&"), QStringLiteral("&amp;")},
        {QStringLiteral("&amp;"), QStringLiteral("&amp;amp;")},
        {QStringLiteral("<b>x</b>"), QStringLiteral("&lt;b&gt;x&lt;/b&gt;")},
        {QStringLiteral("\"'"), QStringLiteral("&quot;&#39;")},
        {QStringLiteral("<img src=\"file:///etc/passwd\"/>"),
         QStringLiteral("&lt;img src=&quot;file:///etc/passwd&quot;/&gt;")},
        {QStringLiteral("ünïcødé 🔔\n"), QStringLiteral("ünïcødé 🔔\n")},
    };
    for (const auto &[input, expected] : cases) {
        EXPECT_EQ(Notifications::escapeMarkup(input), expected) << input.toStdString();
    }
}

TEST_F(NotificationsTest, TwoPostsOfOneIdentifierAtOnceLeaveOneNotification) {
    // Both posts reach the server before either has an id; the server answers them in either order.
    for (const bool firstAnsweredFirst : {true, false}) {
        SCOPED_TRACE(firstAnsweredFirst ? "first answered first" : "second answered first");
        // Each order gets a new server and client, so held calls, closes and records start out
        // empty. The server is declared first and therefore outlives the client in each round.
        HoldingServer server;
        ASSERT_TRUE(server.registered());
        // The long limit keeps the client from giving up while the test holds back the replies.
        Notifications centre(QDBusConnection::sessionBus(), 30s);
        Notifications::Request second = signInRequest();
        second.body = QStringLiteral("second");
        // A QCoro task starts running when it is created and goes on to its first suspension. Both
        // posts are therefore under way before either is waited for.
        QCoro::Task<Notifications::PostResult> firstTask = centre.post(signInRequest());
        QCoro::Task<Notifications::PostResult> secondTask = centre.post(second);
        // The server lives in this process, so the wait has to run the event loop for the calls to
        // get through. Two held calls prove that both posts went out before an id was given.
        ASSERT_TRUE(waitUntil([&] { return server.held.size() == 2; }, 30s));
        for (const QDBusMessage &notify : std::as_const(server.held)) {
            EXPECT_EQ(notify.arguments().value(1).toUInt(), 0u) << "neither knew an id to replace";
        }
        // The order of arrival is not assumed. Argument 4 is the body: if the call at index 0
        // carries "second", the first post is at index 1, otherwise at 0. In both cases 1 -
        // firstIndex is the other call.
        const qsizetype firstIndex =
            server.held.at(0).arguments().value(4).toString() == QStringLiteral("second") ? 1 : 0;
        // The server's ids count up in the order it answers.
        server.answer(firstAnsweredFirst ? firstIndex : 1 - firstIndex, 1u);
        // An example with firstIndex 0 and the second post answered first: call 1 gets id 1, then
        // call 0 gets id 2. The first post is thus expected to report id 2 below.
        server.answer(firstAnsweredFirst ? 1 - firstIndex : firstIndex, 2u);
        const Notifications::PostResult firstResult = runTask(std::move(firstTask));
        const Notifications::PostResult secondResult = runTask(std::move(secondTask));
        ASSERT_TRUE(firstResult.ok()) << firstResult.errorText.toStdString();
        ASSERT_TRUE(secondResult.ok()) << secondResult.errorText.toStdString();
        EXPECT_EQ(firstResult.serverId, firstAnsweredFirst ? 1u : 2u);
        EXPECT_EQ(secondResult.serverId, firstAnsweredFirst ? 2u : 1u);

        // The identifier names the one answered last; the other is closed.
        const QList<Notifications::Delivered> delivered = centre.delivered();
        ASSERT_EQ(delivered.size(), 1);
        // Id 2 is given out last in both rounds, so its notification stays whichever post it
        // belongs to, and id 1 is the one to close.
        EXPECT_EQ(delivered.first().serverId, 2u);
        // The close may reach the server after both results are in, so it needs a wait of its own.
        ASSERT_TRUE(waitUntil([&] { return !server.closes.isEmpty(); }, 30s));
        EXPECT_EQ(server.closes, QList<uint>{1u}) << "the one the identifier no longer names is closed";
    }
}
