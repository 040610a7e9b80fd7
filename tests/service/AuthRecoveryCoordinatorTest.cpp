/*
 * Runs recoveries through AuthRecoveryCoordinator against a scripted environment and checks the
 * outcome, the environment calls in order and the log lines. The closures made for a coordinator
 * share one FakeEnvironment with the test, so answers, failures and the time can be changed
 * between recoveries and the record read afterwards. To look at a recovery midway, a test queues a
 * Gate for an operation before starting it, waits until the gate reports a waiting operation,
 * inspects the state and then opens the gate. The parameterised suites cover the paths through a
 * recovery, the cap window, overlapping calls and failing closures; the single tests cover what
 * does not fit a table.
 */
#include "service/AuthRecoveryCoordinator.h"
#include "service/AuthRecoveryEnvironment.h"
#include "service/RecoveryOutcome.h"

#include "RunTask.h"

#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

using tarnwick::AuthRecoveryCoordinator;
using tarnwick::AuthRecoveryEnvironment;
using tarnwick::KeyCheck;
using tarnwick::RecoveryOutcome;
using tarnwick::test::runTask;
using tarnwick::test::waitUntil;

namespace tarnwick {
// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in the namespace
// of RecoveryOutcome. With it a failed comparison shows the name of the outcome instead of its
// number.
void PrintTo(RecoveryOutcome outcome, std::ostream *out) {
    *out << recoveryOutcomeName(outcome).toStdString();
}
} // namespace tarnwick

namespace {

using namespace std::chrono_literals;

// Holds the operations that were handed it until the test opens it.
class Gate : public QObject {
    Q_OBJECT
public:
    bool isOpen() const { return open_; }
    void open() {
        // Set before the signal goes out, so an operation that reaches the gate during or after
        // the signal finds it open and does not wait for a signal that has already been sent.
        open_ = true;
        emit opened();
    }
    int waiting = 0; // operations held here now
    int passed = 0;  // operations that went on after waiting here

signals:
    void opened();

private:
    bool open_ = false;
};

enum class Failure {
    none,
    throwsOnCall,          // the closure throws instead of returning a task
    throwsInTask,          // the task fails before its first suspension
    throwsAfterSuspending, // the task fails after waiting at an open gate
};

// These names become part of the parameterised test names, so they have to be distinct and made
// only of letters, digits and underscores.
const char *failureName(Failure failure) {
    switch (failure) {
    case Failure::none:
        return "none";
    case Failure::throwsOnCall:
        return "throwsOnCall";
    case Failure::throwsInTask:
        return "throwsInTask";
    case Failure::throwsAfterSuspending:
        return "throwsAfterSuspending";
    }
    return "?";
}

// Takes the shared pointer by value, so the coroutine itself keeps the gate alive while it is
// suspended. With no gate, or an open one, it ends without suspending and without touching the
// counters, so waiting == 1 proves that an operation is really held.
QCoro::Task<void> passGate(std::shared_ptr<Gate> gate) {
    if (!gate || gate->isOpen()) {
        co_return;
    }
    ++gate->waiting;
    // The time limit ends the wait even if the gate is never opened, so a forgotten gate delays a
    // test by 10 s rather than hanging it. The result of the wait is not looked at: the operation
    // goes on either way.
    co_await qCoro(gate.get(), &Gate::opened, 10s);
    --gate->waiting;
    ++gate->passed;
}

// How one call of an operation goes.
struct CallPlan {
    std::shared_ptr<Gate> gate; // held here first, when set
    std::string error;          // then thrown, when not empty
    bool suspendFirst = false;  // throw only after a real suspension
};

// Being a coroutine, this never throws at the call: an error is stored in the task and appears
// when the task is awaited. That is the difference between throwsInTask and throwsOnCall, which
// plan() throws directly. The plan is taken by value because the caller's copy is gone once the
// task suspends.
QCoro::Task<bool> answerAfter(CallPlan plan, bool answer) {
    // The early throw is for a plan with an error and nothing to wait for, so the task has already
    // failed when the caller receives it. With a gate or suspendFirst the error is thrown further
    // down, after the wait.
    if (!plan.error.empty() && !plan.gate && !plan.suspendFirst) {
        throw std::runtime_error(plan.error);
    }
    if (plan.suspendFirst) {
        // The sleep needs a timer to fire, so the task is truly suspended and its error reaches
        // the awaiting code on a later turn of the event loop.
        co_await QCoro::sleepFor(1ms);
    }
    co_await passGate(plan.gate);
    if (!plan.error.empty()) {
        throw std::runtime_error(plan.error);
    }
    co_return answer;
}

// Gives waitGrace, which has no answer, the same gates and failures as the operations that return
// one.
QCoro::Task<void> returnAfter(CallPlan plan) {
    co_await answerAfter(std::move(plan), true);
}

// The environment the coordinator is given: it records every call in order, every log line, and answers
// as the test set it up. Operations may be held at gates (one per call, taken in order) and may fail.
struct FakeEnvironment {
    QStringList calls;
    QStringList lines;
    QStringList reauthLabels; // the label each sign-in was asked for
    bool validateAnswer = false;
    bool serviceUnreachable = false; // the re-check cannot reach the service (validateAnswer is then ignored)
    bool refreshAnswer = false;
    bool reauthAnswer = false;
    bool remintAnswer = false;
    QDateTime now = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    std::map<QString, std::deque<std::shared_ptr<Gate>>> gates;
    std::map<QString, Failure> failures;
    std::function<void()> onClock; // runs inside the clock, before it answers
    bool clockThrows = false;
    bool clockInvalid = false;
    bool loggerThrows = false;

    // Must be called before the recovery reaches the operation, since the gate is looked up at the
    // moment of the call. Gates of one operation form a queue: after two hold("waitGrace") calls
    // the first waitGrace gets the first gate, whichever label it runs for, and a third call is
    // not held.
    std::shared_ptr<Gate> hold(const QString &operation) {
        auto gate = std::make_shared<Gate>();
        gates[operation].push_back(gate);
        return gate;
    }

    // Each gate serves one call and is removed here, so a later recovery in the same test runs
    // through unless another gate was queued. The test keeps its own pointer to the gate in order
    // to open it.
    std::shared_ptr<Gate> takeGate(const QString &operation) {
        auto &queue = gates[operation];
        if (queue.empty()) {
            return nullptr;
        }
        auto gate = queue.front();
        queue.pop_front();
        return gate;
    }

    // How the next call of `operation` goes; throws itself when the closure should.
    CallPlan plan(const QString &operation) {
        CallPlan call;
        call.gate = takeGate(operation);
        const Failure failure = failures.count(operation) ? failures.at(operation) : Failure::none;
        if (failure == Failure::none) {
            return call;
        }
        // The text is part of the expected log lines: a failing refresh must be logged with
        // "refresh exploded" as its reason.
        call.error = operation.toStdString() + " exploded";
        if (failure == Failure::throwsOnCall) {
            throw std::runtime_error(call.error);
        }
        // A gate would make the task suspend first and turn this into a late failure, so it is
        // dropped and answerAfter throws at its start.
        if (failure == Failure::throwsInTask) {
            call.gate = nullptr;
        }
        call.suspendFirst = failure == Failure::throwsAfterSuspending;
        return call;
    }

    // Records the call before plan() can throw, so a closure that throws still shows up in calls.
    // Not a coroutine itself, it lets that exception out directly. The answer is passed by value:
    // changing the fake while an operation is held does not change what that operation will
    // answer.
    QCoro::Task<bool> ask(const QString &operation, const QString &record, bool answer) {
        calls << record;
        return answerAfter(plan(operation), answer);
    }
};

// Turns the yes or no of the fake into the three results a key check can have. Unreachable wins
// over the answer, but only once the answer task has ended well; if that task throws, the
// exception passes through and no KeyCheck is produced.
QCoro::Task<KeyCheck> checkAfter(QCoro::Task<bool> answer, bool unreachable) {
    const bool accepted = co_await answer;
    co_return unreachable ? KeyCheck::notReached : accepted ? KeyCheck::accepted : KeyCheck::refused;
}

// Each closure holds the shared pointer, so the fake lives as long as any copy of the environment
// does, even after the test's coordinator is gone. None of the lambdas is itself a coroutine: the
// tasks they return carry their own arguments and do not reach back into a lambda's captures while
// suspended.
AuthRecoveryEnvironment closures(const std::shared_ptr<FakeEnvironment> &fake) {
    AuthRecoveryEnvironment env;
    env.waitGrace = [fake] {
        fake->calls << QStringLiteral("waitGrace");
        return returnAfter(fake->plan(QStringLiteral("waitGrace")));
    };
    env.validate = [fake](QString apiKey) {
        return checkAfter(
            fake->ask(QStringLiteral("validate"), QStringLiteral("validate:") + apiKey, fake->validateAnswer),
            fake->serviceUnreachable);
    };
    env.refresh = [fake] {
        return fake->ask(QStringLiteral("refresh"), QStringLiteral("refresh"), fake->refreshAnswer);
    };
    env.reauth = [fake](QString label) {
        // The label is kept apart from calls, where sign-in is recorded as plain "reauth". The
        // label given to remint, in contrast, is part of its call record.
        fake->reauthLabels << label;
        return fake->ask(QStringLiteral("reauth"), QStringLiteral("reauth"), fake->reauthAnswer);
    };
    env.remint = [fake](QString label) {
        return fake->ask(QStringLiteral("remint"), QStringLiteral("remint:") + label, fake->remintAnswer);
    };
    env.clock = [fake] {
        // Recorded before the hook and before any failure, so a clock that throws still counts as
        // asked. The time is read last, which lets the hook run a nested recovery or change the
        // time before the answer is given.
        fake->calls << QStringLiteral("clock");
        if (fake->onClock) {
            fake->onClock();
        }
        if (fake->clockThrows) {
            throw std::runtime_error("clock exploded");
        }
        return fake->clockInvalid ? QDateTime() : fake->now;
    };
    env.logger = [fake](QString line) {
        // Stored before the throw, so the lines show what the coordinator tried to log even when
        // logging fails.
        fake->lines << line;
        if (fake->loggerThrows) {
            throw std::runtime_error("logger exploded");
        }
    };
    return env;
}

// Converts to std::string so that a failed comparison prints readable texts. A braced list of
// literals can be passed too, as it converts to a QStringList.
std::vector<std::string> texts(const QStringList &list) {
    std::vector<std::string> out;
    for (const QString &text : list) {
        out.push_back(text.toStdString());
    }
    return out;
}

const QString claudeCode = QStringLiteral("claude-code");
const QString rejectedKey = QStringLiteral("tw_rejected0123456789");

class AuthRecoveryCoordinatorTest : public ::testing::Test {
protected:
    // Declared before the coordinator because members are initialised in this order and
    // closures(fake) needs the finished fake. A test that assigns a new fake later must build its
    // own coordinator, as this one keeps the closures of the first.
    std::shared_ptr<FakeEnvironment> fake = std::make_shared<FakeEnvironment>();
    AuthRecoveryCoordinator coordinator{closures(fake)};

    RecoveryOutcome recover(const QString &label = claudeCode) {
        return runTask(coordinator.recover(label, rejectedKey));
    }

    // A successful re-mint of `label` at the fake's current time, with the record of it cleared.
    void remintNow(const QString &label = claudeCode) {
        fake->validateAnswer = false;
        fake->refreshAnswer = true;
        fake->remintAnswer = true;
        ASSERT_EQ(recover(label), RecoveryOutcome::reminted);
        ASSERT_EQ(coordinator.lastRemint(label), fake->now);
        fake->calls.clear();
        fake->lines.clear();
    }

    // A successful re-mint asks the clock when it ends: the cap window starts there. A failed one does not.
    static QStringList fullRun(const QString &label, const QStringList &middle, bool minted = true) {
        // The calls of a run that gets as far as the re-mint; middle is what happens between the
        // key check and the re-mint, {"refresh"} or {"refresh", "reauth"}. The clock call of a cap
        // check is not included: a test whose label already has a re-mint puts "clock" in front
        // itself.
        QStringList calls{QStringLiteral("waitGrace"), QStringLiteral("validate:") + rejectedKey};
        calls << middle << QStringLiteral("remint:") + label;
        if (minted) {
            calls << QStringLiteral("clock");
        }
        return calls;
    }

    static QString cappedLine(const QString &label, qint64 secondsAgo) {
        return QStringLiteral("Auth recovery [") + label +
               QStringLiteral("]: skipped, a key was re-minted %1 s ago (at most one every 600 s)").arg(secondsAgo);
    }
    static QString inFlightLine(const QString &label) {
        return QStringLiteral("Auth recovery [") + label + QStringLiteral("]: skipped, a recovery is already running");
    }
};

} // namespace

TEST(RecoveryOutcomeTest, TheCasesInOrderWithDistinctNamesAndHashes) {
    const std::vector<std::pair<RecoveryOutcome, QString>> cases{
        {RecoveryOutcome::skippedInFlight, QStringLiteral("skippedInFlight")},
        {RecoveryOutcome::skippedCapped, QStringLiteral("skippedCapped")},
        {RecoveryOutcome::healedExternally, QStringLiteral("healedExternally")},
        {RecoveryOutcome::reminted, QStringLiteral("reminted")},
        {RecoveryOutcome::failedReauth, QStringLiteral("failedReauth")},
        {RecoveryOutcome::failedRemint, QStringLiteral("failedRemint")},
        {RecoveryOutcome::notReached, QStringLiteral("notReached")},
    };
    std::unordered_set<RecoveryOutcome> seen;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Ties each case to its position, so adding or moving a case anywhere but at the end fails
        // here.
        EXPECT_EQ(static_cast<std::size_t>(cases[i].first), i);
        EXPECT_EQ(tarnwick::recoveryOutcomeName(cases[i].first).toStdString(), cases[i].second.toStdString());
        seen.insert(cases[i].first);
    }
    EXPECT_EQ(seen.size(), cases.size());
}

TEST_F(AuthRecoveryCoordinatorTest, StartsWithTheCapWindowAndEmptyBookkeeping) {
    EXPECT_EQ(coordinator.remintCap(), 600.0);
    EXPECT_EQ(AuthRecoveryCoordinator::defaultRemintCap, 600.0);
    EXPECT_EQ(coordinator.operationTimeout(), AuthRecoveryCoordinator::defaultOperationTimeout);
    // Only a lower bound: the limit also applies to the sign-in, so the default has to leave at
    // least ten minutes for an operation.
    EXPECT_GE(AuthRecoveryCoordinator::defaultOperationTimeout, std::chrono::minutes(10));
    EXPECT_FALSE(coordinator.isInFlight(claudeCode));
    EXPECT_FALSE(coordinator.lastRemint(claudeCode));
    EXPECT_TRUE(fake->calls.isEmpty());
}

// ---- The paths through one recovery -------------------------------------------------------------

namespace {

struct PathCase {
    const char *name;
    bool unreachable; // the re-check cannot reach the service
    bool validate;
    bool refresh;
    bool reauth;
    bool remint;
    RecoveryOutcome outcome;
    QStringList calls; // for the label "claude-code" and the key rejectedKey
    QStringList lines; // exactly as the logger receives them
};

void PrintTo(const PathCase &c, std::ostream *out) {
    *out << c.name;
}

// Spells out the text of rejectedKey, so the two have to be changed together.
const QString validateCall = QStringLiteral("validate:tw_rejected0123456789");

// clang-format off
std::vector<PathCase> pathCases() {
    //  name                            unreach validate refresh reauth remint  outcome
    return {
        {"KeyHealedDuringTheGraceWait", false, true,  true,  true,  true,  RecoveryOutcome::healedExternally,
         {"waitGrace", validateCall},
         {"Auth recovery [claude-code]: key valid on re-check — no action"}},
        {"ServiceNotReachedOnReCheck",  true,  true,  true,  true,  true,  RecoveryOutcome::notReached,
         {"waitGrace", validateCall},
         {"Auth recovery [claude-code]: service not reached on re-check — key left in place"}},
        {"RefreshThenRemint",           false, false, true,  false, true,  RecoveryOutcome::reminted,
         {"waitGrace", validateCall, "refresh", "remint:claude-code", "clock"},
         {"Auth recovery [claude-code]: session refreshed, re-minting",
          "Auth recovery [claude-code]: re-minted key in place"}},
        {"RefreshThenFailedRemint",     false, false, true,  true,  false, RecoveryOutcome::failedRemint,
         {"waitGrace", validateCall, "refresh", "remint:claude-code"},
         {"Auth recovery [claude-code]: session refreshed, re-minting",
          "Auth recovery [claude-code]: re-mint failed"}},
        {"NeitherRefreshNorSignIn",     false, false, false, false, true,  RecoveryOutcome::failedReauth,
         {"waitGrace", validateCall, "refresh", "reauth"},
         {"Auth recovery [claude-code]: re-authentication failed"}},
        {"SignInThenRemint",            false, false, false, true,  true,  RecoveryOutcome::reminted,
         {"waitGrace", validateCall, "refresh", "reauth", "remint:claude-code", "clock"},
         {"Auth recovery [claude-code]: re-authenticated, re-minting",
          "Auth recovery [claude-code]: re-minted key in place"}},
        {"SignInThenFailedRemint",      false, false, false, true,  false, RecoveryOutcome::failedRemint,
         {"waitGrace", validateCall, "refresh", "reauth", "remint:claude-code"},
         {"Auth recovery [claude-code]: re-authenticated, re-minting",
          "Auth recovery [claude-code]: re-mint failed"}},
    };
}
// clang-format on

class RecoveryPathTest : public AuthRecoveryCoordinatorTest, public ::testing::WithParamInterface<PathCase> {};

} // namespace

TEST_P(RecoveryPathTest, CallsLogsAndOutcome) {
    const PathCase &c = GetParam();
    fake->serviceUnreachable = c.unreachable;
    fake->validateAnswer = c.validate;
    fake->refreshAnswer = c.refresh;
    fake->reauthAnswer = c.reauth;
    fake->remintAnswer = c.remint;

    // A first recovery asks for no time before waitGrace, because without an earlier re-mint there
    // is no window to check. That is why the expected calls have a clock only at the end, and only
    // after a successful re-mint.
    EXPECT_EQ(recover(), c.outcome);
    EXPECT_EQ(texts(fake->calls), texts(c.calls));
    EXPECT_EQ(texts(fake->lines), texts(c.lines));
    EXPECT_FALSE(coordinator.isInFlight(claudeCode));
    if (c.outcome == RecoveryOutcome::reminted) {
        EXPECT_EQ(coordinator.lastRemint(claudeCode), fake->now);
    } else {
        EXPECT_FALSE(coordinator.lastRemint(claudeCode)) << "only a successful re-mint counts as one";
    }

    // The next rejection right away: only a successful re-mint caps it; a failed one is tried again at once.
    fake->calls.clear();
    fake->lines.clear();
    const RecoveryOutcome again = recover();
    if (c.outcome == RecoveryOutcome::reminted) {
        EXPECT_EQ(again, RecoveryOutcome::skippedCapped);
        // The time has not moved, so the cap check asks the clock once, finds 0 s gone and stops
        // before waitGrace.
        EXPECT_EQ(texts(fake->calls), texts({"clock"}));
        EXPECT_EQ(texts(fake->lines), texts({cappedLine(claudeCode, 0)}));
    } else {
        EXPECT_EQ(again, c.outcome);
        EXPECT_EQ(texts(fake->calls), texts(c.calls));
        EXPECT_EQ(texts(fake->lines), texts(c.lines));
    }
    EXPECT_FALSE(coordinator.isInFlight(claudeCode));
}

INSTANTIATE_TEST_SUITE_P(Paths, RecoveryPathTest, ::testing::ValuesIn(pathCases()),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(AuthRecoveryCoordinatorTest, TheLabelNamesEveryLineAndTheRemintCall) {
    const QString codex = QStringLiteral("codex");
    fake->refreshAnswer = true;
    fake->remintAnswer = true;
    EXPECT_EQ(recover(codex), RecoveryOutcome::reminted);
    EXPECT_EQ(texts(fake->calls), texts(fullRun(codex, {"refresh"})));
    EXPECT_EQ(texts(fake->lines), texts({"Auth recovery [codex]: session refreshed, re-minting",
                                         "Auth recovery [codex]: re-minted key in place"}));
    EXPECT_TRUE(coordinator.lastRemint(codex));
    EXPECT_FALSE(coordinator.lastRemint(claudeCode));

    // The sign-in is told whose recovery asks for it.
    fake->refreshAnswer = false;
    fake->reauthAnswer = true;
    // The codex re-mint above opened a window. Exactly 600 s later it is over, so the second
    // recovery runs, and with refresh now at no it gets to the sign-in.
    fake->now = fake->now.addSecs(600);
    EXPECT_EQ(recover(codex), RecoveryOutcome::reminted);
    // One entry for two recoveries: the first had its session refreshed and did not need a
    // sign-in.
    EXPECT_EQ(texts(fake->reauthLabels), texts({"codex"}));
}

// ---- The re-mint cap ------------------------------------------------------------------------------

namespace {

struct CapCase {
    const char *name;
    qint64 afterMs; // since the successful re-mint
    bool capped;
};

void PrintTo(const CapCase &c, std::ostream *out) {
    *out << c.name;
}

class RemintCapTest : public AuthRecoveryCoordinatorTest, public ::testing::WithParamInterface<CapCase> {};

} // namespace

TEST_P(RemintCapTest, WithinTheWindowOnlyTheClockIsAsked) {
    const CapCase &c = GetParam();
    remintNow();
    const QDateTime mintedAt = fake->now;
    // The time is set relative to the re-mint by moving the fake's clock, so even the case of a
    // whole day runs at once.
    fake->now = mintedAt.addMSecs(c.afterMs);

    const RecoveryOutcome outcome = recover();
    EXPECT_FALSE(coordinator.isInFlight(claudeCode));
    if (c.capped) {
        EXPECT_EQ(outcome, RecoveryOutcome::skippedCapped);
        EXPECT_EQ(texts(fake->calls), texts({"clock"}));
        // A clock that went back counts as no time at all.
        EXPECT_EQ(texts(fake->lines), texts({cappedLine(claudeCode, std::max<qint64>(0, c.afterMs / 1000))}));
        EXPECT_EQ(coordinator.lastRemint(claudeCode), mintedAt);
    } else {
        EXPECT_EQ(outcome, RecoveryOutcome::reminted);
        // Two clock calls frame the run: the first belongs to the cap check, the second, from
        // fullRun, records the time of the new re-mint.
        EXPECT_EQ(texts(fake->calls), texts(QStringList{"clock"} + fullRun(claudeCode, {"refresh"})));
        EXPECT_EQ(coordinator.lastRemint(claudeCode), fake->now) << "the window starts again";
    }
}

// The window includes its start but not its end: 599,999 ms after the re-mint is still capped,
// 600,000 ms is not.
INSTANTIATE_TEST_SUITE_P(Cap, RemintCapTest,
                         ::testing::Values(CapCase{"ClockWentBack", -1000, true}, CapCase{"SameInstant", 0, true},
                                           CapCase{"After599s", 599'000, true},
                                           CapCase{"OneMillisecondShort", 599'999, true},
                                           CapCase{"Exactly600s", 600'000, false}, CapCase{"After601s", 601'000, false},
                                           CapCase{"ADayLater", 86'400'000, false}),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(AuthRecoveryCoordinatorTest, TheCapIsPerLabel) {
    remintNow(claudeCode);
    fake->now = fake->now.addSecs(1);
    EXPECT_EQ(recover(QStringLiteral("codex")), RecoveryOutcome::reminted);
    EXPECT_EQ(texts(fake->calls), texts(fullRun(QStringLiteral("codex"), {"refresh"})))
        << "no clock call before the run: codex has no re-mint yet";
    fake->calls.clear();
    EXPECT_EQ(recover(claudeCode), RecoveryOutcome::skippedCapped);
}

TEST_F(AuthRecoveryCoordinatorTest, AFailedRemintStartsNoWindowAndKeepsTheLastSuccess) {
    remintNow();
    const QDateTime mintedAt = fake->now;
    // 700 s is past the 600 s window, so this recovery gets through to the re-mint, which now
    // fails.
    fake->now = mintedAt.addSecs(700);
    fake->remintAnswer = false;
    EXPECT_EQ(recover(), RecoveryOutcome::failedRemint);
    EXPECT_EQ(coordinator.lastRemint(claudeCode), mintedAt) << "the last successful re-mint is kept";

    // The next rejection tries again at once; its clock check still sees only the old, expired window.
    fake->now = fake->now.addSecs(1);
    fake->calls.clear();
    fake->lines.clear();
    EXPECT_EQ(recover(), RecoveryOutcome::failedRemint);
    // The leading clock call shows that the old record is still consulted: 701 s have passed since
    // the success, so the run goes ahead. There is no clock call at the end because the failed
    // re-mint records no time.
    EXPECT_EQ(texts(fake->calls), texts(QStringList{"clock"} + fullRun(claudeCode, {"refresh"}, false)));
    EXPECT_EQ(texts(fake->lines), texts({"Auth recovery [claude-code]: session refreshed, re-minting",
                                         "Auth recovery [claude-code]: re-mint failed"}));

    // A success right after starts a window from its own time.
    fake->now = fake->now.addSecs(1);
    fake->remintAnswer = true;
    EXPECT_EQ(recover(), RecoveryOutcome::reminted);
    EXPECT_EQ(coordinator.lastRemint(claudeCode), fake->now);
    // The success came 702 s after the first one and replaced its record. The time has not moved
    // since, so the label is capped again.
    EXPECT_EQ(recover(), RecoveryOutcome::skippedCapped);
}

TEST_F(AuthRecoveryCoordinatorTest, AFailedRemintOfOneLabelLeavesTheOthersAlone) {
    fake->refreshAnswer = true;
    fake->remintAnswer = false;
    EXPECT_EQ(recover(claudeCode), RecoveryOutcome::failedRemint);
    fake->calls.clear();
    EXPECT_EQ(recover(QStringLiteral("codex")), RecoveryOutcome::failedRemint);
    EXPECT_EQ(texts(fake->calls), texts(fullRun(QStringLiteral("codex"), {"refresh"}, false)))
        << "no clock call: neither label has a re-mint";
    fake->calls.clear();
    // The second try for claude-code still makes no clock call before waitGrace, which shows that
    // its failed re-mint left no record behind.
    EXPECT_EQ(recover(claudeCode), RecoveryOutcome::failedRemint);
    EXPECT_EQ(texts(fake->calls), texts(fullRun(claudeCode, {"refresh"}, false)));
    EXPECT_FALSE(coordinator.lastRemint(claudeCode));
    EXPECT_FALSE(coordinator.lastRemint(QStringLiteral("codex")));
}

TEST_F(AuthRecoveryCoordinatorTest, TheCapCountsFromTheClockAfterTheRemint) {
    fake->refreshAnswer = true;
    fake->remintAnswer = true;
    const QDateTime start = fake->now;
    // Holding the re-mint is what separates its start from its end; without the gate both would
    // fall on the same fake time and the test could not tell them apart.
    auto gate = fake->hold(QStringLiteral("remint"));
    auto task = coordinator.recover(claudeCode, rejectedKey);
    ASSERT_TRUE(waitUntil([&] { return gate->waiting == 1; }));
    fake->now = start.addSecs(30); // the re-mint took 30 s
    gate->open();
    EXPECT_EQ(runTask(std::move(task)), RecoveryOutcome::reminted);
    // Had the time been taken before the re-mint, the record would be start and the window would
    // end 30 s too early.
    EXPECT_EQ(coordinator.lastRemint(claudeCode), start.addSecs(30));
}

// ---- One recovery per label at a time ---------------------------------------------------------------

namespace {

struct HeldAtCase {
    const char *operation;
    bool validate;
    bool refresh;
    RecoveryOutcome outcome;
};

void PrintTo(const HeldAtCase &c, std::ostream *out) {
    *out << c.operation;
}

class InFlightTest : public AuthRecoveryCoordinatorTest, public ::testing::WithParamInterface<HeldAtCase> {};

} // namespace

TEST_P(InFlightTest, ASecondCallWhileTheFirstAwaitsIsSkippedAtOnce) {
    const HeldAtCase &c = GetParam();
    fake->validateAnswer = c.validate;
    fake->refreshAnswer = c.refresh;
    fake->reauthAnswer = true;
    fake->remintAnswer = true;
    // Queued before recover() is called, since a QCoro task starts running at the call and may
    // reach the operation straight away. The one gate is used up by the first recovery, so the
    // last one in this test is not held.
    auto gate = fake->hold(QString::fromLatin1(c.operation));

    auto first = coordinator.recover(claudeCode, rejectedKey);
    ASSERT_TRUE(waitUntil([&] { return gate->waiting == 1; }));
    EXPECT_TRUE(coordinator.isInFlight(claudeCode));
    // Copies taken while the first recovery is held, so whatever appears beyond them comes from
    // the second call.
    const QStringList callsSoFar = fake->calls;
    const QStringList linesSoFar = fake->lines;

    auto second = coordinator.recover(claudeCode, rejectedKey);
    EXPECT_TRUE(second.isReady()) << "ends without awaiting anything";
    EXPECT_EQ(runTask(std::move(second)), RecoveryOutcome::skippedInFlight);
    EXPECT_EQ(texts(fake->calls), texts(callsSoFar)) << "the second call asked the environment nothing";
    EXPECT_EQ(texts(fake->lines), texts(linesSoFar + QStringList{inFlightLine(claudeCode)}))
        << "and logged one line saying so";
    EXPECT_TRUE(coordinator.isInFlight(claudeCode));

    gate->open();
    EXPECT_EQ(runTask(std::move(first)), c.outcome);
    EXPECT_FALSE(coordinator.isInFlight(claudeCode));

    // Once the first has ended the label runs again (past the cap window, should it have re-minted).
    fake->now = fake->now.addSecs(600);
    fake->calls.clear();
    EXPECT_EQ(recover(), c.outcome);
    EXPECT_TRUE(fake->calls.contains(QStringLiteral("waitGrace")));
}

// The answers steer each recovery to the operation it is held at: reauth is reached only with
// refresh at no, and waitGrace pairs with a valid key to cover a recovery that ends without a
// re-mint.
INSTANTIATE_TEST_SUITE_P(HeldAt, InFlightTest,
                         ::testing::Values(HeldAtCase{"waitGrace", true, false, RecoveryOutcome::healedExternally},
                                           HeldAtCase{"validate", false, true, RecoveryOutcome::reminted},
                                           HeldAtCase{"refresh", false, true, RecoveryOutcome::reminted},
                                           HeldAtCase{"reauth", false, false, RecoveryOutcome::reminted},
                                           HeldAtCase{"remint", false, true, RecoveryOutcome::reminted}),
                         [](const auto &testInfo) { return std::string(testInfo.param.operation); });

TEST_F(AuthRecoveryCoordinatorTest, TheClockCannotLetASecondRecoveryOfTheLabelThrough) {
    // The clock is the environment's code and runs during the cap check; a recovery of the same label
    // started from inside it must already find the label in flight.
    remintNow();
    // The re-mint on record is needed here, as the cap check asks the clock only for a label that
    // has one. The 600 s then let the outer recovery pass that check.
    fake->now = fake->now.addSecs(600);
    std::vector<RecoveryOutcome> nested;
    fake->onClock = [this, &nested] {
        fake->onClock = nullptr;
        auto inner = coordinator.recover(claudeCode, rejectedKey);
        EXPECT_TRUE(inner.isReady());
        nested.push_back(runTask(std::move(inner)));
    };
    EXPECT_EQ(recover(), RecoveryOutcome::reminted);
    EXPECT_EQ(nested, std::vector<RecoveryOutcome>{RecoveryOutcome::skippedInFlight});
    // A single waitGrace shows that only the outer recovery ran; the nested one was turned away
    // before doing any work.
    EXPECT_EQ(fake->calls.count(QStringLiteral("waitGrace")), 1);
}

TEST_F(AuthRecoveryCoordinatorTest, ACappedCallFreesTheLabelAgain) {
    remintNow();
    fake->now = fake->now.addSecs(10);
    EXPECT_EQ(recover(), RecoveryOutcome::skippedCapped);
    EXPECT_FALSE(coordinator.isInFlight(claudeCode));
    // 10 s + 590 s make 600 s since the re-mint. The recovery gets through only because the capped
    // call in between did not start the window again.
    fake->now = fake->now.addSecs(590);
    EXPECT_EQ(recover(), RecoveryOutcome::reminted);
}

TEST_F(AuthRecoveryCoordinatorTest, RecoveriesOfDifferentLabelsInterleave) {
    const QString codex = QStringLiteral("codex");
    fake->refreshAnswer = true;
    fake->remintAnswer = true;
    // The gates are handed out in call order. claude-code starts first and gets the first
    // waitGrace gate. It is also released first, so it is the one that takes the only remint gate,
    // and codex later finds none.
    auto claudeGrace = fake->hold(QStringLiteral("waitGrace"));
    auto codexGrace = fake->hold(QStringLiteral("waitGrace"));
    auto claudeRemint = fake->hold(QStringLiteral("remint"));

    auto claudeTask = coordinator.recover(claudeCode, rejectedKey);
    auto codexTask = coordinator.recover(codex, rejectedKey);
    ASSERT_TRUE(waitUntil([&] { return claudeGrace->waiting == 1 && codexGrace->waiting == 1; }));
    EXPECT_TRUE(coordinator.isInFlight(claudeCode));
    EXPECT_TRUE(coordinator.isInFlight(codex));

    claudeGrace->open(); // claude-code goes on and waits for its re-mint
    ASSERT_TRUE(waitUntil([&] { return claudeRemint->waiting == 1; }));
    codexGrace->open(); // codex overtakes it and finishes
    EXPECT_EQ(runTask(std::move(codexTask)), RecoveryOutcome::reminted);
    EXPECT_FALSE(coordinator.isInFlight(codex));
    EXPECT_TRUE(coordinator.isInFlight(claudeCode));
    EXPECT_TRUE(coordinator.lastRemint(codex));
    EXPECT_FALSE(coordinator.lastRemint(claudeCode));

    // codex recorded its re-mint before this step, so the two labels end up 5 s apart and a time
    // shared between them would show.
    fake->now = fake->now.addSecs(5);
    claudeRemint->open();
    EXPECT_EQ(runTask(std::move(claudeTask)), RecoveryOutcome::reminted);
    EXPECT_EQ(coordinator.lastRemint(claudeCode), fake->now);
    EXPECT_EQ(coordinator.lastRemint(codex), fake->now.addSecs(-5));

    const QString key = QStringLiteral("validate:") + rejectedKey;
    // The last two clock calls come from codex and then claude-code, in the order in which they
    // finished and not in the order in which they started.
    EXPECT_EQ(texts(fake->calls), texts({"waitGrace", "waitGrace", key, "refresh", "remint:claude-code", key, "refresh",
                                         "remint:codex", "clock", "clock"}));
    EXPECT_EQ(texts(fake->lines), texts({"Auth recovery [claude-code]: session refreshed, re-minting",
                                         "Auth recovery [codex]: session refreshed, re-minting",
                                         "Auth recovery [codex]: re-minted key in place",
                                         "Auth recovery [claude-code]: re-minted key in place"}));
}

TEST_F(AuthRecoveryCoordinatorTest, ARecoveryOutlivesItsCoordinator) {
    auto owned = std::make_unique<AuthRecoveryCoordinator>(closures(fake));
    fake->validateAnswer = true;
    auto gate = fake->hold(QStringLiteral("waitGrace"));
    auto task = owned->recover(claudeCode, rejectedKey);
    ASSERT_TRUE(waitUntil([&] { return gate->waiting == 1; }));
    // The coordinator is destroyed while its recovery is suspended in waitGrace. Everything the
    // task still needs, the closures included, must therefore not depend on the coordinator
    // object.
    owned.reset();
    gate->open();
    EXPECT_EQ(runTask(std::move(task)), RecoveryOutcome::healedExternally);
    EXPECT_EQ(texts(fake->calls), texts({"waitGrace", validateCall}));
}

// ---- Environment closures that throw, hang or are missing -------------------------------------------

namespace {

struct ThrowCase {
    const char *operation;
    RecoveryOutcome outcome; // with every other answer yes (refresh no when reauth throws)
    QStringList calls;
    QStringList earlierLines; // before the failure's own line
    QStringList laterLines;   // after it
};

struct ThrowParam {
    ThrowCase c;
    Failure failure;
};

void PrintTo(const ThrowParam &p, std::ostream *out) {
    *out << p.c.operation << "_" << failureName(p.failure);
}

std::vector<ThrowParam> throwParams() {
    // A failed operation counts as no, and the recovery goes on from there. After waitGrace the
    // key is checked all the same. A check that throws counts as a refused key, not as an
    // unreachable service, so it leads to a refresh. A refresh that throws leads to the sign-in,
    // while a failing reauth or remint ends the recovery.
    const std::vector<ThrowCase> cases{
        {"waitGrace",
         RecoveryOutcome::healedExternally,
         {"waitGrace", validateCall},
         {},
         {"Auth recovery [claude-code]: key valid on re-check — no action"}},
        {"validate",
         RecoveryOutcome::reminted,
         {"waitGrace", validateCall, "refresh", "remint:claude-code", "clock"},
         {},
         {"Auth recovery [claude-code]: session refreshed, re-minting",
          "Auth recovery [claude-code]: re-minted key in place"}},
        {"refresh",
         RecoveryOutcome::reminted,
         {"waitGrace", validateCall, "refresh", "reauth", "remint:claude-code", "clock"},
         {},
         {"Auth recovery [claude-code]: re-authenticated, re-minting",
          "Auth recovery [claude-code]: re-minted key in place"}},
        {"reauth",
         RecoveryOutcome::failedReauth,
         {"waitGrace", validateCall, "refresh", "reauth"},
         {},
         {"Auth recovery [claude-code]: re-authentication failed"}},
        {"remint",
         RecoveryOutcome::failedRemint,
         {"waitGrace", validateCall, "refresh", "remint:claude-code"},
         {"Auth recovery [claude-code]: session refreshed, re-minting"},
         {"Auth recovery [claude-code]: re-mint failed"}},
    };
    std::vector<ThrowParam> params;
    for (const ThrowCase &c : cases) {
        // Each of the five operations is combined with the three ways of failing, which makes 15
        // tests. The expected result is the same for all three, since it must not matter when the
        // exception appears.
        for (Failure failure : {Failure::throwsOnCall, Failure::throwsInTask, Failure::throwsAfterSuspending}) {
            params.push_back({c, failure});
        }
    }
    return params;
}

class ThrowingClosureTest : public AuthRecoveryCoordinatorTest, public ::testing::WithParamInterface<ThrowParam> {};

} // namespace

TEST_P(ThrowingClosureTest, CountsAsNoIsLoggedAndFreesTheLabel) {
    const ThrowCase &c = GetParam().c;
    const QString operation = QString::fromLatin1(c.operation);
    // The answer is yes for the throwing validate to show that it is not used, and for waitGrace
    // so that the recovery ends at the check. For refresh, reauth and remint it has to be no, or
    // the recovery would be over before it reached them.
    fake->validateAnswer = operation == QStringLiteral("validate") || operation == QStringLiteral("waitGrace");
    // Sign-in is only tried after a refresh that did not work, so the reauth case needs a no here.
    // When refresh itself throws, its yes is never given.
    fake->refreshAnswer = operation != QStringLiteral("reauth");
    fake->reauthAnswer = true;
    fake->remintAnswer = true;
    fake->failures[operation] = GetParam().failure;

    EXPECT_EQ(recover(), c.outcome);
    EXPECT_EQ(texts(fake->calls), texts(c.calls));
    QStringList lines = c.earlierLines;
    // The failure's own line is logged between the lines of the steps before it and the line of
    // the step that follows from it.
    lines << QStringLiteral("Auth recovery [claude-code]: ") + operation + QStringLiteral(" failed: ") + operation +
                 QStringLiteral(" exploded");
    lines << c.laterLines;
    EXPECT_EQ(texts(fake->lines), texts(lines));
    EXPECT_FALSE(coordinator.isInFlight(claudeCode));
    EXPECT_EQ(coordinator.lastRemint(claudeCode).has_value(), c.outcome == RecoveryOutcome::reminted)
        << "a re-mint that threw starts no window";

    // The label is not stuck: the next rejection runs (past the cap, should this one have re-minted).
    fake->failures.clear();
    fake->now = fake->now.addSecs(600);
    fake->calls.clear();
    recover();
    EXPECT_TRUE(fake->calls.contains(QStringLiteral("waitGrace")));
}

INSTANTIATE_TEST_SUITE_P(Closures, ThrowingClosureTest, ::testing::ValuesIn(throwParams()), [](const auto &testInfo) {
    return std::string(testInfo.param.c.operation) + "_" + failureName(testInfo.param.failure);
});

TEST_F(AuthRecoveryCoordinatorTest, AnEmptyEnvironmentFailsEveryStepWithoutHanging) {
    AuthRecoveryCoordinator empty{AuthRecoveryEnvironment{}};
    EXPECT_EQ(runTask(empty.recover(claudeCode, rejectedKey)), RecoveryOutcome::failedReauth);
    EXPECT_FALSE(empty.isInFlight(claudeCode));
    // The second call shows that the first one released the label, as it would otherwise give
    // skippedInFlight. With no clock and no logger set either, the recovery has to do without
    // both.
    EXPECT_EQ(runTask(empty.recover(claudeCode, rejectedKey)), RecoveryOutcome::failedReauth);
}

TEST_F(AuthRecoveryCoordinatorTest, MissingOperationsAreLoggedByName) {
    AuthRecoveryEnvironment env = closures(fake);
    env.waitGrace = nullptr;
    env.refresh = nullptr;
    env.reauth = nullptr;
    AuthRecoveryCoordinator partial{std::move(env)};
    EXPECT_EQ(runTask(partial.recover(claudeCode, rejectedKey)), RecoveryOutcome::failedReauth);
    // Checked with ASSERT before the lines are indexed. The four are one for each missing
    // operation and the closing line of the recovery.
    ASSERT_EQ(fake->lines.size(), 4);
    EXPECT_TRUE(fake->lines[0].startsWith(QStringLiteral("Auth recovery [claude-code]: waitGrace failed: ")));
    EXPECT_TRUE(fake->lines[1].startsWith(QStringLiteral("Auth recovery [claude-code]: refresh failed: ")));
    EXPECT_TRUE(fake->lines[2].startsWith(QStringLiteral("Auth recovery [claude-code]: reauth failed: ")));
    EXPECT_EQ(fake->lines[3].toStdString(), "Auth recovery [claude-code]: re-authentication failed");
    // The removed closures never reach the fake, so only the key check is on record. Its default
    // answer is no, which sends the recovery on to the refresh.
    EXPECT_EQ(texts(fake->calls), texts({validateCall}));
}

TEST_F(AuthRecoveryCoordinatorTest, AThrowingLoggerDoesNotChangeTheOutcome) {
    fake->loggerThrows = true;
    fake->refreshAnswer = true;
    fake->remintAnswer = true;
    EXPECT_EQ(recover(), RecoveryOutcome::reminted);
    // Two lines mean that the logger was called again after it threw the first time.
    EXPECT_EQ(fake->lines.size(), 2);
    EXPECT_FALSE(coordinator.isInFlight(claudeCode));
}

TEST_F(AuthRecoveryCoordinatorTest, AFailingClockFallsBackToTheSystemClock) {
    for (const bool throws : {true, false}) {
        SCOPED_TRACE(throws ? "clock throws" : "clock gives no valid time");
        // A new fake for each round keeps the lines apart. The coordinator of the fixture still
        // holds the closures of the old one, hence the local coordinator below.
        fake = std::make_shared<FakeEnvironment>();
        fake->clockThrows = throws;
        fake->clockInvalid = !throws;
        fake->refreshAnswer = true;
        fake->remintAnswer = true;
        AuthRecoveryCoordinator local{closures(fake)};

        // The fallback time cannot be known in advance, so it is bracketed by two readings of the
        // system clock. The fake's own time lies in the past and would fall outside.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        EXPECT_EQ(runTask(local.recover(claudeCode, rejectedKey)), RecoveryOutcome::reminted);
        const QDateTime after = QDateTime::currentDateTimeUtc();
        const std::optional<QDateTime> minted = local.lastRemint(claudeCode);
        ASSERT_TRUE(minted && minted->isValid());
        EXPECT_LE(before, *minted);
        EXPECT_LE(*minted, after);
        // An exception is logged with its message; an invalid QDateTime has none, so the line says
        // that there was no valid time.
        const QString problem = throws ? QStringLiteral("clock exploded") : QStringLiteral("no valid time");
        EXPECT_EQ(texts(fake->lines), texts({"Auth recovery [claude-code]: session refreshed, re-minting",
                                             QStringLiteral("Auth recovery [claude-code]: clock failed (") + problem +
                                                 QStringLiteral("), using the system clock"),
                                             "Auth recovery [claude-code]: re-minted key in place"}));

        // Neither a missing nor an endless cap: the system's time keeps the window.
        EXPECT_EQ(runTask(local.recover(claudeCode, rejectedKey)), RecoveryOutcome::skippedCapped);
        EXPECT_FALSE(local.isInFlight(claudeCode));
    }
}

TEST_F(AuthRecoveryCoordinatorTest, AnOperationThatNeverAnswersTimesOutAsNo) {
    // 50 ms is far below the 10 s a gate waits, so the coordinator gives up on a held operation
    // long before the gate would let it go.
    AuthRecoveryCoordinator impatient{closures(fake), 50ms};
    EXPECT_EQ(impatient.operationTimeout(), 50ms);
    fake->refreshAnswer = true;
    fake->remintAnswer = true;
    fake->validateAnswer = true; // the late answer, which must be ignored
    auto graceGate = fake->hold(QStringLiteral("waitGrace"));
    auto validateGate = fake->hold(QStringLiteral("validate"));

    EXPECT_EQ(runTask(impatient.recover(claudeCode, rejectedKey)), RecoveryOutcome::reminted);
    EXPECT_EQ(texts(fake->calls), texts(fullRun(claudeCode, {"refresh"})));
    // A check that timed out counts as refused, not as unreachable: the recovery goes on to
    // refresh and re-mint. A timeout has a wording of its own, without the reason that follows
    // "failed:".
    EXPECT_EQ(texts(fake->lines), texts({"Auth recovery [claude-code]: waitGrace timed out",
                                         "Auth recovery [claude-code]: validate timed out",
                                         "Auth recovery [claude-code]: session refreshed, re-minting",
                                         "Auth recovery [claude-code]: re-minted key in place"}));
    EXPECT_FALSE(impatient.isInFlight(claudeCode));

    // The held operations end later; nothing more happens.
    const QDateTime mintedAt = fake->now;
    // Moves the time so that a re-mint recorded by a late answer would differ from mintedAt.
    fake->now = fake->now.addSecs(1);
    graceGate->open();
    validateGate->open();
    // Waits until both held operations have really gone on after their gates; checking right after
    // open() could pass simply because nothing had run yet.
    ASSERT_TRUE(waitUntil([&] { return graceGate->passed == 1 && validateGate->passed == 1; }));
    EXPECT_EQ(fake->lines.size(), 4);
    EXPECT_EQ(impatient.lastRemint(claudeCode), mintedAt);
}

#include "AuthRecoveryCoordinatorTest.moc"
