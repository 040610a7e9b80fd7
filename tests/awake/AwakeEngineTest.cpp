/*
 * Drives an engine against a faked machine, a hand-moved clock and a temporary home, and checks
 * what it decides to hold, what it tells the machine and what it writes to its log. Lines passed
 * to ingest() and changed settings queue an evaluation, while perform(), model().send() and
 * evaluate() take effect before they return, so tests call settle() where the queue matters. Time
 * moves by hand and the ticker runs only after start(), so most tests advance the clock and then
 * evaluate themselves. The engine is built at its first use, so a file it is meant to load has to
 * be written before that. Log entries are read newest first.
 */
#include "awake/AwakeEngine.h"

#include "FifoWatchdog.h"
#include "TempHome.h"
#include "awake/AwakeText.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "usage/LiveActivityWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <sys/stat.h>

using namespace std::chrono_literals;
using tarnwick::AwakeEngine;
using tarnwick::AwakeHold;
using tarnwick::AwakeIntent;
using tarnwick::AwakeLogEntry;
using tarnwick::AwakeOther;
using tarnwick::AwakePower;
using tarnwick::AwakeSession;
using tarnwick::AwakeSettings;
using tarnwick::AwakeSystem;
using tarnwick::AwakeText;
using tarnwick::platform::ManualClock;
using tarnwick::platform::Preferences;
using tarnwick::test::FifoWatchdog;
using tarnwick::test::TempHome;
using Kind = AwakeLogEntry::Kind;
using json = nlohmann::json;

namespace {

// Written in UTC, so the names of files set aside, which carry a UTC time, can be spelled out in
// the tests: a clock still at t0 gives 20250601T100000Z.
const QDateTime t0 = QDateTime::fromString(QStringLiteral("2025-06-01T10:00:00.000Z"), Qt::ISODateWithMs);

// What the engine asks of the machine, set by the test; every call is counted.
struct FakeMachine {
    bool holding = false;
    int holdCalls = 0;
    int releases = 0; // setHolding(false) calls
    AwakePower power;
    bool hot = false;
    bool lowPower = false;
    QList<AwakeOther> others;
    QSet<QString> running;
    std::function<void()> runningChanged; // the engine's action

    // The closures capture this record by address, so the FakeMachine must stay in place and
    // outlive the engine that got them.
    AwakeSystem system() {
        AwakeSystem record;
        // Counts the call even when the state stays the same, which lets tests tell a repeated
        // request from none at all.
        record.setHolding = [this](bool on) {
            ++holdCalls;
            if (!on)
                ++releases;
            holding = on;
        };
        record.power = [this] { return power; };
        record.isHot = [this] { return hot; };
        record.lowPowerMode = [this] { return lowPower; };
        record.others = [this] { return others; };
        record.runningPrograms = [this] { return running; };
        record.watchRunningPrograms = [this](std::function<void()> changed) { runningChanged = std::move(changed); };
        return record;
    }
};

// Converted to UTC first, so the text ends in Z and names the same instant in whatever time zone
// the test runs.
std::string stamp(const QDateTime &at) {
    return at.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// A user's line, after which the session counts as working. Its cwd ends in web-app, and that is
// the project the engine names, whatever folder the log lies in.
QByteArray prompt(const QDateTime &at) {
    return QByteArray::fromStdString(
        R"({"type":"user","cwd":"/home/me/src/web-app","message":{"role":"user","content":"Fix the build"},)"
        R"("uuid":"u1","timestamp":")" +
        stamp(at) + R"("})");
}

// An assistant's line whose stop reason ends the turn, so the session counts as finished. The time
// is part of the message id too, so turns ended at different times are different messages.
QByteArray endTurn(const QDateTime &at) {
    return QByteArray::fromStdString(
        R"({"type":"assistant","cwd":"/home/me/src/web-app","message":{"id":"msg_)" + stamp(at) +
        R"(","type":"message","role":"assistant","content":[{"type":"text","text":"Done."}],)"
        R"("stop_reason":"end_turn","usage":{"input_tokens":3,"output_tokens":9}},"timestamp":")" +
        stamp(at) + R"("})");
}

// Uses the name for both the folder and the file: "app" gives
// /home/me/.claude/projects/-home-me-src-app/app.jsonl. This path is also the session's id in the
// skipped set and the cutoffs.
QString claudeLog(const QString &name) {
    return QStringLiteral("/home/me/.claude/projects/-home-me-src-") + name + QLatin1Char('/') + name +
           QStringLiteral(".jsonl");
}

class AwakeEngineTest : public ::testing::Test {
protected:
    // Built on demand, so a test can first write the log file or set up the machine. After
    // reopen() the next call builds a new engine on the same preferences, log file, clock and
    // machine.
    AwakeEngine &engine() {
        if (!engine_)
            engine_ = std::make_unique<AwakeEngine>(machine.system(), preferences, logFile, clock);
        return *engine_;
    }
    // Destroys the engine without building another. What it held in memory is gone, and the next
    // engine() has just what was stored.
    void reopen() { engine_.reset(); }

    // A line batch for a log, dated now.
    void work(const QString &path) { engine().ingest(path, {prompt(clock.now())}, std::nullopt); }
    void finish(const QString &path) { engine().ingest(path, {endTurn(clock.now())}, std::nullopt); }
    // Runs the events posted so far, the queued evaluation among them. An evaluation that queues
    // another may need a second call.
    void settle() { QCoreApplication::processEvents(); }
    // Changes a copy and hands it back whole, so settings the test does not touch keep their
    // present values.
    void changeSettings(const std::function<void(AwakeSettings &)> &change) {
        AwakeSettings settings = engine().model().settings();
        change(settings);
        engine().model().setSettings(settings);
    }
    AwakeHold hold() { return engine().model().hold(); }
    QList<AwakeLogEntry> log() { return engine().model().log(); }
    // Gives a null value when the file can't be opened. Its size is 0, so a size check then fails
    // as an expectation instead of throwing.
    json fileLog() const {
        QFile file(logFile);
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        return json::parse(file.readAll().toStdString());
    }

    // Members are destroyed in reverse order, so engine_ stays last: it goes while the home,
    // preferences, clock and machine it uses still exist. logFile is made from home and has to
    // follow it.
    TempHome home;
    Preferences preferences{home.file(QStringLiteral("config/preferences.json"))};
    QString logFile = home.file(QStringLiteral("data/Tarnwick/awake-log.json"));
    ManualClock clock{t0};
    FakeMachine machine;
    std::unique_ptr<AwakeEngine> engine_;
};

} // namespace

// The end of a timer is exclusive: a timer until t0 is already over at t0, and one until t0 + 1 s
// holds until the clock reaches that second.
TEST_F(AwakeEngineTest, ATimerEndingNowHoldsNothingAndOneSecondLaterHolds) {
    engine().perform(AwakeIntent::keepAwake(t0));
    EXPECT_TRUE(hold().isNone());
    EXPECT_FALSE(engine().timer().has_value());
    EXPECT_FALSE(machine.holding);

    engine().perform(AwakeIntent::keepAwake(t0.addSecs(1)));
    EXPECT_EQ(hold(), AwakeHold::timer(t0.addSecs(1)));
    EXPECT_TRUE(machine.holding);
    clock.advance(1s);
    engine().evaluate();
    EXPECT_TRUE(hold().isNone());
    EXPECT_FALSE(machine.holding);
    // Two entries, not three or four: the timer that was over when it was asked for left no trace
    // in the log.
    ASSERT_EQ(log().size(), 2);
    EXPECT_EQ(log().at(0).kind, Kind::slept);
    EXPECT_EQ(log().at(0).detail, QStringLiteral("The timer ran out"));
    EXPECT_EQ(log().at(1).kind, Kind::stayed);
    EXPECT_EQ(log().at(1).detail, QStringLiteral("Timer until ") + AwakeText::clockTime(t0.addSecs(1)));
}

TEST_F(AwakeEngineTest, KeepAwakeWithoutAnEndHoldsUntilTheUserLetsGo) {
    // Takes away the longest holding time, which could otherwise end this hold during the 20 hours
    // that follow.
    changeSettings([](AwakeSettings &settings) { settings.longestHours.reset(); });
    engine().perform(AwakeIntent::keepAwake(std::nullopt));
    for (int beat = 0; beat < 20; ++beat) {
        clock.advance(1h);
        engine().evaluate();
        ASSERT_EQ(hold(), AwakeHold::timer(std::nullopt)) << beat;
    }
    // The start of the hold stays at the moment it began; the 20 evaluations since have not moved
    // it.
    EXPECT_EQ(engine().holdingSince(), t0);
    engine().model().send(AwakeIntent::letSleep());
    EXPECT_TRUE(hold().isNone());
    EXPECT_FALSE(engine().timer().has_value());
    EXPECT_FALSE(engine().holdingSince().has_value());
    ASSERT_EQ(log().size(), 2);
    EXPECT_EQ(log().at(1).title, QStringLiteral("Stayed awake"));
    EXPECT_EQ(log().at(1).detail, QStringLiteral("Until you say"));
    EXPECT_EQ(log().at(0).title, QStringLiteral("Let the computer sleep"));
    EXPECT_EQ(log().at(0).detail, QStringLiteral("You said so"));
}

TEST_F(AwakeEngineTest, LetSleepSkipsTheWorkingAgentsAndTheirLinesStartNoQuietTime) {
    work(claudeLog(QStringLiteral("one")));
    work(claudeLog(QStringLiteral("two")));
    engine().evaluate();
    EXPECT_EQ(hold(), AwakeHold::agents());
    EXPECT_EQ(log().at(0).detail, QStringLiteral("2 agents working"));

    // Letting sleep puts the sessions working at that moment in the skipped set and notes the
    // time, so the same agents can't bring the hold back at the next evaluation.
    engine().perform(AwakeIntent::letSleep());
    EXPECT_TRUE(hold().isNone());
    EXPECT_EQ(engine().skipped(), (QSet<QString>{claudeLog(QStringLiteral("one")), claudeLog(QStringLiteral("two"))}));
    EXPECT_EQ(engine().quietFrom(), t0);
    EXPECT_EQ(log().at(0).detail, QStringLiteral("You said so"));

    // A skipped session that goes on writing stays skipped, however new its lines are.
    clock.advance(1min);
    work(claudeLog(QStringLiteral("one")));
    engine().evaluate();
    EXPECT_TRUE(hold().isNone());

    // One stops working: it leaves the skipped set, and what it wrote up to then still starts no quiet time.
    clock.advance(1min);
    finish(claudeLog(QStringLiteral("two")));
    engine().evaluate();
    EXPECT_EQ(engine().skipped(), QSet<QString>{claudeLog(QStringLiteral("one"))});
    // The cutoff falls on the same instant as the finishing line, t0 + 2 min, and a line exactly
    // at the cutoff does not count. The next one, at t0 + 3 min, lies past it and starts a quiet
    // time.
    EXPECT_EQ(engine().cutoffs().value(claudeLog(QStringLiteral("two"))), clock.now());
    EXPECT_TRUE(hold().isNone());
    EXPECT_FALSE(machine.holding);

    // New activity of it afterwards counts again.
    clock.advance(1min);
    finish(claudeLog(QStringLiteral("two")));
    engine().evaluate();
    // 600 seconds are the 10 quiet minutes in force here, so this quiet time runs from t0 + 3 min
    // to t0 + 13 min.
    EXPECT_EQ(hold(), AwakeHold::quiet(clock.now(), clock.now().addSecs(600)));
}

TEST_F(AwakeEngineTest, ASessionLeavingTheSkippedSetKeepsTheOtherSessionsQuietTime) {
    const QString skippedLog = claudeLog(QStringLiteral("skipped"));
    const QString otherLog = claudeLog(QStringLiteral("other"));
    work(skippedLog);
    work(otherLog);
    // Skips a single session. Unlike letting sleep this sets no quietFrom, which would cut off the
    // other session's quiet time as well.
    engine().perform(AwakeIntent::skip(skippedLog, true));
    EXPECT_EQ(hold(), AwakeHold::agents());

    clock.advance(1min);
    finish(otherLog);
    engine().evaluate();
    // Kept because the clock moves on: the quiet time must still be t0 + 1 min to t0 + 11 min
    // after the skipped session ends at t0 + 3 min.
    const QDateTime otherDone = clock.now();
    EXPECT_EQ(hold(), AwakeHold::quiet(otherDone, otherDone.addSecs(600)));

    // The skipped one ends: its own lines start no quiet time, and the other's quiet time runs on.
    clock.advance(2min);
    finish(skippedLog);
    engine().evaluate();
    EXPECT_TRUE(engine().skipped().isEmpty());
    EXPECT_FALSE(engine().quietFrom().has_value());
    EXPECT_EQ(hold(), AwakeHold::quiet(otherDone, otherDone.addSecs(600)));

    // Now t0 + 11 min, exactly the end of the quiet time. The end itself no longer holds.
    clock.advance(8min);
    engine().evaluate();
    EXPECT_TRUE(hold().isNone());
    EXPECT_EQ(log().at(0).detail, QStringLiteral("10 quiet minutes after the last agent finished"));
}

TEST_F(AwakeEngineTest, SkippingTheOnlyWorkingSessionReleasesAndUnskippingHoldsAgain) {
    const QString path = claudeLog(QStringLiteral("app"));
    work(path);
    engine().evaluate();
    EXPECT_EQ(log().at(0).detail, QStringLiteral("Claude Code working in web-app"));
    // Sent through the model, as a view would do it. The engine has evaluated by the time send()
    // returns, so no settle() is needed before reading the hold.
    engine().model().send(AwakeIntent::skip(path, true));
    EXPECT_TRUE(hold().isNone());
    EXPECT_TRUE(engine().model().sessions().at(0).ignored);
    engine().model().send(AwakeIntent::skip(path, false));
    EXPECT_EQ(hold(), AwakeHold::agents());
    EXPECT_TRUE(machine.holding);
}

TEST_F(AwakeEngineTest, ABurstOfLinesAndASettingsChangeCostOneQueuedEvaluation) {
    // Evaluates once up front, so that the count taken next is a settled baseline.
    engine().evaluate();
    const quint64 before = engine().evaluations();
    work(claudeLog(QStringLiteral("a")));
    work(claudeLog(QStringLiteral("b")));
    engine().ingest(QStringLiteral("/home/me/.codex/sessions/2025/06/01/rollout-x.jsonl"),
                    {QByteArrayLiteral(R"({"timestamp":"2025-06-01T10:00:00.000Z","type":"session_meta",)"
                                       R"("payload":{"cwd":"/home/me/src/api"}})")},
                    std::nullopt);
    // The fourth cause in a row after three batches of lines. They share one queued evaluation,
    // which runs when control is back in the event loop.
    changeSettings([](AwakeSettings &settings) { settings.quietMinutes = 20; });
    EXPECT_TRUE(engine().evaluationQueued());
    EXPECT_EQ(engine().evaluations(), before);
    settle();
    EXPECT_EQ(engine().evaluations(), before + 1);
    EXPECT_FALSE(engine().evaluationQueued());
    EXPECT_EQ(hold(), AwakeHold::agents());
    // A second pass shows that this evaluation did not queue a further one.
    settle();
    EXPECT_EQ(engine().evaluations(), before + 1);
    EXPECT_EQ(AwakeSettings::load(preferences).quietMinutes, 20);
}

// A machine whose running programs are read in the background says when they changed: one queued evaluation,
// and nothing once the engine is gone.
TEST_F(AwakeEngineTest, ChangedRunningProgramsQueueAnEvaluation) {
    engine().evaluate();
    // The engine must have handed over its action by now; calling an empty std::function would
    // throw.
    ASSERT_TRUE(machine.runningChanged);
    const quint64 before = engine().evaluations();
    machine.running = {AwakeSystem::cliCodex};
    machine.runningChanged();
    machine.runningChanged();
    EXPECT_TRUE(engine().evaluationQueued());
    settle();
    EXPECT_EQ(engine().evaluations(), before + 1);

    // A copy outlives the engine, as it could in a background reader that reports late. Calling it
    // must not reach the destroyed engine, and settle() would run whatever it had posted.
    const std::function<void()> changed = machine.runningChanged;
    reopen();
    changed();
    settle();
}

TEST_F(AwakeEngineTest, AnOpenedAppIsPublishedRunningButStoredNotRunning) {
    changeSettings([](AwakeSettings &settings) {
        // Turns one app on and the others off, so that the hold can name just Codex.
        for (AwakeSettings::App &app : settings.apps)
            app.on = app.id == AwakeSystem::cliCodex;
    });
    settle();
    machine.running = {AwakeSystem::cliCodex};
    const quint64 before = engine().evaluations();
    // Run directly, this is the first of the two evaluations counted below. It finds Codex running
    // and publishes that in the model's settings, and the change of settings queues the second.
    engine().evaluate();
    for (const AwakeSettings::App &app : engine().model().settings().apps)
        EXPECT_EQ(app.running, app.id == AwakeSystem::cliCodex) << app.id.toStdString();
    EXPECT_EQ(hold(), AwakeHold::apps({QStringLiteral("Codex")}));
    // Whether an app runs is read from the machine at each evaluation. Stored, it would be out of
    // date at the next launch.
    for (const AwakeSettings::App &app : AwakeSettings::load(preferences).apps)
        EXPECT_FALSE(app.running) << app.id.toStdString();
    EXPECT_TRUE(engine().evaluationQueued());
    settle();
    // The second evaluation publishes the same flags, so nothing changes and the chain ends:
    // before + 2, even after another pass.
    settle();
    EXPECT_EQ(engine().evaluations(), before + 2);
}

TEST_F(AwakeEngineTest, LettingSleepReleasesTheOpenAppsUntilTheyChange) {
    changeSettings([](AwakeSettings &settings) {
        for (AwakeSettings::App &app : settings.apps)
            app.on = true;
    });
    machine.running = {AwakeSystem::cliClaude, AwakeSystem::cliCodex};
    engine().evaluate();
    EXPECT_EQ(hold(), AwakeHold::apps({QStringLiteral("Claude Code"), QStringLiteral("Codex")}));
    // The engine remembers which apps were open when it let go. While the same ones stay open,
    // they do not hold again.
    engine().perform(AwakeIntent::letSleep());
    EXPECT_TRUE(hold().isNone());
    EXPECT_EQ(log().at(0).detail, QStringLiteral("You said so"));
    clock.advance(15s);
    engine().evaluate();
    EXPECT_TRUE(hold().isNone());

    // Codex closes, so the open apps differ from those released. The release is dropped, and
    // Claude Code, still open, holds again.
    machine.running = {AwakeSystem::cliClaude};
    engine().evaluate();
    EXPECT_FALSE(engine().appsReleased().has_value());
    EXPECT_EQ(hold(), AwakeHold::apps({QStringLiteral("Claude Code")}));

    machine.running = {};
    engine().evaluate();
    EXPECT_EQ(log().at(0).detail, QStringLiteral("Claude Code closed"));
}

TEST_F(AwakeEngineTest, TheBatteryLimitIsLoggedOnceAndPluggingInHoldsAgain) {
    work(claudeLog(QStringLiteral("app")));
    // On battery at 10%, below the limit of 20% in force here. The limit wins over the working
    // agent from the first evaluation on.
    machine.power = AwakePower{false, 10, false};
    engine().evaluate();
    EXPECT_TRUE(hold().isNone());
    EXPECT_FALSE(machine.holding);
    // There was no hold before, so no "Stayed awake" comes first. The one entry tells the limit in
    // its title and what it kept from holding in its detail.
    ASSERT_EQ(log().size(), 1);
    EXPECT_EQ(log().at(0).kind, Kind::stopped);
    EXPECT_EQ(log().at(0).title, QStringLiteral("Let go at 20% battery"));
    EXPECT_EQ(log().at(0).detail, QStringLiteral("Claude Code working in web-app"));
    // The limit applies at each of these beats, but an entry is written when it sets in, not while
    // it lasts.
    for (int beat = 0; beat < 3; ++beat) {
        clock.advance(15s);
        engine().evaluate();
    }
    EXPECT_EQ(log().size(), 1);

    machine.power = AwakePower{true, 10, false};
    engine().evaluate();
    EXPECT_EQ(hold(), AwakeHold::agents());
    ASSERT_EQ(log().size(), 2);
    EXPECT_EQ(log().at(0).title, QStringLiteral("Stayed awake"));
    // The hold counts from the evaluation that took it up, t0 + 45 s, and not from the agent's
    // line at t0.
    EXPECT_EQ(engine().holdingSince(), clock.now());
}

TEST_F(AwakeEngineTest, ALimitReplacedByAnotherIsLoggedAgain) {
    work(claudeLog(QStringLiteral("app")));
    machine.lowPower = true;
    engine().evaluate();
    EXPECT_EQ(log().at(0).title, QStringLiteral("Let go for power saver"));
    // One limit gives way to another with no hold in between. The hold stays none, so the log has
    // to follow the reason and not just whether the computer is held.
    machine.lowPower = false;
    machine.hot = true;
    engine().evaluate();
    ASSERT_EQ(log().size(), 2);
    EXPECT_EQ(log().at(0).title, QStringLiteral("Let go because the computer ran hot"));
}

TEST_F(AwakeEngineTest, HoldingTooLongLatchesLikeLettingSleep) {
    changeSettings([](AwakeSettings &settings) { settings.longestHours = 2; });
    engine().perform(AwakeIntent::keepAwake(std::nullopt));
    // One second past the longest time. The agent's line comes at the same moment, so without a
    // latch it would take over from the timer and hold on.
    clock.advance(2h + 1s);
    work(claudeLog(QStringLiteral("app")));
    engine().evaluate();
    EXPECT_TRUE(hold().isNone());
    EXPECT_FALSE(machine.holding);
    // The latch clears the timer, skips the working session and sets quietFrom to now, the same
    // state that letting sleep leaves behind.
    EXPECT_FALSE(engine().timer().has_value());
    EXPECT_EQ(engine().skipped(), QSet<QString>{claudeLog(QStringLiteral("app"))});
    EXPECT_EQ(engine().quietFrom(), clock.now());
    ASSERT_EQ(log().size(), 2);
    EXPECT_EQ(log().at(0).kind, Kind::stopped);
    EXPECT_EQ(log().at(0).title, QStringLiteral("Let go after 2 hours awake"));

    // At the next beat the agent is still working but skipped, so the computer is neither held
    // again nor a second entry written.
    clock.advance(15s);
    engine().evaluate();
    EXPECT_TRUE(hold().isNone());
    EXPECT_EQ(log().size(), 2);
}

// Starting again first stops what the first start set up, which lets the machine go once, and then
// evaluates, which holds it again because the timer is still there.
TEST_F(AwakeEngineTest, ASecondStartReleasesAndRenewsTheWatcherAndTheBeat) {
    engine().perform(AwakeIntent::keepAwake(std::nullopt));
    engine().start(home.path());
    const tarnwick::LiveActivityWatcher *first = engine().watcher();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(engine().ticker().isActive());
    // In milliseconds: the beat is the 15 seconds by which other tests advance the clock.
    EXPECT_EQ(engine().ticker().interval(), 15'000);
    const int releases = machine.releases;
    engine().start(home.path());
    EXPECT_EQ(machine.releases, releases + 1);
    EXPECT_NE(engine().watcher(), nullptr);
    EXPECT_TRUE(engine().ticker().isActive());
    EXPECT_TRUE(machine.holding);
    EXPECT_EQ(hold(), AwakeHold::timer(std::nullopt));
    // Stopping lets the machine go even though the timer has no end, so no hold outlasts the
    // watching.
    engine().stopWatching();
    EXPECT_EQ(engine().watcher(), nullptr);
    EXPECT_FALSE(engine().ticker().isActive());
    EXPECT_FALSE(machine.holding);
}

TEST_F(AwakeEngineTest, PrimedTailsCostOneEvaluationOnceAllAreIn) {
    // The watcher reads real files here, which get the present time when they are written. The
    // clock is moved to it so that the stamps in the lines and the times of the files agree.
    clock.setNow(QDateTime::currentDateTimeUtc());
    QByteArray tail;
    for (int i = 0; i < 300; ++i)
        tail += prompt(clock.now()) + '\n';
    // Two logs of 300 lines each. Both files are named s.jsonl and their lines carry the same cwd,
    // yet they count as two sessions, as their paths differ.
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")})
        home.write(QStringLiteral(".claude/projects/-home-me-src-%1/s.jsonl").arg(name), tail);
    engine().start(home.path());
    // Taken after start(), which may evaluate itself, so the count below covers just what the 600
    // primed lines cause.
    const quint64 afterStart = engine().evaluations();
    // Connected before the event loop runs again; wait() then runs it until the watcher reports or
    // 10 seconds have passed.
    QSignalSpy started(engine().watcher(), &tarnwick::LiveActivityWatcher::watchingStarted);
    ASSERT_TRUE(started.wait(10000));
    settle();
    EXPECT_EQ(engine().evaluations(), afterStart + 1);
    EXPECT_EQ(engine().model().sessions().size(), 2);
}

TEST_F(AwakeEngineTest, EveryEvaluationPublishesNowAndTheMachine) {
    machine.others = {
        AwakeOther{QStringLiteral("pid-7"), QStringLiteral("caffeine"), AwakeSystem::keepAwakeReason, t0}};
    machine.power = AwakePower{false, 55, true};
    // Set up before the clock moves, so it catches the one change of the model's time that the
    // evaluation makes.
    QSignalSpy nows(&engine().model(), &tarnwick::AwakeModel::nowChanged);
    clock.advance(15s);
    engine().evaluate();
    EXPECT_EQ(engine().model().now(), clock.now());
    EXPECT_EQ(engine().model().others(), machine.others);
    EXPECT_EQ(engine().model().power(), machine.power);
    EXPECT_EQ(nows.size(), 1);
    // Nothing has changed since the last evaluation, yet the machine is told its state again. It
    // has to accept a repeated setHolding with the same value.
    const int calls = machine.holdCalls;
    engine().evaluate();
    EXPECT_EQ(machine.holdCalls, calls + 1);
}

// Needs no fixture: statusText is static and makes its text from the hold, the sessions and the
// quiet minutes passed to it.
TEST(AwakeEngineStatus, Texts) {
    const QDateTime end = t0.addSecs(3600);
    // Leaves ignored at its default, so the sessions built here count as working agents until a
    // case changes them.
    const auto working = [](const QString &id, AwakeSession::Tool tool, const QString &project) {
        AwakeSession session;
        session.id = id;
        session.tool = tool;
        session.project = project;
        session.state = AwakeSession::State::working;
        return session;
    };
    const AwakeSession claude =
        working(claudeLog(QStringLiteral("app")), AwakeSession::Tool::claude, QStringLiteral("app"));
    const AwakeSession codex =
        working(QStringLiteral("/c/.codex/sessions/x.jsonl"), AwakeSession::Tool::codex, QStringLiteral("api"));
    AwakeSession ignoredCodex = codex;
    ignoredCodex.ignored = true;
    AwakeSession finished = claude;
    finished.state = AwakeSession::State::finished;
    // Finished and ignored sessions are not counted for the agents' text. With none left it is the
    // plain "Agents working", with one it names tool and project, with more it gives their number.
    // The quiet case spans an hour but says 10 minutes, as that number comes from the argument and
    // not from the span. With no hold there is no text, even beside a working session.
    const struct {
        AwakeHold hold;
        QList<AwakeSession> sessions;
        QString text;
    } cases[] = {
        {AwakeHold::agents(), {}, QStringLiteral("Agents working")},
        {AwakeHold::agents(), {ignoredCodex}, QStringLiteral("Agents working")},
        {AwakeHold::agents(), {finished, codex}, QStringLiteral("Codex working in api")},
        {AwakeHold::agents(), {claude}, QStringLiteral("Claude Code working in app")},
        {AwakeHold::agents(), {claude, codex}, QStringLiteral("2 agents working")},
        {AwakeHold::timer(std::nullopt), {}, QStringLiteral("Until you say")},
        {AwakeHold::timer(end), {}, QStringLiteral("Timer until ") + AwakeText::clockTime(end)},
        {AwakeHold::apps({QStringLiteral("Codex"), QStringLiteral("Claude")}),
         {},
         QStringLiteral("Codex and Claude open")},
        {AwakeHold::quiet(t0, end), {}, QStringLiteral("Waiting 10 minutes after the last agent")},
        {AwakeHold::none(), {claude}, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AwakeEngine::statusText(c.hold, c.sessions, 10), c.text) << c.text.toStdString();
}

// The log.

TEST_F(AwakeEngineTest, AgentsThenAQuietTimeThenNothingLogTwoEntries) {
    // Agents hold from t0, the quiet time from t0 + 1 min, and at t0 + 11 min it is over. Passing
    // from one hold to the next writes no entry; the start and the end of being held do.
    const QString path = claudeLog(QStringLiteral("app"));
    work(path);
    engine().evaluate();
    clock.advance(1min);
    finish(path);
    engine().evaluate();
    EXPECT_TRUE(hold().as<AwakeHold::Quiet>());
    EXPECT_EQ(log().size(), 1);
    clock.advance(10min);
    engine().evaluate();
    ASSERT_EQ(log().size(), 2);
    EXPECT_EQ(log().at(0).kind, Kind::slept);
    EXPECT_EQ(log().at(0).detail, QStringLiteral("10 quiet minutes after the last agent finished"));
    EXPECT_EQ(log().at(0).date, clock.now());
    EXPECT_EQ(log().at(1).kind, Kind::stayed);
    EXPECT_EQ(log().at(1).detail, QStringLiteral("Claude Code working in web-app"));
    EXPECT_EQ(log().at(1).date, t0);
    EXPECT_NE(log().at(0).id, log().at(1).id);

    // On disk in the same order, with exactly the five keys and dates counted from 2001.
    const json stored = fileLog();
    ASSERT_TRUE(stored.is_array());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["kind"], "slept");
    EXPECT_EQ(stored[1]["kind"], "stayed");
    // 978307200 is the number of seconds from 1970 to 2001, both in UTC. For t0 that makes
    // 1748772000 - 978307200 = 770464800.
    EXPECT_EQ(stored[1]["date"].get<double>(), double(t0.toSecsSinceEpoch() - 978307200));
    // A UUID without braces: 32 hex digits and 4 hyphens.
    EXPECT_EQ(stored[1]["id"].get<std::string>().size(), 36u);
    EXPECT_EQ(stored[1].size(), 5u);
    for (const char *key : {"id", "date", "kind", "title", "detail"})
        EXPECT_TRUE(stored[1].contains(key)) << key;

    // The new engine has its entries from the file, so this checks reading as well as writing.
    reopen();
    EXPECT_EQ(log().size(), 2);
    EXPECT_EQ(log().at(1).detail, QStringLiteral("Claude Code working in web-app"));
}

TEST_F(AwakeEngineTest, LettingSleepDuringAQuietTimeKeepsTheQuietDetail) {
    const QString path = claudeLog(QStringLiteral("app"));
    work(path);
    // Both lines come before the first evaluation, so it finds the session finished and goes
    // straight to the quiet time, without a hold for agents.
    finish(path);
    engine().evaluate();
    EXPECT_TRUE(hold().as<AwakeHold::Quiet>());
    // Cut short by the user, the entry still gives the quiet time as its reason. During other
    // holds the same intent logs "You said so".
    engine().perform(AwakeIntent::letSleep());
    EXPECT_EQ(log().at(0).detail, QStringLiteral("10 quiet minutes after the last agent finished"));
}

namespace {

// Makes a log file's content, newest first: the dates fall by a second per entry, and the detail
// carries the index, so a test can see which entries were dropped. The ids are real UUIDs because
// decoding refuses others.
json entries(int count) {
    json array = json::array();
    for (int i = 0; i < count; ++i) {
        array.push_back({{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                         {"date", 770000000.0 - i},
                         {"kind", "stayed"},
                         {"title", "Stayed awake"},
                         {"detail", "entry " + std::to_string(i)}});
    }
    return array;
}

} // namespace

TEST_F(AwakeEngineTest, TheLogKeepsAtMost200NewestFirstButLoadsALongerFileWhole) {
    home.write(QStringLiteral("data/Tarnwick/awake-log.json"), QByteArray::fromStdString(entries(250).dump()));
    // The first use of the engine, so it loads the 250 entries here. Loading does not shorten the
    // list.
    EXPECT_EQ(log().size(), 250);
    EXPECT_EQ(log().at(249).detail, QStringLiteral("entry 249"));
    engine().perform(AwakeIntent::keepAwake(std::nullopt));
    // Adding an entry is what cuts the list to 200. The new one is at 0, entries 0 to 198 follow
    // at 1 to 199, and the oldest 51 are dropped, in memory and on disk.
    ASSERT_EQ(log().size(), 200);
    EXPECT_EQ(log().at(0).detail, QStringLiteral("Until you say"));
    EXPECT_EQ(log().at(199).detail, QStringLiteral("entry 198"));
    EXPECT_EQ(fileLog().size(), 200u);
    EXPECT_EQ(fileLog()[199]["detail"], "entry 198");
}

TEST_F(AwakeEngineTest, AFileThatDoesNotDecodeStartsEmptyAndIsKeptAside) {
    json broken = entries(3);
    // One entry without a detail is enough: the two good ones are not loaded either, so the list
    // can't be silently missing some.
    broken[1].erase("detail");
    const QByteArray bytes = QByteArray::fromStdString(broken.dump());
    home.write(QStringLiteral("data/Tarnwick/awake-log.json"), bytes);
    EXPECT_TRUE(log().isEmpty());
    // Moves the clock between loading and the first write. The name ends in 100001Z and not
    // 100000Z, which shows that the old file is set aside when the first entry is written, not
    // when it fails to load.
    clock.advance(1s);
    const QString aside = logFile + QStringLiteral(".damaged-20250601T100001Z");
    EXPECT_FALSE(QFile::exists(aside));
    engine().perform(AwakeIntent::keepAwake(std::nullopt));
    EXPECT_EQ(fileLog().size(), 1u);
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes);
    // Only once: later entries replace the new file.
    engine().perform(AwakeIntent::letSleep());
    EXPECT_EQ(fileLog().size(), 2u);
    // The log and the one file set aside; a second write must not set aside the log written by the
    // first.
    EXPECT_EQ(QDir(home.file(QStringLiteral("data/Tarnwick"))).entryList(QDir::Files).size(), 2);
}

TEST_F(AwakeEngineTest, DecodingRefusesEveryMalformedFile) {
    // Among them are an object in place of the array, an entry that is no object, an id that is no
    // UUID, a date given as text and an unknown kind. The last three have the five keys, so the
    // value itself is what is refused.
    const QByteArray cases[] = {
        "",
        "{}",
        "[1]",
        R"([{"id":"x","date":1,"kind":"stayed","title":"","detail":""}])",
        R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","date":"1","kind":"stayed","title":"","detail":""}])",
        R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","date":1,"kind":"woke","title":"","detail":""}])",
    };
    for (const QByteArray &bytes : cases)
        EXPECT_FALSE(AwakeEngine::decodeLog(bytes).has_value()) << bytes.toStdString();
    // An array without entries is a valid log. The result is an empty list, which callers must
    // tell apart from nullopt, the answer for a refused file.
    EXPECT_EQ(AwakeEngine::decodeLog("[]"), QList<AwakeLogEntry>{});
}

TEST_F(AwakeEngineTest, AFolderWhereTheLogBelongsKeepsTheLogInMemory) {
    home.mkdir(QStringLiteral("data/Tarnwick/awake-log.json"));
    // The write can't succeed on a folder. The entry must still be in the model, and the folder
    // must be left where it is.
    engine().perform(AwakeIntent::keepAwake(std::nullopt));
    EXPECT_EQ(log().size(), 1);
    EXPECT_TRUE(QFileInfo(logFile).isDir());
}

TEST_F(AwakeEngineTest, AFifoWhereTheLogBelongsNeitherHoldsTheLaunchNorIsReplaced) {
    home.mkdir(QStringLiteral("data/Tarnwick"));
    // Opening a FIFO for reading normally blocks until someone opens it for writing, so an engine
    // that simply opened its log would hang while it is being built.
    ASSERT_EQ(::mkfifo(QFile::encodeName(logFile).constData(), 0600), 0);
    // In place before log() builds the engine, so it covers both the loading and the write that
    // follows.
    FifoWatchdog watchdog({logFile});
    EXPECT_TRUE(log().isEmpty());
    engine().perform(AwakeIntent::keepAwake(std::nullopt));
    EXPECT_TRUE(watchdog.finish()) << "the launch opened the FIFO";
    EXPECT_EQ(log().size(), 1);
    struct stat info {};
    // lstat looks at the path itself and follows no link, so it tells whether the FIFO is still
    // there or a regular file has taken its place.
    ASSERT_EQ(::lstat(QFile::encodeName(logFile).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(AwakeEngineTest, AFileTooLargeToReadIsKeptAsideWhole) {
    // Spaces after a JSON value are allowed, so the two entries would decode. What rules the file
    // out is its size, a little over 16 MiB.
    const QByteArray bytes = QByteArray::fromStdString(entries(2).dump()) + QByteArray(16 * 1024 * 1024, ' ');
    home.write(QStringLiteral("data/Tarnwick/awake-log.json"), bytes);
    EXPECT_TRUE(log().isEmpty());
    engine().perform(AwakeIntent::keepAwake(std::nullopt));
    EXPECT_EQ(fileLog().size(), 1u);
    // The clock has not moved since t0, hence 100000Z. The file set aside must hold the old bytes
    // in full, spaces included, and not just a part that was read.
    QFile kept(logFile + QStringLiteral(".damaged-20250601T100000Z"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes);
}
