/*
 * Runs the same child processes through both ways of starting one, the coroutine of a
 * ProcessRunner and the blocking runAndWait, and expects equal results from the two. The
 * parameterised tests build a request, mostly with shell(), and hand it to runIn(), which picks
 * the way from the test parameter. Scripts whose processes are checked afterwards print a pid on
 * their first line, where firstLineAsPid() reads it. The last two tests cover only the blocking
 * form: parallel calls, and when the child is reaped.
 */
#include "platform/ProcessRunner.h"

#include "ProcessTestSupport.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using tarnwick::platform::ProcessRequest;
using tarnwick::platform::ProcessResult;
using tarnwick::platform::ProcessRunner;
using tarnwick::test::processRuns;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

namespace {

ProcessRequest shell(const QString &script) {
    ProcessRequest request;
    request.program = QStringLiteral("/bin/sh");
    request.arguments = {QStringLiteral("-c"), script};
    request.timeout = 20s;
    return request;
}

enum class Form { Asynchronous, Blocking };

const char *nameOf(Form form) {
    return form == Form::Blocking ? "blocking" : "asynchronous";
}

// The 60 s limit is longer than the 20 s that shell() sets, so a hanging script ends by its
// request's own timeout first. The local runner outlives the task, which has finished when runTask
// returns.
ProcessResult runIn(Form form, const ProcessRequest &request) {
    if (form == Form::Blocking) {
        return ProcessRunner::runAndWait(request);
    }
    ProcessRunner runner;
    return runTask(runner.run(request), 60s);
}

// "4711\nhi\n" gives 4711; empty or non-numeric output gives 0, so callers assert a value above 0
// before they use it.
pid_t firstLineAsPid(const QByteArray &output) {
    return pid_t(output.split('\n').value(0).trimmed().toInt());
}

} // namespace

class ProcessRunnerForms : public ::testing::TestWithParam<Form> {};

TEST_P(ProcessRunnerForms, SendStandardErrorWhereAsked) {
    struct Case {
        const char *name;
        ProcessRequest::ErrorOutput errorOutput;
        QByteArray out;
        QByteArray err;
    };
    const Case cases[] = {
        {"OwnPipe", ProcessRequest::ErrorOutput::Pipe, "one\nthree\n", "two\n"},
        {"TheOutputPipe", ProcessRequest::ErrorOutput::Stdout, "one\ntwo\nthree\n", ""},
        {"NullDevice", ProcessRequest::ErrorOutput::Null, "one\nthree\n", ""},
    };
    for (const Case &c : cases) {
        ProcessRequest request = shell(QStringLiteral("echo one; echo two >&2; echo three; exit 5"));
        request.errorOutput = c.errorOutput;
        const ProcessResult result = runIn(GetParam(), request);
        EXPECT_FALSE(result.failedToStart) << c.name;
        EXPECT_EQ(result.exitCode, 5) << c.name;
        EXPECT_EQ(result.stdoutData, c.out) << c.name;
        EXPECT_EQ(result.stderrData, c.err) << c.name;
    }
}

TEST_P(ProcessRunnerForms, ReportExitCodesSignalsAndStartFailures) {
    struct Case {
        const char *script;
        int exitCode;
        int signal;
    };
    // A shell that kills itself has no exit code, hence -1 beside the signal number; a normal exit
    // has signal 0.
    const Case cases[] = {
        {"exit 0", 0, 0}, {"exit 42", 42, 0}, {"kill -TERM $$", -1, SIGTERM}, {"kill -KILL $$", -1, SIGKILL}};
    for (const Case &c : cases) {
        const ProcessResult result = runIn(GetParam(), shell(QString::fromLatin1(c.script)));
        EXPECT_EQ(result.exitCode, c.exitCode) << c.script;
        EXPECT_EQ(result.signal, c.signal) << c.script;
        EXPECT_FALSE(result.timedOut) << c.script;
    }
    // Started directly, not through shell(): there /bin/sh would start well and report the missing
    // tool as an exit code of its own.
    ProcessRequest missing;
    missing.program = QStringLiteral("/nonexistent/tool");
    const ProcessResult failed = runIn(GetParam(), missing);
    EXPECT_TRUE(failed.failedToStart);
    EXPECT_EQ(failed.errorNumber, ENOENT);
}

TEST_P(ProcessRunnerForms, FeedStandardInputAndKeepTheCaps) {
    // cat sends back 1 MiB, more than a pipe holds by default, so input must be fed while output
    // is read, and reading must go on past the 1000 bytes kept, or cat would block. head starts
    // only once cat has seen the end of its input.
    ProcessRequest request = shell(QStringLiteral("cat; head -c 3000000 /dev/zero >&2"));
    request.stdinData = QByteArray(1024 * 1024, 'i');
    request.stdoutCap = 1000;
    request.stderrCap = 2000000;
    const ProcessResult result = runIn(GetParam(), request);
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.stdoutData, QByteArray(1000, 'i'));
    EXPECT_TRUE(result.stdoutTruncated);
    EXPECT_EQ(result.stderrData.size(), 2000000);
    EXPECT_TRUE(result.stderrTruncated);
}

TEST_P(ProcessRunnerForms, PassOnlyTheChosenEnvironment) {
    ProcessRequest request;
    request.program = QStringLiteral("/usr/bin/env");
    request.inheritEnvironment = false;
    request.setEnv(QStringLiteral("ONLY"), QStringLiteral("this"));
    const ProcessResult result = runIn(GetParam(), request);
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(tarnwick::test::withoutRunMark(result.stdoutData), QByteArray("ONLY=this\n"));
}

TEST_P(ProcessRunnerForms, EndAChildThatIgnoresSigtermWithSigkill) {
    // The trap comes before the echo, so "started" in the output shows that SIGTERM was already
    // ignored. SIGKILL is then due after about 400 ms: 200 ms timeout plus 200 ms grace.
    ProcessRequest request = shell(QStringLiteral("trap '' TERM; echo started; while :; do sleep 1; done"));
    request.timeout = 200ms;
    request.killGrace = 200ms;
    const ProcessResult result = runIn(GetParam(), request);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.stdoutData, "started\n");
}

// The grandchild inherits the output pipe, so the pipe does not close when the child exits.
// Waiting for its end would outlast the 20 s timeout in the first case and show up as timedOut.
TEST_P(ProcessRunnerForms, StopReadingAfterTheChildGoesWhileAGrandchildHoldsTheOutput) {
    struct Case {
        const char *name;
        QString script;
        std::chrono::milliseconds timeout;
        bool timedOut;
    };
    const Case cases[] = {
        {"AfterANormalExit", QStringLiteral("sleep 30 & echo $!; echo hi"), 20s, false},
        // The child goes on SIGTERM; the grandchild ignores it and only SIGKILL ends it.
        {"AfterATimeOut", QStringLiteral("(trap '' TERM; exec sleep 30) & echo $!; exec sleep 30"), 300ms, true},
    };
    for (const Case &c : cases) {
        ProcessRequest request = shell(c.script);
        request.timeout = c.timeout;
        request.killGrace = 300ms;
        const ProcessResult result = runIn(GetParam(), request);
        EXPECT_EQ(result.timedOut, c.timedOut) << c.name;
        // In the second case exec makes the child itself the sleep, which SIGTERM ends; the later
        // SIGKILL is for the grandchild and must not appear as the child's signal.
        EXPECT_EQ(result.signal, c.timedOut ? SIGTERM : 0) << c.name;
        const pid_t grandchild = firstLineAsPid(result.stdoutData);
        ASSERT_GT(grandchild, 0) << c.name;
        // The wait is shorter than the grandchild's 30 s sleep, so it cannot pass merely because
        // the sleep ran out.
        EXPECT_TRUE(waitUntil([&] { return !processRuns(grandchild); }, 20s)) << c.name << ": the group was ended";
    }
}

TEST_P(ProcessRunnerForms, CanLeaveAGrandchildRunningAfterANormalExit) {
    ProcessRequest request = shell(QStringLiteral("sleep 30 & echo $!; echo hi"));
    request.leftovers = ProcessRequest::Leftovers::Leave;
    const ProcessResult result = runIn(GetParam(), request);
    EXPECT_TRUE(result.succeeded());
    const pid_t grandchild = firstLineAsPid(result.stdoutData);
    // Must stop the test on 0, since kill() with pid 0 would signal the test's own process group.
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(processRuns(grandchild));
    ::kill(grandchild, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Both, ProcessRunnerForms, ::testing::Values(Form::Asynchronous, Form::Blocking),
                         [](const ::testing::TestParamInfo<Form> &param) { return nameOf(param.param); });

TEST(ProcessRunnerBlocking, RunsOnManyThreadsAtOnceAndReapsEveryChild) {
    std::vector<std::future<ProcessResult>> runs;
    for (int index = 0; index < 16; ++index) {
        // Without std::launch::async the calls could be deferred to get() and run one after
        // another.
        runs.push_back(std::async(std::launch::async, [index] {
            ProcessRequest request = shell(QStringLiteral("echo $$; echo %1").arg(index));
            return ProcessRunner::runAndWait(request);
        }));
    }
    std::vector<pid_t> children;
    for (int index = 0; index < 16; ++index) {
        const ProcessResult result = runs[size_t(index)].get();
        EXPECT_TRUE(result.succeeded());
        // The leading newline keeps run 11 from passing as run 1, as "11\n" also ends with "1\n".
        EXPECT_TRUE(result.stdoutData.endsWith("\n" + QByteArray::number(index) + "\n"));
        children.push_back(firstLineAsPid(result.stdoutData));
    }
    // Each was reaped: once the group had its SIGKILL after the grace, no zombie is left behind.
    for (const pid_t child : children) {
        ASSERT_GT(child, 0);
        // A zombie keeps its /proc entry until its parent reaps it, so a missing entry proves more
        // than that the child ended.
        EXPECT_TRUE(waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(child)); }, 20s));
    }
}

TEST(ProcessRunnerBlocking, WithLeftoversLeftTheChildIsReapedBeforeItReturns) {
    ProcessRequest request = shell(QStringLiteral("echo $$; exit 3"));
    request.leftovers = ProcessRequest::Leftovers::Leave;
    std::future<ProcessResult> run =
        std::async(std::launch::async, [request] { return ProcessRunner::runAndWait(request); });
    const ProcessResult result = run.get();
    EXPECT_EQ(result.exitCode, 3);
    const pid_t child = firstLineAsPid(result.stdoutData);
    ASSERT_GT(child, 0);
    int status = 0;
    // Asked once, without waiting: the child must be reaped by the time runAndWait returns.
    // Children belong to the whole process, so this thread may ask about one started by another;
    // an unreaped zombie would give its pid here, a running child 0.
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}
