/*
 * Drives a `SessionScanCycle` with a recorded scan and checks when it scans, when it arms its
 * timer and with which interval. The fixture's idle time decides the interval, its monitor
 * announces sleep and wake, and its gate can hold a scan open while a test sends further triggers.
 * Each scan writes to the shared `ScanLog`, which the tests read together with the cycle's own
 * state. An ungated scan ends before `start()` returns, while a gated one needs one `open()` for
 * each scan that waits.
 */
#include "usage/SessionScanCycle.h"

#include "usage/ActivityMonitor.h"

#include "RunTask.h"
#include "UsageTestDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;
using tarnwick::ActivityMonitor;
using tarnwick::SessionScanCycle;
using tarnwick::test::FixedIdleTime;
using tarnwick::test::runTask;
using tarnwick::test::ScanGate;
using tarnwick::test::waitForQueuedEvents;
using tarnwick::test::waitUntil;

namespace {

// The four counters are written by the scan; `gated` and `throws` are switches a test sets before
// the scan reads them. `mostAtOnce` keeps the peak of `running`, so a brief overlap stays visible
// after both scans have ended.
struct ScanLog {
    int started = 0;
    int finished = 0;
    int running = 0;
    int mostAtOnce = 0;
    bool gated = false;
    bool throws = false;
};

// A QCoro task runs at once up to its first suspension. Without the gate there is none, so the
// whole scan happens inside the call that starts it, and tests may check the log right after
// `start()`.
QCoro::Task<void> recordedScan(ScanLog *log, ScanGate *gate) {
    ++log->started;
    ++log->running;
    log->mostAtOnce = std::max(log->mostAtOnce, log->running);
    if (log->gated) {
        co_await gate->pass();
    }
    --log->running;
    // Counted before the throw, so a failing scan also shows as finished.
    ++log->finished;
    if (log->throws) {
        throw std::runtime_error("scan failed");
    }
}

class SessionScanCycleTest : public ::testing::Test {
protected:
    // `monitor` is built with `idle`, so `idle` has to be declared before it.
    FixedIdleTime idle;
    ActivityMonitor monitor{ActivityMonitor::defaultIdleThreshold, idle};
    ScanGate gate;
    ScanLog log;

    SessionScanCycle::Scan scan() {
        // The lambda is not a coroutine itself; it passes pointers to one, which keeps them in its
        // own frame. A suspended scan therefore depends on the fixture and not on the closure, and
        // can go on after the cycle holding that closure is destroyed.
        return [this]() { return recordedScan(&log, &gate); };
    }

    // The monitor announces the flag in a later turn of the event loop.
    void setSleeping(bool sleeping) {
        bool heard = false;
        // Qt calls slots in the order they were connected. A cycle that was started earlier has
        // thus already handled the change when `heard` turns true, and tests can check its
        // reaction as soon as this returns.
        auto connection = QObject::connect(&monitor, &ActivityMonitor::isSleepingChanged, [&] { heard = true; });
        monitor.prepareForSleep(sleeping);
        ASSERT_TRUE(waitUntil([&] { return heard; }));
        // The slot refers to the local `heard`, so it must be gone before the function returns.
        QObject::disconnect(connection);
    }
};

} // namespace

TEST_F(SessionScanCycleTest, NothingHappensBeforeStart) {
    SessionScanCycle cycle(monitor, idle, scan());
    EXPECT_FALSE(cycle.isRunning());
    EXPECT_FALSE(cycle.armedInterval());
    EXPECT_EQ(log.started, 0);
}

TEST_F(SessionScanCycleTest, StartScansAtOnceThenArmsByIdleTime) {
    // The threshold belongs to the longer interval: 1799.9 seconds still give 60 s, while exactly
    // 1800 give 300 s.
    const struct {
        std::optional<double> idleSeconds;
        std::chrono::milliseconds interval;
    } cases[] = {
        {std::nullopt, 60s}, // unknown idle time counts as active
        {0, 60s},
        {1799.9, 60s},
        {1800, 300s},
        {86400, 300s},
    };
    for (const auto &c : cases) {
        idle.set(c.idleSeconds);
        log = {};
        SessionScanCycle cycle(monitor, idle, scan());
        cycle.start();
        EXPECT_EQ(log.started, 1);
        EXPECT_EQ(log.finished, 1);
        EXPECT_EQ(cycle.armedInterval(), c.interval) << c.idleSeconds.value_or(-1);
        EXPECT_EQ(cycle.nextInterval(), c.interval);
    }
}

TEST_F(SessionScanCycleTest, TheIntervalIsReadWhenTheTimerIsArmed) {
    // The intervals are, in order, the one for an active user, the one for an idle user and the
    // idle threshold in seconds.
    SessionScanCycle cycle(monitor, idle, scan(), SessionScanCycle::Intervals{20ms, 40ms, 1800});
    cycle.start();
    EXPECT_EQ(cycle.armedInterval(), 20ms);
    // The timer already armed keeps its 20 ms. The new idle time counts once the next scan has
    // ended and the timer is armed again, this time with 40 ms.
    idle.set(2000);
    ASSERT_TRUE(waitUntil([&] { return log.finished >= 2; }));
    EXPECT_EQ(cycle.armedInterval(), 40ms);
}

TEST_F(SessionScanCycleTest, EachFiringScansOnceAndRearms) {
    SessionScanCycle cycle(monitor, idle, scan(), SessionScanCycle::Intervals{10ms, 10ms, 1800});
    cycle.start();
    // Four finished scans are the one from `start()` and three firings, so the timer must have
    // been armed anew after each scan.
    ASSERT_TRUE(waitUntil([&] { return log.finished >= 4; }));
    EXPECT_EQ(log.mostAtOnce, 1);
    EXPECT_TRUE(cycle.armedInterval());
    cycle.stop();
    const int after = log.started;
    EXPECT_FALSE(cycle.armedInterval());
    // Stopped: no timer is armed and no scan is under way to arm one at its end, so nothing is left to start one.
    EXPECT_FALSE(cycle.isScanning());
    ASSERT_TRUE(waitForQueuedEvents());
    EXPECT_EQ(log.started, after);
    EXPECT_FALSE(cycle.armedInterval());
}

TEST_F(SessionScanCycleTest, SleepDisarmsAndWakeScans) {
    SessionScanCycle cycle(monitor, idle, scan());
    cycle.start();
    ASSERT_TRUE(cycle.armedInterval());

    setSleeping(true);
    EXPECT_FALSE(cycle.armedInterval());
    EXPECT_EQ(log.started, 1);
    // While asleep there is no next interval at all, not merely an unarmed timer.
    EXPECT_FALSE(cycle.nextInterval());

    setSleeping(false);
    // No waiting is needed: the wake's scan runs to its end inside the signal, and the timer is
    // armed again by then.
    EXPECT_EQ(log.started, 2);
    EXPECT_EQ(cycle.armedInterval(), 60s);

    // A wake without a sleep before it scans again all the same.
    setSleeping(false);
    EXPECT_EQ(log.started, 3);
}

TEST_F(SessionScanCycleTest, StartWhileAsleepScansButArmsNothing) {
    setSleeping(true);
    SessionScanCycle cycle(monitor, idle, scan());
    cycle.start(); // the current value is not delivered, but the first cycle runs
    EXPECT_EQ(log.started, 1);
    EXPECT_FALSE(cycle.armedInterval());
    setSleeping(false);
    EXPECT_EQ(log.started, 2);
    EXPECT_EQ(cycle.armedInterval(), 60s);
}

TEST_F(SessionScanCycleTest, AScanThatEndsWhileAsleepArmsNothing) {
    log.gated = true;
    SessionScanCycle cycle(monitor, idle, scan());
    cycle.start();
    // `open()` releases only a scan that is already waiting and is not remembered for later ones,
    // so the scan has to be at the gate first.
    ASSERT_EQ(gate.waiting(), 1);
    setSleeping(true);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !cycle.isScanning(); }));
    // Whether to arm is decided when the scan ends, by the sleep state at that moment and not the
    // one at its start.
    EXPECT_FALSE(cycle.armedInterval());
}

TEST_F(SessionScanCycleTest, StopEndsTheSubscription) {
    SessionScanCycle cycle(monitor, idle, scan());
    cycle.start();
    cycle.stop();
    EXPECT_FALSE(cycle.isRunning());
    EXPECT_FALSE(cycle.armedInterval());
    // `setSleeping` waits for the announcement through a connection of its own, so the signals are
    // known to have been sent; the stopped cycle just no longer hears them.
    setSleeping(true);
    setSleeping(false);
    EXPECT_EQ(log.started, 1);
}

TEST_F(SessionScanCycleTest, StartingTwiceSubscribesOnce) {
    SessionScanCycle cycle(monitor, idle, scan());
    cycle.start();
    cycle.start();
    EXPECT_EQ(log.started, 2);
    setSleeping(false);
    // The second `start()` does scan again, but the wake adds one scan. With two subscriptions it
    // would add two and the count would be 4.
    EXPECT_EQ(log.started, 3);
}

TEST_F(SessionScanCycleTest, TriggersDuringAScanFoldIntoOneFollowUp) {
    log.gated = true;
    SessionScanCycle cycle(monitor, idle, scan());
    cycle.start();
    ASSERT_TRUE(cycle.isScanning());
    EXPECT_FALSE(cycle.armedInterval());

    // Two wakes and a `start()` arrive while the first scan is held. Together they are remembered
    // as one follow-up, so the total is 2 scans and not 4.
    setSleeping(false);
    setSleeping(false);
    cycle.start();
    EXPECT_EQ(log.started, 1);

    gate.open();
    ASSERT_TRUE(waitUntil([&] { return log.started == 2; }));
    // The follow-up is held at the gate too, since `gated` is still set, and needs an `open()` of
    // its own.
    EXPECT_EQ(gate.waiting(), 1);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !cycle.isScanning(); }));
    EXPECT_EQ(log.started, 2);
    EXPECT_EQ(log.finished, 2);
    EXPECT_EQ(log.mostAtOnce, 1);
    EXPECT_EQ(cycle.armedInterval(), 60s);
}

TEST_F(SessionScanCycleTest, StopDuringAScanLeavesNoTimer) {
    log.gated = true;
    SessionScanCycle cycle(monitor, idle, scan());
    cycle.start();
    setSleeping(false); // a follow-up was due
    cycle.stop();
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !cycle.isScanning(); }));
    // Stopping drops the follow-up that the wake had asked for; the scan under way is left to
    // finish.
    EXPECT_EQ(log.started, 1);
    EXPECT_FALSE(cycle.armedInterval());
}

TEST_F(SessionScanCycleTest, StopThenStartDuringAScanRunsOneFollowUpAndArms) {
    log.gated = true;
    SessionScanCycle cycle(monitor, idle, scan());
    cycle.start();
    cycle.stop();
    // Starting again during the scan that outlived `stop()` does not run a second one beside it.
    // It asks for a follow-up, and the timer is armed after that.
    cycle.start();
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return log.started == 2; }));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !cycle.isScanning(); }));
    EXPECT_EQ(log.finished, 2);
    EXPECT_EQ(cycle.armedInterval(), 60s);
}

TEST_F(SessionScanCycleTest, ScanNowScansOnceAndArmsNothing) {
    SessionScanCycle cycle(monitor, idle, scan());
    runTask(cycle.scanNow());
    EXPECT_EQ(log.finished, 1);
    EXPECT_FALSE(cycle.armedInterval());
    // `scanNow()` works without `start()` and does not turn the cycle on.
    EXPECT_FALSE(cycle.isRunning());
}

TEST_F(SessionScanCycleTest, ScanNowLeavesAnArmedTimerAlone) {
    idle.set(4000);
    SessionScanCycle cycle(monitor, idle, scan());
    cycle.start();
    ASSERT_EQ(cycle.armedInterval(), 300s);
    runTask(cycle.scanNow());
    EXPECT_EQ(log.finished, 2);
    EXPECT_EQ(cycle.armedInterval(), 300s);
}

TEST_F(SessionScanCycleTest, ScanNowDuringAScanWaitsForTheFollowUp) {
    log.gated = true;
    SessionScanCycle cycle(monitor, idle, scan());
    cycle.start();

    bool done = false;
    // The lambda captures nothing and gets its pointers as parameters, because the closure is gone
    // at the end of this statement while the coroutine is still suspended. Parameters are copied
    // into the coroutine's frame; captures would not be.
    auto waiter = [](SessionScanCycle *c, bool *flag) -> QCoro::Task<void> {
        co_await c->scanNow();
        *flag = true;
    }(&cycle, &done);

    gate.open(); // the first scan ends; the follow-up starts
    ASSERT_TRUE(waitUntil([&] { return log.started == 2; }));
    // The first scan began before the request and may have missed newer data, so its end does not
    // satisfy the caller; the follow-up's end does.
    EXPECT_FALSE(done);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(log.finished, 2);
    EXPECT_EQ(log.mostAtOnce, 1);
    // The run began as a cycle, so it re-arms at its end.
    EXPECT_EQ(cycle.armedInterval(), 60s);
}

TEST_F(SessionScanCycleTest, ScanNowAfterStopStillGetsItsScan) {
    log.gated = true;
    SessionScanCycle cycle(monitor, idle, scan());
    cycle.start();
    bool done = false;
    auto waiter = [](SessionScanCycle *c, bool *flag) -> QCoro::Task<void> {
        co_await c->scanNow();
        *flag = true;
    }(&cycle, &done);
    cycle.stop();
    gate.open();
    // `stop()` drops a follow-up wanted by the cycle alone, but here a caller is waiting for one,
    // so it still runs. No timer is armed after it because the cycle stays stopped.
    ASSERT_TRUE(waitUntil([&] { return log.started == 2; }));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(cycle.armedInterval());
}

TEST_F(SessionScanCycleTest, AThrowingScanStillRearms) {
    log.throws = true;
    SessionScanCycle cycle(monitor, idle, scan());
    cycle.start();
    EXPECT_EQ(log.finished, 1);
    // A failed scan counts as completed, and its exception does not leave `start()`. Otherwise one
    // failure would end the periodic scans.
    EXPECT_EQ(cycle.completedScans(), 1u);
    EXPECT_EQ(cycle.armedInterval(), 60s);
}

TEST_F(SessionScanCycleTest, DestroyedDuringAScanIsHarmless) {
    log.gated = true;
    auto cycle = std::make_unique<SessionScanCycle>(monitor, idle, scan());
    cycle->start();
    // The cycle goes away while its scan is suspended. The scan then finishes on the fixture's log
    // and gate, and the later wake finds no listener that would start another.
    cycle.reset();
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return log.finished == 1; }));
    setSleeping(false);
    EXPECT_EQ(log.started, 1);
}
