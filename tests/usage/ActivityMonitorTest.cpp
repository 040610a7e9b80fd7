// The activity monitor without a bus: its flag, its announcements and the idle question.
#include "usage/ActivityMonitor.h"

#include "platform/IdleTime.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSignalSpy>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

using tarnwick::ActivityMonitor;
using tarnwick::test::TempHome;

namespace {

// Gives the same idle time at every call and counts the calls; std::nullopt stands for an idle
// time that is not known.
class FixedIdleTime : public tarnwick::platform::IdleTime {
public:
    explicit FixedIdleTime(std::optional<double> seconds)
        : seconds_(seconds) {}
    std::optional<double> secondsSinceLastInput() override {
        ++calls;
        return seconds_;
    }
    int calls = 0;

private:
    std::optional<double> seconds_;
};

// A connection to a socket nobody listens on: what a machine without a system bus gives.
QDBusConnection absentBus(const TempHome &home) {
    // A failed connectToBus() returns a disconnected connection rather than throwing. The name is
    // fixed and stays registered, so each test that uses this disconnects it at its end, and the
    // next one starts afresh.
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=") + home.file(QStringLiteral("no-bus-here")),
                                         QStringLiteral("tarnwick-test-absent-bus"));
}

// Turns each recorded emission into its first argument, oldest first, so a whole sequence can be
// compared at once.
std::vector<bool> announced(const QSignalSpy &spy) {
    std::vector<bool> values;
    for (const QList<QVariant> &arguments : spy) {
        values.push_back(arguments.value(0).toBool());
    }
    return values;
}

// Runs what is already queued without waiting for anything. Several rounds leave room for work
// that queues more work.
void drainEvents() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
    }
}

} // namespace

TEST(ActivityMonitor, StartsAwakeStoppedAndWithItsThreshold) {
    FixedIdleTime idle(std::nullopt);
    ActivityMonitor monitor(ActivityMonitor::defaultIdleThreshold, idle);
    EXPECT_EQ(monitor.idleThreshold(), 1800.0);
    EXPECT_FALSE(monitor.isSleeping());
    EXPECT_FALSE(monitor.isStarted());
    // Read by name through the meta-object, as a binding would, to check the properties as well as
    // the getters.
    EXPECT_EQ(monitor.property("isSleeping").toBool(), false);
    EXPECT_EQ(monitor.property("idleThreshold").toDouble(), 1800.0);

    ActivityMonitor other(42.5, idle);
    EXPECT_EQ(other.idleThreshold(), 42.5);
}

struct SleepCase {
    const char *name;
    std::vector<bool> announcements; // what the system says, in order
    // The last announcement, or false when there was none.
    bool finallySleeping;
};

// GoogleTest finds this overload by argument lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const SleepCase &c, std::ostream *out) {
    *out << c.name;
}

class ActivityMonitorSequence : public ::testing::TestWithParam<SleepCase> {};

TEST_P(ActivityMonitorSequence, AnnouncesEveryValueInOrder) {
    const SleepCase &c = GetParam();
    FixedIdleTime idle(std::nullopt);
    ActivityMonitor monitor(1800, idle);
    QSignalSpy spy(&monitor, &ActivityMonitor::isSleepingChanged);
    for (const bool goingToSleep : c.announcements) {
        // Called directly, where a bus signal would otherwise lead, and on a monitor that was
        // never started. All values are queued before the loop runs once, so true, false, true
        // must come out as three announcements and not be merged into the last.
        monitor.prepareForSleep(goingToSleep);
    }
    drainEvents();
    EXPECT_EQ(announced(spy), c.announcements) << "observers hear every value, repeats included";
    EXPECT_EQ(monitor.isSleeping(), c.finallySleeping);
}

INSTANTIATE_TEST_SUITE_P(Cases, ActivityMonitorSequence,
                         ::testing::Values(SleepCase{"SleepThenWake", {true, false}, false},
                                           SleepCase{"WakeWithoutSleep", {false}, false},
                                           SleepCase{"TwoSleepsInARow", {true, true}, true},
                                           SleepCase{"SleepWakeSleep", {true, false, true}, true},
                                           SleepCase{"Nothing", {}, false}),
                         [](const ::testing::TestParamInfo<SleepCase> &param) { return param.param.name; });

TEST(ActivityMonitor, TheFlagChangesInALaterTurnOfTheEventLoop) {
    FixedIdleTime idle(std::nullopt);
    ActivityMonitor monitor(1800, idle);
    QSignalSpy spy(&monitor, &ActivityMonitor::isSleepingChanged);
    monitor.prepareForSleep(true);
    // prepareForSleep() only queues the change: right after it returns, neither the flag nor the
    // signal has moved.
    EXPECT_FALSE(monitor.isSleeping());
    EXPECT_EQ(spy.count(), 0);
    drainEvents();
    EXPECT_TRUE(monitor.isSleeping());
    EXPECT_EQ(spy.count(), 1);
}

TEST(ActivityMonitor, AnAnnouncementPendingWhenTheMonitorGoesAwayChangesNothing) {
    FixedIdleTime idle(std::nullopt);
    auto monitor = std::make_unique<ActivityMonitor>(1800, idle);
    // Declared outside the monitor and captured by reference, so it can still be read after the
    // monitor is gone.
    int heard = 0;
    QObject::connect(monitor.get(), &ActivityMonitor::isSleepingChanged, [&heard](bool) { ++heard; });
    monitor->prepareForSleep(true);
    // Destroyed between the queueing and the next turn of the loop. The pending change must go
    // with its receiver; if it ran later it would touch a deleted object.
    monitor.reset();
    drainEvents();
    EXPECT_EQ(heard, 0);
}

TEST(ActivityMonitor, StopBeforeAnyStartDoesNothing) {
    FixedIdleTime idle(std::nullopt);
    ActivityMonitor monitor(1800, idle);
    QSignalSpy spy(&monitor, &ActivityMonitor::isSleepingChanged);
    monitor.stop();
    monitor.stop();
    drainEvents();
    EXPECT_FALSE(monitor.isStarted());
    EXPECT_FALSE(monitor.isSleeping());
    EXPECT_EQ(spy.count(), 0);
}

TEST(ActivityMonitor, WithoutASystemBusTheMachineNeverSleeps) {
    TempHome home;
    FixedIdleTime idle(std::nullopt);
    ActivityMonitor monitor(1800, idle, absentBus(home));
    QSignalSpy spy(&monitor, &ActivityMonitor::isSleepingChanged);
    monitor.start();
    // A second start on a missing bus must be as harmless as the first.
    monitor.start();
    // isStarted() tells that start() was called, not that a bus is being heard.
    EXPECT_TRUE(monitor.isStarted()) << "a missing bus is no failure";
    drainEvents();
    EXPECT_FALSE(monitor.isSleeping());
    EXPECT_EQ(spy.count(), 0);
    monitor.stop();
    EXPECT_FALSE(monitor.isStarted());
    QDBusConnection::disconnectFromBus(QStringLiteral("tarnwick-test-absent-bus"));
}

TEST(ActivityMonitor, StopKeepsTheFlagItHad) {
    TempHome home;
    FixedIdleTime idle(std::nullopt);
    ActivityMonitor monitor(1800, idle, absentBus(home));
    monitor.start();
    monitor.prepareForSleep(true);
    // The queued change has to be applied before stop(), or the test would not show that a flag
    // already set survives it.
    drainEvents();
    monitor.stop();
    drainEvents();
    EXPECT_TRUE(monitor.isSleeping());
    QDBusConnection::disconnectFromBus(QStringLiteral("tarnwick-test-absent-bus"));
}

// One question to hasBeenIdleFor(): the idle time reported, the threshold asked about and the
// answer expected.
struct IdleCase {
    const char *name;
    std::optional<double> secondsSinceInput;
    double threshold;
    bool idle;
};

void PrintTo(const IdleCase &c, std::ostream *out) {
    *out << c.name;
}

class ActivityMonitorIdle : public ::testing::TestWithParam<IdleCase> {};

TEST_P(ActivityMonitorIdle, AnswersFromTheIdleTime) {
    const IdleCase &c = GetParam();
    FixedIdleTime idle(c.secondsSinceInput);
    // The monitor's own threshold stays 1800 in each case while the question carries its own. With
    // 61 seconds idle and 60 asked the answer is true, though 61 is far below 1800.
    ActivityMonitor monitor(1800, idle);
    EXPECT_EQ(monitor.hasBeenIdleFor(c.threshold), c.idle);
    EXPECT_EQ(idle.calls, 1) << "asked afresh each time";
    // The same question again must reach the idle source again, taking the count from 1 to 2; a
    // remembered answer would leave it at 1.
    EXPECT_EQ(monitor.hasBeenIdleFor(c.threshold), c.idle);
    EXPECT_EQ(idle.calls, 2);
}

// The limit is inclusive: 1800.0 against 1800 is idle, 1799.9 is not. An unknown time is never
// idle, even for a threshold of 0, which a known time of 0.0 would already meet. The names become
// part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivityMonitorIdle,
    ::testing::Values(IdleCase{"UnknownCountsAsActive", std::nullopt, 1800, false},
                      IdleCase{"UnknownEvenForZero", std::nullopt, 0, false}, IdleCase{"JustUsed", 0.0, 1800, false},
                      IdleCase{"JustBelow", 1799.9, 1800, false}, IdleCase{"Exactly", 1800.0, 1800, true},
                      IdleCase{"LongAway", 7200.0, 1800, true}, IdleCase{"OtherThreshold", 61.0, 60, true}),
    [](const ::testing::TestParamInfo<IdleCase> &param) { return param.param.name; });
