// The command-line runner of the AWS CLI runs, with small scripts, and the search for the CLI.
#include "ProcessTestSupport.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include "costs/aws/AWSCLI.h"
#include "costs/aws/AWSProcessRunner.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include <chrono>
#include <csignal>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// Each test gets its own home folder and runner, so scripts written by one test are not shared
// with another. A test writes a script, runs it to its end through run, and checks the result.
class AWSProcessRunnerTest : public ::testing::Test {
protected:
    // Puts the shebang in front of the body and sets the execute bit, because the runner is given
    // the file itself as the program. A body must therefore not bring its own first line.
    QString script(const QString &name, const QByteArray &body) const {
        return home.write(QStringLiteral("bin/") + name, "#!/bin/sh\n" + body, 0755);
    }

    // Blocks until the run is over; an exception from the runner reaches the test. The timeout is
    // in seconds and belongs to the runner, while the 30s limits the waiting here. The second must
    // stay larger than a timeout plus the kill grace, or the wait would give up before the runner
    // could report.
    AWSProcessResult run(const QString &program, const QStringList &arguments = {},
                         std::optional<std::map<QString, QString>> environment = std::nullopt, double timeout = 10) {
        return runTask(runner.run(program, arguments, std::move(environment), timeout), 30s);
    }

    TempHome home;
    AWSProcessRunner runner;
};

} // namespace

TEST_F(AWSProcessRunnerTest, RunsWithTheArgumentsAsTheyAreInTheTemporaryFolderWithNullInput) {
    // The brackets show where each argument begins and ends, so "a b" split in two or an expanded
    // * would be seen. The cat ends at once and prints nothing only if standard input is empty.
    const QString program =
        script("show", "for a in \"$@\"; do echo \"[$a]\"; done\npwd\ncat\necho oops >&2\nexit 3\n");
    const AWSProcessResult result = run(program, {"a b", "$HOME", "*"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.stdoutData, "[a b]\n[$HOME]\n[*]\n" + QDir::tempPath().toUtf8() + "\n");
    EXPECT_EQ(result.stderrText, QStringLiteral("oops\n"));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(
        result.description(),
        QStringLiteral("AWSProcessResult(exit 3, %1 bytes stdout, timedOut false)").arg(result.stdoutData.size()));
}

// Beside the mark every run of the app carries.
TEST_F(AWSProcessRunnerTest, AGivenEnvironmentIsAllTheChildSees) {
    // The shell may set PWD, SHLVL and _ by itself, so they are filtered out. Sorting makes the
    // comparison independent of the order env prints in.
    const QString program = script("env", "env | grep -v '^PWD=\\|^SHLVL=\\|^_=\\|^TARNWICK_RUN=' | sort\n");
    EXPECT_EQ(run(program, {}, std::map<QString, QString>{{"B", "2"}, {"A", "one"}}).stdoutData, "A=one\nB=2\n");
    // Without a given environment the child inherits one. PATH may stand on the first line or a
    // later one, and the leading newline keeps a name such as MANPATH from matching.
    EXPECT_TRUE(run(program).stdoutData.contains("\nPATH=") || run(program).stdoutData.startsWith("PATH="));
}

TEST_F(AWSProcessRunnerTest, StandardErrorIsReadAsUTF8WithReplacement) {
    // The shell's printf turns the octal escapes into bytes: 303 251 is C3 A9, the UTF-8 form of
    // é, and 377 is FF, which can't occur in UTF-8 and becomes U+FFFD.
    const QString program = script("bad", "printf 'caf\\303\\251 \\377' >&2\n");
    EXPECT_EQ(run(program).stderrText, QStringLiteral("caf\u00e9 \ufffd"));
}

TEST_F(AWSProcessRunnerTest, AProgramThatCannotStartThrowsTheLaunchError) {
    // Two ways to fail are covered: no file at all, and a file that exists without the execute
    // bit.
    EXPECT_THROW(run(home.file("bin/missing")), AWSLaunchError);
    home.write("bin/plain", "not a program", 0644);
    EXPECT_THROW(run(home.file("bin/plain")), AWSLaunchError);
}

TEST_F(AWSProcessRunnerTest, OutputIsCappedAndSaysSo) {
    // Both streams exceed their caps, yet the script must end normally: the runner has to go on
    // reading what it discards, or head would block on a full pipe. Zero bytes are one character
    // each in UTF-8, so the size of stderrText can be compared with a cap in bytes.
    const QString program = script("loud", "head -c 3000000 /dev/zero\nhead -c 1000000 /dev/zero >&2\n");
    const AWSProcessResult result = run(program);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutData.size(), AWSProcessRunner::stdoutCap);
    EXPECT_TRUE(result.stdoutTruncated);
    EXPECT_EQ(result.stderrText.size(), AWSProcessRunner::stderrCap);
}

TEST_F(AWSProcessRunnerTest, AProgramIgnoringSIGTERMIsKilledTwoSecondsAfterTheTimeOut) {
    // An ignored signal stays ignored in the children, so SIGTERM doesn't end the sleep either.
    // The echo shows that output from before the kill is kept.
    const QString program = script("stubborn", "trap '' TERM\necho started\nwhile :; do sleep 1; done\n");
    // The time-out of 0.5 s and a grace of 2 s give 2.5 s, and the lower bound of 2400 ms leaves a
    // little slack.
    const auto started = std::chrono::steady_clock::now();
    const AWSProcessResult result = run(program, {}, std::nullopt, 0.5);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(result.timedOut);
    // For a program ended by a signal, exitCode holds the signal's number.
    EXPECT_EQ(result.exitCode, SIGKILL);
    EXPECT_EQ(result.stdoutData, "started\n");
    // SIGKILL comes no sooner than the kill grace after the time-out.
    EXPECT_GE(took, 2400ms);
}

TEST_F(AWSProcessRunnerTest, TheRunEndsWhenTheProgramExitsThoughAGrandchildKeepsItsOutputOpen) {
    const QString pidFile = home.file("grandchild.pid");
    // The background sleep inherits both output pipes, so waiting for end of file would outlast
    // the 10 s time-out. Its process id goes to a file, which leaves standard output with "done"
    // alone.
    const QString program = script("parent", "sleep 60 &\necho $! > \"$1\"\necho done\nexit 0\n");
    const AWSProcessResult result = run(program, {pidFile});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutData, "done\n");
    EXPECT_FALSE(result.timedOut);
    // Nothing a tool starts is the user's: what it left in its group ends with the run.
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // toInt gives 0 for text that isn't a number, and kill with 0 would signal the test's own
    // process group, hence the check before the id is used.
    const pid_t grandchild = pid_t(file.readAll().trimmed().toInt());
    ASSERT_GT(grandchild, 0);
    // The signalled process may take a moment to disappear, so this polls. The 10 s limit is well
    // below the 60 s sleep, so the grandchild can't pass by ending on its own.
    EXPECT_TRUE(QTest::qWaitFor([grandchild] { return !processRuns(grandchild); }, 10000))
        << "the grandchild outlived the run";
    if (processRuns(grandchild)) {
        ::kill(grandchild, SIGKILL);
    }
}

TEST_F(AWSProcessRunnerTest, OutputReachesTheCallerWhileTheProgramStillRuns) {
    // The program goes on only once the caller has acted on its first line: a caller that saw the output only at
    // the end would wait for the time-out.
    const QString answer = home.file("answer");
    const QString program =
        script("asks", "echo 'visit here'\nwhile [ ! -f \"$1\" ]; do sleep 0.02; done\necho thanks\n");
    // Captured by reference, which works because runTask returns only after the run.
    QByteArray seen;
    const AWSProcessResult result = runTask(runner.runReading(program, {answer}, std::nullopt, 20,
                                                              [&seen, answer](const QByteArray &chunk) {
                                                                  seen += chunk;
                                                                  // A chunk may hold part of a line, so the test looks
                                                                  // at everything gathered so far.
                                                                  if (seen.contains("visit here\n")) {
                                                                      // Opening for writing creates the empty file the
                                                                      // script is polling for; its existence is the whole
                                                                      // answer.
                                                                      QFile(answer).open(QIODevice::WriteOnly);
                                                                  }
                                                              }),
                                            30s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(seen, "visit here\nthanks\n");
    EXPECT_EQ(result.stdoutData, "visit here\nthanks\n") << "the result keeps the whole output too";
}

TEST(AWSProcessRunnerRequest, WhatAToolLeavesBehindEndsWithItsRun) {
    // Builds the request without starting anything, so the path need not exist. The plain number
    // 180 is taken as seconds.
    const platform::ProcessRequest request =
        AWSProcessRunner::request(QStringLiteral("/usr/bin/aws"), {QStringLiteral("sso")}, std::nullopt, 180);
    EXPECT_EQ(request.leftovers, platform::ProcessRequest::Leftovers::Terminate);
    EXPECT_EQ(request.killGrace, AWSProcessRunner::killGrace);
    EXPECT_EQ(request.timeout, 180s);
    EXPECT_FALSE(request.onOutput);
}

TEST(AWSCLIEnvironment, DropsOtherCredentialsAndQuietsTheCLI) {
    // The pager and auto-prompt start with other values to show that they are overwritten, not
    // just filled in when absent. The region passes through, and comparing the whole map also
    // catches an unexpected extra variable.
    const std::map<QString, QString> environment = awsCLIEnvironment({{"PATH", "/usr/bin"},
                                                                      {"HOME", "/home/me"},
                                                                      {"AWS_PROFILE", "p"},
                                                                      {"AWS_DEFAULT_PROFILE", "p"},
                                                                      {"AWS_ACCESS_KEY_ID", "A"},
                                                                      {"AWS_SECRET_ACCESS_KEY", "S"},
                                                                      {"AWS_SESSION_TOKEN", "T"},
                                                                      {"AWS_PAGER", "less"},
                                                                      {"AWS_CLI_AUTO_PROMPT", "on"},
                                                                      {"AWS_REGION", "eu-west-1"}});
    EXPECT_EQ(environment, (std::map<QString, QString>{{"PATH", "/usr/bin"},
                                                       {"HOME", "/home/me"},
                                                       {"AWS_PAGER", ""},
                                                       {"AWS_CLI_AUTO_PROMPT", "off"},
                                                       {"AWS_EC2_METADATA_DISABLED", "true"},
                                                       {"AWS_REGION", "eu-west-1"}}));
}

namespace {

class LocateAWSCLITest : public ::testing::Test {
protected:
    std::optional<QString> locate(const QByteArray &shellBody, const QStringList &folders) {
        const QString shell = home.write("bin/login-shell", "#!/bin/sh\n" + shellBody, 0755);
        return runTask(locateAWSCLI(shell, folders), 30s);
    }

    // Must be declared before the PATH override, whose initialiser creates a folder in it.
    TempHome home;
    // Only what a test puts on the PATH is there: an `aws` the machine has must not answer for a missing one.
    ScopedEnvironment pathOnlyOfTheTest{"PATH", home.mkdir("nothing-on-path").toUtf8()};
};

} // namespace

TEST_F(LocateAWSCLITest, TheFoldersComeFirstInTheirOrder) {
    const QString second = home.write("second/aws", "#!/bin/sh\n", 0755);
    // A file of the right name without the execute bit must be passed over, so the search goes on
    // to the second folder.
    home.write("first/aws", "not executable", 0644);
    EXPECT_EQ(locate("exit 1\n", {home.file("first"), home.file("second"), home.file("third")}), second);
}

TEST_F(LocateAWSCLITest, TheLoginShellsLastLineIsUsedWhenItIsAnExecutablePath) {
    const QString aws = home.write("elsewhere/aws", "#!/bin/sh\n", 0755);
    // The shell is asked as a login shell, for "command -v aws".
    EXPECT_EQ(locate("[ \"$1 $2 $3\" = '-l -c command -v aws' ] || exit 9\n"
                     "echo 'Welcome to the machine'\nprintf '\\t" +
                         aws.toUtf8() + " \\n\\n'\n",
                     {home.file("none")}),
              aws);
    // An alias definition, a bare name, and a good path from a shell that exits with 1 all count
    // as no answer.
    EXPECT_EQ(locate("echo \"alias aws='docker run amazon/aws-cli'\"\n", {home.file("none")}), std::nullopt);
    EXPECT_EQ(locate("echo aws\n", {home.file("none")}), std::nullopt);
    EXPECT_EQ(locate("echo " + aws.toUtf8() + "\nexit 1\n", {home.file("none")}), std::nullopt);
    EXPECT_EQ(locate("exit 1\n", {home.file("none")}), std::nullopt);
}

TEST_F(LocateAWSCLITest, LastTheAbsoluteFoldersOfTheAppsPath) {
    // A pyenv or pip `aws` behind a shim that the login shell's profile leaves off its PATH.
    const QString shim = home.write("shims/aws", "#!/bin/sh\n", 0755);
    // This file and the next are decoys: with the home as current folder, a relative or empty PATH
    // entry would lead to them.
    home.write("relative/aws", "#!/bin/sh\n", 0755);
    home.write("aws", "#!/bin/sh\n", 0755);
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    {
        // Splits into "relative", an empty entry and the absolute shims folder; the first two must
        // be skipped although both lead to an executable aws.
        ScopedEnvironment pathVariable("PATH", "relative::" + home.file("shims").toUtf8());
        EXPECT_EQ(locate("exit 1\n", {home.file("none")}), shim);
        // The folders and the login shell still come first.
        const QString fixed = home.write("fixed/aws", "#!/bin/sh\n", 0755);
        EXPECT_EQ(locate("exit 1\n", {home.file("fixed")}), fixed);
        const QString answered = home.write("answered/aws", "#!/bin/sh\n", 0755);
        EXPECT_EQ(locate("echo " + answered.toUtf8() + "\n", {home.file("none")}), answered);
    }
    // "relative" would find the decoy in that folder, and the other three, which mean the current
    // folder, the one directly in the home.
    for (const QByteArray &unsafe : {QByteArray("relative"), QByteArray("."), QByteArray(""), QByteArray(":")}) {
        ScopedEnvironment pathVariable("PATH", unsafe);
        EXPECT_EQ(locate("exit 1\n", {home.file("none")}), std::nullopt) << "PATH=" << unsafe.toStdString();
    }
    // The current folder belongs to the whole process, so later tests would otherwise inherit the
    // change.
    ASSERT_TRUE(QDir::setCurrent(previous));
}

TEST(AWSCLIFolders, TheFixedPlacesThenTheUsersOwn) {
    // The order matters, since the first folder with an executable aws wins.
    EXPECT_EQ(awsCLIFolders(), (QStringList{"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin",
                                            platform::Paths::inHome(QStringLiteral(".local/bin"))}));
}
