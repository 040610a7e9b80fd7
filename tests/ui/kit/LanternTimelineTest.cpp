/*
 * Checks the clock that drives the loading animations, using real timers and a running event loop.
 * A LanternTimeline holds a time that moves only while it runs, and running timelines get their
 * ticks from one shared ticker. runningCount() covers the whole process, so each test has to leave
 * it at 0 for the next.
 */
#include "ui/kit/LanternTimeline.h"
#include "ui/kit/LanternMotion.h"

#include "RunTask.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

using tarnwick::LanternMotion;
using tarnwick::LanternTimeline;
using tarnwick::test::waitUntil;

namespace {

// Runs an event loop for the duration, because timers fire only while one runs; a plain sleep
// would hide unwanted ticks.
void spin(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

TEST(LanternTimeline, StartsAtTheCurrentTimeAndStandsStillUntilRunning) {
    const double before = LanternMotion::timeOf(QDateTime::currentDateTimeUtc());
    LanternTimeline timeline;
    const double after = LanternMotion::timeOf(QDateTime::currentDateTimeUtc());
    // The two clock readings bracket the construction, so the bounds hold however slow the machine
    // is.
    EXPECT_GE(timeline.time(), before);
    EXPECT_LE(timeline.time(), after);

    QSignalSpy ticks(&timeline, &LanternTimeline::timeChanged);
    spin(std::chrono::milliseconds(150));
    EXPECT_EQ(ticks.count(), 0);
    EXPECT_EQ(LanternTimeline::runningCount(), 0);
}

TEST(LanternTimeline, TicksAtMostThirtyTimesASecondWhileRunning) {
    LanternTimeline timeline;
    QSignalSpy ticks(&timeline, &LanternTimeline::timeChanged);
    QElapsedTimer elapsed;
    // Started before the timeline, so the measured span covers all of its ticks.
    elapsed.start();
    timeline.setRunning(true);
    // However busy the machine, it keeps ticking...
    ASSERT_TRUE(waitUntil([&] { return ticks.count() >= 8; }, std::chrono::seconds(10)));
    timeline.setRunning(false);
    const double seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
    // ...and never faster than every 1/30 s (starting moves the time once more).
    EXPECT_LE(ticks.count(), 1 + static_cast<int>(seconds * 30) + 1);

    // A stopped timeline keeps its last time and does not jump back or follow the clock.
    const double stoppedAt = timeline.time();
    ticks.clear();
    spin(std::chrono::milliseconds(120));
    EXPECT_EQ(ticks.count(), 0);
    EXPECT_DOUBLE_EQ(timeline.time(), stoppedAt);
}

TEST(LanternTimeline, RunningTimelinesShareOneClockAndStayInStep) {
    LanternTimeline first;
    first.setRunning(true);
    spin(std::chrono::milliseconds(80));
    // A timeline joining later shows the same time as the one already running, at once.
    LanternTimeline second;
    second.setRunning(true);
    // Checked without running the event loop in between, so the second timeline must take over the
    // shared time on starting instead of waiting for a tick.
    EXPECT_DOUBLE_EQ(second.time(), first.time());
    EXPECT_EQ(LanternTimeline::runningCount(), 2);

    int compared = 0;
    QObject::connect(&second, &LanternTimeline::timeChanged, [&] {
        ++compared;
        // When the second timeline announces a tick, the first must already hold the same time.
        EXPECT_DOUBLE_EQ(second.time(), first.time());
    });
    ASSERT_TRUE(waitUntil([&] { return compared >= 3; }, std::chrono::seconds(5)));
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(LanternMotion::dotLevel(first.time(), i), LanternMotion::dotLevel(second.time(), i));
    }
    first.setRunning(false);
    second.setRunning(false);
    EXPECT_EQ(LanternTimeline::runningCount(), 0);
}

TEST(LanternTimeline, DeletingARunningTimelineLeavesTheOthersTicking) {
    auto doomed = std::make_unique<LanternTimeline>();
    LanternTimeline survivor;
    // Started before the handler below is connected, because starting can itself emit timeChanged
    // and would delete the timeline outside a tick.
    doomed->setRunning(true);
    survivor.setRunning(true);
    EXPECT_EQ(LanternTimeline::runningCount(), 2);
    // Deleted from inside a tick, while the ticker is telling the timelines.
    QObject::connect(doomed.get(), &LanternTimeline::timeChanged, [&] { doomed.reset(); });
    ASSERT_TRUE(waitUntil([&] { return doomed == nullptr; }, std::chrono::seconds(5)));
    // Destruction alone takes the timeline out of the count, without setRunning(false).
    EXPECT_EQ(LanternTimeline::runningCount(), 1);
    QSignalSpy ticks(&survivor, &LanternTimeline::timeChanged);
    ASSERT_TRUE(waitUntil([&] { return ticks.count() >= 2; }, std::chrono::seconds(5)));
    survivor.setRunning(false);
    EXPECT_EQ(LanternTimeline::runningCount(), 0);
}

TEST(LanternTimeline, RunningIsNotifiedOnlyWhenItChanges) {
    LanternTimeline timeline;
    QSignalSpy changed(&timeline, &LanternTimeline::runningChanged);
    timeline.setRunning(true);
    timeline.setRunning(true);
    timeline.setRunning(false);
    timeline.setRunning(false);
    // Of the four calls only the first and third change the state.
    EXPECT_EQ(changed.count(), 2);
}
