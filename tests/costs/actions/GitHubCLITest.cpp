// Reading GitHub through `gh`: fake `gh` scripts and login shells in a temporary home, and the rules that
// turn a failed run into an error.
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include "costs/actions/GitHubCLI.h"
#include "costs/aws/AWSProcessRunner.h"
#include "platform/ToolFinder.h"

#include <gtest/gtest.h>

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
    };

    QCoro::Task<AWSProcessResult> run(QString executable, QStringList arguments,
                                      std::optional<std::map<QString, QString>> environment, double timeout) override {
        // Field by field: a braced temporary in a coroutine body trips GCC 12.
        Call call;
        call.executable = executable;
        call.arguments = arguments;
        call.environmentGiven = environment.has_value();
        call.timeout = timeout;
        calls.push_back(std::move(call));
        if (canned) {
            // A copy: GCC 12 moves from what co_return names.
            AWSProcessResult answer = *canned;
            co_return answer;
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
