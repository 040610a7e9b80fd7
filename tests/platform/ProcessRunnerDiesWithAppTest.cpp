// Every run is contained under a supervisor of its own: the program gets what a plain start would give it,
// and the run is ended with a grace at quit.
#include "platform/ProcessRunner.h"

#include "ProcessTestSupport.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <csignal>
#include <vector>

#include <unistd.h>

using namespace std::chrono_literals;
using tarnwick::platform::ProcessRequest;
using tarnwick::platform::ProcessResult;
using tarnwick::platform::ProcessRunner;
using tarnwick::test::processRuns;
using tarnwick::test::runTask;
using tarnwick::test::ScopedEnvironment;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

namespace {

// The 20 s time-out is shorter than the 30 s that runNow() waits, so a child that hangs comes back
// as a timed-out result before the wait itself runs out.
ProcessRequest forked(const QString &program, const QStringList &arguments = {}) {
    ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.timeout = 20s;
    return request;
}

// The whole script travels as one argument after -c, so expansions such as $$ or $HOME happen in
// the started shell and nowhere earlier.
ProcessRequest forkedShell(const QString &script) {
    return forked(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
}

// Takes the request by value, so a caller can go on reading its own copy after the run, as the
// table of cases below does.
ProcessResult runNow(ProcessRunner &runner, ProcessRequest request) {
    return runTask(runner.run(std::move(request)), 30s);
}

std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// Gives 0 when the line is absent or is not a number. Callers wait for the closing newline first,
// because a half-written number such as 12 out of 1234 would parse as another process.
pid_t pidIn(const TempHome &home, const QString &name, int line = 0) {
    return pid_t(home.read(name).split('\n').value(line).trimmed().toInt());
}

} // namespace

// The supervised start gives the program what a plain start would give it.
TEST(ProcessRunnerDiesWithApp, StartsTheChildAsTheUsualStartDoes) {
    TempHome home;
    // Set in the test's own environment before the run, so that the child can see it only by
    // inheritance; ADDED below comes from the request instead.
    ScopedEnvironment probe("TARNWICK_TEST_PROBE", QByteArray("seen"));
    const QString folder = home.mkdir(QStringLiteral("work/with space"));
    struct Case {
        const char *what;
        ProcessRequest request;
        QByteArray output;
    };
    // printf applies its format again for each further argument, so four arguments give four
    // bracketed pieces. The null QString has to arrive as an empty argument, "[]", and not be
    // dropped; $HOME has to stay literal since no shell is involved.
    ProcessRequest arguments =
        forked(QStringLiteral("/usr/bin/printf"), {QStringLiteral("[%s]"), QStringLiteral("two words"),
                                                   QStringLiteral("$HOME"), QString(), QStringLiteral("naïve ✓")});
    ProcessRequest onPath = forked(QStringLiteral("printf"), {QStringLiteral("found")});
    ProcessRequest input = forked(QStringLiteral("/bin/cat"));
    // The length is given because the data holds a NUL: 5 + 1 + 5 + 1 = 12 bytes. Built from the
    // bare literal, the array would end after "hello".
    input.stdinData = QByteArray("hello\0world\n", 12);
    ProcessRequest environment = forkedShell(QStringLiteral("printf '%s %s' \"$TARNWICK_TEST_PROBE\" \"$ADDED\""));
    environment.setEnv(QStringLiteral("ADDED"), QStringLiteral("a=b"));
    // With -P, pwd prints the physical path, so an inherited PWD cannot stand in for the folder
    // the child is really in.
    ProcessRequest workingFolder = forked(QStringLiteral("/bin/pwd"), {QStringLiteral("-P")});
    workingFolder.workingDirectory = folder;
    // Three writes on alternating streams make the order visible: one shared pipe gives
    // "outerrmore", whereas separate pipes would leave "outmore" as standard output.
    ProcessRequest bothStreams = forkedShell(QStringLiteral("printf out; printf err >&2; printf more"));
    bothStreams.errorOutput = ProcessRequest::ErrorOutput::Stdout;
    const std::vector<Case> cases = {
        {"arguments as they are", arguments, QByteArray("[two words][$HOME][][") + "naïve ✓" + "]"},
        {"a plain name on the PATH", onPath, "found"},
        {"standard input", input, input.stdinData},
        {"the environment", environment, "seen a=b"},
        {"the working folder", workingFolder, folder.toUtf8() + "\n"},
        {"standard error on the output pipe", bothStreams, "outerrmore"},
    };
    ProcessRunner runner;
    for (const Case &test : cases) {
        const ProcessResult result = runNow(runner, test.request);
        EXPECT_TRUE(result.succeeded()) << test.what << ": " << result.errorText.toStdString();
        EXPECT_EQ(result.stdoutData, test.output) << test.what;
    }

    // With the default setting for error output, the text stays on its own stream, and a non-zero
    // exit code passes through the supervisor unchanged.
    const ProcessResult failing = runNow(runner, forkedShell(QStringLiteral("printf err >&2; exit 3")));
    EXPECT_EQ(failing.exitCode, 3);
    EXPECT_EQ(failing.stderrData, "err");

    // The log is created before the run, since the runner is expected to open an existing file and
    // not to make one. Both streams go to it, in the order written.
    const QString file = home.write(QStringLiteral("out.log"), "");
    ProcessRequest toFile = forkedShell(QStringLiteral("printf a; printf b >&2"));
    toFile.outputFile = file;
    EXPECT_TRUE(runNow(runner, toFile).succeeded());
    EXPECT_EQ(home.read(QStringLiteral("out.log")), "ab");
}

TEST(ProcessRunnerDiesWithApp, ReportsWhatCouldNotStart) {
    TempHome home;
    // Mode 0644 has no execute bit, which is what makes starting this file fail with EACCES.
    const QString file = home.write(QStringLiteral("plain.txt"), "not a program", 0644);
    const QString folder = home.mkdir(QStringLiteral("a-folder"));
    struct Case {
        QString program;
        QString workingDirectory;
        int errorNumber;
    };
    // The first four cases fail on the program, the last two on the working folder. /bin/true can
    // be started, so in those two the folder is the one thing left to go wrong: a missing one
    // gives ENOENT, a plain file ENOTDIR.
    const Case cases[] = {
        {QStringLiteral("/nonexistent/tarnwick-no-such-tool"), {}, ENOENT},
        {QStringLiteral("tarnwick-no-such-tool-on-path"), {}, ENOENT},
        {folder, {}, EACCES},
        {file, {}, EACCES},
        {QStringLiteral("/bin/true"), home.file(QStringLiteral("missing")), ENOENT},
        {QStringLiteral("/bin/true"), file, ENOTDIR},
    };
    ProcessRunner runner;
    for (const Case &test : cases) {
        ProcessRequest request = forked(test.program);
        request.workingDirectory = test.workingDirectory;
        bool started = false;
        // Capturing a loop local by reference is sound here because runNow() returns after the run
        // has ended. The callback has to stay silent for a run that never started.
        request.onStarted = [&started](qint64) { started = true; };
        const ProcessResult result = runNow(runner, request);
        const std::string label = test.program.toStdString();
        EXPECT_TRUE(result.failedToStart) << label;
        EXPECT_EQ(result.errorNumber, test.errorNumber) << label;
        EXPECT_TRUE(result.errorText.contains(qt_error_string(test.errorNumber))) << result.errorText.toStdString();
        EXPECT_FALSE(started) << label;
    }
    EXPECT_EQ(runner.activeCount(), 0);
}

TEST(ProcessRunnerDiesWithApp, ChildLeadsASessionWithDefaultSignalsAndNoneOfTheAppsFiles) {
    TempHome home;
    QFile leaked(home.write(QStringLiteral("open.txt"), "x"));
    ASSERT_TRUE(leaked.open(QIODevice::ReadOnly));
    // The copy stays open across both runs below, so the child would inherit it unless the
    // runner's start closes it. It is closed again before the first check on the results, so a
    // failed assertion does not leave it open.
    const int fd = ::dup(leaked.handle()); // dup() leaves close-on-exec off
    ASSERT_GE(fd, 0);
    ProcessRunner runner;
    qint64 reported = 0;
    ProcessRequest request =
        forked(QStringLiteral("/bin/cat"), {QStringLiteral("/proc/self/stat"), QStringLiteral("/proc/self/status")});
    request.onStarted = [&reported](qint64 pid) { reported = pid; };
    const ProcessResult result = runNow(runner, request);
    const ProcessResult listing = runNow(runner, forked(QStringLiteral("/bin/ls"), {QStringLiteral("/proc/self/fd")}));
    ::close(fd);
    ASSERT_TRUE(result.succeeded()) << result.errorText.toStdString();
    ASSERT_TRUE(listing.succeeded()) << listing.errorText.toStdString();

    // pid (comm) state ppid pgrp session ...
    const QByteArray stat = result.stdoutData.left(result.stdoutData.indexOf('\n'));
    // The command name may itself contain spaces or brackets, so splitting starts after the last
    // ')'. Skipping two characters turns "12 (cat) R 11 11 11" into "R 11 11 11": index 0 is the
    // state, 1 the parent, 2 the group and 3 the session.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    ASSERT_GE(fields.size(), 4);
    EXPECT_EQ(fields.at(1).toLongLong(), reported) << "the supervisor the runner named is its parent";
    EXPECT_NE(reported, qint64(::getpid()));
    EXPECT_EQ(fields.at(2).toLongLong(), reported) << "the run's process group, not the app's";
    EXPECT_EQ(fields.at(3).toLongLong(), reported) << "the run's session, not the app's";

    // Reads a mask line such as "SigIgn:" followed by a tab and 16 hex digits. The offset
    // key.size() + 3 steps over the newline, the colon and the tab. A missing line yields all
    // ones, so the checks fail instead of passing on an empty mask.
    const auto signalMask = [&](const QByteArray &key) {
        const qsizetype at = result.stdoutData.indexOf("\n" + key + ":\t");
        return at < 0 ? ~0ULL : result.stdoutData.mid(at + key.size() + 3, 16).toULongLong(nullptr, 16);
    };
    // Signal n is bit n - 1, so these 31 bits cover signals 1 to 31 and leave out the higher ones,
    // some of which the C library keeps for itself.
    constexpr unsigned long long standardSignals = (1ULL << 31) - 1;
    EXPECT_EQ(signalMask("SigIgn") & standardSignals, 0ULL) << result.stdoutData.toStdString();
    EXPECT_EQ(signalMask("SigBlk") & standardSignals, 0ULL);

    // 0, 1, 2 and the descriptor ls itself opens to list the folder.
    const QList<QByteArray> descriptors = listing.stdoutData.trimmed().split('\n');
    EXPECT_LE(descriptors.size(), 4) << listing.stdoutData.toStdString();
    EXPECT_FALSE(descriptors.contains(QByteArray::number(fd)));
}

TEST(ProcessRunnerDiesWithApp, TheBlockingFormStartsItTooAndNamesTheRunsGroup) {
    // Field 5 of /proc/self/stat: cut's process group, the run's.
    ProcessRequest request = forked(QStringLiteral("/usr/bin/cut"), {QStringLiteral("-d "), QStringLiteral("-f5"),
                                                                     QStringLiteral("/proc/self/stat")});
    qint64 reported = 0;
    request.onStarted = [&reported](qint64 pid) { reported = pid; };
    const ProcessResult result = ProcessRunner::runAndWait(request);
    ASSERT_TRUE(result.succeeded()) << result.errorText.toStdString();
    // Without this check, a callback that never ran and output that is not a number would both be
    // 0 and compare equal.
    EXPECT_GT(reported, 0);
    EXPECT_EQ(result.stdoutData.trimmed().toLongLong(), reported);
}

// Quit: each group hears SIGTERM, and SIGKILL follows once the child has gone or the grace has passed, while
// the graces of several runs overlap.
TEST(ProcessRunnerDiesWithApp, StopWithAGraceEndsEveryGroupWithinIt) {
    struct Case {
        const char *what;
        const char *script;
        bool endsOnSigterm;
    };
    // $$ is the shell and $! its background sleep, and wait keeps the shell alive beside it. An
    // ignored signal stays ignored across fork and exec, so in the second case the sleep
    // withstands SIGTERM as well as the shell. arg() puts the file name in both places marked %1.
    const Case cases[] = {
        {"honours SIGTERM", "sleep 300 & echo $$ > '%1'; echo $! >> '%1'; wait", true},
        {"ignores SIGTERM", "trap '' TERM; sleep 300 & echo $$ > '%1'; echo $! >> '%1'; wait", false},
    };
    TempHome home;
    ProcessRunner runner;
    std::vector<QCoro::Task<ProcessResult>> tasks;
    std::vector<pid_t> pids;
    for (size_t index = 0; index < std::size(cases); ++index) {
        const QString name = QStringLiteral("pids-%1").arg(index);
        tasks.push_back(runner.run(forkedShell(QString::fromLatin1(cases[index].script).arg(home.file(name)))));
        // Two complete lines mean that both pids can be read and, in the second case, that the
        // trap is in place, as it comes before the first echo.
        ASSERT_TRUE(waitUntil([&] { return home.read(name).count('\n') == 2; }, 30s)) << cases[index].what;
        pids.push_back(pidIn(home, name, 0));
        pids.push_back(pidIn(home, name, 1));
    }
    // Confirms that the processes are there before the stop; otherwise finding them gone
    // afterwards would prove nothing.
    for (const pid_t pid : pids) {
        ASSERT_TRUE(processRuns(pid));
    }
    const auto start = std::chrono::steady_clock::now();
    runner.stop(1s);
    EXPECT_LT(since(start), 3s) << "one grace for all, not one each";
    EXPECT_EQ(runner.activeCount(), 0);
    for (size_t index = 0; index < std::size(cases); ++index) {
        const ProcessResult result = runTask(std::move(tasks[index]), 10s);
        EXPECT_TRUE(result.cancelled) << cases[index].what;
        // One that went on SIGTERM says so; one killed at the end of the grace is not waited for.
        EXPECT_EQ(result.signal == SIGTERM, cases[index].endsOnSigterm) << cases[index].what;
    }
    // Polled, because a killed process may take a moment to disappear after stop() has returned.
    // The list holds the shell and the sleep of each run, so whole groups are covered.
    for (const pid_t pid : pids) {
        EXPECT_TRUE(waitUntil([&] { return !processRuns(pid); }, 30s)) << pid;
    }
}

TEST(ProcessRunnerDiesWithApp, StopWithAGraceDoesNotWaitForAChildThatHasGone) {
    TempHome home;
    ProcessRunner runner;
    // exec replaces the shell with sleep under the same pid, so the pid in the file is that of the
    // process that receives SIGTERM.
    auto task =
        runner.run(forkedShell(QStringLiteral("echo $$ > '%1'; exec sleep 300").arg(home.file(QStringLiteral("pid")))));
    ASSERT_TRUE(waitUntil([&] { return home.read(QStringLiteral("pid")).endsWith('\n'); }, 30s));
    const pid_t child = pidIn(home, QStringLiteral("pid"));
    const auto start = std::chrono::steady_clock::now();
    runner.stop(60s); // sleep ends on SIGTERM at once: the long grace is never waited out
    EXPECT_LT(since(start), 30s);
    const ProcessResult result = runTask(std::move(task), 10s);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return !processRuns(child); }, 30s));
}
