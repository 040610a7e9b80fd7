// The Claude quota service against a fake vendor (TARNWICK_VENDOR_URL) and a fake Tarnwick service, with
// Claude Code's stored login in a temporary home and time driven by hand.
#include "quota/AnthropicQuotaService.h"

#include "platform/Clock.h"
#include "quota/AnthropicQuotaState.h"
#include "quota/ClaudeCredentialService.h"
#include "quota/ClaudeSignInState.h"
#include "service/APIClient.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include "FakeHttpServer.h"
#include "QtPrinters.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <QFile>
#include <QMetaProperty>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

using namespace std::chrono_literals;
using tarnwick::AnthropicQuotaService;
using tarnwick::AnthropicQuotaState;
using tarnwick::APIClient;
using tarnwick::ClaudeCredentialService;
using tarnwick::ClaudeLoginPayload;
using tarnwick::ClaudeSignInState;
using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::platform::ManualClock;
using tarnwick::test::FakeHttpServer;
using tarnwick::test::FakeResponse;
using tarnwick::test::HeaderList;
using tarnwick::test::RecordedRequest;
using tarnwick::test::runTask;
using tarnwick::test::ScopedEnvironment;
using tarnwick::test::TempHome;
using tarnwick::test::waitForQueuedEvents;
using tarnwick::test::waitUntil;
using Source = AnthropicQuotaState::Source;
using SignInKind = ClaudeSignInState::Kind;

namespace tarnwick {
static void PrintTo(const AnthropicQuotaState::Source &source, std::ostream *out) {
    *out << static_cast<int>(source);
}
} // namespace tarnwick

namespace {

// Not in any form the log's redaction knows, so a leak would show.
const QString accessToken = QStringLiteral("fake-access-token-7f3a9c1e");
const QString refreshToken = QStringLiteral("fake-refresh-token-0b5d2e8a");
const QString apiKey = QStringLiteral("tw_testkey0123456789abcdef");
const QString usagePath = QStringLiteral("/api/oauth/usage");
const QString snapshotPath = QStringLiteral("/v1/usage/quota");
const QString loginPath = QStringLiteral("/v1/usage/claude-login");

const QString realNote = QStringLiteral("Quota source: real, from the Anthropic usage API");
const QString noTokenNote = QStringLiteral("Quota source: estimate (~), no valid Claude token");

const QByteArray usageBody = R"({"five_hour": {"utilization": 42.9, "resets_at": "2026-03-01T14:00:00.5Z"},
  "seven_day_opus": {"utilization": 3}, "extra_usage": {"is_enabled": true, "used_credits": 1234,
  "monthly_limit": 5000}})";

const QDateTime start = QDateTime::fromString(QStringLiteral("2026-03-01T09:00:00Z"), Qt::ISODate);

qint64 msAt(const QDateTime &date) {
    return date.toMSecsSinceEpoch();
}

FakeResponse rateLimited(std::optional<QByteArray> retryAfter) {
    FakeResponse response = FakeResponse::json(429, R"({"error": "rate_limited"})");
    if (retryAfter) {
        response.headers.append({"Retry-After", *retryAfter});
    }
    return response;
}

// Claude Code's stored login, member by member.
struct StoredLogin {
    QString accessToken = ::accessToken;
    qint64 expiresAt = msAt(start.addDays(60));
    std::optional<qint64> refreshTokenExpiresAt = msAt(start.addDays(90));
    std::optional<QString> loginEnded;

    QByteArray json() const {
        nlohmann::json oauth = {{"accessToken", accessToken.toStdString()},
                                {"refreshToken", refreshToken.toStdString()},
                                {"expiresAt", expiresAt},
                                {"subscriptionType", "max"},
                                {"rateLimitTier", "default_claude_max_20x"}};
        if (refreshTokenExpiresAt) {
            oauth["refreshTokenExpiresAt"] = *refreshTokenExpiresAt;
        }
        if (loginEnded) {
            oauth["loginEnded"] = loginEnded->toStdString();
        }
        return QByteArray::fromStdString(nlohmann::json{{"claudeAiOauth", oauth}}.dump());
    }
};

// Notes each request a client hands to it, as it is handed, and each answer as it comes. The service starts its
// posts within the refresh, so what was started is known when the refresh returns: no wait can add to it.
class CountingManager : public QNetworkAccessManager {
public:
    qsizetype startedTo(const QString &path) const { return started_.count(path); }
    qsizetype started() const { return started_.size(); }
    bool allAnswered() const { return answered_ == started_.size(); }

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
        started_.append(request.url().path());
        // Connected before the client's own watchers, so counted before the client goes on with the answer.
        connect(reply, &QNetworkReply::finished, this, [this] { ++answered_; });
        return reply;
    }

private:
    QStringList started_;
    qsizetype answered_ = 0;
};

class AnthropicQuotaServiceTest : public ::testing::Test {
protected:
    AnthropicQuotaServiceTest()
        : vendorURL_("TARNWICK_VENDOR_URL", vendor.url().toString().toUtf8()) {
        client.setDebugLog(log);
        vendor.route("GET", usagePath, FakeResponse::json(200, usageBody));
        backend.route("POST", snapshotPath, FakeResponse::json(200, "{}"));
        backend.route("POST", loginPath, FakeResponse::json(200, "{}"));
    }

    void TearDown() override {
        for (const QString &message : messages()) {
            EXPECT_FALSE(message.contains(accessToken)) << message.toStdString();
            EXPECT_FALSE(message.contains(refreshToken)) << message.toStdString();
        }
    }

    // The service, made once the home holds what the test wants (it fixes its credentials path when made).
    // By default it finds no claude command line, so no test depends on this machine's tools.
    AnthropicQuotaService &service() {
        if (!service_) {
            AnthropicQuotaService::Dependencies dependencies;
            dependencies.clock = &clock;
            dependencies.log = &log;
            if (!realCommandLine) {
                dependencies.credentials.findCLI = []() -> QCoro::Task<std::optional<QString>> {
                    co_return std::nullopt;
                };
            }
            service_ = std::make_unique<AnthropicQuotaService>(std::move(dependencies));
            stateSpy_ = std::make_unique<QSignalSpy>(service_.get(), &AnthropicQuotaService::stateChanged);
            signInSpy_ = std::make_unique<QSignalSpy>(service_.get(), &AnthropicQuotaService::signInStateChanged);
        }
        return *service_;
    }

    void writeLogin(const StoredLogin &login = {}) {
        home.write(QStringLiteral(".claude/.credentials.json"), login.json(), 0600);
    }

    // One refresh to its end, with the client and the key.
    void refresh() { runTask(service().refresh(&client, apiKey)); }
    void refreshWithout() { runTask(service().refresh(nullptr, std::nullopt)); }

    QStringList messages() const {
        QStringList all;
        for (const DebugLog::Entry &entry : log.entries()) {
            all.append(entry.message);
        }
        return all;
    }
    // Lines logged since the last call.
    QStringList newMessages() {
        const QStringList all = messages();
        const QStringList fresh = all.mid(seen_);
        seen_ = int(all.size());
        return fresh;
    }
    int count(const QString &message) const { return int(messages().count(message)); }
    bool waitForMessage(const QString &message) {
        return waitUntil([&] { return messages().contains(message); });
    }
    qsizetype requestsTo(const FakeHttpServer &server, const QString &path) const {
        return server.requestsTo(path).size();
    }
    // Waits for the posts the refresh started and did not wait for.
    void waitForPosts(const QString &path, qsizetype total) {
        ASSERT_TRUE(waitUntil([&] { return requestsTo(backend, path) >= total; })) << path.toStdString();
    }

    int stateSignals() const { return stateSpy_ ? int(stateSpy_->count()) : 0; }
    int signInSignals() const { return signInSpy_ ? int(signInSpy_->count()) : 0; }

    TempHome home;
    ManualClock clock{start};
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    FakeHttpServer vendor;
    FakeHttpServer backend;
    CountingManager backendSession;
    APIClient client{backend.url().toString(), std::nullopt, &backendSession};
    bool realCommandLine = false;

private:
    ScopedEnvironment vendorURL_;
    std::unique_ptr<AnthropicQuotaService> service_;
    std::unique_ptr<QSignalSpy> stateSpy_;
    std::unique_ptr<QSignalSpy> signInSpy_;
    int seen_ = 0;
};

TEST_F(AnthropicQuotaServiceTest, StartsEmptyAndUnknown) {
    EXPECT_EQ(service().state(), AnthropicQuotaState::empty());
    EXPECT_EQ(service().signInState(), ClaudeSignInState::unknown());
    EXPECT_FALSE(service().lastSourceNote());
    EXPECT_FALSE(service().quietUntil());
    EXPECT_FALSE(service().lastLoginReport());
    EXPECT_FALSE(service().lastLoginReportAt());
    EXPECT_FALSE(service().loggedLoginReport404());
    EXPECT_FALSE(service().isRefreshing());
    EXPECT_EQ(service().credentialService().credentialsPath(), home.file(QStringLiteral(".claude/.credentials.json")));
}

TEST_F(AnthropicQuotaServiceTest, GoodReadPublishesStatePostsSnapshotAndReportsSignIn) {
    writeLogin();
    refresh();

    const AnthropicQuotaState &state = service().state();
    EXPECT_EQ(state.source, Source::oauthAPI);
    EXPECT_EQ(state.fiveHourPct, 42.9);
    EXPECT_EQ(state.fiveHourResetsAt, QDateTime::fromString(QStringLiteral("2026-03-01T14:00:00.500Z"), Qt::ISODate));
    EXPECT_FALSE(state.sevenDayPct);
    EXPECT_EQ(state.opusPct, 3);
    EXPECT_TRUE(state.extraUsageEnabled);
    EXPECT_EQ(state.usedCredits, 12.34);
    EXPECT_EQ(state.monthlyLimit, 50);
    EXPECT_EQ(state.subscriptionType, QStringLiteral("max"));
    EXPECT_EQ(state.rateLimitTier, QStringLiteral("default_claude_max_20x"));
    EXPECT_EQ(state.lastUpdated, start);
    EXPECT_EQ(stateSignals(), 1);

    EXPECT_EQ(service().signInState(), ClaudeSignInState::ok(start.addDays(90)));
    EXPECT_EQ(signInSignals(), 1);

    ASSERT_EQ(requestsTo(vendor, usagePath), 1);
    EXPECT_EQ(vendor.requestsTo(usagePath).first().header("Authorization"), "Bearer " + accessToken.toUtf8());

    waitForPosts(snapshotPath, 1);
    waitForPosts(loginPath, 1);
    const RecordedRequest snapshot = backend.requestsTo(snapshotPath).first();
    EXPECT_EQ(snapshot.header("x-api-key"), apiKey.toUtf8());
    EXPECT_EQ(nlohmann::json::parse(snapshot.body.toStdString()),
              nlohmann::json::parse(R"({"five_hour_pct": 42.9, "five_hour_resets_at": "2026-03-01T14:00:00.5Z",
                  "opus_pct": 3, "extra_credits_used": 12.34, "monthly_limit": 50, "subscription_type": "max",
                  "rate_limit_tier": "default_claude_max_20x"})"));
    const RecordedRequest login = backend.requestsTo(loginPath).first();
    EXPECT_EQ(login.header("x-api-key"), apiKey.toUtf8());
    EXPECT_EQ(nlohmann::json::parse(login.body.toStdString()),
              nlohmann::json::parse(R"({"state": "ok", "ends_at": "2026-05-30T09:00:00Z"})"));
    EXPECT_EQ(service().lastLoginReport(), (ClaudeLoginPayload{QStringLiteral("ok"), start.addDays(90)}));
    EXPECT_EQ(service().lastLoginReportAt(), start);

    ASSERT_TRUE(waitForMessage(QStringLiteral("Quota snapshot synced to backend")));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Claude Code sign-in state sent to backend: ok")));
    EXPECT_EQ(count(realNote), 1);
    EXPECT_EQ(count(QStringLiteral("Anthropic quota OK: 5h=42%, 7d=n/a")), 1);
    EXPECT_FALSE(service().isRefreshing());
}

TEST_F(AnthropicQuotaServiceTest, EveryGoodReadPostsASnapshotButNotesTheSourceOnce) {
    writeLogin();
    refresh();
    clock.advance(5min);
    refresh();
    clock.advance(5min);
    refresh();

    waitForPosts(snapshotPath, 3);
    EXPECT_EQ(count(realNote), 1);
    EXPECT_EQ(count(QStringLiteral("Anthropic quota OK: 5h=42%, 7d=n/a")), 3);
    EXPECT_EQ(service().state().lastUpdated, start.addSecs(600));
    EXPECT_EQ(stateSignals(), 3);
    EXPECT_EQ(signInSignals(), 3); // told of every assignment, also of an unchanged one
    // The unchanged sign-in state went once.
    EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("Claude Code sign-in state sent to backend: ok")) == 1; }));
    EXPECT_EQ(requestsTo(backend, loginPath), 1);
}

TEST_F(AnthropicQuotaServiceTest, UnchangedSignInIsReportedAgainOnlyAfterAnHour) {
    writeLogin();
    refresh();
    waitForPosts(loginPath, 1);

    clock.advance(3599s);
    refresh();
    waitForPosts(snapshotPath, 2);
    EXPECT_EQ(requestsTo(backend, loginPath), 1);
    EXPECT_EQ(service().lastLoginReportAt(), start);

    clock.advance(1s);
    refresh();
    waitForPosts(loginPath, 2);
    EXPECT_EQ(service().lastLoginReportAt(), start.addSecs(3600));

    clock.advance(10min);
    refresh();
    waitForPosts(snapshotPath, 4);
    EXPECT_EQ(requestsTo(backend, loginPath), 2);
}

TEST_F(AnthropicQuotaServiceTest, ChangedSignInIsReportedAtOnce) {
    StoredLogin login;
    login.refreshTokenExpiresAt = msAt(start.addDays(2));
    writeLogin(login);
    refresh();
    waitForPosts(loginPath, 1);

    // A day and a second later the login ends in less than a day.
    clock.advance(24h + 1s);
    refresh();
    waitForPosts(loginPath, 2);
    EXPECT_EQ(service().signInState(), ClaudeSignInState::endingSoon(start.addDays(2)));
    EXPECT_EQ(nlohmann::json::parse(backend.requestsTo(loginPath).last().body.toStdString()),
              nlohmann::json::parse(R"({"state": "ending_soon", "ends_at": "2026-03-03T09:00:00Z"})"));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Claude Code sign-in state sent to backend: ending_soon")));
}

// The report of each sign-in state the stored login can give, and whether the vendor is read with it.
struct SignInCase {
    const char *name;
    StoredLogin login;
    SignInKind kind;
    const char *body; // the report, or nullptr for none
    bool vendorRead;
};

static void PrintTo(const SignInCase &c, std::ostream *out) {
    *out << c.name;
}

class SignInReportTest : public AnthropicQuotaServiceTest, public ::testing::WithParamInterface<SignInCase> {};

TEST_P(SignInReportTest, ReportsTheStateItFinds) {
    writeLogin(GetParam().login);
    refresh();

    EXPECT_EQ(service().signInState().kind(), GetParam().kind);
    EXPECT_EQ(requestsTo(vendor, usagePath), GetParam().vendorRead ? 1 : 0);
    if (GetParam().body) {
        waitForPosts(loginPath, 1);
        EXPECT_EQ(nlohmann::json::parse(backend.requestsTo(loginPath).first().body.toStdString()),
                  nlohmann::json::parse(GetParam().body));
    } else {
        EXPECT_EQ(backendSession.startedTo(loginPath), 0) << "a post starts within the refresh, or never";
        EXPECT_EQ(requestsTo(backend, loginPath), 0);
        EXPECT_FALSE(service().lastLoginReport());
    }
}

StoredLogin withoutLoginEnd() {
    StoredLogin login;
    login.refreshTokenExpiresAt.reset();
    return login;
}

StoredLogin signedOut() {
    StoredLogin login;
    login.accessToken.clear();
    login.loginEnded = QStringLiteral("2026-02-28T10:00:00Z");
    login.refreshTokenExpiresAt = msAt(start.addDays(-1));
    return login;
}

StoredLogin emptyTokenOnly() {
    StoredLogin login;
    login.accessToken.clear();
    return login;
}

INSTANTIATE_TEST_SUITE_P(
    States, SignInReportTest,
    ::testing::Values(SignInCase{"OkWithEnd", StoredLogin{}, SignInKind::ok,
                                 R"({"state": "ok", "ends_at": "2026-05-30T09:00:00Z"})", true},
                      SignInCase{"OkWithoutEnd", withoutLoginEnd(), SignInKind::ok,
                                 R"({"state": "ok", "ends_at": null})", true},
                      SignInCase{"Ended", signedOut(), SignInKind::ended,
                                 R"({"state": "ended", "ends_at": "2026-02-28T09:00:00Z"})", false},
                      SignInCase{"EmptyTokenIsUnknown", emptyTokenOnly(), SignInKind::unknown, nullptr, false}),
    [](const ::testing::TestParamInfo<SignInCase> &param) { return std::string(param.param.name); });

TEST_F(AnthropicQuotaServiceTest, NoCredentialsFallsBackAndNotesItOnce) {
    refresh();
    EXPECT_EQ(service().state().source, Source::tandrelP90);
    EXPECT_EQ(service().signInState(), ClaudeSignInState::unknown());
    clock.advance(5min);
    refresh();

    EXPECT_EQ(count(noTokenNote), 1);
    EXPECT_EQ(service().lastSourceNote(), noTokenNote);
    EXPECT_EQ(requestsTo(vendor, usagePath), 0);
    EXPECT_EQ(stateSignals(), 2);
    EXPECT_EQ(signInSignals(), 2);
    // Nothing to refresh without a sign-in: the command line is not even looked for.
    EXPECT_TRUE(messages().contains(
        QStringLiteral("Delegated refresh skipped: Claude Code is not signed in on this computer (no "
                       "~/.claude/.credentials.json); nothing to refresh until it is")));
    for (const QString &message : messages()) {
        EXPECT_FALSE(message.startsWith(QStringLiteral("Delegated refresh failed"))) << message.toStdString();
    }
    EXPECT_EQ(backendSession.started(), 0) << "a post starts within the refresh, or never";
    EXPECT_EQ(backend.requests().size(), 0);
}

TEST_F(AnthropicQuotaServiceTest, LosingTheCredentialsTurnsARealReadingIntoTheEstimate) {
    writeLogin();
    refresh();
    ASSERT_EQ(service().state().source, Source::oauthAPI);
    const AnthropicQuotaState real = service().state();

    ASSERT_TRUE(QFile::remove(home.file(QStringLiteral(".claude/.credentials.json"))));
    service().credentialService().clearCachedCredentials();
    clock.advance(1min);
    refresh();

    AnthropicQuotaState expected = real;
    expected.source = Source::tandrelP90;
    EXPECT_EQ(service().state(), expected);
    EXPECT_EQ(count(noTokenNote), 1);
}

TEST_F(AnthropicQuotaServiceTest, FailureKeepsAFreshReadingForHalfAnHourThenFallsBack) {
    writeLogin();
    refresh();
    const AnthropicQuotaState real = service().state();
    newMessages();

    vendor.route("GET", usagePath, FakeResponse::json(500, "oops"));
    clock.advance(20min);
    refresh();
    EXPECT_EQ(service().state(), real);
    EXPECT_TRUE(newMessages().contains(
        QStringLiteral("Anthropic API failed: Anthropic API error (HTTP 500), keeping the last real reading")));
    EXPECT_EQ(stateSignals(), 1);

    // A good read after a failure that kept the reading does not note the source again.
    vendor.route("GET", usagePath, FakeResponse::json(200, usageBody));
    clock.advance(1min);
    refresh();
    EXPECT_EQ(count(realNote), 1);
    const AnthropicQuotaState second = service().state();
    EXPECT_EQ(second.lastUpdated, start.addSecs(21 * 60));

    vendor.route("GET", usagePath, FakeResponse::json(500, "oops"));
    clock.advance(31min);
    refresh();
    AnthropicQuotaState expected = second;
    expected.source = Source::tandrelP90;
    EXPECT_EQ(service().state(), expected);
    const QStringList lines = newMessages();
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Anthropic API failed: Anthropic API error (HTTP 500), falling back to P90")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("Quota source: estimate (~), Anthropic usage API failed: Anthropic API error (HTTP 500)")));

    // The first good read after the fall-back notes the real source again.
    vendor.route("GET", usagePath, FakeResponse::json(200, usageBody));
    clock.advance(1min);
    refresh();
    EXPECT_EQ(service().state().source, Source::oauthAPI);
    EXPECT_EQ(count(realNote), 2);
}

TEST_F(AnthropicQuotaServiceTest, ReadingExactlyHalfAnHourOldIsNotKept) {
    writeLogin();
    refresh();
    vendor.route("GET", usagePath, FakeResponse::json(503, ""));
    clock.advance(1800s);
    refresh();
    EXPECT_EQ(service().state().source, Source::tandrelP90);
}

TEST_F(AnthropicQuotaServiceTest, FailureWithoutAnyReadingFallsBackAtOnce) {
    writeLogin();
    vendor.route("GET", usagePath, FakeResponse::json(401, R"({"error": "unauthorized"})"));
    refresh();

    AnthropicQuotaState expected = AnthropicQuotaState::empty();
    expected.source = Source::tandrelP90;
    EXPECT_EQ(service().state(), expected);
    EXPECT_TRUE(messages().contains(
        QStringLiteral("Anthropic API failed: Auth failed (HTTP 401). Token may be expired., falling back to P90")));
    EXPECT_EQ(service().lastSourceNote(),
              QStringLiteral("Quota source: estimate (~), Anthropic usage API failed: Auth failed (HTTP 401). Token "
                             "may be expired."));
    EXPECT_EQ(backendSession.startedTo(snapshotPath), 0) << "a post starts within the refresh, or never";
    EXPECT_EQ(requestsTo(backend, snapshotPath), 0);
}

TEST_F(AnthropicQuotaServiceTest, TransportFailureFallsBackWithThePlatformText) {
    writeLogin();
    vendor.route("GET", usagePath, FakeResponse::dropConnection());
    refresh();

    EXPECT_EQ(service().state().source, Source::tandrelP90);
    ASSERT_TRUE(service().lastSourceNote());
    const QString prefix = QStringLiteral("Quota source: estimate (~), Anthropic usage API failed: ");
    EXPECT_TRUE(service().lastSourceNote()->startsWith(prefix));
    EXPECT_GT(service().lastSourceNote()->size(), prefix.size());
}

TEST_F(AnthropicQuotaServiceTest, UndecodableReplyFallsBack) {
    writeLogin();
    vendor.route("GET", usagePath, FakeResponse::json(200, R"({"five_hour": {"resets_at": null}})"));
    refresh();
    EXPECT_EQ(service().state().source, Source::tandrelP90);
    EXPECT_TRUE(messages().filter(QStringLiteral("Anthropic API decode failed")).size() == 1);
    EXPECT_EQ(messages().filter(QStringLiteral(", falling back to P90")).size(), 1);
}

// A 429: how long the service stays quiet for each Retry-After, and what the log says.
struct QuietCase {
    const char *name;
    std::optional<QByteArray> retryAfter;
    std::chrono::milliseconds wait;
    const char *loggedSeconds;
};

static void PrintTo(const QuietCase &c, std::ostream *out) {
    *out << c.name;
}

class QuietTimeTest : public AnthropicQuotaServiceTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(QuietTimeTest, StaysQuietForTheTimeAskedFor) {
    writeLogin();
    vendor.route("GET", usagePath, rateLimited(GetParam().retryAfter));
    refresh();

    const QStringList lines = newMessages();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("Anthropic usage API: quiet for %1s after a 429").arg(QLatin1String(GetParam().loggedSeconds))))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Anthropic API failed: Rate limited by Anthropic API, falling back to P90")));
    EXPECT_EQ(service().lastSourceNote(),
              QStringLiteral("Quota source: estimate (~), Anthropic usage API failed: Rate limited by Anthropic API"));
    EXPECT_EQ(service().quietUntil(), start.addMSecs(GetParam().wait.count()));
    EXPECT_EQ(service().state().source, Source::tandrelP90);
    EXPECT_EQ(signInSignals(), 1);
    waitForPosts(loginPath, 1);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Claude Code sign-in state sent to backend: ok")));
    newMessages();

    vendor.route("GET", usagePath, FakeResponse::json(200, usageBody));
    if (GetParam().wait > 0ms) {
        // Just before the end: nothing is read, checked, reported or logged.
        clock.advance(GetParam().wait - 1ms);
        refresh();
        EXPECT_EQ(requestsTo(vendor, usagePath), 1);
        EXPECT_EQ(signInSignals(), 1);
        EXPECT_TRUE(newMessages().isEmpty());
        EXPECT_EQ(service().state().source, Source::tandrelP90);
        clock.advance(1ms);
    }

    // At the end the vendor is read again.
    refresh();
    EXPECT_EQ(requestsTo(vendor, usagePath), 2);
    EXPECT_EQ(signInSignals(), 2);
    EXPECT_EQ(service().state().source, Source::oauthAPI);
}

INSTANTIATE_TEST_SUITE_P(
    RetryAfter, QuietTimeTest,
    ::testing::Values(QuietCase{"Seconds", QByteArray("120"), 120s, "120"},
                      QuietCase{"Missing", std::nullopt, 300s, "300"},
                      QuietCase{"Fraction", QByteArray("90.7"), 90700ms, "90"},
                      QuietCase{"HttpDate", QByteArray("Sun, 01 Mar 2026 09:05:00 GMT"), 300s, "300"},
                      QuietCase{"Zero", QByteArray("0"), 0ms, "0"},
                      QuietCase{"Negative", QByteArray("-5"), 300s, "300"},
                      QuietCase{"Huge", QByteArray("1e300"), 86400s, "86400"}),
    [](const ::testing::TestParamInfo<QuietCase> &param) { return std::string(param.param.name); });

TEST_F(AnthropicQuotaServiceTest, RateLimitKeepsAFreshReadingAndQuietTimeAgesIt) {
    writeLogin();
    refresh();
    const AnthropicQuotaState real = service().state();

    vendor.route("GET", usagePath, rateLimited(QByteArray("3600")));
    clock.advance(5min);
    refresh();
    EXPECT_TRUE(messages().contains(QStringLiteral("Anthropic usage API: quiet for 3600s after a 429")));
    EXPECT_TRUE(messages().contains(
        QStringLiteral("Anthropic API failed: Rate limited by Anthropic API, keeping the last real reading")));
    EXPECT_EQ(service().state(), real);
    EXPECT_EQ(service().quietUntil(), start.addSecs(5 * 60 + 3600));
    newMessages();
    const int announced = stateSignals();

    // Ten minutes old: nothing changes, nothing is logged.
    clock.advance(5min);
    refresh();
    EXPECT_EQ(service().state(), real);
    EXPECT_EQ(stateSignals(), announced);
    EXPECT_TRUE(newMessages().isEmpty());

    // Forty minutes old: the estimate, every figure kept, still nothing logged.
    clock.advance(30min);
    refresh();
    AnthropicQuotaState expected = real;
    expected.source = Source::tandrelP90;
    EXPECT_EQ(service().state(), expected);
    EXPECT_EQ(stateSignals(), announced + 1);
    EXPECT_TRUE(newMessages().isEmpty());
    EXPECT_EQ(requestsTo(vendor, usagePath), 2);
}

TEST_F(AnthropicQuotaServiceTest, QuietTimeTurnsTheEmptyStateIntoTheEstimate) {
    writeLogin();
    vendor.route("GET", usagePath, rateLimited(QByteArray("600")));
    refresh();
    clock.advance(1min);
    refresh();
    AnthropicQuotaState expected = AnthropicQuotaState::empty();
    expected.source = Source::tandrelP90;
    EXPECT_EQ(service().state(), expected);
}

TEST_F(AnthropicQuotaServiceTest, LaterRateLimitMovesTheQuietTime) {
    writeLogin();
    vendor.route("GET", usagePath, rateLimited(QByteArray("60")));
    refresh();
    clock.advance(60s);
    refresh();
    EXPECT_EQ(requestsTo(vendor, usagePath), 2);
    EXPECT_EQ(service().quietUntil(), start.addSecs(120));
}

TEST_F(AnthropicQuotaServiceTest, WallClockSetBackDoesNotStretchTheQuietTime) {
    writeLogin();
    vendor.route("GET", usagePath, rateLimited(QByteArray("120")));
    refresh();
    vendor.route("GET", usagePath, FakeResponse::json(200, usageBody));

    clock.setNow(start.addDays(-1));
    clock.advance(120s);
    refresh();
    EXPECT_EQ(requestsTo(vendor, usagePath), 2);
    EXPECT_EQ(service().state().source, Source::oauthAPI);
}

TEST_F(AnthropicQuotaServiceTest, SignInReport404IsLoggedOncePerRun) {
    writeLogin();
    backend.route("POST", loginPath, FakeResponse::json(404, R"({"detail": "Not Found"})"));
    const QString line =
        QStringLiteral("Claude Code sign-in report: backend has no /v1/usage/claude-login yet (404); trying hourly");
    refresh();
    ASSERT_TRUE(waitForMessage(line));
    EXPECT_TRUE(service().loggedLoginReport404());
    // The report stays remembered: the next refresh within the hour does not resend it.
    clock.advance(10min);
    refresh();
    waitForPosts(snapshotPath, 2);
    EXPECT_EQ(requestsTo(backend, loginPath), 1);

    clock.advance(1h);
    refresh();
    waitForPosts(loginPath, 2);
    // Each answer is logged, or not, as it comes: once every post has its answer, and the turn after it has run.
    ASSERT_TRUE(waitUntil([&] { return backendSession.allAnswered(); }));
    ASSERT_TRUE(waitForQueuedEvents());
    EXPECT_EQ(count(line), 1);
    EXPECT_TRUE(messages().filter(QStringLiteral("sign-in report failed")).isEmpty());
}

TEST_F(AnthropicQuotaServiceTest, OtherPostFailuresAreLogged) {
    writeLogin();
    backend.route("POST", loginPath, FakeResponse::json(500, "{}"));
    backend.route("POST", snapshotPath, FakeResponse::json(503, "{}"));
    refresh();

    ASSERT_TRUE(waitForMessage(
        QStringLiteral("Claude Code sign-in report failed: 500 Server Error on /v1/usage/claude-login")));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Quota snapshot sync failed: 503 Server Error on /v1/usage/quota")));
    EXPECT_TRUE(messages().contains(QStringLiteral("Failed POST /v1/usage/quota: HTTP 503")));
    EXPECT_FALSE(service().loggedLoginReport404());
    // A failed send is not retried sooner than the hour.
    clock.advance(10min);
    refresh();
    waitForPosts(snapshotPath, 2);
    EXPECT_EQ(requestsTo(backend, loginPath), 1);
}

// Without a client, a key, or with an empty key: the vendor is read, nothing goes to the service.
enum class Missing { client, key, emptyKey };

class WithoutServiceTest : public AnthropicQuotaServiceTest, public ::testing::WithParamInterface<Missing> {};

TEST_P(WithoutServiceTest, ReadsTheVendorButSendsNothing) {
    writeLogin();
    switch (GetParam()) {
    case Missing::client:
        runTask(service().refresh(nullptr, apiKey));
        break;
    case Missing::key:
        runTask(service().refresh(&client, std::nullopt));
        break;
    case Missing::emptyKey:
        runTask(service().refresh(&client, QString()));
        break;
    }
    EXPECT_EQ(service().state().source, Source::oauthAPI);
    EXPECT_EQ(service().signInState().kind(), SignInKind::ok);
    EXPECT_EQ(requestsTo(vendor, usagePath), 1);
    EXPECT_FALSE(service().lastLoginReport());
    EXPECT_FALSE(service().lastLoginReportAt());
    EXPECT_EQ(backendSession.started(), 0) << "a post starts within the refresh, or never";
    EXPECT_EQ(backend.requests().size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, WithoutServiceTest,
                         ::testing::Values(Missing::client, Missing::key, Missing::emptyKey));

TEST_F(AnthropicQuotaServiceTest, OneRefreshAtATime) {
    writeLogin();
    FakeResponse slow = FakeResponse::json(200, usageBody);
    slow.delay = 300ms;
    vendor.route("GET", usagePath, slow);

    service().startRefresh(&client, apiKey);
    EXPECT_TRUE(service().isRefreshing());
    ASSERT_TRUE(vendor.waitForRequests(1));
    // Asked again while the first waits on the vendor: ends at once and does nothing.
    runTask(service().refresh(&client, apiKey), 100ms);
    EXPECT_TRUE(service().isRefreshing());

    ASSERT_TRUE(waitUntil([&] { return !service().isRefreshing(); }));
    EXPECT_EQ(requestsTo(vendor, usagePath), 1);
    EXPECT_EQ(service().state().source, Source::oauthAPI);
    EXPECT_EQ(signInSignals(), 1);

    // And the next one runs.
    refresh();
    EXPECT_EQ(requestsTo(vendor, usagePath), 2);
}

TEST_F(AnthropicQuotaServiceTest, StartRefreshDoesNotWait) {
    writeLogin();
    service().startRefresh(&client, apiKey);
    // The credentials come from the file at once; the vendor's answer cannot have come yet.
    EXPECT_EQ(service().state().source, Source::none);
    ASSERT_TRUE(waitUntil([&] { return service().state().source == Source::oauthAPI; }));
    waitForPosts(snapshotPath, 1);
    waitForPosts(loginPath, 1);
}

TEST_F(AnthropicQuotaServiceTest, ClientGoneBeforeThePostsSendsNothing) {
    writeLogin();
    CountingManager shortLivedSession;
    auto shortLived = std::make_unique<APIClient>(backend.url().toString(), std::nullopt, &shortLivedSession);
    service().startRefresh(shortLived.get(), apiKey);
    // The sign-in report was handed over as the credentials came in; the client goes before the vendor answers.
    shortLived.reset();
    ASSERT_TRUE(waitUntil([&] { return !service().isRefreshing(); }));
    EXPECT_EQ(service().state().source, Source::oauthAPI);
    EXPECT_EQ(shortLivedSession.startedTo(snapshotPath), 0) << "a post starts within the refresh, or never";
    EXPECT_EQ(requestsTo(backend, snapshotPath), 0);
}

TEST_F(AnthropicQuotaServiceTest, GoingAwayDuringARefreshEndsIt) {
    writeLogin();
    FakeResponse slow = FakeResponse::json(200, usageBody);
    slow.delay = 2s;
    vendor.route("GET", usagePath, slow);
    auto owned =
        std::make_unique<AnthropicQuotaService>(AnthropicQuotaService::Dependencies{&clock, &log, nullptr, {}});
    owned->startRefresh(&client, apiKey);
    ASSERT_TRUE(vendor.waitForRequests(1));
    owned.reset();
    // Going away aborts the reading at once, and the refresh's end runs from that abort or in the turn after it.
    ASSERT_TRUE(waitForQueuedEvents());
    EXPECT_TRUE(messages().filter(QStringLiteral("Anthropic API failed")).isEmpty());
}

TEST_F(AnthropicQuotaServiceTest, ExpiredTokenIsRenewedByClaudeCodeAndThenUsed) {
    realCommandLine = true;
    StoredLogin expired;
    expired.expiresAt = msAt(start.addSecs(-60));
    writeLogin(expired);

    // A fake claude that, like the real one, stores a renewed token where it keeps its login.
    StoredLogin renewed;
    renewed.accessToken = accessToken + QStringLiteral("-renewed");
    const QString credentials = home.file(QStringLiteral(".claude/.credentials.json"));
    home.write(QStringLiteral("renewed.json"), renewed.json(), 0600);
    home.write(QStringLiteral(".local/bin/claude"),
               "#!/bin/sh\ncp \"" + QFile::encodeName(home.file(QStringLiteral("renewed.json"))) + "\" \"" +
                   QFile::encodeName(credentials) + "\"\n",
               0755);

    runTask(service().refresh(&client, apiKey), 40s);
    ASSERT_EQ(requestsTo(vendor, usagePath), 1);
    EXPECT_EQ(vendor.requestsTo(usagePath).first().header("Authorization"), "Bearer " + renewed.accessToken.toUtf8());
    EXPECT_EQ(service().state().source, Source::oauthAPI);
    EXPECT_EQ(messages().filter(QStringLiteral("Delegated refresh OK in ")).size(), 1);
    for (const QString &message : messages()) {
        EXPECT_FALSE(message.contains(renewed.accessToken)) << message.toStdString();
    }
}

TEST_F(AnthropicQuotaServiceTest, PublishesThroughTheMetaObject) {
    writeLogin();
    const QMetaObject *meta = service().metaObject();
    for (const char *name : {"state", "signInState"}) {
        const QMetaProperty property = meta->property(meta->indexOfProperty(name));
        ASSERT_TRUE(property.isValid()) << name;
        EXPECT_TRUE(property.hasNotifySignal()) << name;
        EXPECT_FALSE(property.isWritable()) << name;
    }
    refresh();
    const QVariant state = service().property("state");
    ASSERT_TRUE(state.canConvert<AnthropicQuotaState>());
    EXPECT_EQ(state.value<AnthropicQuotaState>(), service().state());
    ASSERT_EQ(stateSignals(), 1);
}

// The figures of the "quota OK" line: the whole part, cut toward zero.
TEST(AnthropicQuotaServicePercentText, CutsTowardZero) {
    const struct {
        std::optional<double> value;
        const char *text;
    } cases[] = {{42.9, "42%"},  {std::nullopt, "n/a"}, {0, "0%"},     {-0.5, "0%"},
                 {99.99, "99%"}, {100, "100%"},         {-3.7, "-3%"}, {1e20, "100000000000000000000%"}};
    for (const auto &c : cases) {
        EXPECT_EQ(AnthropicQuotaService::percentText(c.value), QString::fromLatin1(c.text));
    }
}

} // namespace
