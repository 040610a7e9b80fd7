/*
 * Runs a CrewWatcher against a temporary home folder and checks what it makes of changed paths:
 * agent definitions and memory files lead to a refresh of the TeamMonitor, while subagent
 * transcripts mark a crew member as working until it falls quiet. Some tests pass paths straight
 * to handle() and move the clock by hand, so quiet periods need no sleeping; others start real
 * file watches and wait for the effect. The fixture installs one member first and counts how often
 * the crew is loaded.
 */
#include "crew/engine/CrewWatcher.h"

#include "LogMark.h"
#include "RunTask.h"
#include "TempHome.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewKeeper.h"
#include "crew/engine/CrewRole.h"
#include "crew/team/TeamMonitor.h"
#include "platform/Clock.h"
#include "service/DebugLog.h"
#include "usage/LiveActivityWatcher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTimeZone>

#include <atomic>
#include <memory>

using tarnwick::CrewInstaller;
using tarnwick::CrewKeeper;
using tarnwick::CrewRole;
using tarnwick::CrewWatcher;
using tarnwick::DebugLog;
using tarnwick::LiveActivityWatcher;
using tarnwick::TeamMember;
using tarnwick::TeamMonitor;
using tarnwick::platform::ManualClock;
using tarnwick::test::newestLogEntry;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// TARNWICK_BINARY_DIR must be a string literal supplied by the build, because it is joined to the
// text after it at compile time.
const QString jsonField = QStringLiteral(TARNWICK_BINARY_DIR "/src/tarnwick-json-field");
// The transcripts in the tests spell this id out as their agentType, so both have to change
// together or no transcript matches the installed role.
const QString member = QStringLiteral("night-owl");

class CrewWatcherTest : public ::testing::Test {
protected:
    CrewWatcherTest() {
        CrewRole role;
        role.id = member;
        role.name = QStringLiteral("Owl");
        role.face = QStringLiteral("owl");
        role.title = QStringLiteral("Reviewer");
        role.does = QStringLiteral("Reads the code.");
        role.tools = {QStringLiteral("Read")};
        role.instructions = QStringLiteral("You read code.");
        installer.install(role, CrewInstaller::Model::sonnet);
        const QString folder = claude;
        // The callback holds its own copy of the folder and a share of the counter, so it needs no
        // fixture member when it runs.
        monitor->setCrew([folder, count = reads] {
            ++*count;
            return TeamMonitor::crewFiles(folder);
        });
        runTask(monitor->refresh());
        // The refresh ran the counting callback too, so the counter goes back to zero after this
        // check and the tests count later loads only.
        EXPECT_TRUE(monitor->report().notes.contains(member));
        *reads = 0;
    }

    // A subagent transcript with its .meta.json (`meta` empty: none); the transcript's path.
    QString transcript(const QString &name, const QByteArray &meta, const QString &project = QStringLiteral("p")) {
        const QString base = QStringLiteral(".claude/projects/") + project + QStringLiteral("/s1/subagents/") + name;
        // The .meta.json goes to disk before the .jsonl, so the agent type can already be read
        // when a running watcher reports the transcript.
        if (!meta.isEmpty()) {
            home.write(base + QStringLiteral(".meta.json"), meta);
        }
        return home.write(base + QStringLiteral(".jsonl"), "{}\n");
    }

    // Declaration order matters here: later members are built from earlier ones, and destruction
    // runs backwards, so the watcher goes before the monitor and the clock it was given.
    TempHome home;
    QString claude = home.mkdir(QStringLiteral(".claude"));
    ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(14, 0), QTimeZone::utc())};
    CrewInstaller installer{home.path(), home.file(QStringLiteral("support")), jsonField};
    std::unique_ptr<TeamMonitor> monitor = std::make_unique<TeamMonitor>(claude, CrewKeeper(installer), clock);
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    CrewWatcher watcher{home.path(), *monitor, clock};
};

} // namespace

TEST_F(CrewWatcherTest, SortsABatch) {
    const QString agents = claude + QStringLiteral("/agents/");
    const QString memory = claude + QStringLiteral("/agent-memory/") + member + u'/';
    watcher.handle({memory + QStringLiteral("state.json"), agents + QStringLiteral("notes.txt")}, clock.now());
    EXPECT_FALSE(watcher.refreshPending());
    watcher.handle({memory + QStringLiteral("MEMORY.md")}, clock.now());
    EXPECT_TRUE(watcher.refreshPending());
    // These three arrive while the refresh for MEMORY.md is still pending and join it: four
    // changed files cost one load.
    watcher.handle({agents + QStringLiteral("a.md"), agents + QStringLiteral("b.md"), agents + QStringLiteral("c.md")},
                   clock.now());
    // Waiting for the pending flag as well keeps a second, still queued refresh from slipping past
    // the count below.
    ASSERT_TRUE(waitUntil([&] { return *reads == 1 && !watcher.refreshPending(); }));
    EXPECT_EQ(*reads, 1);
    // A .jsonl under agents is no transcript.
    watcher.handle({agents + QStringLiteral("subagents/x.jsonl")}, clock.now());
    EXPECT_EQ(watcher.metaReads(), 0);
}

TEST_F(CrewWatcherTest, MarksACrewMemberWorkingUntilItFallsQuiet) {
    const QString own = transcript(QStringLiteral("agent-1"), "{\"agentType\": \"night-owl\"}");
    const QString stranger = transcript(QStringLiteral("agent-2"), "{\"agentType\": \"general-purpose\"}");
    const QString untyped = transcript(QStringLiteral("agent-3"), "{\"other\": 1}");
    const QString broken = transcript(QStringLiteral("agent-4"), "not json");

    watcher.handle({stranger, untyped, broken}, clock.now());
    // The first batch reads three .meta.json files and this one reads two again, which makes the 5
    // expected below.
    watcher.handle({stranger, untyped, broken}, clock.now());
    EXPECT_TRUE(monitor->working().isEmpty());
    EXPECT_FALSE(watcher.quietTimerRunning());
    // The stranger's type is read once and kept; the others are read at every event.
    EXPECT_EQ(watcher.metaReads(), 5);
    EXPECT_EQ(watcher.cachedTypes(), 1);

    watcher.handle({own}, clock.now());
    EXPECT_EQ(monitor->working(), QStringList{member});
    EXPECT_TRUE(watcher.quietTimerRunning());
    clock.advance(10s);
    // The first event for this transcript cost the sixth read; this one finds the type in the
    // cache and restarts the quiet period.
    watcher.handle({own}, clock.now());
    EXPECT_EQ(watcher.metaReads(), 6);

    // Quiet time runs from the last event: the member still works 19 seconds after it, although 29
    // have passed since the first. One more second reaches the limit of 20, and the tick clears
    // the mark and stops the timer.
    clock.advance(19s);
    watcher.quietTick();
    EXPECT_EQ(monitor->working(), QStringList{member});
    EXPECT_TRUE(watcher.quietTimerRunning());
    clock.advance(1s);
    watcher.quietTick();
    EXPECT_TRUE(monitor->working().isEmpty());
    EXPECT_FALSE(watcher.quietTimerRunning());
}

TEST_F(CrewWatcherTest, TheCacheEmptiesPastTwoThousand) {
    QStringList paths;
    for (int index = 0; index < 2001; ++index) {
        const QString base = claude + QStringLiteral("/projects/p/s/subagents/a") + QString::number(index);
        paths.append(base + QStringLiteral(".jsonl"));
    }
    home.mkdir(QStringLiteral(".claude/projects/p/s/subagents"));
    for (int index = 0; index < 2001; ++index) {
        home.write(QStringLiteral(".claude/projects/p/s/subagents/a") + QString::number(index) +
                       QStringLiteral(".meta.json"),
                   "{\"agentType\": \"x\"}");
    }
    // Exactly 2000 entries still fit. One more empties the whole cache, the new entry included, so
    // the count drops to 0 and not to 1.
    watcher.handle(paths.mid(0, 2000), clock.now());
    EXPECT_EQ(watcher.cachedTypes(), 2000);
    watcher.handle({paths.at(2000)}, clock.now());
    EXPECT_EQ(watcher.cachedTypes(), 0);
}

TEST_F(CrewWatcherTest, StartsOnlyWhereClaudeCodeIsAndOnce) {
    TempHome other;
    CrewWatcher elsewhere{other.path(), *monitor, clock};
    const QUuid lines = newestLogEntry();
    elsewhere.start();
    EXPECT_FALSE(elsewhere.isWatching());
    EXPECT_EQ(newestLogEntry(), lines) << "nothing logged";
    // A start without the folder leaves the watcher usable: the same object starts once the folder
    // exists.
    other.mkdir(QStringLiteral(".claude"));
    elsewhere.start();
    EXPECT_TRUE(elsewhere.isWatching());
    elsewhere.start();
    EXPECT_TRUE(elsewhere.isWatching());
    EXPECT_TRUE(elsewhere.watchesProjectsItself());
    elsewhere.stop();
    EXPECT_FALSE(elsewhere.isWatching());
}

TEST_F(CrewWatcherTest, SeesRealChanges) {
    watcher.start();
    ASSERT_TRUE(watcher.isWatching());
    // A burst of saves: one refresh.
    for (const char *name : {"one", "two", "three"}) {
        home.write(QStringLiteral(".claude/agents/") + QString::fromLatin1(name) + QStringLiteral(".md"), "---\n---\n");
    }
    ASSERT_TRUE(waitUntil([&] { return *reads > 0; }, 30s));
    EXPECT_EQ(*reads, 1);
    // A transcript of the member marks it working.
    transcript(QStringLiteral("agent-9"), "{\"agentType\": \"night-owl\"}");
    ASSERT_TRUE(waitUntil([&] { return monitor->working() == QStringList{member}; }, 30s));
}

TEST_F(CrewWatcherTest, UsesTheLiveWatchersProjectChanges) {
    home.mkdir(QStringLiteral(".claude/projects"));
    LiveActivityWatcher live({claude + QStringLiteral("/projects")}, clock);
    // The live watcher is declared first and so outlives this one, which is given a pointer to it.
    CrewWatcher shared{home.path(), *monitor, clock, &live};
    // The live watcher is off: the projects are watched here.
    shared.start();
    ASSERT_TRUE(shared.isWatching());
    EXPECT_TRUE(shared.watchesProjectsItself());
    bool started = false;
    QObject::connect(&live, &LiveActivityWatcher::watchingStarted, [&] { started = true; });
    live.start();
    ASSERT_TRUE(waitUntil([&] { return started; }, 30s));
    EXPECT_FALSE(shared.watchesProjectsItself());
    // The projects are no longer watched here, so this transcript has to arrive through the live
    // watcher.
    transcript(QStringLiteral("agent-5"), "{\"agentType\": \"night-owl\"}");
    ASSERT_TRUE(waitUntil([&] { return monitor->working() == QStringList{member}; }, 30s));
    // Started again while the live watcher runs: its changes stand in from the start.
    shared.start();
    EXPECT_FALSE(shared.watchesProjectsItself());
    live.stop();
}
