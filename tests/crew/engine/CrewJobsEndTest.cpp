// The crew's claude processes never outlive the app: quitting ends them at once, a killed app takes them
// along, and a later launch ends one that was left running anyway.
#include "crew/engine/CrewCalendarMonitor.h"

#include "CrewLeftRunning.h"
#include "CrewTestCalendars.h"
#include "ProcessTestSupport.h"
#include "RunTask.h"
#include "TempHome.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewKeeper.h"
#include "crew/team/CrewWiring.h"
#include "crew/team/TeamMonitor.h"
#include "platform/Clock.h"
#include "platform/ProcessGroup.h"
#include "platform/ProcessRunner.h"

#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QFile>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

using tarnwick::ClaudeCommandRunner;
using tarnwick::CrewCalendarFile;
using tarnwick::CrewCalendarMonitor;
using tarnwick::CrewCalendarStore;
using tarnwick::CrewDirectRun;
using tarnwick::CrewInstaller;
using tarnwick::CrewJob;
using tarnwick::CrewJobRunner;
using tarnwick::CrewKeeper;
using tarnwick::CrewRun;
using tarnwick::CrewWiring;
using tarnwick::TeamMonitor;
using tarnwick::platform::ManualClock;
using tarnwick::platform::ProcessGroup;
using tarnwick::platform::ProcessRequest;
using tarnwick::platform::ProcessResult;
using tarnwick::platform::ProcessRunner;
using tarnwick::test::catalogRole;
using tarnwick::test::groupOf;
using tarnwick::test::LeftRunning;
using tarnwick::test::parentOf;
using tarnwick::test::processRuns;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;
using namespace std::chrono_literals;

namespace {

const QString jsonField = QStringLiteral(TARNWICK_BINARY_DIR "/src/tarnwick-json-field");
const QString wren = QStringLiteral("security-reviewer");

std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// A fake `claude` where findClaudeCLI() looks first: it notes its pid and its child's in `pids`, then waits
// for the child. `ignoresTerm`: both ignore SIGTERM.
QByteArray waitingClaude(const QString &pids, bool ignoresTerm) {
    return QByteArray("#!/bin/sh\n") + (ignoresTerm ? "trap '' TERM\n" : "") + "sleep 300 &\necho $$ > '" +
           pids.toUtf8() + ".part'\necho $! >> '" + pids.toUtf8() + ".part'\nmv '" + pids.toUtf8() + ".part' '" +
           pids.toUtf8() + "'\nwait\n";
}

class CrewJobsEnd : public ::testing::Test {
protected:
    void hire() const {
        home.write(QStringLiteral(".claude/agents/") + wren + QStringLiteral(".md"),
                   installer.agentText(catalogRole(wren), CrewInstaller::Model::inherit).toUtf8());
    }

    std::unique_ptr<CrewWiring> wiring() {
        auto made = std::make_unique<CrewWiring>(
            std::make_unique<TeamMonitor>(home.file(QStringLiteral(".claude")), CrewKeeper(installer), clock));
        made->setUpCalendar(home.path(), clock);
        made->loadCalendar(nullptr);
        return made;
    }

    // A daily job of the member whose first occurrence is due now.
    CrewJob dueNow() const {
        CrewJob daily;
        daily.id = QUuid::createUuid();
        daily.agent = wren;
        daily.task = QStringLiteral("Look.");
        daily.folder = folder;
        daily.first = static_cast<double>(clock.now().toSecsSinceEpoch());
        return daily;
    }

    // The two pids the fake claude noted, once it has.
    std::vector<qint64> pids() const {
        if (!waitUntil([&] { return home.exists(QStringLiteral("pids")); }, 60s)) {
            return {};
        }
        const QList<QByteArray> lines = home.read(QStringLiteral("pids")).trimmed().split('\n');
        std::vector<qint64> found;
        for (const QByteArray &line : lines) {
            found.push_back(line.trimmed().toLongLong());
        }
        return found;
    }

    TempHome home;
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc())};
    CrewInstaller installer{home.path(), CrewInstaller(home.path()).supportDirectory(), jsonField};
    QString folder = home.mkdir(QStringLiteral("work/app"));
};

} // namespace

// The app's quit takes the crew's wiring down with it: every claude process of the crew and its children
// go, SIGKILL following SIGTERM after a second at most, and the quit does not wait for the job's time limit.
TEST_F(CrewJobsEnd, QuitEndsEachRunsProcessGroupWithinSeconds) {
    struct Case {
        const char *what;
        bool ignoresTerm;
        std::function<void(CrewWiring &, const QString &claude)> start;
        // The run's supervisor is stopped (SIGSTOP) before the quit.
        bool supervisorStopped = false;
    };
    const Case cases[] = {
        {"a job that honours SIGTERM", false,
         [this](CrewWiring &crew, const QString &) {
             crew.calendar()->startNow(wren, QStringLiteral("Look."), folder);
         }},
        {"a job that ignores SIGTERM", true,
         [this](CrewWiring &crew, const QString &) {
             crew.calendar()->startNow(wren, QStringLiteral("Look."), folder);
         }},
        {"the digest", true,
         [](CrewWiring &crew, const QString &claude) {
             // Held by the test: the task must outlive the wiring it ran on.
             static std::vector<QCoro::Task<void>> held;
             held.push_back(crew.monitor().prepareDigest(claude));
         }},
        {"a job whose supervisor is stopped", true,
         [this](CrewWiring &crew, const QString &) {
             crew.calendar()->startNow(wren, QStringLiteral("Look."), folder);
         },
         true},
    };
    hire();
    for (const Case &test : cases) {
        QFile::remove(home.file(QStringLiteral("pids")));
        const QString claude = home.write(QStringLiteral(".local/bin/claude"),
                                          waitingClaude(home.file(QStringLiteral("pids")), test.ignoresTerm), 0755);
        std::unique_ptr<CrewWiring> crew = wiring();
        test.start(*crew, claude);
        const std::vector<qint64> job = pids();
        ASSERT_EQ(job.size(), 2u) << test.what;
        EXPECT_TRUE(processRuns(job[0]) && processRuns(job[1])) << test.what;
        EXPECT_EQ(crew->runningProcesses(), 1) << test.what;
        std::optional<qint64> supervisor;
        if (test.supervisorStopped) {
            supervisor = groupOf(job[0]);
            ASSERT_TRUE(supervisor.has_value()) << test.what;
            ASSERT_EQ(::kill(pid_t(*supervisor), SIGSTOP), 0) << test.what;
        }

        const auto start = std::chrono::steady_clock::now();
        crew.reset();
        EXPECT_LT(since(start), 3s) << test.what;
        for (const qint64 pid : job) {
            EXPECT_TRUE(waitUntil([&] { return !processRuns(pid); }, 30s)) << test.what << ": " << pid;
        }
        if (supervisor) {
            EXPECT_TRUE(waitUntil([&] { return !processRuns(*supervisor); }, 30s)) << test.what;
        }
    }
}

// While a job runs, its record names the claude process, on disk too, for a later launch; once the run is
// over the names are gone.
TEST_F(CrewJobsEnd, TheRunsRecordNamesItsProcessWhileItRuns) {
    hire();
    const QString claude =
        home.write(QStringLiteral(".local/bin/claude"), waitingClaude(home.file(QStringLiteral("pids")), false), 0755);
    std::unique_ptr<CrewWiring> crew = wiring();
    crew->calendar()->startNow(wren, QStringLiteral("Look."), folder);
    const std::vector<qint64> job = pids();
    ASSERT_EQ(job.size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return crew->calendar()->direct().at(0).processGroup.has_value(); }));
    const CrewDirectRun running = crew->calendar()->direct().at(0);
    // The run's group: the claude process runs in it, under the run's supervisor, its leader.
    EXPECT_EQ(running.processGroup, groupOf(job[0]));
    ASSERT_TRUE(running.processGroup.has_value());
    EXPECT_EQ(running.processStart, ProcessGroup::startTime(*running.processGroup));
    ASSERT_TRUE(running.processStart.has_value());
    const std::vector<CrewDirectRun> stored = crew->calendar()->store().readDirect();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].processGroup, running.processGroup);
    EXPECT_EQ(stored[0].processStart, running.processStart);

    // The member finishes: the record forgets the process.
    ::kill(pid_t(job[1]), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return crew->calendar()->direct().at(0).state != CrewRun::State::running; }, 60s));
    EXPECT_FALSE(crew->calendar()->direct().at(0).processGroup.has_value());
    EXPECT_FALSE(crew->calendar()->store().readDirect().at(0).processStart.has_value());

    // A calendar run the same way.
    QFile::remove(home.file(QStringLiteral("pids")));
    crew->calendar()->saveJob(dueNow());
    const std::vector<qint64> scheduled = pids();
    ASSERT_EQ(scheduled.size(), 2u);
    const auto named = [&] {
        const std::vector<CrewRun> &runs = crew->calendar()->file().runs;
        return runs.size() == 1 && runs[0].processGroup == groupOf(scheduled[0]);
    };
    ASSERT_TRUE(waitUntil(named));
    EXPECT_EQ(crew->calendar()->store().readCalendar().runs.at(0).processStart,
              ProcessGroup::startTime(*groupOf(scheduled[0])));
    ::kill(pid_t(scheduled[1]), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return crew->calendar()->file().runs.at(0).state != CrewRun::State::running; }, 60s));
    EXPECT_FALSE(crew->calendar()->file().runs.at(0).processGroup.has_value());
    EXPECT_FALSE(crew->calendar()->store().readCalendar().runs.at(0).processGroup.has_value());
}

// The app killed outright (SIGKILL, a logout): the member's claude process goes with it, not on unattended.
TEST_F(CrewJobsEnd, AKilledAppTakesItsRunAlong) {
    const QString pidFile = home.file(QStringLiteral("pids"));
    const QString claude = home.write(QStringLiteral("bin/claude"),
                                      "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + ".part'\nmv '" + pidFile.toUtf8() +
                                          ".part' '" + pidFile.toUtf8() + "'\nexec sleep 300\n",
                                      0755);
    ProcessRunner runner;
    ProcessRequest request;
    request.program = QStringLiteral(TARNWICK_CREW_APP_STAND_IN);
    request.arguments = {claude, folder};
    request.timeout = 300s;
    // What the stand-in leaves is for the test to look at: this run must not end it.
    request.leftovers = ProcessRequest::Leftovers::Leave;
    QCoro::Task<ProcessResult> running = runner.run(request);
    const std::vector<qint64> job = pids();
    ASSERT_EQ(job.size(), 1u);
    ASSERT_TRUE(processRuns(job[0]));
    // claude runs under the stand-in's supervisor, the stand-in's child.
    const std::optional<qint64> supervisor = groupOf(job[0]);
    ASSERT_TRUE(supervisor.has_value());
    const std::optional<qint64> app = parentOf(*supervisor);
    ASSERT_TRUE(app.has_value());

    ASSERT_EQ(::kill(pid_t(*app), SIGKILL), 0);
    const ProcessResult result = runTask(std::move(running), 60s);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return !processRuns(job[0]); }, 30s)) << "the job outlived the app";
}

// A later launch meets runs an earlier process left running: one whose leader still runs (the same process,
// started at the same time), or whose leader is gone while something the run started still runs carrying
// the run's mark, is ended and says so; any other keeps the usual note and nothing is signalled, however its
// pid or group id is used now.
TEST_F(CrewJobsEnd, ALaterLaunchEndsARunLeftRunningAndLeavesOthersAlone) {
    enum class Leader { runs, ignoresTerm, otherStart, gone, goneChildStays, supervisorKilled, unnamed };
    struct Case {
        const char *what;
        Leader leader;
        bool ended;
    };
    const Case cases[] = {
        {"still running", Leader::runs, true},
        {"still running and deaf to SIGTERM", Leader::ignoresTerm, true},
        {"its pid now another process's", Leader::otherStart, false},
        {"gone", Leader::gone, false},
        // The usual daemon start took the group id over: what is in the group is not the run's.
        {"gone, another session's process in its group", Leader::goneChildStays, false},
        {"its supervisor killed, what it started still running", Leader::supervisorKilled, true},
        {"never named", Leader::unnamed, false},
    };
    const QString directory = home.mkdir(QStringLiteral("Calendar"));
    ProcessRunner runner;
    for (const Case &test : cases) {
        // Two leaders per case, one for the calendar's run and one for the direct run, each in a session of its
        // own as the crew's are.
        std::vector<qint64> leaders;
        // The processes that must be gone (ended) or still there (left alone) after the launch.
        std::vector<qint64> watched;
        std::vector<QCoro::Task<ProcessResult>> tasks;
        for (std::size_t index = 0; index < 2; ++index) {
            ProcessRequest request;
            request.program = QStringLiteral("/bin/sh");
            const QString script = test.leader == Leader::gone ? QStringLiteral("exit 0")
                                   : test.leader == Leader::goneChildStays
                                       // A session of its own the runner does not watch, as after the app was
                                       // killed: its leader prints its group and its child, and goes.
                                       ? QStringLiteral("setsid -w /bin/sh -c "
                                                        "'sleep 300 </dev/null >/dev/null 2>&1 & echo $$ $!'")
                                       : test.leader == Leader::ignoresTerm
                                             ? QStringLiteral("trap '' TERM; while :; do sleep 1; done")
                                             : QStringLiteral("echo $$; exec sleep 300");
            request.arguments = {QStringLiteral("-c"), script};
            request.timeout = 300s;
            // The daemon-like child must outlive its run, as it would outlive a killed app.
            request.leftovers = ProcessRequest::Leftovers::Leave;
            qint64 pid = 0;
            request.onStarted = [&pid](qint64 started) { pid = started; };
            auto printed = std::make_shared<QByteArray>();
            request.onOutput = [printed](const QByteArray &chunk) { *printed += chunk; };
            const QString started = home.file(QStringLiteral("started-%1").arg(index));
            if (test.leader == Leader::supervisorKilled) {
                // The run is an app's of its own (the stand-in), started as the crew starts claude, so that the
                // supervisor and the app can both be killed (a `pkill -9 tarnwick`): no one is left to end what
                // the supervisor held, which carries on, marked.
                QFile::remove(started);
                request.program = QStringLiteral(TARNWICK_CREW_APP_STAND_IN);
                request.arguments = {home.write(QStringLiteral("bin/claude-%1").arg(index),
                                                "#!/bin/sh\necho $$ > '" + started.toUtf8() + ".part'\nmv '" +
                                                    started.toUtf8() + ".part' '" + started.toUtf8() +
                                                    "'\nexec sleep 300\n",
                                                0755),
                                     folder};
            }
            tasks.push_back(runner.run(request));
            ASSERT_GT(pid, 0);
            if (test.leader == Leader::supervisorKilled) {
                ASSERT_TRUE(waitUntil([&] { return QFile::exists(started); }, 30s)) << test.what;
                const qint64 claude = home.read(QStringLiteral("started-%1").arg(index)).trimmed().toLongLong();
                watched.push_back(claude);
                // The leader the crew records: claude's supervisor, the stand-in's child.
                const std::optional<qint64> supervisor = groupOf(claude);
                ASSERT_TRUE(supervisor.has_value()) << test.what;
                leaders.push_back(*supervisor);
            } else {
                leaders.push_back(pid);
            }
        }
        std::vector<std::optional<qint64>> starts;
        for (const qint64 leader : leaders) {
            starts.push_back(ProcessGroup::startTime(leader));
        }
        if (test.leader == Leader::supervisorKilled) {
            for (const qint64 leader : leaders) {
                const std::optional<qint64> app = parentOf(leader);
                ASSERT_TRUE(app.has_value()) << test.what;
                // Stopped first, so that the app cannot end what its killed supervisor held before it goes too.
                ASSERT_EQ(::kill(pid_t(*app), SIGSTOP), 0) << test.what;
                ASSERT_EQ(::kill(pid_t(leader), SIGKILL), 0) << test.what;
                ASSERT_TRUE(waitUntil([&] { return !processRuns(leader); }, 30s)) << test.what;
                ASSERT_EQ(::kill(pid_t(*app), SIGKILL), 0) << test.what;
            }
            for (auto &task : tasks) {
                EXPECT_EQ(runTask(std::move(task), 30s).signal, SIGKILL) << test.what;
            }
            tasks.clear();
        }
        const bool leaderGone = test.leader == Leader::gone || test.leader == Leader::goneChildStays ||
                                test.leader == Leader::supervisorKilled;
        if (leaderGone && test.leader != Leader::supervisorKilled) {
            for (std::size_t index = 0; index < tasks.size(); ++index) {
                const ProcessResult result = runTask(std::move(tasks[index]), 30s);
                EXPECT_TRUE(result.succeeded()) << test.what;
                if (test.leader == Leader::goneChildStays) {
                    const QList<QByteArray> pids = result.stdoutData.trimmed().split(' ');
                    ASSERT_EQ(pids.size(), 2) << test.what;
                    const qint64 group = pids[0].toLongLong();
                    const qint64 child = pids[1].toLongLong();
                    ASSERT_GT(child, 0) << test.what;
                    EXPECT_TRUE(processRuns(child)) << test.what << ": the child outlives its leader";
                    watched.push_back(child);
                    // The leader's own start is gone with it; the child started in the same tick or later.
                    leaders[index] = group;
                    starts[index] = ProcessGroup::startTime(child);
                }
            }
            tasks.clear();
        }
        for (const qint64 leader : leaders) {
            EXPECT_TRUE(waitUntil([&] { return processRuns(leader) == !leaderGone; }, 30s)) << test.what;
            if (!leaderGone) {
                watched.push_back(leader);
            }
        }

        LeftRunning left(wren, folder);
        const CrewJob &job = left.job;
        if (test.leader != Leader::unnamed) {
            left.run.processGroup = leaders[0];
            left.direct.processGroup = leaders[1];
            const qint64 shift = test.leader == Leader::otherStart ? 1 : 0;
            left.run.processStart = starts[0].value_or(12345) + shift;
            left.direct.processStart = starts[1].value_or(12345) + shift;
        }
        left.save(directory);

        CrewCalendarMonitor monitor(CrewCalendarStore(directory), tarnwick::test::london(), clock,
                                    [](CrewJob) -> QCoro::Task<CrewJobRunner::Outcome> { co_return {}; });
        monitor.load();
        const QString note = test.ended ? CrewCalendarMonitor::endedAtLaunchNote() : CrewCalendarMonitor::quitNote();
        const auto recorded = std::find_if(monitor.file().runs.begin(), monitor.file().runs.end(),
                                           [&job](const CrewRun &candidate) { return candidate.job == job.id; });
        ASSERT_NE(recorded, monitor.file().runs.end()) << test.what;
        EXPECT_EQ(recorded->state, CrewRun::State::failed) << test.what;
        EXPECT_EQ(recorded->note, note) << test.what;
        EXPECT_FALSE(recorded->processGroup.has_value()) << test.what;
        ASSERT_EQ(monitor.direct().size(), 1u) << test.what;
        EXPECT_EQ(monitor.direct()[0].state, CrewRun::State::failed) << test.what;
        EXPECT_EQ(monitor.direct()[0].note, note) << test.what;
        EXPECT_FALSE(monitor.direct()[0].processStart.has_value()) << test.what;
        // What is on disk says the same.
        EXPECT_EQ(CrewCalendarStore(directory).readDirect().at(0).note, note) << test.what;

        for (const qint64 pid : watched) {
            if (test.ended) {
                EXPECT_TRUE(waitUntil([&] { return !processRuns(pid); }, 30s)) << test.what;
            } else {
                EXPECT_TRUE(processRuns(pid)) << test.what << ": left alone";
            }
        }
        runner.stop();
        for (auto &task : tasks) {
            runTask(std::move(task), 30s);
        }
    }
}

// A job that kills its own supervisor (`kill -9 $PPID`): everything it started is ended at once, and its record
// in calendar.json keeps naming the run until none of its processes is left; the note says what happened.
TEST_F(CrewJobsEnd, AJobThatKillsItsSupervisorIsEndedBeforeItsRecordLetsGo) {
    hire();
    const QString pidFile = home.file(QStringLiteral("pids"));
    const QString go = home.file(QStringLiteral("go"));
    home.write(QStringLiteral(".local/bin/claude"),
               "#!/bin/sh\n"
               "sleep 300 &\n"
               "echo $! > '" +
                   pidFile.toUtf8() +
                   ".part'\n"
                   "setsid sh -c 'sleep 300 & wait' &\n"
                   "echo $! >> '" +
                   pidFile.toUtf8() +
                   ".part'\n"
                   "nohup sleep 300 >/dev/null 2>&1 &\n"
                   "echo $! >> '" +
                   pidFile.toUtf8() +
                   ".part'\n"
                   "echo $$ >> '" +
                   pidFile.toUtf8() +
                   ".part'\n"
                   "mv '" +
                   pidFile.toUtf8() + ".part' '" + pidFile.toUtf8() +
                   "'\n"
                   "while [ ! -e '" +
                   go.toUtf8() +
                   "' ]; do sleep 0.05; done\n"
                   "kill -9 $PPID\n"
                   "wait\n",
               0755);
    std::unique_ptr<CrewWiring> crew = wiring();
    crew->calendar()->saveJob(dueNow());
    const std::vector<qint64> job = pids();
    ASSERT_EQ(job.size(), 4u);
    const std::optional<qint64> group = groupOf(job[3]);
    ASSERT_TRUE(group.has_value());
    const CrewCalendarStore store = crew->calendar()->store();
    const auto named = [&] {
        const std::vector<CrewRun> runs = store.readCalendar().runs;
        return runs.size() == 1 && runs[0].processGroup == group;
    };
    ASSERT_TRUE(waitUntil(named));

    home.write(QStringLiteral("go"), "");
    // Each time calendar.json is looked at: while it no longer names the run, nothing of the job runs.
    const auto released = [&] {
        const std::vector<CrewRun> runs = store.readCalendar().runs;
        if (runs.size() == 1 && runs[0].processGroup.has_value()) {
            return false;
        }
        for (const qint64 pid : job) {
            EXPECT_FALSE(processRuns(pid)) << "still running once the record let go: " << pid;
        }
        return true;
    };
    ASSERT_TRUE(waitUntil(released, 60s));
    const std::vector<CrewRun> runs = store.readCalendar().runs;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].state, CrewRun::State::failed);
    ASSERT_TRUE(runs[0].note.has_value());
    EXPECT_TRUE(runs[0].note->contains(
        QStringLiteral("Its supervisor was ended before it finished, so Tarnwick ended the job.")))
        << runs[0].note->toStdString();
    EXPECT_FALSE(runs[0].processStart.has_value());
    for (const qint64 pid : job) {
        EXPECT_FALSE(processRuns(pid)) << pid;
    }
}

// What the quit could not end (a supervisor that would not go) keeps its record naming the run, on disk too,
// with the quit's note; the next launch ends it and says so.
TEST_F(CrewJobsEnd, ARunTheQuitCouldNotEndStaysNamedForTheNextLaunch) {
    // The run the quit cannot end: started by a runner of the test's own, which the monitor's quit never reaches.
    ProcessRunner runner;
    ProcessRequest request;
    request.program = QStringLiteral("/bin/sh");
    request.arguments = {QStringLiteral("-c"), QStringLiteral("echo $$; exec sleep 300")};
    request.timeout = 300s;
    qint64 leader = 0;
    request.onStarted = [&leader](qint64 started) { leader = started; };
    auto printed = std::make_shared<QByteArray>();
    request.onOutput = [printed](const QByteArray &chunk) { *printed += chunk; };
    QCoro::Task<ProcessResult> live = runner.run(request);
    ASSERT_TRUE(waitUntil([&] { return printed->endsWith('\n'); }, 30s));
    const qint64 claude = printed->trimmed().toLongLong();
    ASSERT_GT(leader, 0);

    const QString directory = home.mkdir(QStringLiteral("Calendar"));
    // The job names that run as its process and then waits until the test is over.
    QObject over;
    {
        CrewCalendarMonitor monitor(
            CrewCalendarStore(directory), tarnwick::test::london(), clock,
            CrewCalendarMonitor::RunWatchedJob(
                [&leader, &over](CrewJob, ClaudeCommandRunner::Started started) -> QCoro::Task<CrewJobRunner::Outcome> {
                    started(leader);
                    co_await qCoro(&over, &QObject::destroyed);
                    co_return {};
                }));
        monitor.load();
        monitor.startNow(wren, QStringLiteral("Look."), folder);
        ASSERT_TRUE(waitUntil([&] { return monitor.direct().at(0).processGroup == leader; }));
        monitor.settleAtQuit();
        const std::vector<CrewDirectRun> stored = CrewCalendarStore(directory).readDirect();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].state, CrewRun::State::failed);
        EXPECT_EQ(stored[0].note, CrewCalendarMonitor::quitNote());
        EXPECT_EQ(stored[0].processGroup, leader);
        EXPECT_EQ(stored[0].processStart, ProcessGroup::startTime(leader));
    }
    EXPECT_TRUE(processRuns(claude));

    // The next launch.
    CrewCalendarMonitor next(CrewCalendarStore(directory), tarnwick::test::london(), clock,
                             [](CrewJob) -> QCoro::Task<CrewJobRunner::Outcome> { co_return {}; });
    next.load();
    ASSERT_EQ(next.direct().size(), 1u);
    EXPECT_EQ(next.direct()[0].note, CrewCalendarMonitor::endedAtLaunchNote());
    EXPECT_FALSE(next.direct()[0].processGroup.has_value());
    EXPECT_FALSE(CrewCalendarStore(directory).readDirect().at(0).processStart.has_value());
    EXPECT_TRUE(waitUntil([&] { return !processRuns(claude); }, 30s));
    EXPECT_FALSE(runTask(std::move(live), 30s).succeeded());
}

// A quit during a job: by the time the wiring's quit hook returns, before the app object goes and without the
// event loop turning again, both files hold the outcome of a run the app ended and name no process; a run that
// was only waiting stays waiting.
TEST_F(CrewJobsEnd, AQuitWritesTheRunsOutcomeBeforeTheAppGoes) {
    struct Case {
        const char *what;
        bool calendarJob; // a calendar job runs, a hand-started one waits behind it; else a hand-started one runs
    };
    const Case cases[] = {
        {"a calendar job, a hand-started one behind it", true},
        {"a hand-started job", false},
    };
    hire();
    const QString quitNote = QStringLiteral("Tarnwick quit while it was running.");
    for (const Case &test : cases) {
        QFile::remove(home.file(QStringLiteral("pids")));
        QFile::remove(CrewInstaller(home.path()).supportDirectory() + QStringLiteral("/Calendar/calendar.json"));
        QFile::remove(CrewInstaller(home.path()).supportDirectory() + QStringLiteral("/Calendar/direct.json"));
        home.write(QStringLiteral(".local/bin/claude"), waitingClaude(home.file(QStringLiteral("pids")), false), 0755);
        std::unique_ptr<CrewWiring> crew = wiring();
        if (test.calendarJob) {
            crew->calendar()->saveJob(dueNow());
        }
        crew->calendar()->startNow(wren, QStringLiteral("Look."), folder);
        const std::vector<qint64> job = pids();
        ASSERT_EQ(job.size(), 2u) << test.what;
        // The record names the run once it has started.
        const auto named = [&] {
            return test.calendarJob ? crew->calendar()->file().runs.at(0).processGroup.has_value()
                                    : crew->calendar()->direct().at(0).processGroup.has_value();
        };
        ASSERT_TRUE(waitUntil(named)) << test.what;
        clock.advance(std::chrono::minutes(4));
        const double now = static_cast<double>(clock.now().toSecsSinceEpoch());

        crew->endRuns();
        const CrewCalendarStore store = crew->calendar()->store();
        const std::vector<CrewDirectRun> direct = store.readDirect();
        ASSERT_EQ(direct.size(), 1u) << test.what;
        EXPECT_EQ(direct[0].state, CrewRun::State::failed) << test.what;
        EXPECT_EQ(direct[0].note, quitNote) << test.what;
        EXPECT_EQ(direct[0].finished, now) << test.what;
        EXPECT_FALSE(direct[0].processGroup.has_value()) << test.what;
        EXPECT_FALSE(direct[0].processStart.has_value()) << test.what;
        const std::vector<CrewRun> runs = store.readCalendar().runs;
        ASSERT_EQ(runs.size(), test.calendarJob ? 1u : 0u) << test.what;
        if (test.calendarJob) {
            EXPECT_EQ(runs[0].state, CrewRun::State::failed) << test.what;
            EXPECT_EQ(runs[0].note, quitNote) << test.what;
            EXPECT_EQ(runs[0].finished, now) << test.what;
            EXPECT_TRUE(runs[0].started.has_value()) << test.what;
            EXPECT_FALSE(runs[0].processGroup.has_value()) << test.what;
            EXPECT_FALSE(runs[0].processStart.has_value()) << test.what;
        }
        // The app object goes: what is on disk stays as the quit wrote it, and the job's processes are gone.
        crew.reset();
        EXPECT_EQ(store.readDirect(), direct) << test.what;
        EXPECT_EQ(store.readCalendar().runs, runs) << test.what;
        for (const qint64 pid : job) {
            EXPECT_TRUE(waitUntil([&] { return !processRuns(pid); }, 30s)) << test.what << ": " << pid;
        }
    }
}

// A launch with the crew switched off still settles what an earlier run of the app left running: a record naming
// a run that still goes (a program and its child) has it ended, one naming a process that is gone only gets its
// note, and the calendar neither loads nor runs anything.
TEST_F(CrewJobsEnd, ALaunchWithTheCrewOffSettlesWhatWasLeftRunning) {
    struct Case {
        const char *what;
        bool calendarRunsOn; // the calendar's record names the live run, the direct one the gone process; or back
    };
    const Case cases[] = {
        {"the calendar's run still runs", true},
        {"the hand-started run still runs", false},
    };
    const QString directory = CrewInstaller(home.path()).supportDirectory() + QStringLiteral("/Calendar");
    ProcessRunner runner;
    for (const Case &test : cases) {
        // A stand-in for the job left running, started as the crew starts claude: a program waiting for its child.
        QFile::remove(home.file(QStringLiteral("pids")));
        ProcessRequest request;
        request.program = home.write(QStringLiteral("bin/left-running"),
                                     waitingClaude(home.file(QStringLiteral("pids")), false), 0755);
        request.timeout = 300s;
        // The run's process group as the crew records it: what the runner reports at the start.
        qint64 leader = 0;
        request.onStarted = [&leader](qint64 pid) { leader = pid; };
        QCoro::Task<ProcessResult> live = runner.run(request);
        const std::vector<qint64> job = pids();
        ASSERT_EQ(job.size(), 2u) << test.what;
        ASSERT_GT(leader, 0) << test.what;
        ASSERT_TRUE(processRuns(job[0]) && processRuns(job[1])) << test.what;
        const std::optional<qint64> leaderStart = ProcessGroup::startTime(leader);
        ASSERT_TRUE(leaderStart.has_value()) << test.what;
        // A process that was the job's and is gone: its pid and its start time while it ran. It ends only once
        // its start time has been read, however late that is on a busy machine.
        const QString read = home.file(QStringLiteral("start-read"));
        QFile::remove(read);
        ProcessRequest quick;
        quick.program = QStringLiteral("/bin/sh");
        quick.arguments = {QStringLiteral("-c"), QStringLiteral("while [ ! -e \"$1\" ]; do sleep 0.01; done"),
                           QStringLiteral("sh"), read};
        qint64 gone = 0;
        std::optional<qint64> goneStart;
        quick.onStarted = [&](qint64 pid) {
            gone = pid;
            goneStart = ProcessGroup::startTime(pid);
            QFile(read).open(QIODevice::WriteOnly);
        };
        ASSERT_TRUE(runTask(runner.run(quick), 30s).succeeded()) << test.what;
        ASSERT_TRUE(goneStart.has_value()) << test.what;

        LeftRunning left(wren, folder);
        left.run.processGroup = test.calendarRunsOn ? leader : gone;
        left.run.processStart = test.calendarRunsOn ? leaderStart : goneStart;
        left.direct.processGroup = test.calendarRunsOn ? gone : leader;
        left.direct.processStart = test.calendarRunsOn ? goneStart : leaderStart;
        left.save(directory);

        int jobsRun = 0;
        CrewWiring crew(
            std::make_unique<TeamMonitor>(home.file(QStringLiteral(".claude")), CrewKeeper(installer), clock));
        crew.setUpCalendar(home.path(), clock, nullptr, [&jobsRun](CrewJob) -> QCoro::Task<CrewJobRunner::Outcome> {
            ++jobsRun;
            co_return {};
        });
        crew.settleLeftRuns();

        const QString ended = CrewCalendarMonitor::endedAtLaunchNote();
        const QString quit = CrewCalendarMonitor::quitNote();
        const CrewCalendarFile stored = CrewCalendarStore(directory).readCalendar();
        ASSERT_EQ(stored.runs.size(), 1u) << test.what;
        EXPECT_EQ(stored.runs[0].state, CrewRun::State::failed) << test.what;
        EXPECT_EQ(stored.runs[0].note, test.calendarRunsOn ? ended : quit) << test.what;
        EXPECT_FALSE(stored.runs[0].processGroup.has_value()) << test.what;
        EXPECT_FALSE(stored.runs[0].processStart.has_value()) << test.what;
        const std::vector<CrewDirectRun> storedDirect = CrewCalendarStore(directory).readDirect();
        ASSERT_EQ(storedDirect.size(), 1u) << test.what;
        EXPECT_EQ(storedDirect[0].state, CrewRun::State::failed) << test.what;
        EXPECT_EQ(storedDirect[0].note, test.calendarRunsOn ? quit : ended) << test.what;
        EXPECT_FALSE(storedDirect[0].processGroup.has_value()) << test.what;
        EXPECT_FALSE(storedDirect[0].processStart.has_value()) << test.what;
        for (const qint64 pid : {leader, job[0], job[1]}) {
            EXPECT_TRUE(waitUntil([&] { return !processRuns(pid); }, 30s)) << test.what << ": " << pid;
        }
        EXPECT_NE(runTask(std::move(live), 30s).signal, 0) << test.what << ": ended by a signal";
        EXPECT_FALSE(crew.calendarLoaded()) << test.what;
        EXPECT_FALSE(crew.calendar()->timerActive()) << test.what;
        EXPECT_TRUE(crew.calendar()->file().jobs.empty()) << test.what;
        EXPECT_EQ(jobsRun, 0) << test.what;
    }
}
