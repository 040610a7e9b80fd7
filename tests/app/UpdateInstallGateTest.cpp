// The gate that holds a downloaded update until the user is away.
#include "app/UpdateInstallGate.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include "RunTask.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <optional>
#include <stdexcept>

using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::UpdateInstallGate;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// The fixture stands in for the user and the session: a test writes idle and the gate reads it
// through the callback in options(). The gate keeps pointers into the fixture, so each test makes
// it as a local, which is gone before these members are.
class UpdateInstallGateTest : public ::testing::Test {
protected:
    // With the default tick of an hour the timer does not fire during a test, so a check happens
    // only where the test calls installIfIdle() itself. Tests of the real timer pass a few
    // milliseconds instead.
    UpdateInstallGate::Options options(std::chrono::milliseconds tick = 1h) {
        UpdateInstallGate::Options result;
        result.idleSeconds = [this] {
            ++idleReads;
            return idle;
        };
        result.log = &log;
        result.tickInterval = tick;
        return result;
    }

    QStringList messages() const {
        QStringList result;
        for (const DebugLog::Entry &entry : log.entries()) {
            result.append(entry.message);
        }
        return result;
    }

    // The action refers to the caller's counter and does not copy it, so the counter must be alive
    // whenever the action can run.
    UpdateInstallGate::Action counting(int &runs) {
        return [&runs] { ++runs; };
    }

    // A null file: the entries are read back from memory through messages().
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    // In seconds; nullopt means the idle time cannot be told. It starts at 0, as if input had just
    // come, so nothing installs until a test raises it.
    std::optional<double> idle = 0;
    // Shows whether the gate looked at the idle time at all, which the run counters alone cannot
    // tell.
    int idleReads = 0;
    bool interfaceOpen = false;
};

} // namespace

TEST_F(UpdateInstallGateTest, StartsEmptyWithAClosedInterface) {
    UpdateInstallGate gate(options());
    EXPECT_FALSE(gate.isInterfaceOpen());
    EXPECT_FALSE(gate.hasPendingInstall());
    EXPECT_FALSE(gate.hasTimer());
    EXPECT_EQ(gate.findChild<QTimer *>(), nullptr);

    gate.setIsInterfaceOpen([] { return true; });
    EXPECT_TRUE(gate.isInterfaceOpen());
    // An empty callback is accepted and counts as a closed interface again.
    gate.setIsInterfaceOpen({});
    EXPECT_FALSE(gate.isInterfaceOpen());
}

TEST_F(UpdateInstallGateTest, TicksEveryMinuteByDefault) {
    EXPECT_EQ(UpdateInstallGate::defaultTickInterval, 60s);
    EXPECT_DOUBLE_EQ(UpdateInstallGate::idleThreshold, 180.0);
    // The default gate asks the X11 session itself; only its timer is looked at here.
    UpdateInstallGate gate;
    EXPECT_EQ(gate.tickInterval(), 60s);
    // A lambda that does nothing is still an action, unlike {}, so it is held and starts the
    // timer.
    gate.hold([] {});
    const auto *timer = gate.findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 60000);
    EXPECT_FALSE(timer->isSingleShot());
    EXPECT_TRUE(timer->isActive());
}

TEST_F(UpdateInstallGateTest, HoldingStartsTheTimerAndAnEmptyActionIsIgnored) {
    UpdateInstallGate gate(options());
    gate.hold({});
    EXPECT_FALSE(gate.hasPendingInstall());
    EXPECT_FALSE(gate.hasTimer());

    int runs = 0;
    gate.hold(counting(runs));
    EXPECT_TRUE(gate.hasPendingInstall());
    EXPECT_TRUE(gate.hasTimer());
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(idleReads, 0); // the first test comes with the first tick, not at once
}

TEST_F(UpdateInstallGateTest, InstallsFromExactlyThreeMinutesWithoutInputAndNothingOpen) {
    struct Case {
        std::optional<double> idle;
        bool open;
        bool installs;
    };
    // The limit is inclusive: 179.9999 waits and 180.0 installs. An open interface holds the
    // update back even after a whole day (86400), and an unknown idle time does so whether or not
    // anything is open.
    const Case cases[] = {
        {0.0, false, false},    {60.0, false, false},         {179.9, false, false},       {179.9999, false, false},
        {180.0, false, true},   {180.1, false, true},         {86400.0, false, true},      {180.0, true, false},
        {86400.0, true, false}, {std::nullopt, false, false}, {std::nullopt, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "idle " << (c.idle ? std::to_string(*c.idle) : "unknown") << ", open "
                                        << c.open);
        // A new gate for each case, so an update still waiting from the case before cannot affect
        // this one.
        UpdateInstallGate gate(options());
        gate.setIsInterfaceOpen([open = c.open] { return open; });
        idle = c.idle;
        int runs = 0;
        gate.hold(counting(runs));
        gate.installIfIdle();
        EXPECT_EQ(runs, c.installs ? 1 : 0);
        // The held action and the timer go together: both stay while the update waits, and both
        // are gone once it ran.
        EXPECT_EQ(gate.hasPendingInstall(), !c.installs);
        EXPECT_EQ(gate.hasTimer(), !c.installs);
    }
}

TEST_F(UpdateInstallGateTest, AWaitingTickTestsAgainOnTheNextOne) {
    UpdateInstallGate gate(options());
    gate.setIsInterfaceOpen([this] { return interfaceOpen; });
    int runs = 0;
    gate.hold(counting(runs));

    // Two ticks that must wait for different reasons: first the idle time is too short, then it is
    // long enough at 500 but the interface is open.
    idle = 179.9;
    gate.installIfIdle();
    idle = 500;
    interfaceOpen = true;
    gate.installIfIdle();
    EXPECT_EQ(runs, 0);

    // Only the interface changes here; idle is still 500, so the same held action now passes both
    // conditions.
    interfaceOpen = false;
    gate.installIfIdle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(messages().count(QStringLiteral("Updater: installing the held update while you are away")), 1);

    // Nothing is held any more: later ticks neither read the idle time nor run anything.
    const int reads = idleReads;
    gate.installIfIdle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(idleReads, reads);
}

TEST_F(UpdateInstallGateTest, ASecondHoldReplacesTheActionAndKeepsTheTimersPhase) {
    UpdateInstallGate gate(options(60s));
    int first = 0;
    int second = 0;
    gate.hold(counting(first));
    QTimer *timer = gate.findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    // The timer's phase is real time: a little of it must have passed for the phase to show.
    ASSERT_TRUE(waitUntil([timer] { return timer->remainingTime() > 0 && timer->remainingTime() < 59900; }));
    const int remainingBefore = timer->remainingTime();
    ASSERT_GT(remainingBefore, 0);
    ASSERT_LT(remainingBefore, 60000);

    gate.hold(counting(second));
    // The same timer object, and the only one: a second hold neither replaces it nor adds another.
    EXPECT_EQ(gate.findChild<QTimer *>(), timer);
    EXPECT_EQ(gate.findChildren<QTimer *>().size(), 1);
    EXPECT_TRUE(timer->isActive());
    // A restart would put this back to about 60000, above the value taken before, which the wait
    // had brought below 59900.
    EXPECT_LE(timer->remainingTime(), remainingBefore); // not restarted

    idle = 1000;
    gate.installIfIdle();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(UpdateInstallGateTest, TheTimerRunsTheTestAndStopsOnceTheActionRan) {
    UpdateInstallGate gate(options(20ms));
    int runs = 0;
    // Ten seconds is far below the limit, so ticks read the idle time without installing; three
    // reads prove that the timer repeats.
    idle = 10;
    gate.hold(counting(runs));
    ASSERT_TRUE(waitUntil([this] { return idleReads >= 3; }));
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(gate.hasTimer());

    idle = 180;
    ASSERT_TRUE(waitUntil([&runs] { return runs == 1; }));
    EXPECT_FALSE(gate.hasTimer());
    EXPECT_FALSE(gate.hasPendingInstall());
    const int reads = idleReads;
    // The timer is all that reads the idle time and runs the action: once it is gone, nothing more can come.
    EXPECT_TRUE(waitUntil([&gate] { return gate.findChild<QTimer *>() == nullptr; }));
    // Lets events that were already queued run, so a late tick would show in the counters below.
    ASSERT_TRUE(waitForQueuedEvents());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(idleReads, reads);
}

TEST_F(UpdateInstallGateTest, AnUnknownIdleTimeNeverInstallsAndSaysSoOncePerHeldUpdate) {
    UpdateInstallGate gate(options());
    idle = std::nullopt;
    int runs = 0;
    gate.hold(counting(runs));
    for (int i = 0; i < 5; ++i) {
        gate.installIfIdle();
    }
    EXPECT_EQ(runs, 0);
    const QString line =
        QStringLiteral("Updater: the time since the last input is unknown, so the held update waits for Check for "
                       "Updates…");
    EXPECT_EQ(messages().count(line), 1);

    // Handed over on request, then a new update: said again for that one.
    UpdateInstallGate::Action taken = gate.takePendingInstall();
    ASSERT_TRUE(taken);
    taken();
    EXPECT_EQ(runs, 1);
    gate.hold(counting(runs));
    gate.installIfIdle();
    EXPECT_EQ(messages().count(line), 2);
}

TEST_F(UpdateInstallGateTest, TakingThePendingInstallEmptiesTheGate) {
    UpdateInstallGate gate(options());
    // Taking from an empty gate gives an empty action, which tests as false.
    EXPECT_FALSE(gate.takePendingInstall());

    int runs = 0;
    gate.hold(counting(runs));
    UpdateInstallGate::Action taken = gate.takePendingInstall();
    EXPECT_FALSE(gate.hasPendingInstall());
    EXPECT_FALSE(gate.hasTimer());
    EXPECT_EQ(runs, 0); // handed over, not run
    taken();
    EXPECT_EQ(runs, 1);

    // Idle long enough to install, yet the count stays at 1: the gate kept no copy of the action
    // it handed over.
    idle = 1000;
    gate.installIfIdle();
    EXPECT_EQ(runs, 1);
}

TEST_F(UpdateInstallGateTest, AnActionThatHoldsAgainLeavesANewHeldUpdate) {
    UpdateInstallGate gate(options());
    idle = 1000;
    int later = 0;
    // The outer action calls hold() while installIfIdle() is still running it. The gate must let
    // go of the old action before the call, since clearing it afterwards would drop the new one.
    gate.hold([&] { gate.hold(counting(later)); });
    gate.installIfIdle();
    EXPECT_TRUE(gate.hasPendingInstall());
    EXPECT_TRUE(gate.hasTimer());
    gate.installIfIdle();
    EXPECT_EQ(later, 1);
    EXPECT_FALSE(gate.hasPendingInstall());
}

TEST_F(UpdateInstallGateTest, AFailingActionIsLoggedAndDoesNotEscape) {
    UpdateInstallGate gate(options());
    idle = 1000;
    gate.hold([] { throw std::runtime_error("disk full"); });
    EXPECT_NO_THROW(gate.installIfIdle());
    // A failed action is not kept, so later ticks do not try it again.
    EXPECT_FALSE(gate.hasPendingInstall());
    EXPECT_TRUE(messages().contains(QStringLiteral("Updater: installing the held update failed: disk full")));
}

TEST_F(UpdateInstallGateTest, AGateThatGoesAwayWhileHoldingTakesItsTimerAlong) {
    int runs = 0;
    {
        // The inner scope ends the gate while its action is still held; runs lives outside it
        // because the action refers to it.
        UpdateInstallGate gate(options(10ms));
        gate.hold(counting(runs));
    }
    // The timer went with the gate; anything it had queued goes in the next turn.
    ASSERT_TRUE(waitForQueuedEvents());
    EXPECT_EQ(runs, 0);
}
