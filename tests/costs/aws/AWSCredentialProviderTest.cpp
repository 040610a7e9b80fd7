// The credential provider with fake `aws` scripts in a temporary home, and the reading of what an export
// printed.
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include "costs/aws/AWSCLI.h"
#include "costs/aws/AWSClientError.h"
#include "costs/aws/AWSCredentialProvider.h"
#include "costs/aws/AWSKeychainSecrets.h"
#include "costs/aws/AWSProcessRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <chrono>
#include <csignal>
#include <map>
#include <memory>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// Keys kept in memory, counting the reads.
class MemorySecrets : public AWSSecretStoring {
public:
    std::map<QString, QString> items;
    // Looking up a pair of keys costs two reads, one for each item.
    int reads = 0;

    QCoro::Task<std::optional<QString>> read(QString account) override {
        ++reads;
        const auto found = items.find(account);
        // A missing item is `nullopt`, which differs from an item stored with an empty text. The
        // tests below use both.
        co_return found == items.end() ? std::nullopt : std::optional<QString>(found->second);
    }
    QCoro::Task<void> save(QString value, QString account) override {
        items[account] = value;
        co_return;
    }
    QCoro::Task<void> remove(QString account) override {
        items.erase(account);
        co_return;
    }
};

QDateTime startTime() {
    return QDateTime(QDate(2026, 3, 15), QTime(10, 0), QTimeZone::utc());
}

// A free function and not a coroutine lambda: parameters are copied into the coroutine's frame,
// whereas a lambda's captures live in the lambda and can be gone by the time the coroutine
// resumes.
QCoro::Task<std::optional<QString>> located(std::shared_ptr<int> calls, std::optional<QString> path) {
    ++*calls;
    co_return path;
}

class AWSCredentialProviderTest : public ::testing::Test {
protected:
    AWSCredentialProviderTest() {
        // One profile for each way a lookup can go: `dev` has an SSO session and needs the CLI,
        // `keys` finds its pair in the credentials file, `nothing` has only a region, and `half`
        // has a key ID without a secret.
        home.write(".aws/config", "[profile dev]\nsso_session = team\n"
                                  "[profile keys]\nregion = eu-west-1\n"
                                  "[profile nothing]\nregion = eu-west-1\n"
                                  "[profile half]\naws_access_key_id = AKIAHALF\n");
        home.write(".aws/credentials", "[keys]\naws_access_key_id = AKIAFILE\naws_secret_access_key = file-secret\n");
    }

    // A fake `aws` that notes each run (its arguments, one per line, and its environment) and then runs `body`.
    void fakeCLI(const QByteArray &body) {
        // `>>` adds a line for each run, while `>` keeps only the last run's arguments and
        // environment. The script learns the three paths from variables the test process sets, so
        // it works only if the runner passes the environment on.
        cli = home.write("bin/aws",
                         "#!/bin/sh\n"
                         "echo run >> \"$RUNS_FILE\"\n"
                         "for argument in \"$@\"; do echo \"$argument\"; done > \"$ARGS_FILE\"\n"
                         "env > \"$ENV_FILE\"\n" +
                             body,
                         0755);
    }

    std::unique_ptr<AWSCredentialProvider> provider() {
        // `cli` is copied into the lambda, so a test has to set it before it calls `provider()`.
        // The clock and the count are shared pointers, so a test can move the time and read the
        // count while the provider lives.
        return std::make_unique<AWSCredentialProvider>(
            home.path(), runner, secrets, [calls = locateCalls, path = cli] { return located(calls, path); },
            [now = now] { return *now; });
    }

    int runs() const { return int(home.read("runs").count('\n')); }

    QByteArray exportWith(const QByteArray &expiration, const QByteArray &token = "TOKEN") const {
        // An empty expiration leaves the member out, while an empty token is still written as
        // `"SessionToken":""`. The two cases are read differently. `printf '%s'` prints the JSON
        // as it stands.
        return "printf '%s' '{\"Version\":1,\"AccessKeyId\":\"ASIAEXPORT\",\"SecretAccessKey\":\"export-secret\","
               "\"SessionToken\":\"" +
               token + "\"" + (expiration.isEmpty() ? QByteArray() : ",\"Expiration\":\"" + expiration + "\"") + "}'\n";
    }

    // Must come before the three variables below, whose initial values ask it for paths. Members
    // are destroyed in reverse order, so the variables also end before the folder does.
    TempHome home;
    ScopedEnvironment runsFile{"RUNS_FILE", home.file("runs").toUtf8()};
    ScopedEnvironment argsFile{"ARGS_FILE", home.file("args").toUtf8()};
    ScopedEnvironment envFile{"ENV_FILE", home.file("env").toUtf8()};
    AWSProcessRunner runner;
    MemorySecrets secrets;
    std::optional<QString> cli;
    std::shared_ptr<int> locateCalls = std::make_shared<int>(0);
    std::shared_ptr<QDateTime> now = std::make_shared<QDateTime>(startTime());
};

AWSClientError errorOf(QCoro::Task<AWSCredentials> task) {
    try {
        // The 30 s are real time and must exceed the slowest export tested here, which takes about
        // 17 s. An exception of another type passes through and fails the test.
        runTask(std::move(task), 30s);
    } catch (const AWSClientError &error) {
        return error;
    }
    ADD_FAILURE() << "no AWSClientError";
    // Only gives the function something to return; the test has already failed.
    return AWSClientError::network();
}

} // namespace

TEST_F(AWSCredentialProviderTest, ExportsRunTheCLIWithItsArgumentsAndACleanEnvironment) {
    fakeCLI(exportWith("2026-03-15T11:00:00Z"));
    // Any of these, if inherited, could point the CLI at another login or, for the pager and the
    // prompt, make it wait for a key that nobody presses.
    ScopedEnvironment profile("AWS_PROFILE", QByteArray("other"));
    ScopedEnvironment defaultProfile("AWS_DEFAULT_PROFILE", QByteArray("other"));
    ScopedEnvironment keyId("AWS_ACCESS_KEY_ID", QByteArray("AKIAINHERITED"));
    ScopedEnvironment secret("AWS_SECRET_ACCESS_KEY", QByteArray("inherited"));
    ScopedEnvironment token("AWS_SESSION_TOKEN", QByteArray("inherited"));
    ScopedEnvironment pager("AWS_PAGER", QByteArray("less"));
    ScopedEnvironment prompt("AWS_CLI_AUTO_PROMPT", QByteArray("on"));
    // An unrelated variable, to show that the environment is filtered and not replaced by a bare
    // one.
    ScopedEnvironment passed("TARNWICK_TEST_PASSED", QByteArray("yes"));

    const AWSCredentials credentials = runTask(provider()->credentials(AWSConnection::profile("dev")), 30s);
    EXPECT_EQ(credentials, (AWSCredentials{"ASIAEXPORT", "export-secret", QStringLiteral("TOKEN"),
                                           QDateTime(QDate(2026, 3, 15), QTime(11, 0), QTimeZone::utc())}));
    EXPECT_EQ(home.read("args"), "configure\nexport-credentials\n--profile\ndev\n--format\nprocess\n");
    const QList<QByteArray> environment = home.read("env").split('\n');
    // The names end in `=` so that each matches just that variable and not a longer name beginning
    // the same way.
    for (const char *name : {"AWS_PROFILE=", "AWS_DEFAULT_PROFILE=", "AWS_ACCESS_KEY_ID=", "AWS_SECRET_ACCESS_KEY=",
                             "AWS_SESSION_TOKEN="}) {
        EXPECT_FALSE(std::any_of(environment.begin(), environment.end(), [&](const QByteArray &line) {
            return line.startsWith(name);
        })) << name;
    }
    // Set to an empty value and not merely removed: an empty `AWS_PAGER` turns paging off, while
    // without the variable the CLI would choose a pager itself.
    EXPECT_TRUE(environment.contains("AWS_PAGER="));
    EXPECT_TRUE(environment.contains("AWS_CLI_AUTO_PROMPT=off"));
    EXPECT_TRUE(environment.contains("AWS_EC2_METADATA_DISABLED=true"));
    EXPECT_TRUE(environment.contains("TARNWICK_TEST_PASSED=yes"));
}

TEST_F(AWSCredentialProviderTest, TemporaryCredentialsAreReusedUntil300SecondsBeforeTheyExpire) {
    // The start time is 10:00:00, so 301 s are left, one more than the margin. One second later
    // exactly 300 are left, and that already counts as too few.
    fakeCLI(exportWith("2026-03-15T10:05:01Z"));
    const auto credentials = provider();
    runTask(credentials->credentials(AWSConnection::profile("dev")), 30s);
    EXPECT_EQ(runs(), 1);
    runTask(credentials->credentials(AWSConnection::profile("dev")), 30s); // 301 s left
    EXPECT_EQ(runs(), 1);
    *now = startTime().addSecs(1); // 300 s left
    runTask(credentials->credentials(AWSConnection::profile("dev")), 30s);
    EXPECT_EQ(runs(), 2);

    *now = startTime();
    // The clock is back at 301 s left, where the kept credentials would be used again. The third
    // run can therefore come only from `forget`, and the fourth only from `forgetAll`.
    credentials->forget(AWSConnection::profile("dev"));
    runTask(credentials->credentials(AWSConnection::profile("dev")), 30s);
    EXPECT_EQ(runs(), 3);
    credentials->forgetAll();
    runTask(credentials->credentials(AWSConnection::profile("dev")), 30s);
    EXPECT_EQ(runs(), 4);
}

TEST_F(AWSCredentialProviderTest, ConcurrentCallersShareOneRunAndItsResultOrError) {
    fakeCLI(exportWith("2026-03-15T11:00:00Z"));
    const auto credentials = provider();
    // Both calls are made before either is awaited. A `QCoro::Task` starts at the call, so the
    // second finds the run of the first still going and joins it.
    auto first = credentials->credentials(AWSConnection::profile("dev"));
    auto second = credentials->credentials(AWSConnection::profile("dev"));
    EXPECT_EQ(runTask(std::move(first), 30s).accessKeyId, QStringLiteral("ASIAEXPORT"));
    EXPECT_EQ(runTask(std::move(second), 30s).accessKeyId, QStringLiteral("ASIAEXPORT"));
    EXPECT_EQ(runs(), 1);

    // The kept credentials are good until 11:00. If they weren't forgotten, the failing script
    // would never be run.
    credentials->forgetAll();
    // Written to the same path, so the provider made above runs the new script.
    fakeCLI("echo 'something broke' >&2\nexit 1\n");
    auto failing = credentials->credentials(AWSConnection::profile("dev"));
    auto joining = credentials->credentials(AWSConnection::profile("dev"));
    EXPECT_EQ(errorOf(std::move(failing)), AWSClientError::cliFailed("something broke"));
    EXPECT_EQ(errorOf(std::move(joining)), AWSClientError::cliFailed("something broke"));
    // One run that succeeded and one failure shared by two callers.
    EXPECT_EQ(runs(), 2);
    // Failures are not kept: the next call runs the CLI again.
    EXPECT_EQ(errorOf(credentials->credentials(AWSConnection::profile("dev"))),
              AWSClientError::cliFailed("something broke"));
    EXPECT_EQ(runs(), 3);
}

TEST_F(AWSCredentialProviderTest, LongLivedKeysAndExpiryLessExportsAreResolvedEveryCall) {
    // Without an expiry nobody can tell how long an export stays good, so it is not kept, just
    // like keys that don't expire. Keys read anew each time also follow a change in the file or
    // the store at once.
    fakeCLI(exportWith(""));
    secrets.items = {{"aws-access-key-id", "AKIAPASTED"}, {"aws-secret-access-key", "pasted-secret"}};
    const auto credentials = provider();
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(runTask(credentials->credentials(AWSConnection::accessKeys())),
                  (AWSCredentials{"AKIAPASTED", "pasted-secret", std::nullopt, std::nullopt}));
        EXPECT_EQ(runTask(credentials->credentials(AWSConnection::profile("keys"))),
                  (AWSCredentials{"AKIAFILE", "file-secret", std::nullopt, std::nullopt}));
        EXPECT_EQ(runTask(credentials->credentials(AWSConnection::profile("dev")), 30s).expiration, std::nullopt);
    }
    // Two calls with two reads each, the key ID and the secret.
    EXPECT_EQ(secrets.reads, 4);
    // Only `dev` runs the CLI, once per call. The profile `keys` is answered from the credentials
    // file.
    EXPECT_EQ(runs(), 2);
}

TEST_F(AWSCredentialProviderTest, LoginsWithNothingToSignWithAreNotConnected) {
    // The CLI would answer with working credentials. The count of 0 at the end shows that none of
    // these logins got as far as asking it.
    fakeCLI(exportWith(""));
    const auto credentials = provider();
    EXPECT_EQ(errorOf(credentials->credentials(AWSConnection::accessKeys())), AWSClientError::notConnected());
    // An item that exists but is empty counts as missing; signing with an empty secret could only
    // fail later and less clearly.
    secrets.items = {{"aws-access-key-id", "AKIAPASTED"}, {"aws-secret-access-key", ""}};
    EXPECT_EQ(errorOf(credentials->credentials(AWSConnection::accessKeys())), AWSClientError::notConnected());
    EXPECT_EQ(errorOf(credentials->credentials(AWSConnection::profile("nothing"))), AWSClientError::notConnected());
    // A key ID without its secret is no pair, so it is treated like a profile that has neither.
    EXPECT_EQ(errorOf(credentials->credentials(AWSConnection::profile("half"))), AWSClientError::notConnected());
    EXPECT_EQ(errorOf(credentials->credentials(AWSConnection::profile("unknown"))), AWSClientError::notConnected());
    EXPECT_EQ(runs(), 0);
}

TEST_F(AWSCredentialProviderTest, ARefusedNameFailsBeforeAnyFileOrCLI) {
    fakeCLI(exportWith(""));
    // A profile of that name exists, so only the name check can refuse it.
    home.write(".aws/config", "[profile -dev]\nsso_session = team\n[profile my dev]\nsso_session = team\n");
    const auto credentials = provider();
    // The CLI could take a name with a leading dash for an option. The name of 65 letters has no
    // profile at all, and still the error is `invalidProfileName` and not `notConnected`: the name
    // is checked before the files are looked at.
    for (const QString &name : {QStringLiteral("-dev"), QStringLiteral("my dev"), QString(65, QLatin1Char('a'))}) {
        EXPECT_EQ(errorOf(credentials->credentials(AWSConnection::profile(name))),
                  AWSClientError::invalidProfileName(name));
    }
    // The refusal also comes before the CLI is searched for, not just before it is run.
    EXPECT_EQ(*locateCalls, 0);
    EXPECT_EQ(runs(), 0);
}

TEST_F(AWSCredentialProviderTest, NoCLIOrOneThatCannotStartIsCLIMissing) {
    cli.reset();
    EXPECT_EQ(errorOf(provider()->credentials(AWSConnection::profile("dev"))), AWSClientError::cliMissing());
    // Here the locator does return a path, but nothing can be started from it. Both cases end in
    // the same error, since the user has to do the same about them.
    cli = home.file("bin/not-there");
    EXPECT_EQ(errorOf(provider()->credentials(AWSConnection::profile("dev"))), AWSClientError::cliMissing());
    // Two providers were made, and each looked once.
    EXPECT_EQ(*locateCalls, 2);
}

TEST_F(AWSCredentialProviderTest, WithNoCLIAnywhereTheExportIsCLIMissing) {
    // The real locator runs here, so each place it searches has to come up empty: a shell that
    // prints nothing and fails, a folder that doesn't exist, and a `PATH` with an empty folder.
    const QString shell = home.write("bin/quiet-shell", "#!/bin/sh\nexit 1\n", 0755);
    // The app's PATH is searched too: an `aws` the machine has must not be found.
    const ScopedEnvironment path("PATH", home.mkdir("nothing-on-path").toUtf8());
    AWSCredentialProvider credentials(
        home.path(), runner, secrets,
        [shell, folders = QStringList{home.file("none")}] { return locateAWSCLI(shell, folders); },
        [now = now] { return *now; });
    EXPECT_EQ(errorOf(credentials.credentials(AWSConnection::profile("dev"))), AWSClientError::cliMissing());
}

TEST_F(AWSCredentialProviderTest, AnEmptySessionTokenIsNoneAndOffsetsAndFractionsAreRead) {
    // 12:30:00.250 at +02:00 is 10:30:00.250 UTC. If the offset were ignored, the credentials
    // would seem good for two hours too long.
    fakeCLI(exportWith("2026-03-15T12:30:00.250+02:00", ""));
    const AWSCredentials credentials = runTask(provider()->credentials(AWSConnection::profile("dev")), 30s);
    // An empty token must not be kept as a token, or requests would be signed with a blank one.
    EXPECT_EQ(credentials.sessionToken, std::nullopt);
    EXPECT_EQ(credentials.expiration, QDateTime(QDate(2026, 3, 15), QTime(10, 30, 0, 250), QTimeZone::utc()));
}

TEST_F(AWSCredentialProviderTest, AnExportThatNeverEndsIsKilledAfterItsTimeOutAndSaysSo) {
    // Ignores SIGTERM, and so does its sleep (an ignored signal stays ignored across exec).
    fakeCLI("trap '' TERM\nwhile :; do sleep 1; done\n");
    // Real time, not the provider's fake clock, because the runner's time-out runs on real time.
    // 15 s and 2 s make 17 s; the check allows 100 ms less for timer slack.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf(provider()->credentials(AWSConnection::profile("dev"))),
              AWSClientError::cliFailed("The AWS CLI didn't answer within 15 seconds."));
    // SIGKILL, 2 s after the 15 s time-out, is what ended it.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 16900ms);
}

TEST_F(AWSCredentialProviderTest, AnExportEndsWithTheCLIThoughWhatItStartedKeepsItsOutputOpen) {
    const QString pidFile = home.file("helper.pid");
    // The background `sleep` inherits the script's standard output and holds it open for 60 s. A
    // runner that waited for the end of the output, and not for the end of the process, would run
    // into its time-out although the JSON had long arrived.
    fakeCLI("sleep 60 &\necho $! > '" + pidFile.toUtf8() + "'\n" + exportWith("2026-03-15T11:00:00Z"));
    EXPECT_EQ(runTask(provider()->credentials(AWSConnection::profile("dev")), 30s).accessKeyId,
              QStringLiteral("ASIAEXPORT"));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t helper = pid_t(file.readAll().trimmed().toInt());
    // An unreadable number becomes 0, and `kill` with 0 would signal the test's own process group.
    // The assert stops the test before that.
    ASSERT_GT(helper, 0);
    ::kill(helper, SIGKILL);
}

namespace {

// Makes a finished run without starting a process. Fields not set here keep their defaults, so a
// test changes only the one it is about.
AWSProcessResult exited(int code, const QString &stderrText, const QByteArray &stdoutData = {}) {
    AWSProcessResult result;
    result.exitCode = code;
    result.stderrText = stderrText;
    result.stdoutData = stdoutData;
    return result;
}

// The counterpart of `errorOf` for the static reader, which throws directly and needs no event
// loop.
AWSClientError readError(const AWSProcessResult &result) {
    try {
        AWSCredentialProvider::readExport(result, QStringLiteral("dev"));
    } catch (const AWSClientError &error) {
        return error;
    }
    ADD_FAILURE() << "read";
    return AWSClientError::network();
}

} // namespace

TEST(AWSCredentialExport, FailedRunsAreClassifiedInOrder) {
    const QString tooOld = QStringLiteral("This AWS CLI is too old. Tarnwick needs version 2.9 or later.");
    const QString silent = QStringLiteral("The AWS CLI failed without saying why.");
    const QString long500 = QString(500, QLatin1Char('x'));
    struct Case {
        QString output;
        AWSClientError expected;
    };
    // The order of the checks shows in the first two rows. The first names both a missing profile
    // and an expired token, and the missing profile wins, since signing in wouldn't bring it back.
    // The second mentions `sso login` but is a too old CLI. Its "Invalid Choice" also shows that
    // case is ignored. Other messages are reduced to their first line with text, trimmed and cut
    // at 300 characters, so 500 letters become 300.
    const std::vector<Case> cases{
        {"\nThe config profile (dev) could not be found; the SSO token has expired\n", AWSClientError::notConnected()},
        {"aws: error: argument operation: Invalid Choice, valid choices are: ... sso login",
         AWSClientError::cliFailed(tooOld)},
        {"Error when retrieving token from sso: Token has expired and refresh failed",
         AWSClientError::needsSignIn("dev")},
        {"Unable to locate credentials. You can configure credentials by running \"aws configure\".",
         AWSClientError::needsSignIn("dev")},
        {"An error occurred (AccessDenied): MFA code required", AWSClientError::needsSignIn("dev")},
        {"Error loading SSO Token: Token for team does not exist", AWSClientError::needsSignIn("dev")},
        {"  \n  Something else went wrong.\n", AWSClientError::cliFailed("Something else went wrong.")},
        {long500, AWSClientError::cliFailed(QString(300, QLatin1Char('x')))},
        {"", AWSClientError::cliFailed(silent)},
        {" \n\t ", AWSClientError::cliFailed(silent)},
    };
    for (const Case &item : cases) {
        EXPECT_EQ(readError(exited(1, item.output)), item.expected) << item.output.toStdString();
        // The same text is also classified directly, so that `readExport` can't add or lose
        // anything on the way.
        EXPECT_EQ(AWSClientError::fromCLIOutput(item.output, "dev"), item.expected);
    }
    // Cut at user-perceived characters: an accented letter made of two code points is one character.
    const QString accented = QString(299, QLatin1Char('a')) + QStringLiteral("e\u0301") + QStringLiteral("zzz");
    // 299 letters and the accented one are 300 characters but 301 code units. A cut at 300 units
    // would keep the `e` and drop its accent; only the `zzz` may go.
    EXPECT_EQ(AWSClientError::fromCLIOutput(accented, "dev"),
              AWSClientError::cliFailed(QString(299, QLatin1Char('a')) + QStringLiteral("e\u0301")));
}

TEST(AWSCredentialExport, TimeOutsAndUnreadableOutputsHaveTheirTexts) {
    AWSProcessResult timedOut = exited(15, {});
    // The flag has to be looked at before the exit code and the messages. A failed run with no
    // error text would otherwise be reported as one that failed without saying why.
    timedOut.timedOut = true;
    EXPECT_EQ(readError(timedOut), AWSClientError::cliFailed("The AWS CLI didn't answer within 15 seconds."));

    const AWSClientError unreadable =
        AWSClientError::cliFailed("The AWS CLI returned credentials in a form Tarnwick can't read.");
    // All of these come with exit code 0, so success alone isn't trusted. In turn: no output, no
    // JSON, an array in place of an object, a missing secret, an empty key ID, and a secret that
    // is a number.
    for (const QByteArray &output :
         {QByteArray(), QByteArray("not json"), QByteArray("[]"), QByteArray(R"({"AccessKeyId":"A"})"),
          QByteArray(R"({"AccessKeyId":"","SecretAccessKey":"S"})"),
          QByteArray(R"({"AccessKeyId":"A","SecretAccessKey":7})")}) {
        EXPECT_EQ(readError(exited(0, {}, output)), unreadable) << output.toStdString();
    }
    AWSProcessResult cut = exited(0, {}, R"({"AccessKeyId":"A","SecretAccessKey":"S"})");
    // The JSON is complete and would be read without trouble, so only the flag can cause the
    // refusal. Output that was cut may not be what the CLI meant to say, even if it happens to
    // parse.
    cut.stdoutTruncated = true;
    EXPECT_EQ(readError(cut), unreadable);
}

TEST(AWSCredentialExport, AnUnreadableExpiryLeavesCredentialsWithoutOne) {
    // "tomorrow" is no date, but the keys themselves are good, so only the expiry is dropped. By
    // the rule tested above, such credentials are then exported anew on each call. The unknown
    // member `X` is ignored.
    const AWSCredentials credentials = AWSCredentialProvider::readExport(
        exited(0, {}, R"({"AccessKeyId":"A","SecretAccessKey":"S","SessionToken":"T","Expiration":"tomorrow","X":1})"),
        "dev");
    EXPECT_EQ(credentials, (AWSCredentials{"A", "S", QStringLiteral("T"), std::nullopt}));
}
