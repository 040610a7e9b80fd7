// Nothing a run starts outlives it, nor the app: a job's child and a grandchild that moved to a session of its
// own end with the run, with the app's quit, and with the app killed or crashed; each carries the run's mark.
#include "platform/ProcessGroup.h"
#include "platform/ProcessRunner.h"

#include "ProcessTestSupport.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using tarnwick::platform::ProcessGroup;
using tarnwick::platform::ProcessRequest;
using tarnwick::platform::ProcessResult;
using tarnwick::platform::ProcessRunner;
using tarnwick::test::parentOf;
using tarnwick::test::processRuns;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

namespace {

// A job with a child of its own and a grandchild that called setsid (with a child of its own too). It writes
// the four pids to the file it is given, then waits for its child; `exits` leaves at once instead.
QByteArray job(bool exits) {
    return QByteArray("#!/bin/sh\n"
                      "sleep 300 &\n"
                      "child=$!\n"
                      "setsid /bin/sh -c 'sleep 300 & echo $$ $! > \"$1.grand\"; wait' sh \"$1\" &\n"
                      "while [ ! -s \"$1.grand\" ]; do sleep 0.05; done\n"
                      "echo $$ $child $(cat \"$1.grand\") > \"$1.part\"\n"
                      "mv \"$1.part\" \"$1\"\n") +
           (exits ? "exit 0\n" : "wait\n");
}

// The same job with a fifth process that sets its own title, writing over its environment and the mark with
// it, as perl's $0, setproctitle() and node's process.title do. It writes the five pids once the title is set.
QByteArray titledJob() {
    return QByteArray("#!/bin/sh\n"
                      "sleep 300 &\n"
                      "child=$!\n"
                      "setsid /bin/sh -c 'sleep 300 & echo $$ $! > \"$1.grand\"; wait' sh \"$1\" &\n"
                      "perl -e '$0 = \"x\" x 8192; sleep 300' &\n"
                      "titled=$!\n"
                      "while [ ! -s \"$1.grand\" ]; do sleep 0.05; done\n"
                      "while [ \"$(head -c 1 /proc/$titled/cmdline)\" != x ]; do sleep 0.05; done\n"
                      "echo $$ $child $(cat \"$1.grand\") $titled > \"$1.part\"\n"
                      "mv \"$1.part\" \"$1\"\n"
                      "wait\n");
}

// Whether no trace of the process is left, not even a zombie: it was ended and reaped.
bool reaped(qint64 pid) {
    return !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

class ProcessContainment : public ::testing::Test {
protected:
    void TearDown() override { ProcessRunner::allowRunsAgain(); }

    // The job's four pids, once it has written them.
    std::vector<qint64> pids(const QString &name = QStringLiteral("pids")) const {
        if (!waitUntil([&] { return home.exists(name); }, 60s)) {
            return {};
        }
        std::vector<qint64> found;
        for (const QByteArray &pid : home.read(name).trimmed().split(' ')) {
            found.push_back(pid.toLongLong());
        }
        return found;
    }

    // A run of `program` that writes its pids to "pids"; `group` gets the run's group once it started.
    ProcessRequest jobRequest(const QString &program, qint64 &group) const {
        ProcessRequest request;
        request.program = program;
        request.arguments = {home.file(QStringLiteral("pids"))};
        request.timeout = 300s;
        request.onStarted = [&group](qint64 started) { group = started; };
        return request;
    }

    bool allGone(const std::vector<qint64> &processes) const {
        return waitUntil(
            [&] {
                return std::none_of(processes.begin(), processes.end(), [](qint64 pid) { return processRuns(pid); });
            },
            30s);
    }

    TempHome home;
    QString script = home.write(QStringLiteral("job.sh"), job(false), 0755);
    QString exitingScript = home.write(QStringLiteral("exiting-job.sh"), job(true), 0755);
    QString titledScript = home.write(QStringLiteral("titled-job.sh"), titledJob(), 0755);
};

// Whether the list the supervisor of `group` keeps on disk names `pid` with its start time.
bool listedOnDisk(qint64 group, qint64 groupStart, qint64 pid) {
    QFile file(ProcessGroup::listFile(group, groupStart));
    const std::optional<qint64> start = ProcessGroup::startTime(pid);
    return start && file.open(QIODevice::ReadOnly) &&
           file.readAll().split('\n').contains(QByteArray::number(pid) + ' ' + QByteArray::number(*start));
}

QByteArray environmentOf(qint64 pid) {
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    return environ.open(QIODevice::ReadOnly) ? environ.readAll() : QByteArray();
}

} // namespace

// The app ends while the job runs, by its quit or killed outright: every process of the job goes too, the
// grandchild in a session of its own as well, for runs of both forms.
TEST_F(ProcessContainment, TheJobEndsWithTheAppHoweverTheAppEnds) {
    struct Case {
        const char *form;
        int signal;
    };
    const Case cases[] = {
        {"async", SIGTERM},    {"async", SIGKILL},    {"async", SIGSEGV},
        {"blocking", SIGTERM}, {"blocking", SIGKILL}, {"blocking", SIGSEGV},
    };
    ProcessRunner runner;
    for (const Case &test : cases) {
        const std::string what = std::string(test.form) + " run, app ended by " + sigabbrev_np(test.signal);
        QFile::remove(home.file(QStringLiteral("pids")));
        QFile::remove(home.file(QStringLiteral("pids.grand")));
        ProcessRequest app;
        app.program = QStringLiteral(TARNWICK_RUN_STAND_IN);
        app.arguments = {QString::fromLatin1(test.form), script, home.file(QStringLiteral("pids"))};
        app.timeout = 300s;
        // What the stand-in leaves is the test's to look at, not this run's to end.
        app.leftovers = ProcessRequest::Leftovers::Leave;
        qint64 appGroup = 0;
        app.onStarted = [&appGroup](qint64 group) { appGroup = group; };
        QCoro::Task<ProcessResult> running = runner.run(app);
        const std::vector<qint64> processes = pids();
        ASSERT_EQ(processes.size(), 4u) << what;
        for (const qint64 pid : processes) {
            EXPECT_TRUE(processRuns(pid)) << what << ": " << pid;
        }
        // The job runs under its supervisor, a child of the stand-in, which runs under the test's supervisor.
        const std::optional<qint64> jobSupervisor = parentOf(processes[0]);
        ASSERT_TRUE(jobSupervisor.has_value()) << what;
        const std::optional<qint64> standIn = parentOf(*jobSupervisor);
        ASSERT_TRUE(standIn.has_value()) << what;
        ASSERT_EQ(parentOf(*standIn), appGroup) << what;

        ASSERT_EQ(::kill(pid_t(*standIn), test.signal), 0) << what;
        const ProcessResult ended = runTask(std::move(running), 60s);
        if (test.signal == SIGTERM) {
            EXPECT_EQ(ended.exitCode, 0) << what << ": a quit";
        } else {
            EXPECT_FALSE(ended.succeeded()) << what;
        }
        EXPECT_TRUE(allGone(processes)) << what << ": the job outlived the app";
    }
}

// Every process of a run carries its mark, the run's group and its supervisor's start, in its environment.
TEST_F(ProcessContainment, EveryProcessOfTheRunCarriesItsMark) {
    ProcessRunner runner;
    qint64 group = 0;
    QCoro::Task<ProcessResult> running = runner.run(jobRequest(script, group));
    const std::vector<qint64> processes = pids();
    ASSERT_EQ(processes.size(), 4u);
    const std::optional<qint64> start = ProcessGroup::startTime(group);
    ASSERT_TRUE(start.has_value());
    const QByteArray mark = "TARNWICK_RUN=" + QByteArray::number(group) + ":" + QByteArray::number(*start);
    for (const qint64 pid : processes) {
        EXPECT_TRUE(environmentOf(pid).split('\0').contains(mark)) << pid;
    }
    runner.stop();
    EXPECT_TRUE(runTask(std::move(running), 30s).cancelled);
    EXPECT_TRUE(allGone(processes));
}

// Once the program has exited, what it left is ended with the run, a session of its own or not; left running
// when the caller asks, it still ends at the app's quit.
TEST_F(ProcessContainment, WhatTheRunLeavesEndsWithItOrWithTheApp) {
    ProcessRunner runner;
    for (const auto leftovers : {ProcessRequest::Leftovers::Terminate, ProcessRequest::Leftovers::Leave}) {
        const bool leave = leftovers == ProcessRequest::Leftovers::Leave;
        QFile::remove(home.file(QStringLiteral("pids")));
        QFile::remove(home.file(QStringLiteral("pids.grand")));
        ProcessRequest request;
        request.program = exitingScript;
        request.arguments = {home.file(QStringLiteral("pids"))};
        request.timeout = 300s;
        request.leftovers = leftovers;
        // The pipes stay with the leftovers: the run ends with the program, not with them.
        request.exitGrace = 0ms;
        const ProcessResult result = runTask(runner.run(request), 60s);
        ASSERT_TRUE(result.succeeded()) << result.errorText.toStdString();
        const std::vector<qint64> processes = pids();
        ASSERT_EQ(processes.size(), 4u);
        const std::vector<qint64> left(processes.begin() + 1, processes.end());
        if (!leave) {
            EXPECT_TRUE(allGone(left)) << "ended with the run";
            continue;
        }
        for (const qint64 pid : left) {
            EXPECT_TRUE(processRuns(pid)) << "left running: " << pid;
        }
        EXPECT_TRUE(ProcessRunner::endAll(30s));
        EXPECT_TRUE(allGone(left)) << "ended at the app's quit";
        ProcessRunner::allowRunsAgain();
    }
}

// The app's quit ends a blocking run that ignores SIGTERM, and its wait returns; no run starts after it.
TEST_F(ProcessContainment, TheQuitEndsABlockingRunAndRefusesNewOnes) {
    const QString deaf = home.write(QStringLiteral("deaf.sh"),
                                    "#!/bin/sh\ntrap '' TERM\n" + job(false).mid(job(false).indexOf('\n') + 1), 0755);
    ProcessRequest request;
    request.program = deaf;
    request.arguments = {home.file(QStringLiteral("pids"))};
    request.timeout = 1h;
    ProcessResult result;
    std::thread worker([&] { result = ProcessRunner::runAndWait(request); });
    const std::vector<qint64> processes = pids();
    ASSERT_EQ(processes.size(), 4u);

    EXPECT_TRUE(ProcessRunner::endAll(30s));
    worker.join();
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(allGone(processes));

    ProcessRequest later;
    later.program = QStringLiteral("/bin/true");
    const ProcessResult blocked = ProcessRunner::runAndWait(later);
    EXPECT_TRUE(blocked.failedToStart);
    EXPECT_EQ(blocked.errorNumber, ECANCELED);
    ProcessRunner runner;
    EXPECT_EQ(runTask(runner.run(later), 30s).errorNumber, ECANCELED);

    ProcessRunner::allowRunsAgain();
    EXPECT_TRUE(ProcessRunner::runAndWait(later).succeeded());
}

// The run's supervisor killed mid-run (a job's `kill -9 $PPID`, a user's pkill, the kernel's out-of-memory
// kill), or stopped and then the app quits: every process of the run is ended all the same, those handed to the
// app as its subreaper are reaped by it, and the stopped supervisor does not hold the quit.
TEST_F(ProcessContainment, NothingOfARunOutlivesItsSupervisor) {
    enum class Supervisor { killed, stoppedThenQuit };
    struct Case {
        const char *form;
        Supervisor supervisor;
    };
    const Case cases[] = {
        {"async", Supervisor::killed},
        {"blocking", Supervisor::killed},
        {"async", Supervisor::stoppedThenQuit},
        {"blocking", Supervisor::stoppedThenQuit},
    };
    ProcessRunner runner;
    for (const Case &test : cases) {
        const std::string what = std::string(test.form) + " run, its supervisor " +
                                 (test.supervisor == Supervisor::killed ? "SIGKILLed" : "stopped, then the quit");
        QFile::remove(home.file(QStringLiteral("pids")));
        QFile::remove(home.file(QStringLiteral("pids.grand")));
        ProcessRequest app;
        app.program = QStringLiteral(TARNWICK_RUN_STAND_IN);
        app.arguments = {QString::fromLatin1(test.form), script, home.file(QStringLiteral("pids"))};
        app.timeout = 300s;
        app.leftovers = ProcessRequest::Leftovers::Leave;
        QCoro::Task<ProcessResult> running = runner.run(app);
        const std::vector<qint64> processes = pids();
        ASSERT_EQ(processes.size(), 4u) << what;
        const std::optional<qint64> jobSupervisor = parentOf(processes[0]);
        ASSERT_TRUE(jobSupervisor.has_value()) << what;
        const std::optional<qint64> standIn = parentOf(*jobSupervisor);
        ASSERT_TRUE(standIn.has_value()) << what;

        if (test.supervisor == Supervisor::killed) {
            ASSERT_EQ(::kill(pid_t(*jobSupervisor), SIGKILL), 0) << what;
            // The stand-in, the app, ends them and reaps what came to it, without being asked to quit.
            for (const qint64 pid : processes) {
                EXPECT_TRUE(waitUntil([&] { return reaped(pid); }, 30s)) << what << ": " << pid;
            }
            EXPECT_TRUE(processRuns(*standIn)) << what;
            ASSERT_EQ(::kill(pid_t(*standIn), SIGTERM), 0) << what;
        } else {
            ASSERT_EQ(::kill(pid_t(*jobSupervisor), SIGSTOP), 0) << what;
            ASSERT_EQ(::kill(pid_t(*standIn), SIGTERM), 0) << what;
        }
        const ProcessResult ended = runTask(std::move(running), 60s);
        EXPECT_EQ(ended.exitCode, 0) << what << ": a quit";
        EXPECT_TRUE(allGone(processes)) << what << ": the job outlived its supervisor";
        EXPECT_FALSE(processRuns(*jobSupervisor)) << what;
    }
}

// A program that kills its supervisor as its first act: the program runs before the supervisor has told of the
// start, so the supervisor may go before its word. The run started, and it ends as one whose supervisor was lost
// (what the program left ended with it), never as a program that did not start.
TEST_F(ProcessContainment, AProgramThatKillsItsSupervisorAtOnceStartedAndLostItsSupervisor) {
    const QString killer = home.write(QStringLiteral("killer.sh"),
                                      "#!/bin/sh\nkill -KILL $PPID\necho $$ >> \"$1\"\nexec sleep 300\n", 0755);
    ProcessRunner runner;
    for (int round = 0; round < 10; ++round) {
        for (const bool blocking : {false, true}) {
            const std::string what = std::string(blocking ? "blocking" : "async") + " run, round " +
                                     std::to_string(round);
            ProcessRequest request;
            request.program = killer;
            request.arguments = {home.file(QStringLiteral("killers"))};
            request.timeout = 300s;
            const ProcessResult result =
                blocking ? ProcessRunner::runAndWait(request) : runTask(runner.run(request), 60s);
            EXPECT_FALSE(result.failedToStart) << what << ": " << result.errorText.toStdString();
            EXPECT_TRUE(result.supervisorLost) << what;
            EXPECT_EQ(result.signal, SIGKILL) << what;
        }
    }
    QFile written(home.file(QStringLiteral("killers")));
    if (written.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : written.readAll().split('\n')) {
            if (!line.isEmpty()) {
                EXPECT_FALSE(processRuns(line.toLongLong())) << "left running: " << line.toStdString();
            }
        }
    }
}

// A process of the run that set its own title no longer shows the mark, yet it is known as the run's from the
// supervisor's list: it ends with the others when the supervisor is killed, and at the app's quit.
TEST_F(ProcessContainment, AProcessThatRewroteItsTitleStaysTheRuns) {
    enum class End { supervisorKilled, quit };
    for (const End end : {End::supervisorKilled, End::quit}) {
        const std::string what = end == End::supervisorKilled ? "its supervisor SIGKILLed" : "the app's quit";
        QFile::remove(home.file(QStringLiteral("pids")));
        QFile::remove(home.file(QStringLiteral("pids.grand")));
        ProcessRunner runner;
        qint64 group = 0;
        QCoro::Task<ProcessResult> running = runner.run(jobRequest(titledScript, group));
        const std::vector<qint64> processes = pids();
        ASSERT_EQ(processes.size(), 5u) << what;
        const qint64 titled = processes[4];
        EXPECT_FALSE(environmentOf(titled).contains("TARNWICK_RUN=")) << what << ": the title took the mark";
        const std::optional<qint64> start = ProcessGroup::startTime(group);
        ASSERT_TRUE(start.has_value()) << what;
        // The supervisor has listed it.
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::vector<qint64> listed = ProcessRunner::processesOf(group);
                return std::find(listed.begin(), listed.end(), titled) != listed.end();
            },
            30s))
            << what;

        if (end == End::supervisorKilled) {
            ASSERT_EQ(::kill(pid_t(group), SIGKILL), 0) << what;
            const ProcessResult result = runTask(std::move(running), 60s);
            EXPECT_TRUE(result.supervisorLost) << what;
            EXPECT_EQ(result.signal, SIGKILL) << what;
            // Ended before the result came.
            for (const qint64 pid : processes) {
                EXPECT_FALSE(processRuns(pid)) << what << ": " << pid;
            }
        } else {
            EXPECT_TRUE(ProcessRunner::endAll(30s)) << what;
            EXPECT_FALSE(runTask(std::move(running), 60s).succeeded()) << what;
            ProcessRunner::allowRunsAgain();
        }
        EXPECT_TRUE(allGone(processes)) << what;
        EXPECT_TRUE(ProcessRunner::endAll(30s)) << what << ": nothing of the run left";
        ProcessRunner::allowRunsAgain();
        EXPECT_FALSE(QFile::exists(ProcessGroup::listFile(group, *start))) << what << ": the list goes with the run";
    }
}

// A program whose name holds spaces and parentheses, as any file's may: the supervisor reads its parent and start
// time from past the name, so that what it starts is found through it, listed, and ended with the run.
TEST_F(ProcessContainment, WhatAProgramWithParenthesesInItsNameStartsStaysTheRuns) {
    // The name is the program's from its start: the child it forks is only ever seen below that name.
    const QString named = home.write(QStringLiteral(") 1 (x) 2 "),
                                     "#!/bin/sh\n"
                                     "sleep 300 &\n"
                                     "echo $$ $! > \"$1.part\"\n"
                                     "mv \"$1.part\" \"$1\"\n"
                                     "wait\n",
                                     0755);
    ProcessRunner runner;
    qint64 group = 0;
    QCoro::Task<ProcessResult> running = runner.run(jobRequest(named, group));
    const std::vector<qint64> processes = pids();
    ASSERT_EQ(processes.size(), 2u);
    QFile comm(QStringLiteral("/proc/%1/comm").arg(processes[0]));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    ASSERT_EQ(comm.readAll(), ") 1 (x) 2 \n");
    const std::optional<qint64> groupStart = ProcessGroup::startTime(group);
    ASSERT_TRUE(groupStart.has_value());
    ASSERT_TRUE(waitUntil([&] { return listedOnDisk(group, *groupStart, processes[1]); }, 30s))
        << "the supervisor never listed its child";
    ASSERT_EQ(::kill(pid_t(group), SIGKILL), 0);
    EXPECT_TRUE(runTask(std::move(running), 60s).supervisorLost);
    EXPECT_TRUE(allGone(processes));
}

// The app and the run's supervisor killed at once (a `pkill -9 tarnwick`): what the run started is left, and a
// process of it that set its own title shows no mark. The next launch still ends all of it, from the list the
// supervisor kept on disk while it ran.
TEST_F(ProcessContainment, TheNextLaunchEndsWhatRewroteItsTitle) {
    ProcessRunner runner;
    ProcessRequest app;
    app.program = QStringLiteral(TARNWICK_RUN_STAND_IN);
    app.arguments = {QStringLiteral("async"), titledScript, home.file(QStringLiteral("pids"))};
    app.timeout = 300s;
    // What the killed app leaves stays in this run's hold, as it would stay on the computer.
    app.leftovers = ProcessRequest::Leftovers::Leave;
    QCoro::Task<ProcessResult> running = runner.run(app);
    const std::vector<qint64> processes = pids();
    ASSERT_EQ(processes.size(), 5u);
    const qint64 titled = processes[4];
    const std::optional<qint64> group = parentOf(processes[0]);
    ASSERT_TRUE(group.has_value());
    const std::optional<qint64> start = ProcessGroup::startTime(*group);
    ASSERT_TRUE(start.has_value());
    const std::optional<qint64> standIn = parentOf(*group);
    ASSERT_TRUE(standIn.has_value());
    const QString list = ProcessGroup::listFile(*group, *start);
    ASSERT_TRUE(waitUntil([&] { return listedOnDisk(*group, *start, titled); }, 30s));

    // Stopped first, so that the app cannot end what its killed supervisor held before it goes too.
    ASSERT_EQ(::kill(pid_t(*standIn), SIGSTOP), 0);
    ASSERT_EQ(::kill(pid_t(*group), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return !processRuns(*group); }, 30s));
    ASSERT_EQ(::kill(pid_t(*standIn), SIGKILL), 0);
    EXPECT_EQ(runTask(std::move(running), 60s).signal, SIGKILL);
    for (const qint64 pid : processes) {
        EXPECT_TRUE(processRuns(pid)) << "left by the killed app: " << pid;
    }
    EXPECT_FALSE(environmentOf(titled).contains("TARNWICK_RUN="));

    // The next launch.
    EXPECT_TRUE(ProcessGroup::runs(*group, *start));
    EXPECT_TRUE(ProcessGroup::end(*group, *start, 1s));
    EXPECT_TRUE(allGone(processes));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(list); }, 30s)) << "the list goes with the run";
    runner.stop();
}
