#include "quota/ClaudeCredentialService.h"
#include "quota/PrivateTempFile.h"

#include "platform/ProcessRunner.h"

#include "ClaudeTestSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace tarnwick::test {
namespace {

using Outcome = ClaudeCredentialService::RefreshOutcome;

class RunClaudeRefreshTest : public ClaudeTest {
protected:
    Outcome run(const QString &path, const QStringList &arguments, double timeout,
                QPointer<platform::ProcessRunner> runner = {}) {
        return runTask(ClaudeCredentialService::runClaudeRefresh(path, arguments, timeout, runner), 30s);
    }
    QString privateFolder() const { return PrivateTempFile::folder(); }
};

TEST_F(RunClaudeRefreshTest, RunsTheCommandLineWithItsArgumentsInThePrivateFolder) {
    const QString claude = fakeClaude("printf '%s\\n' \"$@\" > \"$HOME/arguments\"\n"
                                      "pwd > \"$HOME/folder\"\n"
                                      "echo 'usage: 42%'\n"
                                      "echo 'warning: slow' >&2\n"
                                      "exit 3\n");
    const Outcome outcome =
        run(claude, {QStringLiteral("-p"), QStringLiteral("--no-session-persistence"), QStringLiteral("/usage")}, 30);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_FALSE(outcome.launchError.has_value());
    EXPECT_GE(outcome.duration, 0.0);
    EXPECT_LT(outcome.duration, 20.0);
    EXPECT_EQ(outcome.outputTail, QStringLiteral("usage: 42% | warning: slow"));
    EXPECT_EQ(home.read(QStringLiteral("arguments")), "-p\n--no-session-persistence\n/usage\n");
    EXPECT_EQ(home.read(QStringLiteral("folder")).trimmed(), QFile::encodeName(privateFolder()));
}

TEST_F(RunClaudeRefreshTest, SendsTheOutputThroughAPrivateFileThatIsDeletedAfterwards) {
    // The child sees where its output goes: a private file, 0600, named for the run.
    const QString claude = fakeClaude("out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2)\n"
                                      "mode=$(stat -L -c %a /proc/$$/fd/1)\n"
                                      "echo \"$out\" > \"$HOME/stdout\"; echo \"$err\" > \"$HOME/stderr\"\n"
                                      "echo \"$mode\" > \"$HOME/mode\"\n"
                                      "exit 0\n");
    const Outcome outcome = run(claude, {}, 30);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.outputTail, QStringLiteral("(none)"));
    const QString file = QString::fromUtf8(home.read(QStringLiteral("stdout")).trimmed());
    EXPECT_EQ(QString::fromUtf8(home.read(QStringLiteral("stderr")).trimmed()), file);
    EXPECT_EQ(home.read(QStringLiteral("mode")).trimmed(), "600");
    const QRegularExpression name(QStringLiteral("^tarnwick-claude-refresh-[0-9a-f-]{36}\\.log$"));
    EXPECT_TRUE(name.match(QFileInfo(file).fileName()).hasMatch()) << file.toStdString();
    EXPECT_EQ(QFileInfo(file).path(), privateFolder());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(entriesOf(privateFolder()).isEmpty());
}

TEST_F(RunClaudeRefreshTest, KeepsTheEndOfALongOutput) {
    const QString claude = fakeClaude("i=0\nwhile [ $i -lt 200 ]; do echo \"line $i\"; i=$((i+1)); done\nexit 1\n");
    const Outcome outcome = run(claude, {}, 30);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.outputTail.startsWith(QStringLiteral("…"))) << outcome.outputTail.toStdString();
    EXPECT_EQ(outcome.outputTail.size(), 401);
    EXPECT_TRUE(outcome.outputTail.endsWith(QStringLiteral("line 198 | line 199")));
}

TEST_F(RunClaudeRefreshTest, EndsARunAtItsTimeOut) {
    const QString claude = fakeClaude("echo started\nsleep 30\n");
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = run(claude, {}, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_EQ(outcome.exitCode, SIGTERM) << "the termination status of a run ended by a signal is the signal";
    EXPECT_GE(outcome.duration, 0.5);
    EXPECT_EQ(outcome.outputTail, QStringLiteral("started"));
    EXPECT_TRUE(entriesOf(privateFolder()).isEmpty());
}

TEST_F(RunClaudeRefreshTest, ARunThatExitsOnItsOwnAfterTheTimeOutReportsItsExitCode) {
    // It takes the termination request and exits with a status of its own: not a time-out.
    const QString claude = fakeClaude("trap 'echo stopping; exit 1' TERM\nsleep 30 &\nwait\n");
    const Outcome outcome = run(claude, {}, 1);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.outputTail, QStringLiteral("stopping"));
}

TEST_F(RunClaudeRefreshTest, ReportsACommandLineThatCannotStart) {
    const QString notExecutable = home.write(QStringLiteral("bin/claude"), "#!/bin/sh\nexit 0\n", 0644);
    for (const QString &path : {home.file(QStringLiteral("missing/claude")), notExecutable}) {
        const Outcome outcome = run(path, {}, 30);
        EXPECT_EQ(outcome.exitCode, -1) << path.toStdString();
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.duration, 0.0);
        ASSERT_TRUE(outcome.launchError.has_value());
        EXPECT_FALSE(outcome.launchError->isEmpty());
        EXPECT_TRUE(outcome.outputTail.isEmpty());
    }
    EXPECT_TRUE(entriesOf(privateFolder()).isEmpty());
}

TEST_F(RunClaudeRefreshTest, StillRunsWhenNoPrivateFileCanBeMade) {
    // A file where the private folder goes, and no runtime folder: the output comes through pipes.
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    home.write(QStringLiteral("tmp/tarnwick-%1").arg(::geteuid()), "in the way");
    const QString claude = fakeClaude("echo out\necho err >&2\nexit 2\n");
    const Outcome outcome = run(claude, {}, 30);
    EXPECT_FALSE(outcome.launchError.has_value());
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.outputTail, QStringLiteral("out | err"));
}

TEST_F(RunClaudeRefreshTest, StoppingTheGivenRunnerEndsTheRun) {
    const QString claude = fakeClaude("sleep 30\n");
    auto runner = std::make_unique<platform::ProcessRunner>();
    auto task = ClaudeCredentialService::runClaudeRefresh(claude, {}, 30, runner.get());
    ASSERT_TRUE(waitUntil([&] { return runner->activeCount() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    runner.reset();
    const Outcome outcome = runTask(std::move(task), 20s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_NE(outcome.exitCode, 0);
    EXPECT_TRUE(entriesOf(privateFolder()).isEmpty());
}

} // namespace
} // namespace tarnwick::test
