// Reading GitHub through `gh`: fake `gh` scripts and login shells in a temporary home, and the rules that
// turn a failed run into an error.
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include "costs/actions/GitHubCLI.h"
#include "costs/aws/AWSProcessRunner.h"
#include "platform/ToolFinder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <vector>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// Runs through the real runner and records what was run.
class RecordingRunner : public AWSProcessRunning {
public:
    struct Call {
        QString executable;
        QStringList arguments;
        bool environmentGiven = false;
        double timeout = 0;
        // What runKeeping() was asked to keep; none for run().
        std::optional<qsizetype> outputCap;
    };

    QCoro::Task<AWSProcessResult> run(QString executable, QStringList arguments,
                                      std::optional<std::map<QString, QString>> environment, double timeout) override {
        return recorded(std::nullopt, std::move(executable), std::move(arguments), std::move(environment), timeout);
    }

    QCoro::Task<AWSProcessResult> runKeeping(qsizetype outputCap, QString executable, QStringList arguments,
                                             std::optional<std::map<QString, QString>> environment,
                                             double timeout) override {
        return recorded(outputCap, std::move(executable), std::move(arguments), std::move(environment), timeout);
    }

    QCoro::Task<AWSProcessResult> recorded(std::optional<qsizetype> outputCap, QString executable,
                                           QStringList arguments, std::optional<std::map<QString, QString>> environment,
                                           double timeout) {
        // Field by field: a braced temporary in a coroutine body trips GCC 12.
        Call call;
        call.executable = executable;
        call.arguments = arguments;
        call.environmentGiven = environment.has_value();
        call.timeout = timeout;
        call.outputCap = outputCap;
        calls.push_back(std::move(call));
        if (canned) {
            // A copy: GCC 12 moves from what co_return names.
            AWSProcessResult answer = *canned;
            co_return answer;
        }
        if (outputCap) {
            co_return co_await real.runKeeping(*outputCap, executable, arguments, std::move(environment), timeout);
        }
        co_return co_await real.run(executable, arguments, std::move(environment), timeout);
    }

    std::vector<Call> calls;
    // Answered instead of running anything.
    std::optional<AWSProcessResult> canned;
    AWSProcessRunner real;
};

class GitHubCLITest : public ::testing::Test {
protected:
    QString script(const QString &name, const QByteArray &body) const {
        return home.write(QStringLiteral("bin/") + name, "#!/bin/sh\n" + body, 0755);
    }

    // A CLI whose fixed places are only `places`.
    GitHubCLI cli(QStringList places = {}) { return GitHubCLI(runner, std::nullopt, std::move(places)); }

    QByteArray get(GitHubCLI reader, const QString &path = QStringLiteral("/user/orgs?per_page=100")) {
        return runTask(reader.get(path), 30s);
    }

    ActionsError failure(GitHubCLI reader) {
        try {
            get(std::move(reader));
        } catch (const ActionsError &error) {
            return error;
        }
        ADD_FAILURE() << "no error";
        return ActionsError::other(QStringLiteral("no error"));
    }

    std::optional<QString> locate(GitHubCLI reader) { return runTask(reader.locateGitHubCLI(), 30s); }

    TempHome home;
    // Only what a test puts on the PATH is there: a `gh` the machine has must not answer for a missing one.
    ScopedEnvironment pathOnlyOfTheTest{"PATH", home.mkdir(QStringLiteral("nothing-on-path")).toUtf8()};
    RecordingRunner runner;
};

AWSProcessResult result(int exitCode, const QString &stderrText, const QByteArray &stdoutData = {},
                        bool timedOut = false) {
    AWSProcessResult made;
    made.exitCode = exitCode;
    made.stderrText = stderrText;
    made.stdoutData = stdoutData;
    made.timedOut = timedOut;
    return made;
}

} // namespace

TEST_F(GitHubCLITest, RunsGhApiWithTheVersionHeaderAndAQuietEnvironmentPassingAllElseOn) {
    const QString gh = script("gh", "for a in \"$@\"; do echo \"[$a]\"; done\n"
                                    "echo \"$GH_PROMPT_DISABLED $GH_NO_UPDATE_NOTIFIER $NO_COLOR $TARNWICK_PASSED\"\n"
                                    "echo warning >&2\n");
    ScopedEnvironment prompt("GH_PROMPT_DISABLED", QByteArray("0"));
    ScopedEnvironment colour("NO_COLOR", std::nullopt);
    ScopedEnvironment passed("TARNWICK_PASSED", QByteArray("kept"));
    EXPECT_EQ(get(cli({home.file("bin/missing-gh"), gh}), QStringLiteral("/orgs/acme/repos?type=public&per_page=100")),
              QByteArray("[api]\n[--method]\n[GET]\n[-H]\n[X-GitHub-Api-Version: 2022-11-28]\n"
                         "[/orgs/acme/repos?type=public&per_page=100]\n1 1 1 kept\n"));
    ASSERT_EQ(runner.calls.size(), 1u) << "no shell for a gh in a fixed place";
    EXPECT_EQ(runner.calls[0].executable, gh);
    EXPECT_TRUE(runner.calls[0].environmentGiven);
    EXPECT_EQ(runner.calls[0].timeout, GitHubCLI::requestTimeout);

    const auto environment = ghEnvironment({{"NO_COLOR", "0"}, {"PATH", "/bin"}});
    EXPECT_EQ(environment,
              (std::map<QString, QString>{
                  {"GH_NO_UPDATE_NOTIFIER", "1"}, {"GH_PROMPT_DISABLED", "1"}, {"NO_COLOR", "1"}, {"PATH", "/bin"}}));
}

TEST_F(GitHubCLITest, TheLoginShellFindsGhWhenNoFixedPlaceHoldsIt) {
    const QString gh = script("gh", "echo reply\n");
    const QString shell = script("shell", "echo \"Welcome back\"\nprintf '  " + gh.toUtf8() + " \\t\\n\\n'\n");
    ScopedEnvironment shellVariable("SHELL", shell.toUtf8());
    EXPECT_EQ(get(cli({home.file("bin/nowhere")})), QByteArray("reply\n"));
    ASSERT_EQ(runner.calls.size(), 2u);
    EXPECT_EQ(runner.calls[0].executable, shell);
    EXPECT_EQ(runner.calls[0].arguments, (QStringList{"-l", "-c", "command -v gh"}));
    EXPECT_FALSE(runner.calls[0].environmentGiven);
    EXPECT_EQ(runner.calls[0].timeout, GitHubCLI::shellTimeout);
    EXPECT_EQ(runner.calls[1].executable, gh);
}

TEST_F(GitHubCLITest, TheAppsPathIsSearchedWhenTheLoginShellDoesNotKnowGh) {
    // Debian's /etc/profile sets PATH anew in the login shell: a `gh` in ~/bin or behind a shim is lost there.
    const QString shell = script("shell", "echo 'Welcome back'\nexit 1\n");
    ScopedEnvironment shellVariable("SHELL", shell.toUtf8());
    home.write(QStringLiteral("not-gh/gh"), "not a program", 0644);
    const QString gh = home.write(QStringLiteral("shims/gh"), "#!/bin/sh\necho from-path\n", 0755);
    home.write(QStringLiteral("later/gh"), "#!/bin/sh\necho later\n", 0755);
    ScopedEnvironment pathVariable(
        "PATH", QStringLiteral("%1:%2:%3").arg(home.file("not-gh"), home.file("shims"), home.file("later")).toUtf8());
    EXPECT_EQ(locate(cli({home.file("bin/nowhere")})), gh);
    EXPECT_EQ(get(cli({home.file("bin/nowhere")})), QByteArray("from-path\n"));
    ASSERT_GE(runner.calls.size(), 2u);
    EXPECT_EQ(runner.calls[0].executable, shell) << "the login shell is still asked first";

    // A shell that answers with its own `gh` wins over the PATH.
    const QString fromShell = script("shell-gh", "echo from-shell\n");
    ScopedEnvironment answering("SHELL", script("answering-shell", "echo " + fromShell.toUtf8() + "\n").toUtf8());
    EXPECT_EQ(locate(cli()), fromShell);
}

TEST_F(GitHubCLITest, RelativeAndEmptyPathEntriesAreNotSearched) {
    ScopedEnvironment shellVariable("SHELL", script("shell", "exit 1\n").toUtf8());
    home.write(QStringLiteral("relative/gh"), "#!/bin/sh\necho relative\n", 0755);
    home.write(QStringLiteral("gh"), "#!/bin/sh\necho here\n", 0755);
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    struct Case {
        const char *what;
        QByteArray path;
    };
    const std::vector<Case> cases = {
        {"a relative entry", "relative"},
        {"a dot", "."},
        {"an empty entry", ":" + home.file("empty").toUtf8()},
        {"an empty path", ""},
    };
    for (const Case &c : cases) {
        ScopedEnvironment pathVariable("PATH", c.path);
        EXPECT_EQ(locate(cli()), std::nullopt) << c.what;
        EXPECT_EQ(failure(cli()), ActionsError::cliMissing()) << c.what;
    }
    ASSERT_TRUE(QDir::setCurrent(previous));
}

TEST_F(GitHubCLITest, AReportPastTheRunnersUsualCapIsReadWhole) {
    // An organization with about 60 active repositories has a month's report past 1 MiB.
    QByteArray report = "{\"usageItems\":[";
    while (report.size() <= 3 * AWSProcessRunner::stdoutCap / 2) {
        report += "{\"product\":\"actions\",\"repositoryName\":\"acme/a-repository\",\"quantity\":12},";
    }
    report += "{}]}";
    const QString file = home.write(QStringLiteral("report.json"), report);
    const QString gh = script("gh", "exec /bin/cat '" + file.toUtf8() + "'\n");
    const QString path = QStringLiteral("/organizations/acme/settings/billing/usage?year=2026&month=3");
    EXPECT_EQ(get(cli({gh}), path), report);
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].outputCap, GitHubCLI::replyCap);
}

TEST_F(GitHubCLITest, AReplyPastTheBoundSaysSoInASentence) {
    // Sparse: the file takes no room, and reads as zeros.
    const QString file = home.write(QStringLiteral("huge.json"), "[");
    {
        QFile huge(file);
        ASSERT_TRUE(huge.open(QIODevice::ReadWrite));
        ASSERT_TRUE(huge.resize(GitHubCLI::replyCap + 1));
    }
    const QString gh = script("gh", "exec /bin/cat '" + file.toUtf8() + "'\n");
    GitHubCLI reader = cli({gh});
    try {
        runTask(reader.get(QStringLiteral("/organizations/acme/settings/billing/usage?year=2026&month=3")), 60s);
        ADD_FAILURE() << "no error";
    } catch (const ActionsError &error) {
        EXPECT_EQ(error, ActionsError::other(QStringLiteral("GitHub's usage report was larger than Tarnwick reads "
                                                            "(64 MiB).")));
    }

    // Exactly the bound is still read.
    {
        QFile huge(file);
        ASSERT_TRUE(huge.open(QIODevice::ReadWrite));
        ASSERT_TRUE(huge.resize(GitHubCLI::replyCap));
    }
    EXPECT_EQ(get(cli({gh})).size(), GitHubCLI::replyCap);

    struct Case {
        const char *path;
        const char *text;
    };
    const std::vector<Case> cases = {
        {"/organizations/acme/settings/billing/usage?year=2026&month=2",
         "GitHub's usage report was larger than Tarnwick reads (64 MiB)."},
        {"/orgs/acme/repos?type=public&per_page=100", "GitHub's reply was larger than Tarnwick reads (64 MiB)."},
    };
    for (const Case &c : cases) {
        AWSProcessResult truncated = result(0, {}, "{\"usageItems\":[");
        truncated.stdoutTruncated = true;
        runner.canned = truncated;
        GitHubCLI canned = cli({gh});
        try {
            runTask(canned.get(QString::fromLatin1(c.path)), 30s);
            ADD_FAILURE() << c.path;
        } catch (const ActionsError &error) {
            EXPECT_EQ(error, ActionsError::other(QString::fromUtf8(c.text))) << c.path;
        }
    }
}

TEST_F(GitHubCLITest, AShellAnswerThatIsNoExecutablePathIsNoGh) {
    const QString plain = home.write(QStringLiteral("bin/plain-gh"), "not a program", 0644);
    struct Case {
        const char *what;
        QByteArray body;
    };
    const std::vector<Case> cases = {
        {"no output", ""},
        {"a relative last line", "echo /usr/bin/gh\necho bin/gh\n"},
        {"a file that is not executable", "echo " + plain.toUtf8() + "\n"},
        {"a failing shell", "echo /bin/sh\nexit 1\n"},
    };
    for (const Case &c : cases) {
        const QString shell = script("shell", c.body);
        ScopedEnvironment shellVariable("SHELL", shell.toUtf8());
        EXPECT_EQ(locate(cli()), std::nullopt) << c.what;
        EXPECT_EQ(failure(cli()), ActionsError::cliMissing()) << c.what;
    }
}

TEST_F(GitHubCLITest, ARelativeShellVariableIsNotUsed) {
    ScopedEnvironment shellVariable("SHELL", QByteArray("zsh"));
    runner.canned = result(1, {});
    EXPECT_EQ(locate(cli()), std::nullopt);
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_TRUE(runner.calls[0].executable.startsWith(QLatin1Char('/')));
    EXPECT_EQ(runner.calls[0].executable, platform::ToolFinder::loginShell());
}

TEST_F(GitHubCLITest, AGivenLocateAloneSaysWhereGhIs) {
    const QString gh = script("gh", "echo from-fixed\n");
    GitHubCLI nowhere(runner,
                      GitHubCLI::Locate([]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }), {gh});
    EXPECT_EQ(failure(std::move(nowhere)), ActionsError::cliMissing());
    EXPECT_TRUE(runner.calls.empty()) << "no built-in search";

    const QString other = script("other-gh", "echo from-locate\n");
    GitHubCLI located(runner, GitHubCLI::Locate([other]() -> QCoro::Task<std::optional<QString>> {
                          QString found = other;
                          co_return found;
                      }),
                      {gh});
    EXPECT_EQ(get(std::move(located)), QByteArray("from-locate\n"));
}

TEST_F(GitHubCLITest, AFailedRunIsClassifiedAndASuccessIgnoresStandardError) {
    struct Case {
        const char *what;
        AWSProcessResult run;
        ActionsError error;
    };
    const std::vector<Case> cases = {
        {"stopped at its time-out", result(143, QStringLiteral("HTTP 404"), {}, true), ActionsError::network()},
        {"exit 1, no error output", result(1, {}, "a message on standard output"), ActionsError::other({})},
        {"exit 4", result(4, {}), ActionsError::needsSignIn()},
        {"not signed in", result(1, QStringLiteral("To get started with GitHub CLI, please run:  gh auth login")),
         ActionsError::needsSignIn()},
    };
    for (const Case &c : cases) {
        runner.canned = c.run;
        EXPECT_EQ(failure(cli({script("gh", "")})), c.error) << c.what;
    }
    runner.canned.reset();
    const QString gh = script("gh", "echo '[1]'\necho 'something to say' >&2\n");
    EXPECT_EQ(get(cli({gh})), QByteArray("[1]\n"));
    EXPECT_EQ(failure(cli({script("gh", "echo 'gh: Not Found (HTTP 404)' >&2\nexit 1\n")})),
              ActionsError::noOrganizations());
    EXPECT_EQ(failure(cli({home.write(QStringLiteral("bin/broken-gh"), "#!/nonexistent/interpreter\n", 0755)})),
              ActionsError::cliMissing());
}

TEST(ActionsErrorTest, TheErrorOutputDecidesInOrder) {
    const QString long200 = QString(199, QLatin1Char('x')) + QStringLiteral("e\u0301");
    const std::vector<std::tuple<const char *, int, QString, ActionsError>> cases = {
        {"exit 4 whatever it says", 4, QStringLiteral("HTTP 404"), ActionsError::needsSignIn()},
        {"gh auth login", 1, QStringLiteral("run GH AUTH LOGIN first"), ActionsError::needsSignIn()},
        {"401 before timeout", 1, QStringLiteral("HTTP 401: Bad credentials, timeout"), ActionsError::needsSignIn()},
        {"403", 1, QStringLiteral("gh: Resource not accessible (HTTP 403)"), ActionsError::noOrganizations()},
        {"404 in capitals", 1, QStringLiteral("GH: NOT FOUND (HTTP 404)"), ActionsError::noOrganizations()},
        {"502", 1, QStringLiteral("gh: Bad Gateway (HTTP 502)"), ActionsError::network()},
        {"dial tcp", 1, QStringLiteral("Get \"https://api.github.com\": dial tcp: i/o"), ActionsError::network()},
        {"no such host", 1, QStringLiteral("lookup api.github.com: no such host"), ActionsError::network()},
        {"error connecting", 1, QStringLiteral("error connecting to api.github.com"), ActionsError::network()},
        {"timeout", 1, QStringLiteral("context deadline exceeded (Client.Timeout)"), ActionsError::network()},
        {"unclassified, trimmed", 1, QStringLiteral("\n  Something odd  \n"),
         ActionsError::other(QStringLiteral("Something odd"))},
        {"200 characters stay whole", 1, QStringLiteral("  ") + long200 + QStringLiteral("\n"),
         ActionsError::other(long200)},
        {"201 become 200 and an ellipsis", 1, long200 + QStringLiteral("y"),
         ActionsError::other(long200 + QStringLiteral("…"))},
        {"empty", 1, QString(), ActionsError::other(QString())},
    };
    for (const auto &[what, code, output, error] : cases) {
        EXPECT_EQ(ActionsError::fromExit(code, output), error)
            << what << ": " << ActionsError::fromExit(code, output).debugText().toStdString();
    }
    EXPECT_NE(ActionsError::other(QStringLiteral("a")), ActionsError::other(QStringLiteral("b")));
}
