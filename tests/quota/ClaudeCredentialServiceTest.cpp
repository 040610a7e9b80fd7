#include "quota/ClaudeCredentialService.h"

#include "platform/Clock.h"

#include "ClaudeTestSupport.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace tarnwick::test {
namespace {

using Outcome = ClaudeCredentialService::RefreshOutcome;
using Kind = ClaudeSignInState::Kind;

const QString notFoundLine =
    QStringLiteral("Delegated refresh failed: claude CLI not found in ~/.local/bin, /home/linuxbrew/.linuxbrew/bin, "
                   "/usr/local/bin, ~/.claude/local, the login shell's PATH or the app's PATH");
const QString runningLine =
    QStringLiteral("Delegated refresh: running ~/.local/bin/claude -p /usage so the CLI refreshes its token");

class ClaudeCredentialServiceTest : public ClaudeTest {
protected:
    static QDateTime start() { return QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC); }

    // The real run of the fake claude, its duration rounded down to 0 when it took under a second: the fake
    // exits at once, and a loaded machine must not turn the expected "0.0s" into "0.1s".
    static QCoro::Task<ClaudeCredentialService::RefreshOutcome> promptRun(QString path, QStringList arguments,
                                                                          double timeout) {
        ClaudeCredentialService::RefreshOutcome outcome =
            co_await ClaudeCredentialService::runClaudeRefresh(std::move(path), std::move(arguments), timeout);
        if (outcome.duration < 1.0) {
            outcome.duration = 0;
        }
        co_return outcome;
    }

    ClaudeCredentialService::Dependencies dependencies() {
        ClaudeCredentialService::Dependencies result;
        result.clock = &clock;
        result.log = &log;
        result.run = &promptRun;
        return result;
    }

    std::optional<ClaudeOAuthCredentials> refresh(ClaudeCredentialService &on) {
        return runTask(on.delegatedRefresh(), 30s);
    }
    std::optional<ClaudeOAuthCredentials> refresh() { return refresh(service); }

    // A login whose access token expires `tokenLeft` from now and whose login ends 30 days from now.
    StoredLogin login(std::chrono::seconds tokenLeft) const {
        StoredLogin result;
        result.expiresAt = msAt(clock.now()) + qint64(tokenLeft.count()) * 1000;
        result.refreshTokenExpiresAt = msAt(loginEnd());
        return result;
    }
    QDateTime loginEnd() const { return start().addDays(30); }

    // A fake claude that notes each run and exits with `status`.
    void failingClaude(int status = 1) {
        fakeClaude("echo run >> \"$HOME/runs\"\nexit " + QByteArray::number(status) + "\n");
    }
    int runs() const { return int(home.read(QStringLiteral("runs")).count('\n')); }

    void TearDown() override {
        // No token ever reaches the log.
        for (const QString &message : messages()) {
            EXPECT_FALSE(message.contains(QStringLiteral("access-token-value"))) << message.toStdString();
            EXPECT_FALSE(message.contains(QStringLiteral("refresh-token-value"))) << message.toStdString();
        }
    }

    platform::ManualClock clock{start()};
    ClaudeCredentialService service{dependencies()};
};

TEST_F(ClaudeCredentialServiceTest, StartsWithNothingKnown) {
    EXPECT_EQ(service.credentialsPath(), credentialsPath());
    EXPECT_EQ(service.storedLogin(), QStringLiteral("none"));
    EXPECT_EQ(service.signInState(), ClaudeSignInState::unknown());
    EXPECT_FALSE(service.cachedCredentials().has_value());
    EXPECT_EQ(service.refreshBackoff(), DelegatedRefreshBackoff());
    EXPECT_EQ(
        ClaudeCredentialService::refreshArguments(),
        (QStringList{QStringLiteral("-p"), QStringLiteral("--no-session-persistence"), QStringLiteral("/usage")}));
}

TEST_F(ClaudeCredentialServiceTest, LoadsAValidLoginAndKeepsItInMemory) {
    const StoredLogin stored = login(2h);
    writeLogin(stored);
    const auto credentials = refresh();
    ASSERT_TRUE(credentials.has_value());
    EXPECT_EQ(credentials->accessToken, QStringLiteral("access-token-value"));
    EXPECT_EQ(credentials->expiresAt, *stored.expiresAt);
    EXPECT_EQ(newMessages(), (QStringList{QStringLiteral("Claude Code sign-in: ok, login ends 2026-03-31T12:00:00Z"),
                                          QStringLiteral("Claude credentials loaded from credentials file (sub=max, "
                                                         "tier=default_claude_max_20x, valid for 2h 0m)")}));
    EXPECT_EQ(service.storedLogin(), QStringLiteral("credentials file:%1").arg(*stored.expiresAt));
    EXPECT_EQ(service.signInState(), ClaudeSignInState::ok(loginEnd()));
    EXPECT_EQ(service.cachedCredentials(), credentials);
    EXPECT_EQ(service.lastLoggedLoadedAt(), stored.expiresAt);

    // Served from memory: the file is not read again, and nothing more is logged.
    QFile::remove(credentialsPath());
    clock.advance(1h);
    EXPECT_EQ(refresh(), credentials);
    EXPECT_TRUE(newMessages().isEmpty());
}

TEST_F(ClaudeCredentialServiceTest, ReadsAfreshWithinFiveMinutesOfTheTokensExpiry) {
    writeLogin(login(301s));
    const auto first = service.loadCredentials(clock.now());
    ASSERT_TRUE(first.has_value());
    // Claude Code renews its token on its own; the cache hides that until the margin is reached.
    const StoredLogin renewed = login(8h);
    writeLogin(renewed);
    EXPECT_EQ(service.loadCredentials(clock.now()), first);
    clock.advance(2s); // 299 s left
    const auto second = service.loadCredentials(clock.now());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->expiresAt, *renewed.expiresAt);
    EXPECT_EQ(newMessages().last(), QStringLiteral("Claude credentials loaded from credentials file (sub=max, "
                                                   "tier=default_claude_max_20x, valid for 7h 59m)"));
}

TEST_F(ClaudeCredentialServiceTest, ALoginEndingWithinADayIsReadOnEveryCall) {
    StoredLogin ending = login(2h);
    ending.refreshTokenExpiresAt = msAt(start().addSecs(23 * 3600));
    writeLogin(ending);
    ASSERT_TRUE(service.loadCredentials(clock.now()).has_value());
    EXPECT_EQ(newMessages().first(), QStringLiteral("Claude Code sign-in: ends soon, at 2026-03-02T11:00:00Z"));
    EXPECT_EQ(service.signInState(), ClaudeSignInState::endingSoon(start().addSecs(23 * 3600)));

    ending.subscriptionType = QStringLiteral("pro");
    writeLogin(ending);
    const auto again = service.loadCredentials(clock.now());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->subscriptionType, QStringLiteral("pro"));
    EXPECT_TRUE(newMessages().isEmpty()) << "same state, same expiry: nothing new to say";
}

TEST_F(ClaudeCredentialServiceTest, AnExpiredTokenIsReportedOnceAndHandedToTheCommandLine) {
    writeLogin(login(-1h));
    failingClaude();
    EXPECT_EQ(refresh(), std::nullopt);
    EXPECT_EQ(newMessages(),
              (QStringList{QStringLiteral("Claude Code sign-in: ok, login ends 2026-03-31T12:00:00Z"),
                           QStringLiteral("Claude token in credentials file expired 1h 0m ago (sub=max)"), runningLine,
                           QStringLiteral("Delegated refresh failed: claude exited with code 1 after 0.0s; next try in "
                                          "20 min. Output: (none)")}));
    EXPECT_EQ(runs(), 1);
    EXPECT_FALSE(service.cachedCredentials().has_value());
    EXPECT_EQ(service.refreshBackoff().failures, 1);
    EXPECT_EQ(service.refreshBackoff().failedLogin, service.storedLogin());

    // Read again on the next call, but not reported again, and not retried before its time.
    clock.advance(5min);
    EXPECT_EQ(refresh(), std::nullopt);
    EXPECT_TRUE(newMessages().isEmpty());
    EXPECT_EQ(runs(), 1);
}

TEST_F(ClaudeCredentialServiceTest, FailedRefreshesWaitTwiceAsLongEachTimeUpToADay) {
    writeLogin(login(-1h));
    failingClaude();
    const int minutes[] = {20, 40, 80, 160, 320, 640, 1280, 1440, 1440, 1440};
    std::chrono::seconds wait = 0s;
    for (int attempt = 0; attempt < int(std::size(minutes)); ++attempt) {
        if (attempt > 0) {
            clock.advance(wait - 1s);
            EXPECT_EQ(refresh(), std::nullopt);
            EXPECT_TRUE(newMessages().isEmpty()) << "attempt " << attempt << " came early";
            EXPECT_EQ(runs(), attempt);
            clock.advance(1s);
        }
        EXPECT_EQ(refresh(), std::nullopt);
        const QStringList lines = newMessages();
        ASSERT_FALSE(lines.isEmpty()) << "attempt " << attempt;
        EXPECT_EQ(lines.last(), QStringLiteral("Delegated refresh failed: claude exited with code 1 after 0.0s; next "
                                               "try in %1 min. Output: (none)")
                                    .arg(minutes[attempt]));
        EXPECT_EQ(runs(), attempt + 1);
        EXPECT_EQ(service.refreshBackoff().failures, attempt + 1);
        wait = std::chrono::seconds(minutes[attempt] * 60);
    }
}

TEST_F(ClaudeCredentialServiceTest, ANewLoginStartsCountingAfresh) {
    writeLogin(login(-1h));
    failingClaude();
    refresh();
    clock.advance(20min);
    refresh();
    EXPECT_EQ(service.refreshBackoff().failures, 2);
    newMessages();

    // Another expired login (a new expiry): 600 s from the last attempt, and the count starts again.
    writeLogin(login(-30min));
    clock.advance(599s);
    EXPECT_EQ(refresh(), std::nullopt);
    EXPECT_EQ(newMessages(), QStringList{QStringLiteral("Claude token in credentials file expired 39m ago (sub=max)")});
    EXPECT_EQ(runs(), 2);
    clock.advance(1s);
    EXPECT_EQ(refresh(), std::nullopt);
    EXPECT_EQ(newMessages().last(), QStringLiteral("Delegated refresh failed: claude exited with code 1 after 0.0s; "
                                                   "next try in 20 min. Output: (none)"));
    EXPECT_EQ(service.refreshBackoff().failures, 1);
}

// Without a credentials file Claude Code is not signed in: there is nothing for the command line to refresh, so it is
// not run, and the log says why, once until a file is there again.
TEST_F(ClaudeCredentialServiceTest, NoCredentialsAtAllRunNothing) {
    const QString noneLine =
        QStringLiteral("No Claude credentials found — file exists: false, path: ") + credentialsPath();
    const QString noSignInLine =
        QStringLiteral("Delegated refresh skipped: Claude Code is not signed in on this computer (no "
                       "~/.claude/.credentials.json); nothing to refresh until it is");
    failingClaude();
    EXPECT_EQ(refresh(), std::nullopt);
    EXPECT_EQ(newMessages(), (QStringList{noneLine, noSignInLine}));
    EXPECT_EQ(runs(), 0);
    EXPECT_EQ(service.storedLogin(), QStringLiteral("none"));
    EXPECT_EQ(service.signInState(), ClaudeSignInState::unknown());
    EXPECT_EQ(service.refreshBackoff(), DelegatedRefreshBackoff());
    clock.advance(3600s);
    EXPECT_EQ(refresh(), std::nullopt);
    EXPECT_EQ(newMessages(), QStringList{noneLine}) << "written on every call";
    EXPECT_EQ(runs(), 0);

    // A file that is there but holds no usable login is handed to the command line, and a later stretch without one
    // says so again.
    home.write(QStringLiteral(".claude/.credentials.json"), "{}");
    EXPECT_EQ(refresh(), std::nullopt);
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(service.refreshBackoff().failures, 1);
    QFile::remove(credentialsPath());
    newMessages();
    EXPECT_EQ(refresh(), std::nullopt);
    EXPECT_EQ(newMessages(), (QStringList{noneLine, noSignInLine}));
    EXPECT_EQ(runs(), 1);
}

TEST_F(ClaudeCredentialServiceTest, SomethingThatIsNotAReadableFileCountsAsNoCredentials) {
    const QString existsLine =
        QStringLiteral("No Claude credentials found — file exists: true, path: ") + credentialsPath();
    home.mkdir(QStringLiteral(".claude/.credentials.json"));
    EXPECT_EQ(service.loadCredentials(clock.now()), std::nullopt);
    EXPECT_EQ(newMessages(), QStringList{existsLine});
    QDir().rmdir(credentialsPath());

    // A FIFO must not hang the read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(credentialsPath()).constData(), 0600), 0);
    EXPECT_EQ(service.loadCredentials(clock.now()), std::nullopt);
    EXPECT_EQ(newMessages(), QStringList{existsLine});
}

TEST_F(ClaudeCredentialServiceTest, DescribesDamagedCredentialsWithoutTheirBytes) {
    struct Case {
        QByteArray bytes;
        QString line;
    };
    const Case cases[] = {
        {"[1,2,3]",
         QStringLiteral("Credentials parse failed — not valid JSON (7 bytes, not shown), error: Wrong type at "
                        "the top level: expected an object")},
        {"{\"claudeAiOauth\": {\"accessToken\": \"sk-ant-oat01-TOPSECRET",
         QStringLiteral("Credentials parse failed — not valid JSON (57 bytes, not shown), error: The data is not one "
                        "valid JSON text")},
        {"",
         QStringLiteral("Credentials parse failed — not valid JSON (0 bytes, not shown), error: The data is not one "
                        "valid JSON text")},
        {QByteArray("\xFF\xFE\x00TOPSECRET", 12),
         QStringLiteral("Credentials parse failed — not valid JSON (12 bytes, not shown), error: The data is not one "
                        "valid JSON text")},
        {"\"TOPSECRET\"",
         QStringLiteral("Credentials parse failed — not valid JSON (11 bytes, not shown), error: Wrong "
                        "type at the top level: expected an object")},
        {"{\"b\": 1, \"a\": {\"token\": \"TOPSECRET\"}}",
         QStringLiteral("Credentials file parsed but no claudeAiOauth — top-level keys: [a, b]")},
        {"{\"claudeAiOauth\": null, \"x\": 1}",
         QStringLiteral("Credentials file parsed but no claudeAiOauth — top-level keys: [claudeAiOauth, x]")},
        {"{}", QStringLiteral("Credentials file parsed but no claudeAiOauth — top-level keys: []")},
        {"{\"claudeAiOauth\": {\"expiresAt\": 1}, \"mcpOAuth\": {}}",
         QStringLiteral("Credentials parse failed — top-level keys: [claudeAiOauth, mcpOAuth], error: Missing key at "
                        "claudeAiOauth.accessToken")},
        {"{\"claudeAiOauth\": {\"accessToken\": \"TOPSECRET\"}}",
         QStringLiteral("Credentials parse failed — top-level keys: [claudeAiOauth], error: Missing key at "
                        "claudeAiOauth.expiresAt")},
        {"{\"claudeAiOauth\": {\"accessToken\": \"TOPSECRET\", \"expiresAt\": \"soon\"}}",
         QStringLiteral("Credentials parse failed — top-level keys: [claudeAiOauth], error: Wrong type at "
                        "claudeAiOauth.expiresAt: expected an integer")},
        {"{\"claudeAiOauth\": []}", QStringLiteral("Credentials parse failed — top-level keys: [claudeAiOauth], error: "
                                                   "Wrong type at claudeAiOauth: expected an object")},
    };
    const QString existsLine =
        QStringLiteral("No Claude credentials found — file exists: true, path: ") + credentialsPath();
    for (const Case &test : cases) {
        home.write(QStringLiteral(".claude/.credentials.json"), test.bytes, 0600);
        EXPECT_EQ(service.loadCredentials(clock.now()), std::nullopt);
        EXPECT_EQ(newMessages(), (QStringList{test.line, existsLine})) << test.bytes.toStdString();
        EXPECT_EQ(service.storedLogin(), QStringLiteral("none"));
    }
    for (const QString &message : messages()) {
        EXPECT_FALSE(message.contains(QStringLiteral("TOPSECRET"))) << message.toStdString();
    }
}

TEST_F(ClaudeCredentialServiceTest, AcceptsTheMembersThatMayBeMissing) {
    // Only accessToken and expiresAt are needed; nulls count as missing; unknown keys are ignored.
    const qint64 expiresAt = msAt(start().addSecs(3600));
    home.write(QStringLiteral(".claude/.credentials.json"),
               QByteArray("{\"claudeAiOauth\": {\"accessToken\": \"access-token-value\", \"expiresAt\": ") +
                   QByteArray::number(expiresAt) +
                   ", \"refreshToken\": null, \"scopes\": [\"user:inference\"], \"subscriptionType\": null}}",
               0600);
    const auto credentials = service.loadCredentials(clock.now());
    ASSERT_TRUE(credentials.has_value());
    EXPECT_FALSE(credentials->refreshToken.has_value());
    EXPECT_EQ(newMessages(),
              (QStringList{QStringLiteral("Claude Code sign-in: ok, login ends unknown"),
                           QStringLiteral("Claude credentials loaded from credentials file (sub=nil, tier=nil, valid "
                                          "for 1h 0m)")}));
    EXPECT_EQ(service.signInState(), ClaudeSignInState::ok(std::nullopt));
}

TEST_F(ClaudeCredentialServiceTest, AnEmptyAccessTokenGivesNoCredentialsButAState) {
    struct Case {
        std::optional<QString> loginEnded;
        ClaudeSignInState state;
        QStringList lines;
        int runs;
    };
    const QDateTime weekAhead = start().addDays(7);
    const Case cases[] = {
        {QStringLiteral("true"),
         ClaudeSignInState::ended(weekAhead),
         {QStringLiteral("Claude Code sign-in: ended (loginEnded=true, ends 2026-03-08T12:00:00Z); delegated refresh "
                         "paused until it signs in again")},
         0},
        {std::nullopt,
         ClaudeSignInState::unknown(),
         {runningLine, QStringLiteral("Delegated refresh failed: claude exited with code 1 after 0.0s; next try in 20 "
                                      "min. Output: (none)")},
         1},
    };
    failingClaude();
    for (const Case &test : cases) {
        ClaudeCredentialService fresh(dependencies());
        QFile::remove(home.file(QStringLiteral("runs")));
        StoredLogin signedOut = login(2h);
        signedOut.accessToken = QString();
        signedOut.refreshTokenExpiresAt = msAt(weekAhead);
        signedOut.loginEnded = test.loginEnded;
        writeLogin(signedOut);
        EXPECT_EQ(refresh(fresh), std::nullopt);
        EXPECT_EQ(newMessages(), test.lines);
        EXPECT_EQ(fresh.signInState(), test.state);
        EXPECT_EQ(fresh.storedLogin(), QStringLiteral("credentials file:%1").arg(*signedOut.expiresAt));
        EXPECT_FALSE(fresh.cachedCredentials().has_value());
        EXPECT_EQ(runs(), test.runs);
    }
}

TEST_F(ClaudeCredentialServiceTest, AnEndedLoginPausesTheRefreshUntilANewSignIn) {
    StoredLogin ended = login(-2h);
    ended.refreshTokenExpiresAt = msAt(start().addSecs(-3600));
    writeLogin(ended);
    failingClaude();
    EXPECT_EQ(refresh(), std::nullopt);
    EXPECT_EQ(newMessages(),
              (QStringList{QStringLiteral("Claude Code sign-in: ended (loginEnded=nil, ends 2026-03-01T11:00:00Z); "
                                          "delegated refresh paused until it signs in again"),
                           QStringLiteral("Claude token in credentials file expired 2h 0m ago (sub=max)")}));
    EXPECT_EQ(service.signInState(), ClaudeSignInState::ended(start().addSecs(-3600)));
    clock.advance(48h);
    EXPECT_EQ(refresh(), std::nullopt);
    EXPECT_TRUE(newMessages().isEmpty());
    EXPECT_EQ(runs(), 0) << "no command line is started for an ended login";

    // Signed in again: picked up by the next read.
    writeLogin(login(8h));
    ASSERT_TRUE(refresh().has_value());
    EXPECT_EQ(newMessages().first(), QStringLiteral("Claude Code sign-in: ok, login ends 2026-03-31T12:00:00Z"));
}

TEST_F(ClaudeCredentialServiceTest, ASuccessfulRefreshReadsTheNewToken) {
    writeLogin(login(-1h));
    const StoredLogin renewed = login(8h);
    home.write(QStringLiteral("renewed.json"), renewed.toJson());
    fakeClaude("cp \"$HOME/renewed.json\" \"$HOME/.claude/.credentials.json\"\necho 'Current session: 3% used'\n");
    const auto credentials = refresh();
    ASSERT_TRUE(credentials.has_value());
    EXPECT_EQ(credentials->expiresAt, *renewed.expiresAt);
    EXPECT_EQ(newMessages(),
              (QStringList{QStringLiteral("Claude Code sign-in: ok, login ends 2026-03-31T12:00:00Z"),
                           QStringLiteral("Claude token in credentials file expired 1h 0m ago (sub=max)"), runningLine,
                           QStringLiteral("Claude credentials loaded from credentials file (sub=max, "
                                          "tier=default_claude_max_20x, valid for 8h 0m)"),
                           QStringLiteral("Delegated refresh OK in 0.0s: token valid for 8h 0m")}));
    EXPECT_EQ(service.refreshBackoff().failures, 0);
    EXPECT_FALSE(service.refreshBackoff().failedLogin.has_value());
    EXPECT_TRUE(service.refreshBackoff().lastAttempt.has_value());
    EXPECT_EQ(service.cachedCredentials(), credentials);

    // The next expiry waits the base 600 s from that attempt.
    clock.advance(9h);
    failingClaude();
    EXPECT_EQ(refresh(), std::nullopt);
    EXPECT_EQ(runs(), 1);
}

TEST_F(ClaudeCredentialServiceTest, AnExitWithoutANewTokenSaysSo) {
    writeLogin(login(-1h));
    fakeClaude("echo 'Session limit reached'\nexit 0\n");
    EXPECT_EQ(refresh(), std::nullopt);
    EXPECT_EQ(newMessages().mid(2),
              (QStringList{runningLine,
                           // The expired line comes again: a re-read after a successful run starts from scratch.
                           QStringLiteral("Claude token in credentials file expired 1h 0m ago (sub=max)"),
                           QStringLiteral("Delegated refresh ran (exit 0, 0.0s) but the stored token is still expired, "
                                          "so the CLI did not write a new one; next try in 20 min. Output: Session "
                                          "limit reached")}));
    EXPECT_EQ(service.refreshBackoff().failures, 1);
}

TEST_F(ClaudeCredentialServiceTest, LogsEachOutcomeOfTheRun) {
    struct Case {
        Outcome outcome;
        QString line;
    };
    const Case cases[] = {
        {{-1, false, 0, QStringLiteral("/usr/local/bin/claude: Permission denied"), QString()},
         QStringLiteral("Delegated refresh failed: could not start claude (/usr/local/bin/claude: Permission denied); "
                        "next try in 20 min")},
        {{SIGTERM, true, 30.04, std::nullopt, QStringLiteral("still thinking")},
         QStringLiteral("Delegated refresh failed: claude timed out after 30.0s; next try in 20 min. Output: still "
                        "thinking")},
        {{2, false, 1.26, std::nullopt, QStringLiteral("Error: boom")},
         QStringLiteral("Delegated refresh failed: claude exited with code 2 after 1.3s; next try in 20 min. Output: "
                        "Error: boom")},
        {{SIGKILL, false, 3.0, std::nullopt, QStringLiteral("(none)")},
         QStringLiteral("Delegated refresh failed: claude exited with code 9 after 3.0s; next try in 20 min. Output: "
                        "(none)")},
    };
    for (const Case &test : cases) {
        auto calls = std::make_shared<QList<std::pair<QString, QStringList>>>();
        auto timeouts = std::make_shared<QList<double>>();
        ClaudeCredentialService::Dependencies injected = dependencies();
        injected.findCLI = []() -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("/usr/local/bin/claude");
        };
        const Outcome outcome = test.outcome;
        injected.run = [calls, timeouts, outcome](QString path, QStringList arguments,
                                                  double timeout) -> QCoro::Task<Outcome> {
            calls->append({path, arguments});
            timeouts->append(timeout);
            co_await QCoro::sleepFor(1ms);
            co_return outcome;
        };
        ClaudeCredentialService fresh(injected);
        writeLogin(login(-1h));
        EXPECT_EQ(refresh(fresh), std::nullopt);
        const QStringList lines = newMessages();
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines.at(lines.size() - 2),
                  QStringLiteral("Delegated refresh: running /usr/local/bin/claude -p /usage so the CLI refreshes its "
                                 "token"));
        EXPECT_EQ(lines.last(), test.line);
        ASSERT_EQ(calls->size(), 1);
        EXPECT_EQ(calls->first().first, QStringLiteral("/usr/local/bin/claude"));
        EXPECT_EQ(calls->first().second, ClaudeCredentialService::refreshArguments());
        EXPECT_EQ(timeouts->first(), 30.0);
    }
}

TEST_F(ClaudeCredentialServiceTest, ASecondCallDuringARunStartsNoSecondRun) {
    writeLogin(login(-1h));
    fakeClaude("echo run >> \"$HOME/runs\"\nsleep 1\nexit 1\n");
    auto first = service.delegatedRefresh();
    EXPECT_EQ(refresh(), std::nullopt);
    EXPECT_EQ(runTask(std::move(first), 30s), std::nullopt);
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(service.refreshBackoff().failures, 1);
}

TEST_F(ClaudeCredentialServiceTest, GoingAwayDuringARunEndsIt) {
    writeLogin(login(-1h));
    fakeClaude("echo $$ > \"$HOME/pid\"\nexec sleep 30\n");
    auto onOwnRunner = dependencies();
    onOwnRunner.run = {}; // the service's own runner, which its destruction stops
    auto owned = std::make_unique<ClaudeCredentialService>(onOwnRunner);
    auto task = owned->delegatedRefresh();
    ASSERT_TRUE(waitUntil([&] { return !home.read(QStringLiteral("pid")).trimmed().isEmpty(); }));
    const pid_t pid = pid_t(home.read(QStringLiteral("pid")).trimmed().toInt());
    owned.reset();
    EXPECT_EQ(runTask(std::move(task), 20s), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid, 0) != 0; }, 10s));
    EXPECT_EQ(newMessages().last(), runningLine) << "nothing is logged for a service that is gone";
}

} // namespace
} // namespace tarnwick::test
