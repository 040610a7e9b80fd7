// The vendor's usage endpoint: the request the client sends, the replies it decodes, and what it logs and
// throws for every other outcome. The vendor is a FakeHttpServer that TARNWICK_VENDOR_URL points at.
#include "quota/AnthropicAPIClient.h"
#include "quota/AnthropicAPIError.h"

#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/DecodingError.h"
#include "service/NetworkError.h"
#include "service/ReplyOwner.h"

#include "FakeHttpServer.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using tarnwick::AnthropicAPIClient;
using tarnwick::AnthropicAPIError;
using tarnwick::AnthropicUsageResponse;
using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::DecodingError;
using tarnwick::NetworkError;
using tarnwick::UtilizationWindow;
using tarnwick::test::FakeHttpServer;
using tarnwick::test::FakeResponse;
using tarnwick::test::HeaderList;
using tarnwick::test::RecordedRequest;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using ErrorKind = AnthropicAPIError::Kind;

namespace {

const QString token = QStringLiteral("sk-ant-oat01-Zq9vX2mLr7TbKp0wYc4sN8hJ");
const QString dash = QString(QChar(0x2014));

const QByteArray usageJson = R"({"five_hour": {"utilization": 37.0, "resets_at": "2026-03-01T14:00:00.5+00:00"},
  "seven_day": {"utilization": 12.5, "resets_at": null}, "extra_usage": {"is_enabled": false}})";

// Sets an environment variable for the life of the guard and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name)) {
        old_ = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

// Keeps every request as the client built it, and can shorten the transfer time-out so one can be seen quickly.
class RecordingSession : public QNetworkAccessManager {
public:
    std::vector<QNetworkRequest> requests;
    std::optional<int> forcedTimeoutMs;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override {
        requests.push_back(request);
        QNetworkRequest sent(request);
        if (forcedTimeoutMs)
            sent.setTransferTimeout(*forcedTimeoutMs);
        return QNetworkAccessManager::createRequest(operation, sent, data);
    }
};

class AnthropicAPIClientTest : public ::testing::Test {
protected:
    TempHome home;
    FakeHttpServer vendor;
    ScopedEnv vendorURL{"TARNWICK_VENDOR_URL", vendor.url().toString().toUtf8()};
    RecordingSession session;
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    std::unique_ptr<AnthropicAPIClient> client = makeClient();

    std::unique_ptr<AnthropicAPIClient> makeClient() {
        auto made = std::make_unique<AnthropicAPIClient>(&session);
        made->setDebugLog(log);
        return made;
    }

    void answer(FakeResponse response) {
        vendor.setFallback([response](const RecordedRequest &) { return response; });
    }

    QStringList logLines() const {
        QStringList lines;
        for (const auto &entry : log.entries())
            lines.append(entry.message);
        return lines;
    }

    bool logMentionsToken() const {
        return logLines().join(QLatin1Char('\n')).contains(QStringLiteral("Zq9vX2mLr7TbKp0wYc4sN8hJ"));
    }
};

TEST_F(AnthropicAPIClientTest, SendsTheUsageRequestWithTheUsersToken) {
    answer(FakeResponse::json(200, usageJson));

    const AnthropicUsageResponse usage = runTask(client->fetchUsage(QStringLiteral(" \t") + token + "\t "));

    EXPECT_EQ(usage.fiveHour, (UtilizationWindow{37.0, QString("2026-03-01T14:00:00.5+00:00")}));
    EXPECT_EQ(usage.sevenDay, (UtilizationWindow{12.5, std::nullopt}));
    ASSERT_TRUE(usage.extraUsage.has_value());
    EXPECT_FALSE(usage.extraUsage->isEnabled);

    ASSERT_EQ(vendor.requests().size(), 1);
    const RecordedRequest &request = vendor.requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.rawTarget, "/api/oauth/usage");
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toUtf8()) << "spaces and tabs are trimmed";
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("anthropic-beta"), "oauth-2025-04-20");
    EXPECT_EQ(request.header("User-Agent"), "claude-code/2.1.69");

    ASSERT_EQ(session.requests.size(), 1u);
    const QNetworkRequest &built = session.requests.front();
    EXPECT_EQ(built.transferTimeout(), 10000);
    EXPECT_EQ(built.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
              int(QNetworkRequest::SameOriginRedirectPolicy));
    EXPECT_TRUE(logLines().isEmpty()) << "a successful request logs nothing";
}

TEST_F(AnthropicAPIClientTest, BuildsEachRequestAfreshOnTheConfiguredHost) {
    answer(FakeResponse::json(200, "{}"));
    runTask(client->fetchUsage(token));
    FakeHttpServer moved;
    moved.setFallback([](const RecordedRequest &) { return FakeResponse::json(200, "{}"); });
    {
        ScopedEnv elsewhere("TARNWICK_VENDOR_URL", moved.url().toString().toUtf8() + "/");
        EXPECT_EQ(runTask(client->fetchUsage(QStringLiteral("second"))), AnthropicUsageResponse{});
    }
    EXPECT_EQ(vendor.requests().size(), 1);
    ASSERT_EQ(moved.requests().size(), 1);
    EXPECT_EQ(moved.requests().front().rawTarget, "/api/oauth/usage");
    EXPECT_EQ(moved.requests().front().header("Authorization"), "Bearer second");
}

TEST(AnthropicAPIClientRequest, UsesTheBuiltVendorHostOverHttps) {
    const QNetworkRequest request =
        AnthropicAPIClient::buildRequest(QStringLiteral("https://api.anthropic.com"), QStringLiteral("abc"));
    EXPECT_EQ(request.url().toString(), "https://api.anthropic.com/api/oauth/usage");
    EXPECT_EQ(request.rawHeader("Authorization"), "Bearer abc");
}

TEST(AnthropicAPIClientRequest, ATokenIsTrimmedOfSpacesAndTabsOnly) {
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {"tok", "Bearer tok"},   {"tok ", "Bearer tok"}, {"\ttok", "Bearer tok"}, {" \t tok \t ", "Bearer tok"},
        {"to k", "Bearer to k"}, {"", "Bearer "},        {"  ", "Bearer "},
    };
    for (const auto &[given, header] : cases) {
        SCOPED_TRACE(given.toStdString());
        EXPECT_EQ(
            AnthropicAPIClient::buildRequest(QStringLiteral("http://127.0.0.1:1"), given).rawHeader("Authorization"),
            header);
    }
}

TEST_F(AnthropicAPIClientTest, ATokenWithALineBreakIsNeverSent) {
    answer(FakeResponse::json(200, usageJson));
    for (const QString &bad : {token + "\n", token + "\r\nX-Injected: 1", QStringLiteral("a\x01b"), token + "\x7f"}) {
        SCOPED_TRACE(bad.toStdString());
        try {
            runTask(client->fetchUsage(bad));
            ADD_FAILURE() << "no error thrown";
        } catch (const NetworkError &error) {
            EXPECT_TRUE(error.isInvalidRequest());
            EXPECT_FALSE(error.userText().contains(token));
        }
    }
    EXPECT_TRUE(vendor.requests().isEmpty());
    EXPECT_TRUE(logLines().isEmpty());
}

// ---- Replies outside 200 to 299 -------------------------------------------------------------------------

struct ErrorCase {
    const char *name;
    int status;
    HeaderList headers;
    QByteArray body;
    ErrorKind kind;
    int statusCode;                   // of httpError
    std::optional<double> retryAfter; // of rateLimited
    QString logLine;
    QString description;
};

void PrintTo(const ErrorCase &c, std::ostream *out) {
    *out << c.name;
}

const QByteArray longBody = QByteArray(299, 'a') + "bc" + QByteArray(200, 'z');

std::vector<ErrorCase> errorCases() {
    return {
        {"429 with a Retry-After",
         429,
         {{"Retry-After", "120"}},
         R"({"error":"slow down"})",
         ErrorKind::rateLimited,
         0,
         120.0,
         "Anthropic API HTTP 429, retry-after=120s " + dash + R"( body: {"error":"slow down"})",
         "Rate limited by Anthropic API"},
        {"429 with a fractional Retry-After",
         429,
         {{"Retry-After", "2.5"}},
         "",
         ErrorKind::rateLimited,
         0,
         2.5,
         "Anthropic API HTTP 429, retry-after=2.5s " + dash + " body: ",
         "Rate limited by Anthropic API"},
        {"429 without a Retry-After",
         429,
         {},
         "later",
         ErrorKind::rateLimited,
         0,
         std::nullopt,
         "Anthropic API HTTP 429 " + dash + " body: later",
         "Rate limited by Anthropic API"},
        {"429 with a date for Retry-After",
         429,
         {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}},
         "",
         ErrorKind::rateLimited,
         0,
         std::nullopt,
         "Anthropic API HTTP 429, retry-after=Wed, 21 Oct 2026 07:28:00 GMTs " + dash + " body: ",
         "Rate limited by Anthropic API"},
        {"503 with a Retry-After",
         503,
         {{"Retry-After", "30"}},
         "down",
         ErrorKind::httpError,
         503,
         std::nullopt,
         "Anthropic API HTTP 503, retry-after=30s " + dash + " body: down",
         "Anthropic API error (HTTP 503)"},
        {"401",
         401,
         {},
         R"({"type":"error"})",
         ErrorKind::httpError,
         401,
         std::nullopt,
         "Anthropic API HTTP 401 " + dash + R"( body: {"type":"error"})",
         "Auth failed (HTTP 401). Token may be expired."},
        {"403",
         403,
         {},
         "no",
         ErrorKind::httpError,
         403,
         std::nullopt,
         "Anthropic API HTTP 403 " + dash + " body: no",
         "Auth failed (HTTP 403). Token may be expired."},
        {"500 with an empty body",
         500,
         {},
         "",
         ErrorKind::httpError,
         500,
         std::nullopt,
         "Anthropic API HTTP 500 " + dash + " body: ",
         "Anthropic API error (HTTP 500)"},
        {"404 with a long body shows its first 300 bytes",
         404,
         {},
         longBody,
         ErrorKind::httpError,
         404,
         std::nullopt,
         "Anthropic API HTTP 404 " + dash + " body: " + QString(299, 'a') + "b",
         "Anthropic API error (HTTP 404)"},
        {"a body cut inside a character",
         502,
         {},
         QByteArray(299, 'x') + "\xC3\xA9 rest",
         ErrorKind::httpError,
         502,
         std::nullopt,
         "Anthropic API HTTP 502 " + dash + " body: (empty)",
         "Anthropic API error (HTTP 502)"},
        {"a body that is not UTF-8",
         400,
         {},
         "\xff\xfe\x00\x01",
         ErrorKind::httpError,
         400,
         std::nullopt,
         "Anthropic API HTTP 400 " + dash + " body: (empty)",
         "Anthropic API error (HTTP 400)"},
        {"a UTF-8 body",
         418,
         {},
         "d\xC3\xA9j\xC3\xA0 vu",
         ErrorKind::httpError,
         418,
         std::nullopt,
         "Anthropic API HTTP 418 " + dash + " body: " + QString::fromUtf8("déjà vu"),
         "Anthropic API error (HTTP 418)"},
        {"a body that echoes the token",
         400,
         {},
         "bad token " + token.toUtf8(),
         ErrorKind::httpError,
         400,
         std::nullopt,
         "Anthropic API HTTP 400 " + dash + " body: bad token [redacted]",
         "Anthropic API error (HTTP 400)"},
    };
}

class ErrorReplyTest : public AnthropicAPIClientTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorReplyTest, LogsOneLineAndThrowsItsError) {
    const ErrorCase &c = GetParam();
    FakeResponse response = FakeResponse::text(c.status, c.body);
    response.headers.append(c.headers);
    answer(response);

    try {
        runTask(client->fetchUsage(token));
        ADD_FAILURE() << "no error thrown";
    } catch (const AnthropicAPIError &error) {
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.statusCode(), c.statusCode);
        EXPECT_EQ(error.retryAfter(), c.retryAfter);
        EXPECT_EQ(error.errorDescription(), c.description);
    }
    EXPECT_EQ(logLines(), QStringList{c.logLine});
    EXPECT_FALSE(logMentionsToken());
}

INSTANTIATE_TEST_SUITE_P(Table, ErrorReplyTest, ::testing::ValuesIn(errorCases()));

// ---- Replies that do not decode -------------------------------------------------------------------------

struct DecodeCase {
    const char *name;
    int status;
    QByteArray body;
    QString logLine;
    DecodingError::Kind kind;
    QString path;
};

void PrintTo(const DecodeCase &c, std::ostream *out) {
    *out << c.name;
}

std::vector<DecodeCase> decodeCases() {
    return {
        {"a JSON array", 200, "[1, 2]", "Anthropic API decode failed " + dash + " preview: [1, 2]",
         DecodingError::Kind::wrongType, ""},
        {"an object lacking a required member", 200,
         R"({"seven_day": null, "five_hour": {"resets_at": null}, "Zeta": 1, "alpha": 2})",
         "Anthropic API decode failed " + dash +
             " response keys: [Zeta, alpha, five_hour, seven_day], error: Missing key at five_hour.utilization",
         DecodingError::Kind::missingKey, "five_hour.utilization"},
        {"extra usage without is_enabled", 200, R"({"extra_usage": {"used_credits": 5}})",
         "Anthropic API decode failed " + dash +
             " response keys: [extra_usage], error: Missing key at extra_usage.is_enabled",
         DecodingError::Kind::missingKey, "extra_usage.is_enabled"},
        {"an empty body", 200, "",
         "Anthropic API decode failed " + dash + " preview: ", DecodingError::Kind::invalidJson, ""},
        {"a 204", 204, "", "Anthropic API decode failed " + dash + " preview: ", DecodingError::Kind::invalidJson, ""},
        {"a page of HTML", 200, "<html>maintenance</html>",
         "Anthropic API decode failed " + dash + " preview: <html>maintenance</html>", DecodingError::Kind::invalidJson,
         ""},
        {"bytes that are not UTF-8", 200, "\xff\xd8\xff\xe0",
         "Anthropic API decode failed " + dash + " preview: (binary)", DecodingError::Kind::invalidJson, ""},
        {"a long string", 200, "\"" + QByteArray(400, 'q') + "\"",
         "Anthropic API decode failed " + dash + " preview: \"" + QString(299, 'q'), DecodingError::Kind::wrongType,
         ""},
    };
}

class DecodeFailureTest : public AnthropicAPIClientTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeFailureTest, LogsWhatCameAndPassesTheDecodingErrorOn) {
    const DecodeCase &c = GetParam();
    answer(FakeResponse::json(c.status, c.body));
    try {
        runTask(client->fetchUsage(token));
        ADD_FAILURE() << "no error thrown";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.kind(), c.kind) << error.userText().toStdString();
        EXPECT_EQ(error.path(), c.path);
    }
    EXPECT_EQ(logLines(), QStringList{c.logLine});
}

INSTANTIATE_TEST_SUITE_P(Table, DecodeFailureTest, ::testing::ValuesIn(decodeCases()));

// ---- No answer at all -----------------------------------------------------------------------------------

TEST_F(AnthropicAPIClientTest, ALostConnectionIsPassedOnWithoutALogLine) {
    answer(FakeResponse::dropConnection());
    EXPECT_THROW(runTask(client->fetchUsage(token)), NetworkError);
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(AnthropicAPIClientTest, ARequestWithoutAnAnswerEndsWithItsTransferTimeOut) {
    FakeResponse late = FakeResponse::json(200, usageJson);
    late.delay = 24h; // never, as far as the test goes
    answer(late);
    session.forcedTimeoutMs = 100;
    try {
        runTask(client->fetchUsage(token), 60s);
        ADD_FAILURE() << "no error thrown";
    } catch (const NetworkError &error) {
        EXPECT_EQ(error.code(), QNetworkReply::OperationCanceledError) << error.userText().toStdString();
    }
    EXPECT_EQ(session.requests.front().transferTimeout(), 10000) << "the client asked for its own time-out";
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(AnthropicAPIClientTest, AReplyThatKeepsTricklingInEndsAtTheDeadline) {
    EXPECT_EQ(client->requestDeadline(), 10s);
    // A byte every 20 ms never lets the silence time-out fire; the whole reply would take about 40 s.
    FakeResponse trickling = FakeResponse::json(200, usageJson + QByteArray(2000, ' '));
    trickling.trickle = 20ms;
    answer(trickling);
    client->setRequestDeadline(300ms);
    try {
        runTask(client->fetchUsage(token), 60s);
        ADD_FAILURE() << "the trickle was waited out";
    } catch (const NetworkError &error) {
        EXPECT_EQ(error.code(), QNetworkReply::TimeoutError) << error.userText().toStdString();
    }
    EXPECT_TRUE(logLines().isEmpty());

    // The next refresh is not held up by the one that was cut off.
    answer(FakeResponse::json(200, usageJson));
    EXPECT_TRUE(runTask(client->fetchUsage(token)).fiveHour.has_value());
}

TEST_F(AnthropicAPIClientTest, AReplyCutShortOrTooLargeIsNeverDecodedNorLogged) {
    FakeResponse cut = FakeResponse::json(200, usageJson);
    cut.cutBodyAfter = 40;
    answer(cut);
    EXPECT_THROW(runTask(client->fetchUsage(token)), NetworkError);

    answer(FakeResponse::json(200, QByteArray(tarnwick::ReplyOwner::defaultMaxBodyBytes + 1, ' ')));
    try {
        runTask(client->fetchUsage(token), 60s);
        ADD_FAILURE() << "an oversized reply was taken";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::tooLarge);
    }
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(AnthropicAPIClientTest, ANothingListeningHostIsANetworkError) {
    quint16 closedPort = 0;
    {
        FakeHttpServer gone;
        closedPort = gone.port();
    }
    ScopedEnv nowhere("TARNWICK_VENDOR_URL", "http://127.0.0.1:" + QByteArray::number(closedPort));
    EXPECT_THROW(runTask(client->fetchUsage(token)), NetworkError);
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(AnthropicAPIClientTest, DestroyingTheClientEndsItsCallsWithANetworkError) {
    FakeResponse late = FakeResponse::json(200, usageJson);
    late.delay = 24h;
    answer(late);
    auto task = client->fetchUsage(token);
    ASSERT_TRUE(vendor.waitForRequests(1, 60s));
    client.reset();
    try {
        runTask(std::move(task));
        ADD_FAILURE() << "no error thrown";
    } catch (const NetworkError &error) {
        EXPECT_EQ(error.code(), QNetworkReply::OperationCanceledError);
    }
}

TEST_F(AnthropicAPIClientTest, OverlappingCallsDoNotDisturbEachOther) {
    vendor.setFallback([](const RecordedRequest &request) {
        if (request.header("Authorization") == "Bearer slow") {
            FakeResponse late = FakeResponse::json(200, R"({"five_hour": {"utilization": 1}})");
            late.delay = 300ms;
            return late;
        }
        return FakeResponse::text(500, "busy");
    });
    auto slow = client->fetchUsage(QStringLiteral("slow"));
    EXPECT_THROW(runTask(client->fetchUsage(QStringLiteral("fast"))), AnthropicAPIError);
    EXPECT_EQ(runTask(std::move(slow)).fiveHour, (UtilizationWindow{1, std::nullopt}));
    EXPECT_EQ(logLines(), QStringList{"Anthropic API HTTP 500 " + dash + " body: busy"});
}

TEST_F(AnthropicAPIClientTest, FollowsARedirectOnlyOnTheVendorsOwnOrigin) {
    FakeHttpServer elsewhere;
    elsewhere.setFallback([](const RecordedRequest &) { return FakeResponse::json(200, usageJson); });
    FakeResponse away = FakeResponse::text(302, "");
    away.headers.append({"Location", elsewhere.url().toString().toUtf8() + "/api/oauth/usage"});
    vendor.route("GET", "/api/oauth/usage", away);
    EXPECT_THROW(runTask(client->fetchUsage(token)), NetworkError);
    EXPECT_TRUE(elsewhere.requests().isEmpty()) << "the token never leaves the vendor's origin";

    FakeResponse near = FakeResponse::text(302, "");
    near.headers.append({QByteArray("Location"), QByteArray("/api/oauth/usage/v2")});
    vendor.route("GET", "/api/oauth/usage", near);
    vendor.route("GET", "/api/oauth/usage/v2", FakeResponse::json(200, usageJson));
    EXPECT_TRUE(runTask(client->fetchUsage(token)).fiveHour.has_value());
    EXPECT_EQ(vendor.requestsTo(QStringLiteral("/api/oauth/usage/v2")).size(), 1);
}

// ---- The error texts and the helpers --------------------------------------------------------------------

TEST(AnthropicAPIError, DescribesEachCase) {
    const std::vector<std::pair<AnthropicAPIError, QString>> cases = {
        {AnthropicAPIError::httpError(401), "Auth failed (HTTP 401). Token may be expired."},
        {AnthropicAPIError::httpError(403), "Auth failed (HTTP 403). Token may be expired."},
        {AnthropicAPIError::httpError(429), "Rate limited by Anthropic API"},
        {AnthropicAPIError::httpError(500), "Anthropic API error (HTTP 500)"},
        {AnthropicAPIError::httpError(0), "Anthropic API error (HTTP 0)"},
        {AnthropicAPIError::rateLimited(120), "Rate limited by Anthropic API"},
        {AnthropicAPIError::rateLimited(std::nullopt), "Rate limited by Anthropic API"},
        {AnthropicAPIError::noCredentials(), "No Claude credentials found"},
        {AnthropicAPIError::credentialsExpired(), "Claude token expired"},
    };
    for (const auto &[error, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(error.errorDescription(), text);
        EXPECT_EQ(error.userText(), text);
        EXPECT_EQ(std::string(error.what()), text.toStdString());
    }
    EXPECT_EQ(AnthropicAPIError::rateLimited(5), AnthropicAPIError::rateLimited(5));
    EXPECT_NE(AnthropicAPIError::rateLimited(5), AnthropicAPIError::rateLimited(std::nullopt));
    EXPECT_NE(AnthropicAPIError::httpError(401), AnthropicAPIError::httpError(403));
}

TEST(AnthropicAPIClientRetryAfter, ReadsOnlyAPlainNumberOfSeconds) {
    const std::vector<std::pair<QByteArray, std::optional<double>>> cases = {
        {"120", 120.0},
        {" 120\t", 120.0},
        {"1.5", 1.5},
        {"0", 0.0},
        {".5", 0.5},
        {"3.", 3.0},
        {"1e2", 100.0},
        {"+7", 7.0},
        {"-3", -3.0},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"soon", std::nullopt},
        {"12s", std::nullopt},
        {"1 2", std::nullopt},
        {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"1e999", std::nullopt},
        {"120\n", std::nullopt},
    };
    for (const auto &[value, seconds] : cases) {
        SCOPED_TRACE(value.toStdString());
        EXPECT_EQ(AnthropicAPIClient::parseRetryAfter(value), seconds);
    }
}

TEST(AnthropicAPIClientBodyPreview, TakesTheFirst300BytesWhenTheyAreUtf8) {
    const std::vector<std::pair<QByteArray, std::optional<QString>>> cases = {
        {"", QString()},
        {"plain", QString("plain")},
        {QByteArray(300, 'a'), QString(300, 'a')},
        {QByteArray(301, 'a'), QString(300, 'a')},
        {QByteArray(298, 'a') + "\xC3\xA9", QString(298, 'a') + QChar(0xE9)},
        {QByteArray(299, 'a') + "\xC3\xA9", std::nullopt},
        {QByteArray(298, 'a') + "\xE2\x80\x94", std::nullopt},
        {"\xC0\xAF", std::nullopt},     // an overlong form
        {"\xED\xA0\x80", std::nullopt}, // a surrogate
        {"\xF4\x90\x80\x80", std::nullopt},
        {QByteArray("a\0b", 3), QString::fromUtf8("a\0b", 3)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(AnthropicAPIClient::bodyPreview(cases[i].first), cases[i].second);
    }
}

} // namespace
