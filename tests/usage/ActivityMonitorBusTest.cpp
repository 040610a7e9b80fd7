// The activity monitor against a mock logind on a private system bus.
#include "usage/ActivityMonitor.h"

#include "platform/IdleTime.h"

#include "DBusHarness.h"
#include "RunTask.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

using tarnwick::ActivityMonitor;
using tarnwick::test::DBusMock;
using tarnwick::test::PrivateSystemBus;
using tarnwick::test::waitUntil;
using namespace std::chrono_literals;

namespace {

const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");

class NoIdleTime : public tarnwick::platform::IdleTime {
public:
    std::optional<double> secondsSinceLastInput() override { return std::nullopt; }
};

void emitPrepareForSleep(const DBusMock &logind, bool goingToSleep) {
    logind.callMock(managerPath, QStringLiteral("EmitSignal"),
                    {managerInterface, QStringLiteral("PrepareForSleep"), QStringLiteral("b"),
                     QVariantList{QVariant(goingToSleep)}});
}

std::vector<bool> announced(const QSignalSpy &spy) {
    std::vector<bool> values;
    for (const QList<QVariant> &arguments : spy) {
        values.push_back(arguments.value(0).toBool());
    }
    return values;
}

// Waits until `spy` has heard `count` announcements, then lets the loop run a little longer so that a
// duplicate delivery would have arrived too.
bool waitForAnnouncements(const QSignalSpy &spy, qsizetype count) {
    const bool reached = waitUntil([&] { return spy.count() >= count; }, 10s);
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents();
    }
    return reached;
}

// A fresh connection of the test to the private system bus, so each monitor gets its own.
QDBusConnection monitorBus(const PrivateSystemBus &systemBus, const QString &name) {
    return QDBusConnection::connectToBus(systemBus.address(), name);
}

class ActivityMonitorBus : public ::testing::Test {
protected:
    void TearDown() override {
        for (const QString &name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
    }
    QDBusConnection bus(const PrivateSystemBus &systemBus) {
        names_.append(QStringLiteral("tarnwick-test-monitor-%1").arg(names_.size()));
        return monitorBus(systemBus, names_.last());
    }
    NoIdleTime idle_;

private:
    QStringList names_;
};

} // namespace

// QDBusConnection::systemBus() is made once for the life of a process, on the address the environment names at
// the time: the check runs in a child process that starts with it, so it is this test's private bus however the
// program is run (whole, repeated, after other tests).
TEST_F(ActivityMonitorBus, FollowsLogindOnTheDefaultSystemBus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            [&] {
                // PrivateSystemBus points DBUS_SYSTEM_BUS_ADDRESS at itself before the monitor first connects, so
                // QDBusConnection::systemBus() is the private one in this process.
                PrivateSystemBus systemBus;
                DBusMock logind(QStringLiteral("logind"), {}, &systemBus);
                ActivityMonitor monitor(ActivityMonitor::defaultIdleThreshold, idle_);
                QSignalSpy spy(&monitor, &ActivityMonitor::isSleepingChanged);
                monitor.start();
                ASSERT_TRUE(QDBusConnection::systemBus().isConnected());

                emitPrepareForSleep(logind, true);
                ASSERT_TRUE(waitForAnnouncements(spy, 1));
                EXPECT_TRUE(monitor.isSleeping());
                emitPrepareForSleep(logind, false);
                ASSERT_TRUE(waitForAnnouncements(spy, 2));
                EXPECT_FALSE(monitor.isSleeping());
                EXPECT_EQ(announced(spy), (std::vector<bool>{true, false}));
                monitor.stop();
            }();
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

struct BusSequence {
    const char *name;
    std::vector<bool> emitted;
};

void PrintTo(const BusSequence &c, std::ostream *out) {
    *out << c.name;
}

class ActivityMonitorBusSequence : public ActivityMonitorBus, public ::testing::WithParamInterface<BusSequence> {};

TEST_P(ActivityMonitorBusSequence, AnnouncesEverySignalInOrder) {
    const BusSequence &c = GetParam();
    PrivateSystemBus systemBus;
    DBusMock logind(QStringLiteral("logind"), {}, &systemBus);
    ActivityMonitor monitor(1800, idle_, bus(systemBus));
    QSignalSpy spy(&monitor, &ActivityMonitor::isSleepingChanged);
    monitor.start();
    for (const bool value : c.emitted) {
        emitPrepareForSleep(logind, value);
    }
    ASSERT_TRUE(waitForAnnouncements(spy, static_cast<qsizetype>(c.emitted.size())));
    EXPECT_EQ(announced(spy), c.emitted);
    EXPECT_EQ(monitor.isSleeping(), c.emitted.back());
}

INSTANTIATE_TEST_SUITE_P(Cases, ActivityMonitorBusSequence,
                         ::testing::Values(BusSequence{"SleepThenWake", {true, false}},
                                           BusSequence{"WakeWithoutSleep", {false}},
                                           BusSequence{"TwoSleepsInARow", {true, true}},
                                           BusSequence{"SleepWakeSleep", {true, false, true}}),
                         [](const ::testing::TestParamInfo<BusSequence> &param) { return param.param.name; });

TEST_F(ActivityMonitorBus, StartingTwiceListensOnce) {
    PrivateSystemBus systemBus;
    DBusMock logind(QStringLiteral("logind"), {}, &systemBus);
    ActivityMonitor monitor(1800, idle_, bus(systemBus));
    QSignalSpy spy(&monitor, &ActivityMonitor::isSleepingChanged);
    monitor.start();
    monitor.start();
    emitPrepareForSleep(logind, true);
    emitPrepareForSleep(logind, false); // a marker: once it is heard, a duplicate sleep would have been too
    ASSERT_TRUE(waitForAnnouncements(spy, 2));
    EXPECT_EQ(announced(spy), (std::vector<bool>{true, false}));
}

TEST_F(ActivityMonitorBus, StoppedWhileAsleepItStaysAsleepUntilStartedAndWoken) {
    PrivateSystemBus systemBus;
    DBusMock logind(QStringLiteral("logind"), {}, &systemBus);
    QDBusConnection connection = bus(systemBus);
    ActivityMonitor monitor(1800, idle_, connection);
    // A second monitor on the same connection tells when a signal has been delivered.
    ActivityMonitor witness(1800, idle_, connection);
    QSignalSpy spy(&monitor, &ActivityMonitor::isSleepingChanged);
    QSignalSpy witnessed(&witness, &ActivityMonitor::isSleepingChanged);
    monitor.start();
    witness.start();

    emitPrepareForSleep(logind, true);
    ASSERT_TRUE(waitForAnnouncements(spy, 1));
    monitor.stop();
    EXPECT_FALSE(monitor.isStarted());
    emitPrepareForSleep(logind, false);
    ASSERT_TRUE(waitForAnnouncements(witnessed, 2));
    EXPECT_TRUE(monitor.isSleeping()) << "a wake while stopped is not seen";
    EXPECT_EQ(spy.count(), 1);

    monitor.start();
    emitPrepareForSleep(logind, false);
    ASSERT_TRUE(waitForAnnouncements(spy, 2));
    EXPECT_FALSE(monitor.isSleeping());
}

TEST_F(ActivityMonitorBus, WithoutLogindNothingSleepsUntilLogindAppears) {
    PrivateSystemBus systemBus;
    ActivityMonitor monitor(1800, idle_, bus(systemBus));
    QSignalSpy spy(&monitor, &ActivityMonitor::isSleepingChanged);
    monitor.start();
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(monitor.isSleeping());
    EXPECT_EQ(spy.count(), 0);

    DBusMock logind(QStringLiteral("logind"), {}, &systemBus);
    // The owner of the name is learnt asynchronously; keep announcing until the monitor hears it.
    // Under a loaded machine the bus and the mock can be slow: announce again every half second, for long.
    bool heard = false;
    for (int attempt = 0; attempt < 60 && !heard; ++attempt) {
        emitPrepareForSleep(logind, true);
        heard = waitUntil([&] { return spy.count() > 0; }, 500ms);
    }
    ASSERT_TRUE(heard);
    EXPECT_TRUE(monitor.isSleeping());
}

TEST_F(ActivityMonitorBus, IgnoresTheSignalFromAnyoneButLogind) {
    PrivateSystemBus systemBus;
    DBusMock logind(QStringLiteral("logind"), {}, &systemBus);
    ActivityMonitor monitor(1800, idle_, bus(systemBus));
    QSignalSpy spy(&monitor, &ActivityMonitor::isSleepingChanged);
    monitor.start();

    // Another client of the bus sends the same signal from the same path: it does not own the name.
    QDBusMessage forged = QDBusMessage::createSignal(managerPath, managerInterface, QStringLiteral("PrepareForSleep"));
    forged << true;
    ASSERT_TRUE(systemBus.connection().send(forged));
    // A round trip on the same connection: the bus has routed the forged signal before it answers.
    const QDBusMessage ping = systemBus.connection().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
        QDBus::Block, 5000);
    ASSERT_EQ(ping.type(), QDBusMessage::ReplyMessage) << ping.errorMessage().toStdString();
    emitPrepareForSleep(logind, false);
    ASSERT_TRUE(waitForAnnouncements(spy, 1));
    EXPECT_EQ(announced(spy), (std::vector<bool>{false}));
    EXPECT_FALSE(monitor.isSleeping());
}
