/*
 * Starts small system programs through ProcessRunner and checks the ProcessResult that comes back:
 * output, exit code or signal, time-outs, output caps, environment and failures to start. Most
 * tests fill in a ProcessRequest, by hand or with shell(), and pass it to runNow(), which waits
 * for the task that run() returns. Tests of overlapping, stopped or abandoned runs call run()
 * themselves, act on the runner while the child is alive, and look at the outcome afterwards.
 * Where a process has to be seen to vanish, its script reports the pid on its output or in a file,
 * and the test polls until that pid is gone. Upper time limits are loose to allow for slow
 * machines, but stay below what the wrong behaviour would take.
 */
#include "platform/ProcessRunner.h"

#include "ProcessTestSupport.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <memory>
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

// The time-out is below runNow()'s default limit of 30 s, so a script that hangs ends as a
// timed-out result the test can examine.
ProcessRequest shell(const QString &script) {
    ProcessRequest request;
    request.program = QStringLiteral("/bin/sh");
    request.arguments = {QStringLiteral("-c"), script};
    request.timeout = 20s;
    return request;
}

// The limit bounds the test's wait and is separate from request.timeout, which bounds the child.
// It should be the longer of the two, or the wait would run out before the runner reports its
// time-out.
ProcessResult runNow(ProcessRunner &runner, ProcessRequest request, std::chrono::milliseconds limit = 30s) {
    return runTask(runner.run(std::move(request)), limit);
}

std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// Restores the app's SIGPIPE disposition after a test changed it.
class ScopedSigpipeDisposition {
public:
    // std::signal() hands back the handler it replaces, which is kept for the destructor. The
    // disposition belongs to the whole process, so the object has to outlive the runs it is meant
    // to affect.
    explicit ScopedSigpipeDisposition(void (*handler)(int)) { previous_ = std::signal(SIGPIPE, handler); }
    ~ScopedSigpipeDisposition() { std::signal(SIGPIPE, previous_); }
    // Not copyable, since a copy would restore the old handler a second time, possibly while
    // another object still relies on its own.
    ScopedSigpipeDisposition(const ScopedSigpipeDisposition &) = delete;
    ScopedSigpipeDisposition &operator=(const ScopedSigpipeDisposition &) = delete;

private:
    void (*previous_)(int) = nullptr;
};

// Gives 0 for empty output or a first line that is not a number. Callers assert that the pid is
// above 0 before using it, because kill() with pid 0 would signal the test's own process group.
pid_t firstLineAsPid(const QByteArray &output) {
    return pid_t(output.split('\n').value(0).trimmed().toInt());
}

} // namespace

TEST(ProcessRunner, CapturesBothOutputsAndTheExitCode) {
    ProcessRunner runner;
    // A non-zero exit is still a completed run: the code is kept and failedToStart stays false,
    // while succeeded() is false. Signal 0 stands for a child that exited by itself.
    const ProcessResult result = runNow(runner, shell(QStringLiteral("printf out; printf err >&2; exit 3")));
    EXPECT_FALSE(result.failedToStart);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.stdoutData, "out");
    EXPECT_EQ(result.stderrData, "err");
    EXPECT_FALSE(result.stdoutTruncated);
    EXPECT_FALSE(result.succeeded());
    EXPECT_GE(result.duration.count(), 0);
    EXPECT_EQ(runner.activeCount(), 0);
}

TEST(ProcessRunner, AppendsBothOutputsToAnOutputFileInTheOrderWritten) {
    TempHome home;
    // The line already in the file shows that the run appends. With an output file set, the
    // captured stdoutData and stderrData stay empty.
    const QString file = home.write(QStringLiteral("run.log"), "before\n", 0600);
    ProcessRequest request = shell(QStringLiteral("echo one; echo two >&2; echo three; exit 4"));
    request.outputFile = file;
    ProcessRunner runner;
    const ProcessResult result = runNow(runner, request);
    EXPECT_FALSE(result.failedToStart) << result.errorText.toStdString();
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_TRUE(result.stdoutData.isEmpty());
    EXPECT_TRUE(result.stderrData.isEmpty());
    EXPECT_EQ(home.read(QStringLiteral("run.log")), "before\none\ntwo\nthree\n");
    EXPECT_EQ(runner.activeCount(), 0);
}

TEST(ProcessRunner, DoesNotStartWhenTheOutputFileCannotBeOpened) {
    TempHome home;
    const QString target = home.write(QStringLiteral("elsewhere.log"), "", 0600);
    const QString link = home.file(QStringLiteral("link.log"));
    // The link points to an existing file with mode 0600, so a refusal can be put down to the link
    // itself and not to its target.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    // Three paths that must be refused: a file that does not exist and is not to be created, a
    // symbolic link that is not to be followed, and a folder.
    const QString cases[] = {home.file(QStringLiteral("missing.log")), link, home.mkdir(QStringLiteral("a-folder"))};
    ProcessRunner runner;
    for (const QString &path : cases) {
        ProcessRequest request = shell(QStringLiteral("echo ran"));
        request.outputFile = path;
        const ProcessResult result = runNow(runner, request);
        EXPECT_TRUE(result.failedToStart) << path.toStdString();
        EXPECT_TRUE(result.errorText.contains(QStringLiteral("output file"))) << result.errorText.toStdString();
    }
    // Still empty, so "echo ran" was not written through the link.
    EXPECT_TRUE(home.read(QStringLiteral("elsewhere.log")).isEmpty());
    EXPECT_EQ(runner.activeCount(), 0);
}

TEST(ProcessRunner, ReportsExitCodesAndSignals) {
    struct Case {
        const char *script;
        int exitCode;
        int signal;
    };
    // An exit code and a signal exclude each other: a child that exits has signal 0, and one that
    // is killed has exit code -1. 255 is the highest exit status and must not be confused with
    // that -1.
    const Case cases[] = {
        {"exit 0", 0, 0},
        {"exit 42", 42, 0},
        {"exit 255", 255, 0},
        {"kill -TERM $$", -1, SIGTERM},
        {"kill -KILL $$", -1, SIGKILL},
        {"kill -SEGV $$", -1, SIGSEGV},
    };
    ProcessRunner runner;
    for (const Case &test : cases) {
        const ProcessResult result = runNow(runner, shell(QString::fromLatin1(test.script)));
        EXPECT_EQ(result.exitCode, test.exitCode) << test.script;
        EXPECT_EQ(result.signal, test.signal) << test.script;
        EXPECT_FALSE(result.timedOut) << test.script;
        EXPECT_EQ(result.succeeded(), test.exitCode == 0) << test.script;
    }
}

TEST(ProcessRunner, PassesArgumentsAsTheyAreWithoutAShell) {
    // A shell would split, expand, run or unquote nearly every one of these. The null QString
    // checks that an empty argument keeps its place in the list.
    const QStringList arguments = {QStringLiteral("two words"),
                                   QStringLiteral("$HOME"),
                                   QStringLiteral("a;rm -rf x"),
                                   QStringLiteral("*"),
                                   QStringLiteral("'quoted\""),
                                   QStringLiteral("`id`"),
                                   QString(),
                                   QStringLiteral("naïve ✓")};
    ProcessRequest request;
    request.program = QStringLiteral("/usr/bin/printf");
    // The doubled backslash leaves \n for printf itself to turn into a newline. printf reuses the
    // format for each argument, so every argument ends up in brackets on a line of its own.
    request.arguments = QStringList{QStringLiteral("[%s]\\n")} + arguments;
    ProcessRunner runner;
    const ProcessResult result = runNow(runner, request);
    ASSERT_TRUE(result.succeeded()) << result.errorText.toStdString();
    QByteArray expected;
    for (const QString &argument : arguments) {
        expected += "[" + argument.toUtf8() + "]\n";
    }
    EXPECT_EQ(result.stdoutData, expected);
}

TEST(ProcessRunner, FindsAPlainProgramNameOnThePath) {
    ProcessRequest request;
    request.program = QStringLiteral("printf");
    request.arguments = {QStringLiteral("found")};
    ProcessRunner runner;
    const ProcessResult result = runNow(runner, request);
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.stdoutData, "found");
}

TEST(ProcessRunner, FeedsStandardInput) {
    ProcessRunner runner;
    ProcessRequest small;
    small.program = QStringLiteral("/bin/cat");
    // Counted by hand as 12 bytes, because the NUL after "hello" would end a plain C string there.
    // The child has to return the NUL too.
    small.stdinData = QByteArray("hello\0world\n", 12);
    EXPECT_EQ(runNow(runner, small).stdoutData, small.stdinData);

    // More than any pipe buffer in both directions at once: writing and reading must interleave.
    ProcessRequest large;
    large.program = QStringLiteral("/bin/cat");
    large.stdinData.resize(8 * 1024 * 1024);
    for (qsizetype i = 0; i < large.stdinData.size(); ++i) {
        // The first term repeats every 256 bytes; the second shifts the pattern by one in each
        // block of 4096, so a lost or swapped block shows up. Byte 0 is 0, while byte 4096 is
        // 28672 + 1, which is 1 in the low eight bits.
        large.stdinData[i] = char(i * 7 + i / 4096);
    }
    // Output exactly as long as the cap counts as complete, so stdoutTruncated has to stay false.
    large.stdoutCap = large.stdinData.size();
    const ProcessResult result = runNow(runner, large);
    EXPECT_TRUE(result.succeeded());
    EXPECT_FALSE(result.stdoutTruncated);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two arrays of 8 MiB.
    EXPECT_TRUE(result.stdoutData == large.stdinData);
}

TEST(ProcessRunner, WithoutStdinDataTheChildReadsTheNullDevice) {
    ProcessRunner runner;
    ProcessRequest request;
    request.program = QStringLiteral("/bin/cat");
    // cat without arguments reads until end of input. The null device ends at once; an input left
    // open would hold cat until this time-out and fail the test.
    request.timeout = 5s;
    const ProcessResult result = runNow(runner, request);
    EXPECT_TRUE(result.succeeded());
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.stdoutData.isEmpty());
}

TEST(ProcessRunner, SetsAndRemovesEnvironmentVariables) {
    ScopedEnvironment kept("TARNWICK_TEST_KEPT", QByteArray("kept value"));
    ScopedEnvironment dropped("TARNWICK_TEST_DROPPED", QByteArray("should vanish"));
    ScopedEnvironment replaced("TARNWICK_TEST_REPLACED", QByteArray("old"));
    ProcessRequest request;
    request.program = QStringLiteral("/usr/bin/env");
    // The three changes cover removing an inherited variable, replacing one and adding one. The
    // added value "a=b c" contains an equals sign and a space, and both must survive: only the
    // first equals sign ends the name.
    request.unsetEnv(QStringLiteral("TARNWICK_TEST_DROPPED"))
        .setEnv(QStringLiteral("TARNWICK_TEST_REPLACED"), QStringLiteral("new"))
        .setEnv(QStringLiteral("TARNWICK_TEST_ADDED"), QStringLiteral("a=b c"));
    ProcessRunner runner;
    const ProcessResult result = runNow(runner, request);
    ASSERT_TRUE(result.succeeded());
    const QList<QByteArray> lines = result.stdoutData.split('\n');
    EXPECT_TRUE(lines.contains("TARNWICK_TEST_KEPT=kept value"));
    EXPECT_TRUE(lines.contains("TARNWICK_TEST_REPLACED=new"));
    EXPECT_TRUE(lines.contains("TARNWICK_TEST_ADDED=a=b c"));
    // Searched for in the whole output and not as a line, so the variable may not turn up even
    // with an empty or changed value.
    EXPECT_FALSE(result.stdoutData.contains("TARNWICK_TEST_DROPPED"));
    EXPECT_FALSE(result.stdoutData.contains("TARNWICK_TEST_REPLACED=old"));
    // HOME is not mentioned in the request, so finding it shows that the rest of the environment
    // was inherited.
    EXPECT_TRUE(result.stdoutData.contains("HOME="));
}

TEST(ProcessRunner, StartsFromAnEmptyEnvironmentWhenAsked) {
    ProcessRequest request;
    request.program = QStringLiteral("/usr/bin/env");
    // Changes made with setEnv() then apply to an empty environment instead of a copy of the
    // app's.
    request.inheritEnvironment = false;
    request.setEnv(QStringLiteral("ONLY"), QStringLiteral("this"));
    ProcessRunner runner;
    const ProcessResult result = runNow(runner, request);
    ASSERT_TRUE(result.succeeded());
    // Nothing but the variable asked for and the run's mark, which names the run's supervisor.
    EXPECT_EQ(tarnwick::test::withoutRunMark(result.stdoutData), QByteArray("ONLY=this\n"));
}

TEST(ProcessRunner, RunsInTheChosenWorkingFolder) {
    TempHome home;
    const QString folder = home.mkdir(QStringLiteral("work/with space"));
    ProcessRequest request;
    request.program = QStringLiteral("/bin/pwd");
    request.arguments = {QStringLiteral("-P")};
    request.workingDirectory = folder;
    ProcessRunner runner;
    const ProcessResult result = runNow(runner, request);
    ASSERT_TRUE(result.succeeded());
    // trimmed() takes off the newline that pwd adds; the space inside the folder's name is
    // untouched and has to match.
    EXPECT_EQ(QString::fromUtf8(result.stdoutData.trimmed()), folder);
}

TEST(ProcessRunner, ReportsWhatCouldNotStartWithoutThrowing) {
    TempHome home;
    const QString file = home.write(QStringLiteral("plain.txt"), "not a program", 0644);
    const QString folder = home.mkdir(QStringLiteral("a-folder"));
    struct Case {
        QString program;
        QString workingDirectory;
        int errorNumber;
        QString mentions;
    };
    // The message has to name what was at fault: the program when that cannot be started, the
    // working folder when that cannot be entered. An empty program name has no system call behind
    // it to fail, yet it reports EINVAL in the same form.
    const Case cases[] = {
        {QStringLiteral("/nonexistent/tarnwick-no-such-tool"), {}, ENOENT, QStringLiteral("tarnwick-no-such-tool")},
        {QStringLiteral("tarnwick-no-such-tool-on-path"), {}, ENOENT, QStringLiteral("tarnwick-no-such-tool-on-path")},
        {folder, {}, EACCES, folder},
        {file, {}, EACCES, file},
        {QStringLiteral("/bin/true"), home.file(QStringLiteral("missing")), ENOENT, QStringLiteral("working folder")},
        {QStringLiteral("/bin/true"), file, ENOTDIR, QStringLiteral("working folder")},
        {QString(), {}, EINVAL, QStringLiteral("no program")},
    };
    ProcessRunner runner;
    for (const Case &test : cases) {
        ProcessRequest request;
        request.program = test.program;
        request.workingDirectory = test.workingDirectory;
        const ProcessResult result = runNow(runner, request);
        const std::string label = test.program.toStdString();
        EXPECT_TRUE(result.failedToStart) << label;
        EXPECT_EQ(result.errorNumber, test.errorNumber) << label;
        EXPECT_TRUE(result.errorText.contains(test.mentions)) << result.errorText.toStdString();
        EXPECT_TRUE(result.errorText.contains(qt_error_string(test.errorNumber))) << result.errorText.toStdString();
        EXPECT_FALSE(result.succeeded()) << label;
        // -1 keeps a run that never started apart from a program that exited with 0.
        EXPECT_EQ(result.exitCode, -1) << label;
    }
    EXPECT_EQ(runner.activeCount(), 0);
}

TEST(ProcessRunner, RefusesCommandLinesThatCannotBePassedIntact) {
    ProcessRunner runner;
    ProcessRequest nulInArgument;
    nulInArgument.program = QStringLiteral("/bin/echo");
    // Program arguments are passed to exec as C strings, so "a", NUL, "b" would reach the program
    // as "a". The request is to be refused, not shortened.
    nulInArgument.arguments = {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")};
    ProcessRequest equalsInName;
    equalsInName.program = QStringLiteral("/bin/true");
    // Joined as name=value this would read "A=B=c", which the child would take for a variable A
    // with the value "B=c".
    equalsInName.setEnv(QStringLiteral("A=B"), QStringLiteral("c"));
    ProcessRequest emptyName;
    emptyName.program = QStringLiteral("/bin/true");
    emptyName.setEnv(QString(), QStringLiteral("c"));
    for (const ProcessRequest &request : {nulInArgument, equalsInName, emptyName}) {
        const ProcessResult result = runNow(runner, request);
        EXPECT_TRUE(result.failedToStart);
        EXPECT_EQ(result.errorNumber, EINVAL);
    }
}

TEST(ProcessRunner, KillsAChildThatIgnoresSigtermAfterTheGrace) {
    // The ignored SIGTERM is inherited by sleep, so neither process in the group goes before
    // SIGKILL.
    ProcessRequest request = shell(QStringLiteral("trap '' TERM; sleep 30"));
    request.timeout = 300ms;
    request.killGrace = 500ms;
    ProcessRunner runner;
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = runNow(runner, request);
    const auto elapsed = since(start);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_FALSE(result.succeeded());
    // The grace starts when the time-out has passed: 300 ms + 500 ms = 800 ms is the earliest that
    // SIGKILL can come.
    EXPECT_GE(elapsed, 800ms);
    EXPECT_LT(elapsed, 800ms + 5s) << "time-out plus grace, with room for a slow machine";
}

TEST(ProcessRunner, EndsAChildThatHonoursSigterm) {
    ProcessRequest request;
    request.program = QStringLiteral("/bin/sleep");
    request.arguments = {QStringLiteral("30")};
    // killGrace keeps its default here: sleep ends on the first SIGTERM, so the signal reported is
    // SIGTERM and no SIGKILL is needed.
    request.timeout = 200ms;
    ProcessRunner runner;
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = runNow(runner, request);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_LT(since(start), 5s);
}

TEST(ProcessRunner, ZeroTimeOutEndsTheChildAtOnce) {
    ProcessRequest request;
    request.program = QStringLiteral("/bin/sleep");
    request.arguments = {QStringLiteral("30")};
    // Zero is a real limit that has already passed, not a request for no limit. The child still
    // starts and is ended by SIGTERM like any other run that times out.
    request.timeout = 0ms;
    ProcessRunner runner;
    const ProcessResult result = runNow(runner, request);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.signal, SIGTERM);
}

TEST(ProcessRunner, ChildStartsInItsOwnSessionWithDefaultSignals) {
    ProcessRequest request;
    request.program = QStringLiteral("/bin/cat");
    request.arguments = {QStringLiteral("/proc/self/stat"), QStringLiteral("/proc/self/status")};
    ProcessRunner runner;
    const ProcessResult result = runNow(runner, request);
    ASSERT_TRUE(result.succeeded());
    // pid (comm) state ppid pgrp session ...
    const QByteArray stat = result.stdoutData.left(result.stdoutData.indexOf('\n'));
    // Cutting after the last ')' keeps a command name with spaces from shifting the fields. What
    // is left begins with the state, so the parent is at index 1, the group at 2 and the session
    // at 3.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    ASSERT_GE(fields.size(), 4);
    // Its parent is the run's supervisor, which leads the run's own group and session.
    const QByteArray supervisor = fields.at(1);
    EXPECT_NE(supervisor.toInt(), ::getpid());
    // A group and a session carry the pid of the process that leads them, so comparing both with
    // the parent's pid shows that the supervisor leads them.
    EXPECT_EQ(fields.at(2), supervisor) << "process group of the run's own";
    EXPECT_EQ(fields.at(3), supervisor) << "session of the run's own";
    // The app ignores SIGPIPE; the child must not inherit that, nor any blocked signal. (Signals 32 and 33
    // belong to the C library, which may leave them ignored.)
    const auto signalMask = [&](const QByteArray &key) {
        const qsizetype at = result.stdoutData.indexOf("\n" + key + ":\t");
        // A missing line gives all ones, which fails the checks below; 0 would let them pass
        // without anything having been read.
        return at < 0 ? ~0ULL : result.stdoutData.mid(at + key.size() + 3, 16).toULongLong(nullptr, 16);
    };
    constexpr unsigned long long standardSignals = (1ULL << 31) - 1;
    EXPECT_EQ(signalMask("SigIgn") & standardSignals, 0ULL) << result.stdoutData.toStdString();
    EXPECT_EQ(signalMask("SigBlk") & standardSignals, 0ULL);
}

TEST(ProcessRunner, DoesNotPassTheAppsOpenFilesToTheChild) {
    TempHome home;
    QFile leaked(home.write(QStringLiteral("open.txt"), "x"));
    ASSERT_TRUE(leaked.open(QIODevice::ReadOnly));
    // The descriptor stays open until the run has finished, so its absence from the listing is
    // down to how the child is started.
    const int fd = ::dup(leaked.handle()); // dup() leaves close-on-exec off
    ASSERT_GE(fd, 0);
    ProcessRequest request;
    request.program = QStringLiteral("/bin/ls");
    request.arguments = {QStringLiteral("/proc/self/fd")};
    ProcessRunner runner;
    const ProcessResult result = runNow(runner, request);
    ::close(fd);
    ASSERT_TRUE(result.succeeded());
    // 0, 1, 2 and the descriptor ls itself opens to list the folder.
    QList<QByteArray> descriptors = result.stdoutData.trimmed().split('\n');
    EXPECT_LE(descriptors.size(), 4) << result.stdoutData.toStdString();
    EXPECT_FALSE(descriptors.contains(QByteArray::number(fd)));
}

TEST(ProcessRunner, ReturnsSoonAfterTheChildExitsWhileAGrandchildHoldsTheOutput) {
    ProcessRunner runner;
    const auto start = std::chrono::steady_clock::now();
    // The background sleep inherits the output pipe and holds it open for 30 s. The run therefore
    // has to finish on the child's exit, not on end of output, and still deliver what was written
    // before that exit.
    const ProcessResult result = runNow(runner, shell(QStringLiteral("sleep 30 & echo $!; echo hi")));
    EXPECT_LT(since(start), 10s) << "well before the grandchild's 30 s";
    EXPECT_TRUE(result.succeeded());
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.stdoutData.endsWith("hi\n")) << result.stdoutData.toStdString();
    // By default what the child left in its group is ended with it.
    const pid_t grandchild = firstLineAsPid(result.stdoutData);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(waitUntil([&] { return !processRuns(grandchild); }, 10s));
}

TEST(ProcessRunner, CanLeaveAGrandchildRunningAfterANormalExit) {
    ProcessRequest request = shell(QStringLiteral("sleep 30 & echo $!; echo hi"));
    // Leave applies when the child exits by itself; a time-out still ends the whole group, as the
    // next test shows.
    request.leftovers = ProcessRequest::Leftovers::Leave;
    ProcessRunner runner;
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = runNow(runner, request);
    EXPECT_LT(since(start), 10s);
    EXPECT_TRUE(result.succeeded());
    const pid_t grandchild = firstLineAsPid(result.stdoutData);
    ASSERT_GT(grandchild, 0);
    // The sleep survives the run, so the test has to kill it itself, or it would linger after the
    // test.
    EXPECT_TRUE(processRuns(grandchild));
    ::kill(grandchild, SIGKILL);
}

TEST(ProcessRunner, TimeOutEndsTheWholeGroupEvenWhenLeftoversMayStay) {
    struct Case {
        const char *script;
        const char *why;
    };
    // wait keeps the shell running into the time-out. In the second case the trap is set in the
    // subshell alone, so the shell goes on SIGTERM while the grandchild stays and needs the
    // SIGKILL that follows. exec keeps the subshell's pid, so $! still names the sleep.
    const Case cases[] = {
        {"sleep 30 & echo $!; wait", "a grandchild that honours SIGTERM"},
        {"(trap '' TERM; exec sleep 30) & echo $!; wait", "a grandchild that ignores SIGTERM"},
    };
    ProcessRunner runner;
    for (const Case &test : cases) {
        ProcessRequest request = shell(QString::fromLatin1(test.script));
        request.timeout = 500ms;
        request.killGrace = 300ms;
        request.leftovers = ProcessRequest::Leftovers::Leave;
        const ProcessResult result = runNow(runner, request);
        EXPECT_TRUE(result.timedOut) << test.why;
        const pid_t grandchild = firstLineAsPid(result.stdoutData);
        ASSERT_GT(grandchild, 0) << test.why;
        EXPECT_TRUE(waitUntil([&] { return !processRuns(grandchild); }, 10s)) << test.why;
    }
}

TEST(ProcessRunner, DrainsFiftyMegabytesWithinTheCap) {
    ProcessRequest request;
    request.program = QStringLiteral("/usr/bin/head");
    // 52428800 is 50 x 1024 x 1024, fifty times the cap set below.
    request.arguments = {QStringLiteral("-c"), QStringLiteral("52428800"), QStringLiteral("/dev/zero")};
    request.stdoutCap = 1024 * 1024;
    ProcessRunner runner;
    const ProcessResult result = runNow(runner, request);
    // head exits 0 only when every byte was taken from it: the rest was read and thrown away.
    EXPECT_TRUE(result.succeeded()) << result.stderrData.toStdString();
    EXPECT_EQ(result.stdoutData.size(), 1024 * 1024);
    EXPECT_TRUE(result.stdoutTruncated);
    EXPECT_FALSE(result.stderrTruncated);
}

TEST(ProcessRunner, DrainsBothHeavyOutputsAtOnce) {
    // Both streams carry far more than a pipe holds. If the runner emptied one before turning to
    // the other, the writer on the second would block. The final wait keeps the shell alive until
    // the background head has finished as well.
    ProcessRequest request = shell(QStringLiteral("head -c 20000000 /dev/zero >&2 & head -c 30000000 /dev/zero; wait"));
    request.stdoutCap = 40000000;
    request.stderrCap = 5000000;
    ProcessRunner runner;
    const ProcessResult result = runNow(runner, request);
    EXPECT_TRUE(result.succeeded());
    // 30000000 bytes fit under the cap of 40000000 and are kept whole; the 20000000 on standard
    // error are cut to 5000000. Each stream has its own cap and its own truncated flag.
    EXPECT_EQ(result.stdoutData.size(), 30000000);
    EXPECT_FALSE(result.stdoutTruncated);
    EXPECT_EQ(result.stderrData.size(), 5000000);
    EXPECT_TRUE(result.stderrTruncated);
}

TEST(ProcessRunner, ACapOfZeroKeepsNothing) {
    ProcessRequest request = shell(QStringLiteral("echo out; echo err >&2"));
    // Zero means that nothing is kept, not that there is no limit. The output is still read, so
    // the child ends normally, and the truncated flags record that something was discarded.
    request.stdoutCap = 0;
    request.stderrCap = 0;
    ProcessRunner runner;
    const ProcessResult result = runNow(runner, request);
    EXPECT_TRUE(result.succeeded());
    EXPECT_TRUE(result.stdoutData.isEmpty());
    EXPECT_TRUE(result.stdoutTruncated);
    EXPECT_TRUE(result.stderrTruncated);
}

// Runs with SIGPIPE at its default disposition, which would end the test process if the runner's write
// into the closed pipe raised it.
TEST(ProcessRunner, LargeStdinForAChildThatDoesNotReadItIsHarmless) {
    // Declared before the runner, so it is destroyed after it and the default disposition covers
    // the runner's whole life.
    ScopedSigpipeDisposition defaultSigpipe(SIG_DFL);
    struct Case {
        const char *script;
        int exitCode;
    };
    const Case cases[] = {
        {"exit 0", 0},                // gone before anything is written
        {"exec 0<&-; sleep 0.3", 0},  // closes its input at once, then lives on
        {"head -c 10 >/dev/null", 0}, // reads a little, then goes
        {"read line; exit 7", 7},     // reads one line
    };
    // 16 MiB is more than a pipe holds, so part of it is still unwritten when the child closes its
    // input or exits.
    QByteArray input(16 * 1024 * 1024, 'x');
    // Gives the last case a line to finish: read returns after the newline at index 100, instead
    // of going through the whole input looking for one.
    input[100] = '\n';
    ProcessRunner runner;
    for (const Case &test : cases) {
        ProcessRequest request = shell(QString::fromLatin1(test.script));
        request.stdinData = input;
        const ProcessResult result = runNow(runner, request);
        EXPECT_FALSE(result.timedOut) << test.script;
        EXPECT_EQ(result.exitCode, test.exitCode) << test.script;
        EXPECT_EQ(result.signal, 0) << test.script;
    }
    // The same without a shell in between, for a program that exits without touching its input.
    ProcessRequest exitsAtOnce;
    exitsAtOnce.program = QStringLiteral("/bin/true");
    exitsAtOnce.stdinData = input;
    EXPECT_TRUE(runNow(runner, exitsAtOnce).succeeded());
}

TEST(ProcessRunner, StdinForAChildThatNeverReadsDoesNotBlockTheTimeOut) {
    ProcessRequest request;
    request.program = QStringLiteral("/bin/sleep");
    request.arguments = {QStringLiteral("30")};
    // The child lives on but never reads, so the pipe fills and the rest has to wait. A blocking
    // write would hold up the runner, and the 300 ms time-out would not be acted on.
    request.stdinData = QByteArray(16 * 1024 * 1024, 'x');
    request.timeout = 300ms;
    ProcessRunner runner;
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = runNow(runner, request);
    EXPECT_TRUE(result.timedOut);
    EXPECT_LT(since(start), 5s);
}

TEST(ProcessRunner, TheEventLoopKeepsRunningDuringARun) {
    ProcessRequest request;
    request.program = QStringLiteral("/bin/sleep");
    request.arguments = {QStringLiteral("1")};
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50ms);
    ProcessRunner runner;
    const ProcessResult result = runNow(runner, request);
    EXPECT_TRUE(result.succeeded());
    // A 50 ms timer could fire about 20 times in the second that sleep takes. Five is enough to
    // show that the loop was running and leaves room for a slow machine.
    EXPECT_GE(ticks, 5) << "the timer fired while the child slept";
}

TEST(ProcessRunner, RunsSeveralChildrenAtOnce) {
    ProcessRunner runner;
    std::vector<QCoro::Task<ProcessResult>> tasks;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 6; ++i) {
        tasks.push_back(runner.run(shell(QStringLiteral("sleep 1; echo %1").arg(i))));
    }
    // Checked before any task is waited for: a run starts when run() is called, not when its
    // result is collected.
    EXPECT_EQ(runner.activeCount(), 6);
    for (int i = 0; i < 6; ++i) {
        const ProcessResult result = runTask(std::move(tasks[size_t(i)]), 30s);
        EXPECT_TRUE(result.succeeded());
        // Each child prints its own index, so a result handed to the wrong task would be noticed.
        EXPECT_EQ(result.stdoutData, QByteArray::number(i) + "\n");
    }
    // One after another, six sleeps of a second would need at least 6 s, which is over this limit.
    EXPECT_LT(since(start), 5s) << "they ran side by side, not one after another";
}

TEST(ProcessRunner, StopEndsRunsInFlightAsCancelled) {
    TempHome home;
    const QString pidFile = home.file(QStringLiteral("child.pid"));
    ProcessRunner runner;
    auto task = runner.run(shell(QStringLiteral("echo $$ > '%1'; exec sleep 30").arg(pidFile)));
    // The newline shows that the pid has been written in full. exec then keeps that pid for sleep,
    // so one number follows the child to its end.
    ASSERT_TRUE(waitUntil([&] { return home.read(QStringLiteral("child.pid")).endsWith('\n'); }));
    const pid_t child = pid_t(home.read(QStringLiteral("child.pid")).trimmed().toInt());
    ASSERT_TRUE(processRuns(child));
    EXPECT_EQ(runner.activeCount(), 1);
    runner.stop();
    // The count is 0 as soon as stop() returns, before the task has been collected; the task still
    // delivers its result, marked as cancelled.
    EXPECT_EQ(runner.activeCount(), 0);
    const ProcessResult result = runTask(std::move(task), 5s);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.succeeded());
    EXPECT_TRUE(waitUntil([&] { return !processRuns(child); }, 5s));

    // The runner is still usable after stop().
    EXPECT_TRUE(runNow(runner, shell(QStringLiteral("exit 0"))).succeeded());
}

TEST(ProcessRunner, DestroyingTheRunnerKillsItsChildren) {
    TempHome home;
    const QString pidFile = home.file(QStringLiteral("grandchild.pid"));
    auto runner = std::make_unique<ProcessRunner>();
    // The pid recorded is the background sleep's, not the shell's, so its end shows that the
    // runner's destruction reaches past the direct child.
    auto task = runner->run(shell(QStringLiteral("sleep 30 & echo $! > '%1'; wait").arg(pidFile)));
    ASSERT_TRUE(waitUntil([&] { return home.read(QStringLiteral("grandchild.pid")).endsWith('\n'); }));
    const pid_t grandchild = pid_t(home.read(QStringLiteral("grandchild.pid")).trimmed().toInt());
    ASSERT_TRUE(processRuns(grandchild));
    // The task outlives its runner on purpose: it must still complete, with a cancelled result,
    // and not wait for ever.
    runner.reset();
    const ProcessResult result = runTask(std::move(task), 5s);
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(waitUntil([&] { return !processRuns(grandchild); }, 5s)) << "the whole group went";
}

TEST(ProcessRunner, ARunWhoseTaskIsDroppedStillEndsAndIsReaped) {
    TempHome home;
    const QString pidFile = home.file(QStringLiteral("child.pid"));
    ProcessRunner runner;
    { auto dropped = runner.run(shell(QStringLiteral("echo $$ > '%1'; sleep 0.2").arg(pidFile))); }
    // Dropping the task does not cancel the run: the runner still counts it, and the script's 0.2
    // s sleep keeps the child alive long enough for this to be seen.
    EXPECT_EQ(runner.activeCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return runner.activeCount() == 0; }));
    const pid_t child = pid_t(home.read(QStringLiteral("child.pid")).trimmed().toInt());
    ASSERT_GT(child, 0);
    // A zombie keeps its /proc entry until its parent has waited for it, so the entry's absence
    // shows that the child was collected.
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(child)); }, 10s))
        << "reaped, not left a zombie";
}

// In the sanitizer build the tree's supervisor is checked for undefined behaviour only (its start under
// AddressSanitizer would cost every test's runs dearly); these tests, which are the supervisor's own, run the copy
// built with both sanitizers beside them.
TEST(ProcessRunner, ItsOwnTestsRunTheSupervisorBuiltBesideThem) {
#if defined(__SANITIZE_ADDRESS__)
    // /proc/self/exe links to the running test binary. Cutting at the last slash leaves its
    // folder, so "/b/tests/x" gives "/b/tests/tarnwick-supervise".
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QString beside = self.left(self.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/tarnwick-supervise");
    EXPECT_EQ(ProcessRunner::supervisorPath(), beside);
    QFile binary(beside);
    ASSERT_TRUE(binary.open(QIODevice::ReadOnly));
    // A program built with AddressSanitizer refers to this start-up function by name, so the name
    // can be found in the file's bytes.
    EXPECT_TRUE(binary.readAll().contains("__asan_init")) << "the copy beside the tests is not checked";
#else
    GTEST_SKIP() << "not a sanitizer build";
#endif
}

// Where the app finds its supervisor: in libexec/tarnwick (or lib/tarnwick) beside an installed app's bin folder,
// else beside the app; an app outside the build tree never falls back to the build tree's copy.
TEST(ProcessRunner, FindsItsSupervisorWhereItIsInstalled) {
    struct Case {
        const char *what;
        const char *app;
        std::vector<const char *> supervisors;
        const char *expected;
    };
    // The order of preference shows in the third case, where both copies exist and libexec wins.
    // In the last case there is no supervisor, and the answer is the libexec path where an
    // installed one would be.
    const Case cases[] = {
        {"installed in libexec",
         "usr/bin/tarnwick",
         {"usr/libexec/tarnwick/tarnwick-supervise"},
         "usr/libexec/tarnwick/tarnwick-supervise"},
        {"installed in the lib folder",
         "usr/bin/tarnwick",
         {"usr/lib/tarnwick/tarnwick-supervise"},
         "usr/lib/tarnwick/tarnwick-supervise"},
        {"libexec before the app's own folder",
         "opt/bin/tarnwick",
         {"opt/libexec/tarnwick/tarnwick-supervise", "opt/bin/tarnwick-supervise"},
         "opt/libexec/tarnwick/tarnwick-supervise"},
        {"beside the app", "unpacked/tarnwick", {"unpacked/tarnwick-supervise"}, "unpacked/tarnwick-supervise"},
        {"not installed at all", "local/bin/tarnwick", {}, "local/libexec/tarnwick/tarnwick-supervise"},
    };
    for (const Case &test : cases) {
        // A new home for each case, so that a supervisor written for one layout cannot be found by
        // the next.
        TempHome home;
        // App and supervisors are stub scripts with the execute bit set. They are not run; the
        // test looks at the path chosen.
        const QString app = home.write(QString::fromLatin1(test.app), "#!/bin/sh\n", 0755);
        for (const char *supervisor : test.supervisors) {
            home.write(QString::fromLatin1(supervisor), "#!/bin/sh\n", 0755);
        }
        const QString found = ProcessRunner::supervisorPathFor(app);
        EXPECT_EQ(found, home.file(QString::fromLatin1(test.expected))) << test.what;
        // Asks for the path that a program inside the build tree would get, and requires that an
        // app elsewhere gets a different one, even when its own layout holds no supervisor.
        EXPECT_NE(found, ProcessRunner::supervisorPathFor(QStringLiteral(TARNWICK_BINARY_DIR "/tests/x")))
            << test.what << ": the build tree's copy";
    }
}
