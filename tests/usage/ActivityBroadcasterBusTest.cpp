// The live watcher's events heard on the session bus, as the screen saver hears them.
#include "usage/ActivityBroadcaster.h"
#include "usage/LiveActivityWatcher.h"

#include "platform/Clock.h"

#include "LogCapture.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <tuple>
#include <vector>

using tarnwick::ActivityBroadcaster;
using tarnwick::ActivityEvent;
using tarnwick::LiveActivityWatcher;
using tarnwick::test::SharedLogOutsideTestHome;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

namespace {

// Collects the Activity signals that reach its own connection to the session bus.
class ActivityListener : public QObject {
    Q_OBJECT
public:
    // A connection under its own name is separate from the shared QDBusConnection::sessionBus(),
    // so a signal collected here has gone out to the bus and come back.
    explicit ActivityListener(const QString &connectionName)
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {}
    // Qt keeps a named connection registered until it is disconnected by name; dropping bus_ alone
    // would leave it open.
    ~ActivityListener() override { QDBusConnection::disconnectFromBus(bus_.name()); }

    // The empty service name accepts any sender, while path, interface and member must match. A
    // slot taking the whole QDBusMessage is called whatever the arguments are, so the test itself
    // can check the signature. Returns false when the subscription fails.
    bool listen() {
        return bus_.connect(QString(), QString::fromLatin1(ActivityBroadcaster::objectPath),
                            QString::fromLatin1(ActivityBroadcaster::interfaceName),
                            QString::fromLatin1(ActivityBroadcaster::signalName), this, SLOT(heard(QDBusMessage)));
    }

    // In order of arrival. It fills only while the event loop runs, so a test has to wait before
    // reading it.
    std::vector<QDBusMessage> messages;

public slots:
    void heard(const QDBusMessage &message) { messages.push_back(message); }

private:
    QDBusConnection bus_;
};

// Creates missing parent folders and adds to the end of the file, which is closed on return. The
// ASSERT macros need a void function and leave only this helper, not the test that called it.
void append(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(ActivityBroadcasterBus, AListenerHearsAnswerToolAndEditLines) {
    SharedLogOutsideTestHome sharedLog;
    TempHome home;
    home.mkdir(QStringLiteral(".claude/projects"));
    home.mkdir(QStringLiteral(".codex/sessions"));
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());

    ActivityListener listener(QStringLiteral("tarnwick-test-activity-listener"));
    // The subscription comes before the watcher exists, since D-Bus does not replay signals to
    // late listeners.
    ASSERT_TRUE(listener.listen());

    LiveActivityWatcher watcher(LiveActivityWatcher::defaultRoots(), tarnwick::platform::Clock::system());
    ActivityBroadcaster broadcaster;
    QObject::connect(&watcher, &LiveActivityWatcher::activity, &broadcaster, &ActivityBroadcaster::broadcast);
    // The spy is in place before start(), so the announcement cannot be missed. Waiting for it
    // means the lines below are appended to a running watch.
    QSignalSpy started(&watcher, &LiveActivityWatcher::watchingStarted);
    watcher.start();
    ASSERT_TRUE(waitUntil([&] { return started.count() > 0; }));

    // Three replies with distinct ids. The last has no reply after it, and carries a stop_reason
    // instead.
    append(home.file(QStringLiteral(".claude/projects/-work-app/s.jsonl")),
           "{\"type\":\"assistant\",\"message\":{\"id\":\"m1\",\"content\":[],"
           "\"usage\":{\"input_tokens\":12,\"output_tokens\":30}}}\n"
           "{\"type\":\"assistant\",\"message\":{\"id\":\"m2\",\"content\":[{\"type\":\"tool_use\",\"name\":\"Bash\"}],"
           "\"usage\":{\"input_tokens\":1,\"output_tokens\":2}}}\n"
           // The reply that calls a tool is over once the next one begins.
           "{\"type\":\"assistant\",\"message\":{\"id\":\"m3\",\"content\":[{\"type\":\"text\",\"text\":\"ok\"}],"
           "\"stop_reason\":\"end_turn\",\"usage\":{\"input_tokens\":4,\"output_tokens\":1}}}\n");
    // Waiting for all three before touching the other root fixes the order in which the two
    // sources are compared below.
    ASSERT_TRUE(waitUntil([&] { return listener.messages.size() >= 3; }));
    // The dated folders do not exist until now, so the watcher has to find a log in folders made
    // after it started. The patch call carries no tokens; the count on the next line completes it,
    // and the two lines make one event.
    append(home.file(QStringLiteral(".codex/sessions/2025/01/02/rollout.jsonl")),
           "{\"type\":\"response_item\",\"payload\":{\"type\":\"custom_tool_call\",\"name\":\"apply_patch\"}}\n"
           "{\"type\":\"event_msg\",\"payload\":{\"type\":\"token_count\",\"info\":{\"last_token_usage\":"
           "{\"input_tokens\":50,\"cached_input_tokens\":20,\"output_tokens\":7}}}}\n");
    ASSERT_TRUE(waitUntil([&] { return listener.messages.size() >= 4; }));
    // A few more turns of the loop let a surplus signal arrive, which the exact size check would
    // then catch.
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::processEvents();
    }

    using Expected = std::tuple<qlonglong, QString, QString>;
    // Tokens are input plus output: 12 + 30 = 42, 1 + 2 = 3 and 4 + 1 = 5. For codex the cached
    // input is left out: 50 - 20 + 7 = 37.
    const std::vector<Expected> expected = {
        {42, QStringLiteral("claude"), QStringLiteral("answer")},
        {3, QStringLiteral("claude"), QStringLiteral("tool")},
        {5, QStringLiteral("claude"), QStringLiteral("answer")},
        {37, QStringLiteral("codex"), QStringLiteral("edit")},
    };
    ASSERT_EQ(listener.messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QDBusMessage &message = listener.messages[i];
        EXPECT_EQ(message.type(), QDBusMessage::SignalMessage);
        // Path, interface and member are spelled out here rather than taken from the broadcaster's
        // constants, so changing a constant fails the test instead of silently changing what
        // listeners must subscribe to.
        EXPECT_EQ(message.path(), QStringLiteral("/ai/tarnwick/activity"));
        EXPECT_EQ(message.interface(), QStringLiteral("ai.tarnwick.Activity"));
        EXPECT_EQ(message.member(), QStringLiteral("Activity"));
        // One 64-bit integer followed by two strings: tokens, source and kind.
        EXPECT_EQ(message.signature(), QStringLiteral("xss"));
        const QList<QVariant> arguments = message.arguments();
        ASSERT_EQ(arguments.size(), 3);
        EXPECT_EQ(arguments[0].toLongLong(), std::get<0>(expected[i])) << i;
        EXPECT_EQ(arguments[1].toString(), std::get<1>(expected[i])) << i;
        EXPECT_EQ(arguments[2].toString(), std::get<2>(expected[i])) << i;
    }
    watcher.stop();
}

TEST(ActivityBroadcasterBus, ADisconnectedBusSendsNothing) {
    // A QDBusConnection built from a name that was never connected is a disconnected one, and
    // broadcast() reports that by returning false.
    ActivityBroadcaster broadcaster(QDBusConnection(QStringLiteral("tarnwick-test-no-such-connection")));
    EXPECT_FALSE(broadcaster.broadcast(ActivityEvent{1, ActivityEvent::Source::claude, ActivityEvent::Kind::answer}));
}

} // namespace

#include "ActivityBroadcasterBusTest.moc"
