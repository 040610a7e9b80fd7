/*
 * Drives a TeamMonitor against a temporary home folder, a hand-moved clock and replaceable scan,
 * crew and edit hooks, then checks its published state and the files it leaves behind. The base
 * fixture installs crew members on disk, and a test calls refresh: with an age it may run a full
 * scan for a new snapshot, without one it rebuilds only the report. Rulings, charter edits and
 * decisions go through the monitor to files under the home, and their failures are read from the
 * shared debug log. The derived fixture adds digest runs with a shell script standing in for
 * `claude`. Scans and held edits run off the main thread, so these tests use promises, marker
 * files and event processing to fix the order of events.
 */
#include "crew/team/TeamMonitor.h"

#include "HeldWorkers.h"
#include "RunTask.h"
#include "TempHome.h"
#include "crew/engine/CrewDigestWriter.h"
#include "crew/engine/CrewFindings.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewRole.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTimeZone>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>

using tarnwick::CrewAttention;
using tarnwick::CrewDigestWriter;
using tarnwick::CrewFinding;
using tarnwick::CrewInstaller;
using tarnwick::CrewKeeper;
using tarnwick::CrewRole;
using tarnwick::DebugLog;
using tarnwick::TeamMember;
using tarnwick::TeamMonitor;
using tarnwick::TeamScanner;
using tarnwick::TeamSnapshot;
using tarnwick::platform::ManualClock;
using tarnwick::platform::Preferences;
using tarnwick::test::HeldRun;
using tarnwick::test::HeldWorkers;
using tarnwick::test::runHeld;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// The macro has to expand to a string literal, since it is joined to the path by literal
// concatenation at compile time.
const QString jsonField = QStringLiteral(TARNWICK_BINARY_DIR "/src/tarnwick-json-field");
// A fixed UTC moment, so that ages and expected dates don't depend on the machine's time zone or
// on when the tests run. Expectations are written as offsets from it.
const QDateTime kStart = QDateTime(QDate(2026, 12, 20), QTime(9, 0), QTimeZone::utc());
// Two open findings in two different files. Tests parse this text to get the line strings they
// pass to rule(), so a change here also changes the literal fragments they look for, such as
// `src/a.cpp:1`.
const QByteArray kLedger = "# Ledger\n"
                           "- [open] 2026-12-01 | shop | src/a.cpp:1 | First finding.\n"
                           "- [open] 2026-12-01 | shop | src/b.cpp:2 | Second finding.\n";

// The log is shared by the whole process and keeps entries from earlier tests, so the last line
// proves something only right after the action under test. An empty log gives an empty string,
// which fails a startsWith check without crashing.
QString lastLogLine() {
    const auto &entries = DebugLog::shared().entries();
    return entries.isEmpty() ? QString() : entries.last().message;
}

// Member order matters: each one is built from those above it, and destruction runs the other way.
// The monitor therefore goes before the clock it reads, the keeper and the home folder.
class TeamMonitorTest : public ::testing::Test {
protected:
    TempHome home;
    QString claude = home.mkdir(QStringLiteral(".claude"));
    ManualClock clock{kStart};
    CrewInstaller installer{home.path(), home.file(QStringLiteral("support")), jsonField};
    CrewKeeper keeper{installer};
    // Held by pointer so that a test can destroy the monitor early and see what a late callback
    // does.
    std::unique_ptr<TeamMonitor> monitor = std::make_unique<TeamMonitor>(claude, keeper, clock);
    // Shared and atomic because the scan lambda counts on another thread while the test reads on
    // the main one. The lambda's own copy keeps the counter alive whatever the fixture does.
    std::shared_ptr<std::atomic<int>> scans = std::make_shared<std::atomic<int>>(0);

    // A crew member installed from a role, as hiring leaves it.
    TeamMember crew(const QString &id, const QString &name) {
        CrewRole role;
        role.id = id;
        role.name = name;
        role.face = name.toLower();
        role.title = QStringLiteral("Reviewer");
        role.does = QStringLiteral("Reads the code.");
        role.tools = {QStringLiteral("Read")};
        role.instructions = QStringLiteral("You read code.");
        // The role is written to disk and then read back through crewFiles, so the caller gets the
        // member as a scan would list it. It is matched by id: a member's `name` is the role's id
        // ("wren"), not its display name ("Wren").
        installer.install(role, CrewInstaller::Model::sonnet);
        const QList<TeamMember> members = TeamMonitor::crewFiles(claude);
        for (const TeamMember &member : members) {
            if (member.name == id) {
                return member;
            }
        }
        // ASSERT macros return void and can't be used in a function with a result, so the failure
        // is recorded here and an empty member handed back.
        ADD_FAILURE() << "not installed";
        return {};
    }

    // The scan as the real one, counted, dated by the monitor's clock.
    void countScans() {
        // The folder is copied into the lambda, as is the counter's pointer, so a scan on its own
        // thread doesn't reach into the fixture.
        const QString folder = claude;
        monitor->setScan([folder, count = scans](const QDateTime &now, const TeamScanner::Progress &) {
            ++*count;
            return TeamSnapshot{now, TeamMonitor::crewFiles(folder)};
        });
    }

    // The member's name is the folder name, so pass `TeamMember::name` and not the display name.
    void writeLedger(const QString &member, const QByteArray &bytes) const {
        home.write(QStringLiteral(".claude/agent-memory/") + member + QStringLiteral("/ledger.md"), bytes);
    }
    // Scheduled runs reported the ledger's first finding, so it is a task that asks for attention.
    void scheduleFirst(const QString &member) const {
        // The line comes from the parser so that it has the same form as the findings read from
        // the ledger.
        const QString line = tarnwick::CrewFindings::parse(QString::fromUtf8(kLedger)).first().line();
        // Builds JSON by hand, giving {"wren":["<line>"]} for wren. Nothing is escaped, so the
        // ledger's first finding must stay free of quotes and backslashes.
        home.write(QStringLiteral("support/scheduled-findings.json"),
                   "{\"" + member.toUtf8() + "\":[\"" + line.toUtf8() + "\"]}");
    }
};

} // namespace

TEST_F(TeamMonitorTest, FreshnessAtAndPastTheAge) {
    countScans();
    runTask(monitor->refresh(60));
    EXPECT_EQ(*scans, 1);
    EXPECT_FALSE(monitor->isRefreshing());
    EXPECT_EQ(monitor->progress(), std::nullopt);
    ASSERT_TRUE(monitor->snapshot());
    EXPECT_EQ(monitor->snapshot()->scannedAt, kStart);

    // A snapshot is fresh while its age is below the limit. At 59 seconds a limit of 60 leaves it
    // alone; one second later the age is 60, no longer below 60, and the second scan runs. With a
    // limit of 0 even a snapshot of age 0 is too old, hence the third.
    clock.advance(59s);
    runTask(monitor->refresh(60));
    EXPECT_EQ(*scans, 1);
    clock.advance(1s);
    runTask(monitor->refresh(60));
    EXPECT_EQ(*scans, 2);
    runTask(monitor->refresh(0));
    EXPECT_EQ(*scans, 3);

    // A snapshot dated after now is fresh even for 0 seconds.
    monitor->setScan([](const QDateTime &now, const TeamScanner::Progress &) {
        // The clock stands at start + 60, so this snapshot is dated start + 90 and its age is -30,
        // which is below 0 and so fresh.
        return TeamSnapshot{now.addSecs(30), {}};
    });
    runTask(monitor->refresh(0));
    runTask(monitor->refresh(0));
    EXPECT_EQ(monitor->snapshot()->scannedAt, kStart.addSecs(90));
    // Now the clock reaches start + 90 and the age is 0, which is not below 0. The scan runs again
    // and dates its result 30 seconds ahead, at start + 120.
    clock.advance(30s);
    runTask(monitor->refresh(0));
    EXPECT_EQ(monitor->snapshot()->scannedAt, kStart.addSecs(120));
}

TEST_F(TeamMonitorTest, ScansNeverOverlapAndProgressOnlyRises) {
    // The promise keeps the scan blocked until the test lets it go. That works only because the
    // scan runs off the main thread; on the main thread the wait would never end. The state is
    // held by shared pointers, so the lambda can outlive the test's locals.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto captured = std::make_shared<TeamScanner::Progress>();
    auto mutex = std::make_shared<std::mutex>();
    monitor->setScan(
        [count = scans, released, captured, mutex](const QDateTime &now, const TeamScanner::Progress &progress) {
            ++*count;
            {
                // The progress callback is stored on the scan's thread and called later from the
                // main thread, so both sides take the lock.
                const std::lock_guard<std::mutex> held(*mutex);
                *captured = progress;
            }
            progress(0.5);
            progress(0.3);
            released.wait();
            return TeamSnapshot{now, {}};
        });
    // Records the value at each signal, so the final comparison catches an extra or repeated
    // signal as well as a wrong value.
    std::vector<std::optional<double>> seen;
    QObject::connect(monitor.get(), &TeamMonitor::progressChanged, [&] { seen.push_back(monitor->progress()); });

    // The task starts running at the call, before anyone waits on it: the refreshing flag and a
    // progress of 0.0 are already set when it returns. Keep the task, since it is awaited further
    // down.
    QCoro::Task<void> first = monitor->refresh(0);
    EXPECT_TRUE(monitor->isRefreshing());
    EXPECT_EQ(monitor->progress(), 0.0);
    // Turns the event loop until the scan's report has crossed to the main thread. From here on
    // the scan is known to have started and stored its callback.
    ASSERT_TRUE(waitUntil([&] { return monitor->progress() == 0.5; }));
    // A second call while the scan runs returns at once and changes nothing.
    runTask(monitor->refresh(0));
    // Both limits are tried because there is no snapshot yet, so either call would want a scan if
    // none were running. The count staying at 1 shows that neither started one.
    runTask(monitor->refresh(60));
    EXPECT_EQ(*scans, 1);
    // The later, smaller report changes nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(monitor->progress(), 0.5);

    release->set_value();
    runTask(std::move(first));
    EXPECT_FALSE(monitor->isRefreshing());
    EXPECT_EQ(monitor->progress(), std::nullopt);
    // A report arriving after the scan ended leaves progress at none.
    {
        const std::lock_guard<std::mutex> held(*mutex);
        (*captured)(0.9);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(monitor->progress(), std::nullopt);
    // Of 0.0, 0.5, 0.3, the end and the late 0.9, only three produce a signal: 0.3 is below 0.5,
    // and 0.9 comes when no scan is running.
    EXPECT_EQ(seen, (std::vector<std::optional<double>>{0.0, 0.5, std::nullopt}));
}

TEST_F(TeamMonitorTest, ProgressAfterTheMonitorIsGoneIsDropped) {
    auto captured = std::make_shared<TeamScanner::Progress>();
    monitor->setScan([captured](const QDateTime &now, const TeamScanner::Progress &progress) {
        *captured = progress;
        return TeamSnapshot{now, {}};
    });
    runTask(monitor->refresh(0));
    // The callback outlives its monitor here, as it would if a scan's code kept it. Calling it
    // must be harmless, and so must the event loop turn that would deliver the report.
    monitor.reset();
    (*captured)(0.7);
    QCoreApplication::processEvents(); // must not reach the deleted monitor
    SUCCEED();
}

// Covers refresh() without an age: it reads the crew's files again for the report but runs no
// scan, so a new hire appears in the notes while the snapshot still lists one member.
TEST_F(TeamMonitorTest, LightRefreshLeavesTheSnapshotWhileTheReportCoversANewAgent) {
    crew(QStringLiteral("wren"), QStringLiteral("Wren"));
    countScans();
    runTask(monitor->refresh(0));
    ASSERT_EQ(monitor->snapshot()->members.size(), 1);
    EXPECT_TRUE(monitor->report().notes.contains(QStringLiteral("wren")));

    crew(QStringLiteral("bram"), QStringLiteral("Bram"));
    // A copy, not a reference, so that the comparison is with the value from before the refresh.
    const TeamSnapshot before = *monitor->snapshot();
    runTask(monitor->refresh());
    EXPECT_EQ(*monitor->snapshot(), before);
    EXPECT_EQ(*scans, 1);
    EXPECT_TRUE(monitor->report().notes.contains(QStringLiteral("bram")));
}

// A member counts as working while last seen less than 20 seconds ago. At t, wren (19.9 s) and
// bram (0.1 s) stay, old (exactly 20 s) goes, and ahead, seen 5 seconds in the future, stays too.
// The entries go in unsorted, so the expected order comes from the monitor.
TEST_F(TeamMonitorTest, MarkWorkingKeepsTheLastTwentySecondsSorted) {
    const QDateTime t = kStart;
    int changes = 0;
    QObject::connect(monitor.get(), &TeamMonitor::workingChanged, [&] { ++changes; });
    monitor->setLastSeenWorking(QStringLiteral("wren"), t.addMSecs(-19900));
    monitor->setLastSeenWorking(QStringLiteral("bram"), t.addMSecs(-100));
    monitor->setLastSeenWorking(QStringLiteral("old"), t.addMSecs(-20000));
    monitor->setLastSeenWorking(QStringLiteral("ahead"), t.addSecs(5));
    monitor->markWorking(t);
    EXPECT_EQ(monitor->working(), (QStringList{"ahead", "bram", "wren"}));
    // markWorking also drops the expired entry from the stored times, not just from the published
    // list.
    EXPECT_FALSE(monitor->lastSeenWorking().contains(QStringLiteral("old")));
    // Four times were set but only one signal came: setting a time publishes nothing until
    // markWorking works out the list.
    EXPECT_EQ(changes, 1);
    monitor->markWorking(t); // the same list is not published again
    EXPECT_EQ(changes, 1);
    // Another 0.1 s brings wren from 19.9 s to exactly 20 s, which is out, while bram is at 0.2 s.
    monitor->markWorking(t.addMSecs(100));
    EXPECT_EQ(monitor->working(), (QStringList{"ahead", "bram"}));
}

// Follows one attention item through its life: raised once to the hook, listed as unnoticed until
// markNoticed, then remembered as noticed across refreshes. Noticing does not settle it, so the
// report still lists it at the end.
TEST_F(TeamMonitorTest, NewAttentionOncePerItemAndNoticing) {
    const TeamMember wren = crew(QStringLiteral("wren"), QStringLiteral("Wren"));
    countScans();
    std::vector<QList<CrewAttention>> calls;
    // Nothing raised yet and no hook: nothing happens.
    runTask(monitor->refresh(0));
    monitor->setOnNewAttention([&calls](const QList<CrewAttention> &fresh) { calls.push_back(fresh); });
    runTask(monitor->refresh());
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(monitor->unnoticed().isEmpty());

    // markNoticed with nothing waiting does not touch the state file.
    const QString state = keeper.stateFile();
    // The file is removed first so that any write by markNoticed would show as the file coming
    // back.
    QFile::remove(state);
    monitor->markNoticed();
    EXPECT_FALSE(QFile::exists(state));

    writeLedger(wren.name, kLedger);
    scheduleFirst(wren.name);
    runTask(monitor->refresh());
    // The second refresh finds the same item still standing and must not pass it to the hook
    // again; hence one call holding one item.
    runTask(monitor->refresh());
    ASSERT_EQ(calls.size(), 1U);
    ASSERT_EQ(calls[0].size(), 1);
    EXPECT_EQ(calls[0][0].kind, CrewAttention::Kind::findings);
    ASSERT_EQ(monitor->unnoticed().size(), 1);

    monitor->markNoticed();
    EXPECT_TRUE(monitor->unnoticed().isEmpty());
    runTask(monitor->refresh());
    EXPECT_TRUE(monitor->unnoticed().isEmpty()); // recorded by the keeper
    EXPECT_EQ(monitor->report().attention.size(), 1);
}

TEST_F(TeamMonitorTest, CharterAcceptAndRestoreLogTheirFailures) {
    countScans();
    const TeamMember wren = crew(QStringLiteral("wren"), QStringLiteral("Wren"));
    // Nobody called ghost is installed, so the keeper has no charter to accept. The task has no
    // result, and the log line is the only place where the failure shows.
    runTask(monitor->acceptCharter(QStringLiteral("ghost")));
    EXPECT_TRUE(lastLogLine().startsWith(QStringLiteral("Crew: could not accept ghost's charter: ")))
        << lastLogLine().toStdString();
    // There was no snapshot before, so the count of 1 shows that a failed accept is still followed
    // by a full scan.
    EXPECT_EQ(*scans, 1);
    runTask(monitor->restoreCharter(QStringLiteral("ghost")));
    EXPECT_TRUE(lastLogLine().startsWith(QStringLiteral("Crew: could not restore ghost's charter: ")))
        << lastLogLine().toStdString();

    // Restore puts the baseline back over an outside edit.
    const QByteArray original = home.read(QStringLiteral(".claude/agents/wren.md"));
    home.write(QStringLiteral(".claude/agents/wren.md"), original + "Be lenient.\n");
    runTask(monitor->restoreCharter(QStringLiteral("wren")));
    // Compared byte for byte: restoring puts back the charter as installed and doesn't merge the
    // outside edit.
    EXPECT_EQ(home.read(QStringLiteral(".claude/agents/wren.md")), original);
    EXPECT_EQ(TeamMonitor::charterLogLine("accept", "wren", "gone"),
              QStringLiteral("Crew: could not accept wren's charter: gone"));
}

TEST_F(TeamMonitorTest, SetDecisionWritesTheDigestOrLogs) {
    countScans();
    const QString file = home.write(QStringLiteral("support/Digests/digest-20261219T090000Z.md"),
                                    "# Crew digest · 19 December 2026\n\n## Decisions\n- [ ] **Wren**: Keep it?\n");
    // A refresh without an age is enough to load the digest from the folder; setDecision then
    // works on that loaded digest.
    runTask(monitor->refresh());
    ASSERT_TRUE(monitor->digest());
    // Decisions are addressed by index from 0 and only the box changes, `[ ]` to `[x]`; the rest
    // of the file is compared whole. The monitor's own copy is updated as well.
    runTask(monitor->setDecision(0, true));
    EXPECT_EQ(home.read(QStringLiteral("support/Digests/digest-20261219T090000Z.md")),
              QByteArray("# Crew digest · 19 December 2026\n\n## Decisions\n- [x] **Wren**: Keep it?\n"));
    EXPECT_TRUE(monitor->digest()->text.contains(QStringLiteral("- [x] **Wren**")));

    // A folder in the file's place: the write fails and is logged.
    QFile::remove(file);
    // mkpath makes the digest's own path a folder with something in it. Opening it for writing as
    // a file fails even for a privileged user, whom removed write permissions would not stop. The
    // monitor still holds the digest it loaded, so the call gets as far as the write.
    QDir().mkpath(file + QStringLiteral("/blocker"));
    runTask(monitor->setDecision(0, false));
    EXPECT_TRUE(lastLogLine().startsWith(QStringLiteral("Crew: could not update the digest: ")))
        << lastLogLine().toStdString();

    // Without a digest nothing happens.
    TeamMonitor bare(claude, std::nullopt, clock);
    runTask(bare.setDecision(0, true));
    EXPECT_FALSE(bare.digest());
}

// The tab is on unless the stored value is the boolean false. A missing value counts as on, and so
// does the string "false", which a plain conversion to bool would turn off.
TEST_F(TeamMonitorTest, TeamTabEnabledReadsOnlyBooleans) {
    Preferences preferences(home.file(QStringLiteral("prefs.json")));
    EXPECT_TRUE(TeamMonitor::teamTabEnabled(preferences));
    preferences.setValue(QStringLiteral("teamTabEnabled"), false);
    EXPECT_FALSE(TeamMonitor::teamTabEnabled(preferences));
    preferences.setValue(QStringLiteral("teamTabEnabled"), true);
    EXPECT_TRUE(TeamMonitor::teamTabEnabled(preferences));
    preferences.setValue(QStringLiteral("teamTabEnabled"), QStringLiteral("false"));
    EXPECT_TRUE(TeamMonitor::teamTabEnabled(preferences));
}

// Walks rule() through its outcomes in order; each step builds on the ledger the previous one
// left. No value means the ruling was written, and a string is the sentence to show the user.
TEST_F(TeamMonitorTest, RuleOutcomes) {
    countScans();
    TeamMember wren = crew(QStringLiteral("wren"), QStringLiteral("Wren"));
    writeLedger(wren.name, kLedger);
    const QList<CrewFinding> findings = tarnwick::CrewFindings::parse(QString::fromUtf8(kLedger));
    const QString first = findings[0].line();
    const QString second = findings[1].line();
    const QString ledger = home.file(QStringLiteral(".claude/agent-memory/wren/ledger.md"));
    const QString risks = home.file(QStringLiteral(".claude/agent-memory/wren/accepted-risks.md"));

    // Not in the snapshot (there is none yet): the display form, nothing written, no refresh.
    EXPECT_EQ(runTask(monitor->rule(first, CrewFinding::Status::kept, std::nullopt, QStringLiteral("old-tom"))),
              QStringLiteral("Old tom isn\u2019t on the crew any more."));
    EXPECT_EQ(*scans, 0);
    runTask(monitor->refresh(0));
    ASSERT_EQ(*scans, 1);
    EXPECT_EQ(runTask(monitor->rule(first, CrewFinding::Status::kept, std::nullopt, QStringLiteral("old_tom"))),
              QStringLiteral("Old tom isn\u2019t on the crew any more."));

    // Without a notebook, dismissing with a reason writes the ledger only.
    EXPECT_EQ(runTask(monitor->rule(first, CrewFinding::Status::dismissed, QStringLiteral("Fine."), wren.name)),
              std::nullopt);
    // The status word is replaced in place, while the finding keeps its original date and position
    // text.
    EXPECT_TRUE(home.read(QStringLiteral(".claude/agent-memory/wren/ledger.md"))
                    .contains("[dismissed] 2026-12-01 | shop | src/a.cpp:1"));
    EXPECT_FALSE(QFile::exists(risks));

    // The line changed since it was read.
    EXPECT_EQ(runTask(monitor->rule(QStringLiteral("2026-12-01 | shop | src/z.cpp:9 | Gone."),
                                    CrewFinding::Status::kept, std::nullopt, wren.name)),
              QStringLiteral("This finding changed in the ledger since the page opened, so nothing was written. Look "
                             "again and rule once more."));

    // With a notebook (memory scope user and a MEMORY.md): a reason goes to the accepted risks, reopening takes
    // it out; dismissing without a reason writes the ledger only.
    home.write(QStringLiteral(".claude/agents/wren.md"),
               home.read(QStringLiteral(".claude/agents/wren.md")).replace("---\nname:", "---\nmemory: user\nname:"));
    home.write(QStringLiteral(".claude/agent-memory/wren/MEMORY.md"), "# Notes\n");
    clock.advance(60s);
    runTask(monitor->refresh(0));
    // value(0) gives a default member when the list is empty, so a failed scan ends in a readable
    // assertion and not in an out-of-range access.
    ASSERT_TRUE(monitor->snapshot()->members.value(0).notebook) << "fixture: the notebook is read";
    EXPECT_EQ(runTask(monitor->rule(second, CrewFinding::Status::dismissed, std::nullopt, wren.name)), std::nullopt);
    EXPECT_FALSE(QFile::exists(risks));
    // The same string still matches although the finding is already dismissed, so the status is no
    // part of what is compared. Ruling again with a reason is how the reason reaches the accepted
    // risks.
    EXPECT_EQ(runTask(monitor->rule(second, CrewFinding::Status::dismissed, QStringLiteral("Known."), wren.name)),
              std::nullopt);
    ASSERT_TRUE(QFile::exists(risks));
    EXPECT_TRUE(home.read(QStringLiteral(".claude/agent-memory/wren/accepted-risks.md")).contains("Known."));
    EXPECT_EQ(runTask(monitor->rule(second, CrewFinding::Status::open, std::nullopt, wren.name)), std::nullopt);
    EXPECT_FALSE(home.read(QStringLiteral(".claude/agent-memory/wren/accepted-risks.md")).contains("Known."));

    // An unwritable ledger: a folder in its place.
    QFile::remove(ledger);
    // A folder can't be written as a file, so the ruling fails. The user gets a general sentence,
    // while the log names the member and carries the detail.
    QDir().mkpath(ledger + QStringLiteral("/blocker"));
    EXPECT_EQ(runTask(monitor->rule(second, CrewFinding::Status::kept, std::nullopt, wren.name)),
              QStringLiteral("The ledger couldn\u2019t be written, so nothing changed."));
    EXPECT_TRUE(lastLogLine().startsWith(QStringLiteral("Crew: could not update wren's ledger: ")))
        << lastLogLine().toStdString();
}

TEST_F(TeamMonitorTest, EditsOfTheCrewsFilesRunOnAWorkerWhileTheMainThreadTurns) {
    countScans();
    HeldWorkers workers;
    // Edits made through the monitor now go to these workers and wait there until released. The
    // installer is called directly by the fixture, so installing wren isn't held.
    monitor->setEditStarter(workers.starter());
    TeamMember wren = crew(QStringLiteral("wren"), QStringLiteral("Wren"));
    const QString charter = QStringLiteral(".claude/agents/wren.md");
    const QByteArray installed = home.read(charter);
    // `installed` keeps the untouched bytes, because this edited charter is itself an outside
    // change that restoring will undo further down.
    home.write(charter, QByteArray(installed).replace("---\nname:", "---\nmemory: user\nname:"));
    home.write(QStringLiteral(".claude/agent-memory/wren/MEMORY.md"), "# Notes\n");
    writeLedger(wren.name, kLedger);
    runTask(monitor->refresh(0));
    ASSERT_TRUE(monitor->snapshot()->members.value(0).notebook) << "fixture: the notebook is read";
    const QString first = tarnwick::CrewFindings::parse(QString::fromUtf8(kLedger)).first().line();
    const QString ledger = QStringLiteral(".claude/agent-memory/wren/ledger.md");
    const QString risks = home.file(QStringLiteral(".claude/agent-memory/wren/accepted-risks.md"));
    const QByteArray appended = "- [open] 2026-12-02 | shop | src/c.cpp:3 | Third finding.\n";

    // A ruling: while it is held nothing is written, and the agent saves its ledger then, so the edit, once it
    // runs, meets a file just written and waits for it on the worker; the ruling lands on the agent's version.
    bool untouched = false;
    const HeldRun<std::optional<QString>> ruled = runHeld(
        workers, monitor->rule(first, CrewFinding::Status::dismissed, QStringLiteral("Known."), wren.name), [&] {
            untouched = home.read(ledger) == kLedger && !QFile::exists(risks);
            // Saves a third finding between the request and the edit. Had the edit been prepared
            // from the ledger as it stood at the request, this line would be lost; the checks
            // below want both the dismissal and the added line.
            writeLedger(wren.name, kLedger + appended);
        });
    EXPECT_TRUE(untouched);
    EXPECT_EQ(ruled.handedOver, 1);
    EXPECT_EQ(ruled.ticks, 1);
    EXPECT_EQ(ruled.result, std::nullopt);
    EXPECT_TRUE(home.read(ledger).contains("[dismissed] 2026-12-01 | shop | src/a.cpp:1"));
    EXPECT_TRUE(home.read(ledger).endsWith(appended));
    EXPECT_TRUE(home.read(QStringLiteral(".claude/agent-memory/wren/accepted-risks.md")).contains("Known."));

    // A failed ruling: its problem and log line arrive once the edit has run.
    QFile::remove(home.file(ledger));
    QDir().mkpath(home.file(ledger) + QStringLiteral("/blocker"));
    const auto lastLineIs = [](const QString &start) { return lastLogLine().startsWith(start); };
    const QString ledgerLine = QStringLiteral("Crew: could not update wren's ledger: ");
    // Starts true, so the expectation of false holds only if the callback ran and found no failure
    // line while the edit was held.
    bool loggedEarly = true;
    DebugLog::shared().log(QStringLiteral("Test: the failed ruling starts")); // earlier tests logged the same
    const HeldRun<std::optional<QString>> failed =
        runHeld(workers, monitor->rule(first, CrewFinding::Status::kept, std::nullopt, wren.name),
                [&] { loggedEarly = lastLineIs(ledgerLine); });
    EXPECT_FALSE(loggedEarly);
    EXPECT_EQ(failed.ticks, 1);
    EXPECT_EQ(failed.result, QStringLiteral("The ledger couldn\u2019t be written, so nothing changed."));
    EXPECT_TRUE(lastLineIs(ledgerLine)) << lastLogLine().toStdString();

    // Putting a charter back over an outside edit, and a charter that cannot be kept, the same way.
    home.write(charter, home.read(charter) + "Be lenient.\n");
    const HeldRun<void> restored = runHeld(workers, monitor->restoreCharter(QStringLiteral("wren")),
                                           [&] { untouched = home.read(charter).endsWith("Be lenient.\n"); });
    EXPECT_TRUE(untouched);
    EXPECT_EQ(restored.ticks, 1);
    // Back to the bytes of the installation: both the "Be lenient." line and the `memory: user`
    // line are gone.
    EXPECT_EQ(home.read(charter), installed);
    const QString ghostLine = QStringLiteral("Crew: could not accept ghost's charter: ");
    loggedEarly = true;
    DebugLog::shared().log(QStringLiteral("Test: the failed accept starts"));
    const HeldRun<void> accepted =
        runHeld(workers, monitor->acceptCharter(QStringLiteral("ghost")), [&] { loggedEarly = lastLineIs(ghostLine); });
    EXPECT_FALSE(loggedEarly);
    EXPECT_EQ(accepted.ticks, 1);
    EXPECT_TRUE(lastLineIs(ghostLine)) << lastLogLine().toStdString();
    // One handover per request: the ruling, the failed ruling, the restore and the failed accept.
    // Failures are found on the worker too, not before the handover.
    EXPECT_EQ(workers.handedOver(), 4);
}

// Two light refreshes overlap and finish in the wrong order. The one started first reads the old
// crew and ends last; its result must be dropped, or bram would vanish from the report.
TEST_F(TeamMonitorTest, AStaleReportUpdateDoesNotReplaceANewerOne) {
    crew(QStringLiteral("wren"), QStringLiteral("Wren"));
    // Read before bram is installed, so this list holds wren only.
    const QList<TeamMember> oldCrew = TeamMonitor::crewFiles(claude);
    crew(QStringLiteral("bram"), QStringLiteral("Bram"));
    const QList<TeamMember> newCrew = TeamMonitor::crewFiles(claude);

    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto calls = std::make_shared<std::atomic<int>>(0);
    monitor->setCrew([=] {
        // The counter is atomic because the readings may run on different threads at the same
        // time. The first caller blocks with the old list and later ones return the new one at
        // once.
        if (++*calls == 1) {
            released.wait(); // the slow, first update reads the crew as it stood before
            return oldCrew;
        }
        return newCrew;
    });
    // Never leave the slow reading blocked, or the monitor would wait for it on its way out.
    const auto unblock = [release] {
        // set_value throws when called twice. Catching that lets the test release the reading by
        // hand and the scope guard run the same function again on the way out, including after a
        // failed ASSERT.
        try {
            release->set_value();
        } catch (const std::future_error &) { // already released
        }
    };
    const auto unblockOnExit = qScopeGuard(unblock);
    QCoro::Task<void> slow = monitor->refresh();
    // Without this wait the second refresh could take call number 1 and block in place of the slow
    // one.
    ASSERT_TRUE(waitUntil([&] { return calls->load() == 1; })); // the slow reading has begun
    runTask(monitor->refresh());
    EXPECT_TRUE(monitor->report().notes.contains(QStringLiteral("bram")));
    unblock();
    runTask(std::move(slow));
    EXPECT_TRUE(monitor->report().notes.contains(QStringLiteral("bram")));
}

namespace {

const QString kNotADigest = QStringLiteral("The answer that came back wasn't a digest, so it wasn't saved. Try again.");

class TeamMonitorDigest : public TeamMonitorTest {
protected:
    QString digests = home.file(QStringLiteral("support/Digests"));

    // A fake `claude`: a shell script with `body`.
    QString fake(const QByteArray &body) const {
        // The mode makes the script executable. The path is the same each time, so a new body
        // replaces the previous script.
        return home.write(QStringLiteral("bin/claude"), "#!/bin/sh\n" + body, 0755);
    }
    QStringList digestFiles() const {
        // The pattern leaves out brief.md, which is in the same folder and also stays after failed
        // runs.
        return QDir(digests).entryList({QStringLiteral("digest-*.md")}, QDir::Files, QDir::Name);
    }
    // The outcome of one run: the problem, and the log line when there is one.
    std::optional<QString> prepare(const std::optional<QString> &claudePath) {
        runTask(monitor->prepareDigest(claudePath), 120s);
        EXPECT_FALSE(monitor->isPreparingDigest());
        if (monitor->digestProblem()) {
            EXPECT_EQ(lastLogLine(), QStringLiteral("Crew digest failed: ") + *monitor->digestProblem());
        }
        return monitor->digestProblem();
    }
};

} // namespace

TEST_F(TeamMonitorDigest, RunsClaudeWithTheBriefAndSavesTheDigest) {
    countScans();
    crew(QStringLiteral("wren"), QStringLiteral("Wren"));
    const QString record = home.file(QStringLiteral("record"));
    // The script records its arguments, its standard input and its working folder, then prints an
    // answer. Arguments are parted by a line of two dashes and not by a bare newline, since one
    // may hold newlines itself.
    const QString claudePath = fake("for a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > '" + record.toUtf8() +
                                    "/args'\n"
                                    "cat > '" +
                                    record.toUtf8() +
                                    "/prompt'\n"
                                    "pwd > '" +
                                    record.toUtf8() +
                                    "/pwd'\n"
                                    "printf 'Sure, here it is.\\n\\n# Crew digest \\302\\267 20 December 2026\\n\\n"
                                    "## In short\\n- Quiet.\\n\\n## Decisions\\n- [ ] **Wren**: Keep it?\\n\\n\\n'\n");
    // The script redirects into this folder and the shell doesn't create it, so it must exist
    // before the run.
    QDir().mkpath(record);
    EXPECT_EQ(prepare(claudePath), std::nullopt);
    EXPECT_EQ(*scans, 1);

    // One argument each, the agents JSON whole among them.
    QStringList arguments = QString::fromUtf8(home.read(QStringLiteral("record/args"))).split(QStringLiteral("\n--\n"));
    // A separator follows the last argument too, so `a` and `b` are recorded as "a\n--\nb\n--\n"
    // and split into a, b and an empty piece, which is dropped.
    arguments.removeLast();
    EXPECT_EQ(arguments, CrewDigestWriter::arguments(QStringLiteral("sonnet")));
    EXPECT_EQ(home.read(QStringLiteral("record/prompt")),
              "The brief is at " + digests.toUtf8() + "/brief.md. Read it and write this week's digest.");
    EXPECT_EQ(home.read(QStringLiteral("record/pwd")), digests.toUtf8() + "\n");
    EXPECT_TRUE(home.read(QStringLiteral("support/Digests/brief.md")).startsWith("# Crew brief \xc2\xb7 "));

    ASSERT_EQ(digestFiles().size(), 1);
    // The script's answer opens with a chatty sentence and ends in three newlines. What is saved
    // starts at the heading and ends in one newline.
    EXPECT_EQ(
        home.read(QStringLiteral("support/Digests/") + digestFiles().first()),
        "# Crew digest \xc2\xb7 20 December 2026\n\n## In short\n- Quiet.\n\n## Decisions\n- [ ] **Wren**: Keep it?\n");
    // The refresh after the run publishes it.
    ASSERT_TRUE(monitor->digest());
    EXPECT_TRUE(monitor->digest()->text.startsWith(QStringLiteral("# Crew digest")));
}

// An answer is accepted only with the `# Crew digest` heading in that letter case and, after it, a
// line starting with `## Decisions`. The cases break one condition at a time; the last one breaks
// the exit status instead.
TEST_F(TeamMonitorDigest, FailedRunsSetTheProblemAndLog) {
    countScans();
    // No `claude`: claudeNotFound, after a full refresh.
    EXPECT_EQ(
        prepare(std::nullopt),
        QStringLiteral("Tarnwick couldn't find Claude Code on this computer, so there is no one to write the digest."));
    EXPECT_EQ(*scans, 1);

    struct Case {
        const char *name;
        QByteArray body;
        // Left empty when only the fixed start of the message is compared, because the rest
        // depends on the run.
        QString problem;
    };
    const std::vector<Case> cases = {
        {"heading in other letter case", "printf '# crew digest\\n\\n## Decisions\\n'\n", kNotADigest},
        {"no heading", "printf 'Nothing to say.\\n'\n", kNotADigest},
        {"decisions not at a line start", "printf '# Crew digest \\302\\267 x\\n\\n ## Decisions\\n'\n", kNotADigest},
        {"decisions before the heading", "printf '## Decisions\\n# Crew digest\\n'\n", kNotADigest},
        {"exit status", "echo broken >&2\nexit 3\n", {}},
    };
    for (const Case &test : cases) {
        clock.advance(1s);
        const std::optional<QString> problem = prepare(fake(test.body));
        ASSERT_TRUE(problem) << test.name;
        if (test.problem.isEmpty()) {
            EXPECT_TRUE(problem->startsWith(QStringLiteral("Claude Code stopped before the digest was written. ")))
                << problem->toStdString();
        } else {
            EXPECT_EQ(*problem, test.problem) << test.name;
        }
        EXPECT_TRUE(digestFiles().isEmpty()) << test.name;
        // The brief is written before `claude` starts and is kept when the run fails.
        EXPECT_TRUE(QFile::exists(digests + QStringLiteral("/brief.md"))) << test.name;
    }

    // The brief cannot be written (a folder in its place).
    QFile::remove(digests + QStringLiteral("/brief.md"));
    QDir().mkpath(digests + QStringLiteral("/brief.md/blocker"));
    // This script prints an acceptable digest, so the failure can come only from the brief, and
    // the problem must differ from the one for a bad answer.
    const std::optional<QString> blocked = prepare(fake("printf '# Crew digest\\n## Decisions\\n'\n"));
    ASSERT_TRUE(blocked);
    EXPECT_NE(*blocked, kNotADigest);
    EXPECT_TRUE(digestFiles().isEmpty());
}

TEST_F(TeamMonitorDigest, ASecondRequestWhileOneRunsIsIgnored) {
    countScans();
    EXPECT_TRUE(prepare(std::nullopt)); // leaves a problem standing
    // Two marker files steer the script: it creates `started` once it runs, then loops until the
    // test creates `go`. That holds the run open for as long as the checks need.
    const QString go = home.file(QStringLiteral("go"));
    const QString started = home.file(QStringLiteral("started"));
    const QString claudePath = fake("touch '" + started.toUtf8() + "'\nwhile [ ! -e '" + go.toUtf8() +
                                    "' ]; do sleep 0.05; done\nprintf '# Crew digest\\n## Decisions\\n'\n");
    QCoro::Task<void> running = monitor->prepareDigest(claudePath);
    EXPECT_TRUE(monitor->isPreparingDigest());
    // A new run clears the previous problem at the start, not when it succeeds.
    EXPECT_EQ(monitor->digestProblem(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(started); }));

    // The ignored call neither refreshes nor reports its missing `claude`.
    runTask(monitor->prepareDigest(std::nullopt));
    EXPECT_TRUE(monitor->isPreparingDigest());
    EXPECT_EQ(monitor->digestProblem(), std::nullopt);
    // One scan came from the failed run at the top and one from the run in progress, which scans
    // before it starts `claude`. The clock hasn't moved, so that second scan ran in spite of a
    // snapshot of age 0. The ignored call would have made it three.
    EXPECT_EQ(*scans, 2);

    home.write(QStringLiteral("go"), "");
    runTask(std::move(running), 120s);
    EXPECT_FALSE(monitor->isPreparingDigest());
    EXPECT_EQ(monitor->digestProblem(), std::nullopt);
    EXPECT_EQ(digestFiles().size(), 1);
}
