/*
 * Drives the HTTP client against two local fake servers, one for the main service and one for the
 * ingest address, and checks what goes over the wire, what comes back and what is logged. A table
 * of endpoint rows feeds one parameterised suite, which puts each row through success, refusal,
 * missing key, lost connection, silence, trickling and a cut reply. Plain fixture tests then cover
 * status texts, decoding, identifiers, header values, the saver header, lifetime and
 * configuration. The fixture owns the servers, the session and the log; a test sets the servers'
 * answers first, then makes a client and runs its calls to the end.
 */
#include "service/APIClient.h"
#include "ScopedEnvironment.h"

#include "app/AppIdentity.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "service/APIError.h"
#include "service/CommunityAPIError.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/DecodingError.h"
#include "service/NetworkError.h"
#include "service/NetworkSession.h"
#include "service/ReplyOwner.h"

#include "FakeHttpServer.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

using namespace std::chrono_literals;
using nlohmann::json;
using tarnwick::APIClient;
using tarnwick::APIError;
using tarnwick::APNsDeviceRequest;
using tarnwick::CommunityAPIError;
using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::DecodingError;
using tarnwick::NetworkError;
using tarnwick::platform::Paths;
using tarnwick::platform::Preferences;
using tarnwick::test::FakeHttpServer;
using tarnwick::test::FakeResponse;
using tarnwick::test::RecordedRequest;
using tarnwick::test::runTask;
using tarnwick::test::ScopedEnvironment;
using tarnwick::test::TempHome;

namespace tarnwick::test {
namespace {

// Stand-ins for records other parts of the app own: the client only needs their JSON forms.
struct SamplePayload {
    QString provider;
    // When this is empty the key is left out of the JSON altogether, not written as null.
    std::optional<double> fiveHourPct;
};

// Found by nlohmann through the argument's namespace, so it has to live beside the type. {"codex",
// no percentage} becomes {"provider": "codex"}, while {"claude", 41.5} also gets "five_hour_pct":
// 41.5; the endpoint table compares both bodies exactly.
void to_json(json &out, const SamplePayload &payload) {
    out = json::object();
    out["provider"] = payload.provider.toStdString();
    if (payload.fiveHourPct)
        out["five_hour_pct"] = *payload.fiveHourPct;
}

struct SampleReceipt {
    QString id;
    QString status;
};

// Both keys are required and extra ones are ignored: a reply with an added "extra": 1 decodes,
// while {"id": "sub-1"} alone ends in a DecodingError whose path is "status".
void from_json(const json &in, SampleReceipt &receipt) {
    wire::expectObject(in);
    receipt.id = wire::required(in, "id", wire::text);
    receipt.status = wire::required(in, "status", wire::text);
}

// A smaller receipt than the one above: with no status to require, {"id": "req-1"} is a complete
// reply.
struct SampleRequestReceipt {
    QString id;
};

void from_json(const json &in, SampleRequestReceipt &receipt) {
    wire::expectObject(in);
    receipt.id = wire::required(in, "id", wire::text);
}

} // namespace
} // namespace tarnwick::test

using tarnwick::test::SamplePayload;
using tarnwick::test::SampleReceipt;
using tarnwick::test::SampleRequestReceipt;

namespace {

// The client's own key and the key passed to single calls differ on purpose, so a request that
// carries the wrong one of the two fails its comparison.
const QString clientKey = QStringLiteral("tw_clientkey0123456789");
const QString givenKey = QStringLiteral("tw_givenkey0123456789");
const QString idToken = QStringLiteral("eyJhbGciOi.id-token_1");

// Serves both as a reply of its own and as the "quota" part of statusJson, so the numbers checked
// in the table rows must change together with it.
const QByteArray quotaJson = R"({"plan_tier": "max_5x", "plan_tier_source": "oauth", "window_hours": 5,
  "limit_requests": 900, "used_requests": 12, "used_tokens": 34567, "percent_used": 12.5,
  "burn_rate": {"requests_per_minute": 0.5, "tokens_per_minute": 120}})";

const QByteArray realtimeJson = R"({"tokens": {"input": 10, "output": 20, "cacheRead": 30, "cacheCreation": 40,
  "total": 100}, "cost_usd": 1.25, "sessions": 3, "lines": {"added": 5, "removed": 2, "net": 3}, "prs": 1,
  "commits": 4, "active_seconds": {"user": 60, "cli": 30.5, "total": 90.5}})";

// Joined from the two texts above, which must stay defined before it: globals in one source file
// are initialised in the order they are written, and an earlier place would join empty arrays.
const QByteArray statusJson = "{\"realtime\": " + realtimeJson + ", \"quota\": " + quotaJson + "}";

const QByteArray createdKeyJson = R"({"id": "key-9", "key_prefix": "tw_live_9f", "label": "Desk",
  "created_at": "2024-05-01T10:00:00Z", "key": "tw_live_9f0123456789abcdef"})";

const QByteArray instanceStatusJson = R"({"instance_id": "inst_01", "today": {"metric_count": 17,
  "total_tokens": 52000}, "status": "active"})";

// The answer for rows whose call returns nothing. A client that tried to decode the body of such a
// call would throw and fail the row.
const QByteArray notJson = "this is not JSON and a void call must not care";

// Built outside the coroutines below: GCC 12 cannot keep a braced list of string literals in a coroutine frame.
json claudeLogin() {
    // nlohmann reads a list of pairs that each begin with a string as an object. The nullptr
    // becomes a JSON null, so "ends_at" must reach the server as a key with a null value and not
    // be dropped.
    return {{"state", "ok"}, {"ends_at", nullptr}};
}

json submission() {
    // The double braces matter: the outer list holds one pair, which makes the object {"name":
    // "Migrations"}. With single braces it would be an array of two strings.
    return {{"name", "Migrations"}};
}

APNsDeviceRequest device() {
    // The token is a recognisable text so that the log can be searched for it; the environment,
    // "production", is the part that the log lines do name.
    return APNsDeviceRequest{QStringLiteral("device-token-secret"), QStringLiteral("production"),
                             QStringLiteral("Europe/Berlin"), true};
}

// The session the tests hand their clients: it keeps every request as the client built it, and can shorten
// the transfer time-out so a time-out can be seen without waiting a minute.
class RecordingSession : public QNetworkAccessManager {
public:
    // Copies of the requests as the client handed them over, taken before any forced time-out is
    // applied. That is why a test can force 100 ms and still read the client's own 60000 here.
    std::vector<QNetworkRequest> requests;
    // Empty leaves the client's time-out alone. A value applies to requests created after it is
    // set, so it has to be set before the call.
    std::optional<int> forcedTimeoutMs;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override {
        // Recording comes first, and the override below works on a separate copy. Changing the
        // request before this line would hide the time-out the client chose.
        requests.push_back(request);
        QNetworkRequest sent(request);
        if (forcedTimeoutMs) {
            sent.setTransferTimeout(*forcedTimeoutMs);
        }
        // The real manager still does the sending, so replies, errors and time-outs in these tests
        // are those of Qt's own network stack.
        return QNetworkAccessManager::createRequest(operation, sent, data);
    }
};

// The headers the client itself chooses, lower-cased, in the order they were sent (the transport's own,
// such as Host and Content-Length, are left out).
QList<QByteArray> chosenHeaders(const RecordedRequest &request) {
    // The comparison below is exact, so these names must be in lower case like those they are
    // compared with. A new header set by the client has to be added here, or the list comparisons
    // will not see it.
    static const QList<QByteArray> ours = {"content-type", "user-agent", "x-api-key", "authorization",
                                           "x-tarnwick-screensaver"};
    QList<QByteArray> names;
    // Walks the request's names and not the list above, so the result keeps the order of sending
    // and a name that occurs twice stays twice. Comparing it with an expected list therefore
    // checks presence, absence and order at once.
    for (const QByteArray &name : request.headerNames()) {
        if (ours.contains(name))
            names.append(name);
    }
    return names;
}

// Whether the call failed with a request refused before anything was sent.
template <typename T> bool refusedBeforeSending(QCoro::Task<T> task) {
    // The caller creates the task outside this try block, so a refusal has to be carried inside
    // the task and come out when it is run. Errors other than NetworkError pass through and fail
    // the test that called this.
    try {
        if constexpr (std::is_void_v<T>)
            runTask(std::move(task));
        else
            (void)runTask(std::move(task));
    } catch (const NetworkError &error) {
        // A NetworkError of another kind, such as a dropped connection, gives false. This looks at
        // the error alone; callers check separately that the server received nothing.
        return error.isInvalidRequest();
    }
    // Reached when the call succeeded, which counts as not refused.
    return false;
}

// Which credential a row must carry: the client's own key or a key passed to the call, both in
// x-api-key, or an ID token in the Authorization header.
enum class Auth { client, given, bearer };

using Call = QCoro::Task<void> (*)(APIClient *client);

// One row of the endpoint table: the call, the request it must make, the reply it gets and what it returns
// and logs.
struct Endpoint {
    // Becomes the last part of the GoogleTest name, so it must be unique in the table and consist
    // of letters, digits and underscores.
    const char *name;
    // A plain function pointer: the rows use lambdas without captures, turned into pointers by the
    // unary plus. The coroutine then depends on nothing but its client argument, with no lambda
    // object that could die before it finishes.
    Call call;
    QByteArray method;
    QByteArray target; // the request target exactly as sent
    Auth auth;
    std::optional<json> body; // none: no body at all
    QByteArray reply;         // the body of the successful answer
    // The path that an APIError must name, without the query. For fetchInstanceQuota the target
    // ends in "?instance_id=inst_01", but the error path stays "/v1/usage/quota". Community errors
    // carry no path, so those rows do not use it.
    QString errorPath;
    // The whole list of lines expected in the log, compared exactly. An empty list states that the
    // call logs nothing on success.
    QStringList successLog;
    // Includes the lines written before sending, since the log is compared as a whole.
    QStringList failureLog; // for a 503
    QStringList beforeLog;  // written before sending, so also there when no answer comes
    // A refused community call throws CommunityAPIError, with the message and field from the body;
    // the other rows throw APIError, with the status and path.
    bool community = false;
    // The request must reach the ingest server, and the main server must stay untouched.
    bool ingest = false;
};

// GoogleTest picks this up through the argument's namespace and prints the row's name in messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const Endpoint &endpoint, std::ostream *out) {
    *out << endpoint.name;
}

const std::vector<Endpoint> &endpoints() {
    // Rows are filled by position, so a new field in Endpoint belongs at its end or every row
    // shifts. Rows that stop after beforeLog keep both flags false; one trailing true sets
    // community, and "false, true" sets ingest.
    static const std::vector<Endpoint> table = {
        {"postQuotaSnapshot",
         +[](APIClient *client) -> QCoro::Task<void> {
             // Sent with the key given to the call although the client holds one of its own. The
             // row also fixes an uneven log: a failure writes a line, a success writes none.
             co_await client->postQuotaSnapshot(SamplePayload{QStringLiteral("claude"), 41.5}, givenKey);
         },
         "POST",
         "/v1/usage/quota",
         Auth::given,
         json{{"provider", "claude"}, {"five_hour_pct", 41.5}},
         notJson,
         "/v1/usage/quota",
         {},
         {"Failed POST /v1/usage/quota: HTTP 503"},
         {}},
        {"postClaudeLogin",
         +[](APIClient *client) -> QCoro::Task<void> { co_await client->postClaudeLogin(claudeLogin(), givenKey); },
         "POST",
         "/v1/usage/claude-login",
         Auth::given,
         json{{"state", "ok"}, {"ends_at", nullptr}},
         notJson,
         "/v1/usage/claude-login",
         {},
         {},
         {}},
        {"fetchQuota",
         +[](APIClient *client) -> QCoro::Task<void> {
             // The checks sit inside the coroutine because the decoded value does not leave it.
             // They use EXPECT and not ASSERT, as ASSERT does a plain return, which a coroutine
             // does not allow.
             const auto quota = co_await client->fetchQuota();
             EXPECT_EQ(quota.planTier, "max_5x");
             EXPECT_EQ(quota.usedTokens, 34567);
         },
         "GET",
         "/v1/usage/quota",
         Auth::client,
         std::nullopt,
         quotaJson,
         "/v1/usage/quota",
         {"OK /v1/usage/quota"},
         {"Failed /v1/usage/quota: 503 Server Error on /v1/usage/quota"},
         {}},
        {"fetchRealtime",
         +[](APIClient *client) -> QCoro::Task<void> {
             const auto realtime = co_await client->fetchRealtime();
             EXPECT_EQ(realtime.tokens.total, 100);
             EXPECT_EQ(realtime.commits, 4);
         },
         "GET",
         "/v1/usage/realtime",
         Auth::client,
         std::nullopt,
         realtimeJson,
         "/v1/usage/realtime",
         {"OK /v1/usage/realtime"},
         {"Failed /v1/usage/realtime: 503 Server Error on /v1/usage/realtime"},
         {}},
        {"fetchStatus",
         +[](APIClient *client) -> QCoro::Task<void> {
             // One reply decodes into two nested parts, and values from both are checked.
             const auto status = co_await client->fetchStatus();
             EXPECT_EQ(status.quota.planTier, "max_5x");
             EXPECT_EQ(status.realtime.sessions, 3);
             // The reply has no such part, so it must come out empty and not fail the decoding.
             EXPECT_FALSE(status.clientPolicy);
         },
         "GET",
         "/v1/usage/status",
         Auth::client,
         std::nullopt,
         statusJson,
         "/v1/usage/status",
         {"OK /v1/usage/status"},
         {"Failed /v1/usage/status: 503 Server Error on /v1/usage/status"},
         {}},
        {"createAPIKey",
         +[](APIClient *client) -> QCoro::Task<void> {
             // The dash in the label is not ASCII, so this row also shows that text survives the
             // way into the JSON body as UTF-8.
             const auto created = co_await client->createAPIKey(QStringLiteral("Tarnwick App — Claude Code"), idToken,
                                                                QStringLiteral("claude-code"));
             EXPECT_EQ(created.id, "key-9");
             EXPECT_EQ(created.key, "tw_live_9f0123456789abcdef");
         },
         "POST",
         "/v1/api-keys",
         Auth::bearer,
         json{{"label", "Tarnwick App — Claude Code"}, {"source_type", "claude-code"}},
         createdKeyJson,
         "/v1/api-keys",
         {},
         {},
         {}},
        {"createAPIKeyWithoutSourceType",
         +[](APIClient *client) -> QCoro::Task<void> {
             // Without a source type the body must be exactly {"label": "Desk"}; a "source_type"
             // of null would fail the comparison.
             const auto created = co_await client->createAPIKey(QStringLiteral("Desk"), idToken);
             EXPECT_EQ(created.keyPrefix, "tw_live_9f");
         },
         "POST",
         "/v1/api-keys",
         Auth::bearer,
         json{{"label", "Desk"}},
         createdKeyJson,
         "/v1/api-keys",
         {},
         {},
         {}},
        {"listAPIKeys",
         +[](APIClient *client) -> QCoro::Task<void> {
             // The first entry has nothing but an id, which shows that a key's other fields may be
             // missing from the reply.
             const auto keys = co_await client->listAPIKeys(idToken);
             EXPECT_EQ(keys.size(), 2u);
             // Takes the place of an ASSERT, which cannot be used in a coroutine: with a wrong
             // count the elements are not touched, and the check above has already reported the
             // failure.
             if (keys.size() == 2) {
                 EXPECT_EQ(keys[0].id, "key-1");
                 EXPECT_EQ(keys[1].label, QString("Laptop"));
             }
         },
         "GET",
         "/v1/api-keys",
         Auth::bearer,
         std::nullopt,
         R"([{"id": "key-1"}, {"id": "key-2", "label": "Laptop"}])",
         "/v1/api-keys",
         {},
         {},
         {}},
        {"updateAPIKey",
         +[](APIClient *client) -> QCoro::Task<void> {
             co_await client->updateAPIKey(QStringLiteral("key-1"), QStringLiteral("Desk"), idToken);
         },
         "PATCH",
         "/v1/api-keys/key-1",
         Auth::bearer,
         json{{"label", "Desk"}},
         notJson,
         "/v1/api-keys/key-1",
         {},
         {},
         {}},
        {"mergeAPIKey",
         +[](APIClient *client) -> QCoro::Task<void> {
             // The first id goes into the path and the second into the body as "target_id".
             // Swapping them would merge the wrong way round, and both the target and the body
             // would then differ from the row.
             co_await client->mergeAPIKey(QStringLiteral("key-1"), QStringLiteral("key-2"), idToken);
         },
         "POST",
         "/v1/api-keys/key-1/merge",
         Auth::bearer,
         json{{"target_id", "key-2"}},
         notJson,
         "/v1/api-keys/key-1/merge",
         {},
         {},
         {}},
        {"deleteAPIKey",
         +[](APIClient *client) -> QCoro::Task<void> { co_await client->deleteAPIKey(QStringLiteral("key-1")); },
         "DELETE",
         "/v1/api-keys/key-1",
         Auth::client,
         std::nullopt,
         notJson,
         "/v1/api-keys/key-1",
         {},
         {},
         {}},
        {"fetchInstanceQuota",
         +[](APIClient *client) -> QCoro::Task<void> {
             // This overload takes a key and an instance id. Unlike fetchQuota without arguments
             // it uses the given key and logs neither success nor failure.
             const auto quota = co_await client->fetchQuota(givenKey, QStringLiteral("inst_01"));
             EXPECT_EQ(quota.windowHours, 5);
         },
         "GET",
         "/v1/usage/quota?instance_id=inst_01",
         Auth::given,
         std::nullopt,
         quotaJson,
         "/v1/usage/quota",
         {},
         {},
         {}},
        {"postCodexQuotaSnapshot",
         +[](APIClient *client) -> QCoro::Task<void> {
             // Shares the path of the other quota snapshot; the log line tells them apart by
             // "(codex)". The empty percentage leaves "provider" as the one key in the body.
             co_await client->postCodexQuotaSnapshot(SamplePayload{QStringLiteral("codex"), std::nullopt}, givenKey);
         },
         "POST",
         "/v1/usage/quota",
         Auth::given,
         json{{"provider", "codex"}},
         notJson,
         "/v1/usage/quota",
         {},
         {"Failed POST /v1/usage/quota (codex): HTTP 503"},
         {}},
        {"fetchNotificationCount",
         +[](APIClient *client) -> QCoro::Task<void> {
             const auto counts = co_await client->fetchNotificationCount();
             EXPECT_EQ(counts.unread, 3);
         },
         "GET",
         "/v1/notifications/count",
         Auth::client,
         std::nullopt,
         R"({"unread": 3})",
         "/v1/notifications/count",
         {"OK /v1/notifications/count"},
         {"Failed /v1/notifications/count: 503 Server Error on /v1/notifications/count"},
         {}},
        {"markAllNotificationsRead",
         +[](APIClient *client) -> QCoro::Task<void> { co_await client->markAllNotificationsRead(); },
         "PUT",
         "/v1/notifications/read-all",
         Auth::client,
         std::nullopt,
         notJson,
         "/v1/notifications/read-all",
         {"Marking all notifications read", "OK /v1/notifications/read-all"},
         {"Marking all notifications read",
          "Failed /v1/notifications/read-all: 503 Server Error on /v1/notifications/read-all"},
         {"Marking all notifications read"}},
        {"registerDevice",
         +[](APIClient *client) -> QCoro::Task<void> { co_await client->sendDevice(device(), "PUT"); },
         "PUT",
         "/v1/devices/apns",
         Auth::client,
         json{{"token", "device-token-secret"},
              {"environment", "production"},
              {"time_zone", "Europe/Berlin"},
              {"town_alerts", true}},
         notJson,
         "/v1/devices/apns",
         {"PUT /v1/devices/apns (production)", "OK PUT /v1/devices/apns"},
         {"PUT /v1/devices/apns (production)", "Failed PUT /v1/devices/apns: 503 Server Error on /v1/devices/apns"},
         {"PUT /v1/devices/apns (production)"}},
        {"unregisterDevice",
         +[](APIClient *client) -> QCoro::Task<void> { co_await client->sendDevice(device(), "DELETE"); },
         "DELETE",
         "/v1/devices/apns",
         Auth::client,
         json{{"token", "device-token-secret"},
              {"environment", "production"},
              {"time_zone", "Europe/Berlin"},
              {"town_alerts", true}},
         notJson,
         "/v1/devices/apns",
         {"DELETE /v1/devices/apns (production)", "OK DELETE /v1/devices/apns"},
         {"DELETE /v1/devices/apns (production)",
          "Failed DELETE /v1/devices/apns: 503 Server Error on /v1/devices/apns"},
         {"DELETE /v1/devices/apns (production)"}},
        {"fetchInstanceStatus",
         +[](APIClient *client) -> QCoro::Task<void> {
             // The one row that goes to the ingest server. It sends the given key, not the
             // client's.
             const auto status = co_await client->fetchInstanceStatus(givenKey);
             EXPECT_EQ(status.instanceId, "inst_01");
             EXPECT_EQ(status.today.metricCount, 17);
         },
         "GET",
         "/v1/instance/status",
         Auth::given,
         std::nullopt,
         instanceStatusJson,
         "/v1/instance/status",
         {},
         {},
         {},
         false,
         true},
        {"send",
         +[](APIClient *client) -> QCoro::Task<void> {
             // The raw call beneath no decoder: the bytes of the reply come back unchanged, so
             // they are compared as text down to the space after the colon.
             const QByteArray bytes =
                 co_await client->send(QStringLiteral("/v1/agents/requests"), "POST", QByteArray(R"({"text":"x"})"));
             EXPECT_EQ(bytes, R"({"id": "req-1"})");
         },
         "POST",
         "/v1/agents/requests",
         Auth::client,
         json{{"text", "x"}},
         R"({"id": "req-1"})",
         "/v1/agents/requests",
         {"OK POST /v1/agents/requests"},
         {"Failed POST /v1/agents/requests: HTTP 503"},
         {},
         true},
        {"submitAgent",
         +[](APIClient *client) -> QCoro::Task<void> {
             // The reply carries an unknown "extra" key, which must not disturb the decoding.
             const auto receipt = co_await client->submitAgent<SampleReceipt>(submission());
             EXPECT_EQ(receipt.id, "sub-1");
             EXPECT_EQ(receipt.status, "pending");
         },
         "POST",
         "/v1/agents/submissions",
         Auth::client,
         json{{"name", "Migrations"}},
         R"({"id": "sub-1", "status": "pending", "extra": 1})",
         "/v1/agents/submissions",
         {"OK POST /v1/agents/submissions"},
         {"Failed POST /v1/agents/submissions: HTTP 503"},
         {},
         true},
        {"updateSubmission",
         +[](APIClient *client) -> QCoro::Task<void> {
             // The id holds a space and a slash, so it must travel as the single segment
             // "sub%201%2Fx". The log lines expect the same encoded form.
             const auto receipt =
                 co_await client->updateSubmission<SampleReceipt>(QStringLiteral("sub 1/x"), submission());
             EXPECT_EQ(receipt.id, "sub-1");
         },
         "PUT",
         "/v1/agents/submissions/sub%201%2Fx",
         Auth::client,
         json{{"name", "Migrations"}},
         R"({"id": "sub-1", "status": "pending"})",
         "/v1/agents/submissions/sub%201%2Fx",
         {"OK PUT /v1/agents/submissions/sub%201%2Fx"},
         {"Failed PUT /v1/agents/submissions/sub%201%2Fx: HTTP 503"},
         {},
         true},
        {"listSubmissions",
         +[](APIClient *client) -> QCoro::Task<void> {
             // The reply is a bare array, not an object that wraps one.
             const auto submissions = co_await client->listSubmissions<SampleReceipt>();
             EXPECT_EQ(submissions.size(), 2u);
             if (submissions.size() == 2) {
                 EXPECT_EQ(submissions[1].status, "accepted");
             }
         },
         "GET",
         "/v1/agents/submissions",
         Auth::client,
         std::nullopt,
         R"([{"id": "sub-1", "status": "pending"}, {"id": "sub-2", "status": "accepted"}])",
         "/v1/agents/submissions",
         {"OK GET /v1/agents/submissions"},
         {"Failed GET /v1/agents/submissions: HTTP 503"},
         {},
         true},
        {"requestAgent",
         +[](APIClient *client) -> QCoro::Task<void> {
             // The plain text given here is wrapped by the client as {"text": ...}.
             const auto receipt =
                 co_await client->requestAgent<SampleRequestReceipt>(QStringLiteral("A reviewer for SQL migrations"));
             EXPECT_EQ(receipt.id, "req-1");
         },
         "POST",
         "/v1/agents/requests",
         Auth::client,
         json{{"text", "A reviewer for SQL migrations"}},
         R"({"id": "req-1"})",
         "/v1/agents/requests",
         {"OK POST /v1/agents/requests"},
         {"Failed POST /v1/agents/requests: HTTP 503"},
         {},
         true},
    };
    return table;
}

// Members are built from top to bottom and destroyed in reverse, and some depend on earlier ones.
// Clients are locals of the test body, so they are gone before the session, log and servers they
// use.
class APIClientTest : public ::testing::Test {
protected:
    TempHome home;
    FakeHttpServer api;
    FakeHttpServer ingest;
    // Reads the address of the ingest server, so it must stay declared after it. It is in place
    // before any test body makes a client, and makeClient's clients then report this address as
    // their ingest base URL.
    ScopedEnvironment ingestURL{"TARNWICK_INGEST_URL", ingest.url().toString().toUtf8()};
    RecordingSession session;
    // Given no file to write to; the tests read its entries from memory.
    DebugLog log{std::unique_ptr<DebugLogFile>()};

    // A client on the fake service, logging into `log`, that sends no saver header unless a test says so.
    std::unique_ptr<APIClient> makeClient(std::optional<QString> key = clientKey) {
        // The client gets the address of the fixture's session, so each request passes through the
        // recorder. Passing std::nullopt as the key makes a client without one.
        auto client = std::make_unique<APIClient>(api.url().toString(), std::move(key), &session);
        client->setDebugLog(log);
        // Without this a client would use its default probe, which looks at the file system, and a
        // saver found there would add a header to the status call.
        client->setScreensaverProbe([] { return std::optional<QString>(); });
        return client;
    }

    QStringList logLines() const {
        QStringList lines;
        for (const auto &entry : log.entries())
            lines.append(entry.message);
        return lines;
    }

    void answerEverything(FakeResponse response) {
        // Replaces the earlier fallback on both servers, so a test may call this again to change
        // the answer midway. The response is captured by value, because the servers use it after
        // this function has returned.
        for (FakeHttpServer *server : {&api, &ingest})
            server->setFallback([response](const RecordedRequest &) { return response; });
    }
};

class EndpointTest : public APIClientTest, public ::testing::WithParamInterface<Endpoint> {
protected:
    // Valid only inside a parameterised test, since it asks for the current row.
    FakeHttpServer &server() { return GetParam().ingest ? ingest : api; }
    FakeHttpServer &otherServer() { return GetParam().ingest ? api : ingest; }
};

TEST_P(EndpointTest, SendsTheTableRequestAndReturnsTheResult) {
    const Endpoint &endpoint = GetParam();
    // Both servers get a good answer, so a request sent to the wrong one succeeds and is then
    // caught by the check on the other server, not by a confusing transport error.
    answerEverything(FakeResponse::json(200, endpoint.reply));
    auto client = makeClient();

    runTask(endpoint.call(client.get()));

    // Must be fatal, because front() below needs an element. Exactly one also rules out a hidden
    // retry.
    ASSERT_EQ(server().requests().size(), 1);
    EXPECT_TRUE(otherServer().requests().isEmpty());
    const RecordedRequest &request = server().requests().front();
    EXPECT_EQ(request.method, endpoint.method);
    // Compares the target before any decoding, so "%20" and a plain space, or "%2F" and a slash,
    // count as different.
    EXPECT_EQ(request.rawTarget, endpoint.target);

    const QByteArray authHeader = endpoint.auth == Auth::bearer ? "authorization" : "x-api-key";
    // The full ordered list has to match, so an API key sent next to a bearer token, or an unasked
    // saver header, fails here as much as a missing header does.
    EXPECT_EQ(chosenHeaders(request), (QList<QByteArray>{"content-type", "user-agent", authHeader}));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), tarnwick::AppIdentity::userAgent().toUtf8());
    EXPECT_TRUE(request.header("User-Agent").startsWith("Tarnwick/"));
    switch (endpoint.auth) {
    case Auth::client:
        EXPECT_EQ(request.header("x-api-key"), clientKey.toUtf8());
        break;
    case Auth::given:
        EXPECT_EQ(request.header("x-api-key"), givenKey.toUtf8());
        break;
    case Auth::bearer:
        EXPECT_EQ(request.header("Authorization"), "Bearer " + idToken.toUtf8());
        break;
    }

    if (endpoint.body) {
        // Both sides are compared as parsed JSON, so key order and spacing do not matter, while a
        // missing, extra or null key does.
        EXPECT_EQ(json::parse(request.body.toStdString()), *endpoint.body);
    } else {
        EXPECT_TRUE(request.body.isEmpty()) << request.body.toStdString();
    }

    ASSERT_EQ(session.requests.size(), 1u);
    // One minute, in milliseconds, read from the request as the client built it.
    EXPECT_EQ(session.requests.front().transferTimeout(), 60000);
    EXPECT_EQ(logLines(), endpoint.successLog);
}

TEST_P(EndpointTest, AnAnswerOutsideTheSuccessRangeThrowsAndLogs) {
    const Endpoint &endpoint = GetParam();
    // The body has a message and a field so that community rows can show that they pass them on.
    // For the other rows the expected error holds just the status and the path.
    answerEverything(FakeResponse::json(503, R"({"error": "The service is busy", "field": "name"})"));
    auto client = makeClient();

    if (endpoint.community) {
        try {
            runTask(endpoint.call(client.get()));
            // Without this a call that returned normally would pass unnoticed, since the
            // comparison is in the catch block.
            ADD_FAILURE() << "no error thrown";
        } catch (const CommunityAPIError &error) {
            EXPECT_EQ(error, CommunityAPIError(503, QStringLiteral("The service is busy"), QStringLiteral("name")));
        }
    } else {
        try {
            runTask(endpoint.call(client.get()));
            ADD_FAILURE() << "no error thrown";
        } catch (const APIError &error) {
            EXPECT_EQ(error, APIError::httpError(503, endpoint.errorPath));
        }
    }
    // Rows with an empty list here prove that a failure of that call leaves no trace in the log.
    EXPECT_EQ(logLines(), endpoint.failureLog);
}

TEST_P(EndpointTest, AClientWithoutAKeySendsNoClientKey) {
    const Endpoint &endpoint = GetParam();
    answerEverything(FakeResponse::json(200, endpoint.reply));
    auto client = makeClient(std::nullopt);

    runTask(endpoint.call(client.get()));

    ASSERT_EQ(server().requests().size(), 1);
    const RecordedRequest &request = server().requests().front();
    // A missing client key must not stop the request: it goes out without x-api-key. Rows that
    // bring their own credential still send it.
    switch (endpoint.auth) {
    case Auth::client:
        EXPECT_EQ(chosenHeaders(request), (QList<QByteArray>{"content-type", "user-agent"}));
        break;
    case Auth::given:
        EXPECT_EQ(request.header("x-api-key"), givenKey.toUtf8());
        break;
    case Auth::bearer:
        EXPECT_FALSE(request.hasHeader("x-api-key"));
        EXPECT_EQ(request.header("Authorization"), "Bearer " + idToken.toUtf8());
        break;
    }
}

TEST_P(EndpointTest, ALostConnectionPassesTheNetworkErrorOnWithoutALogLine) {
    const Endpoint &endpoint = GetParam();
    answerEverything(FakeResponse::dropConnection());
    auto client = makeClient();

    EXPECT_THROW(runTask(endpoint.call(client.get())), NetworkError);
    // No answer came, so neither an OK nor a Failed line may appear; what remains is what the call
    // wrote before sending, such as "Marking all notifications read".
    EXPECT_EQ(logLines(), endpoint.beforeLog);
}

TEST_P(EndpointTest, ARequestWithoutAnAnswerEndsWithItsTransferTimeOut) {
    const Endpoint &endpoint = GetParam();
    FakeResponse late = FakeResponse::json(200, endpoint.reply);
    late.delay = 24h; // never, as far as the test goes
    answerEverything(late);
    // Applied in the session, below the client, so the test waits 100 ms where the client asked
    // for a minute.
    session.forcedTimeoutMs = 100;
    auto client = makeClient();

    try {
        runTask(endpoint.call(client.get()), 60s);
        ADD_FAILURE() << "no error thrown";
    } catch (const NetworkError &error) {
        // Qt ends a request that exceeds its transfer time-out by cancelling it, hence this code.
        // The client's own deadline, tested next, shows as TimeoutError.
        EXPECT_EQ(error.code(), QNetworkReply::OperationCanceledError) << error.userText().toStdString();
        // A request that was sent and then gave up must not look like one refused before sending.
        EXPECT_FALSE(error.isInvalidRequest());
    }
    EXPECT_EQ(session.requests.front().transferTimeout(), 60000) << "the client asked for its own time-out";
    EXPECT_EQ(logLines(), endpoint.beforeLog);
}

TEST_P(EndpointTest, AReplyThatKeepsTricklingInEndsAtTheDeadline) {
    const Endpoint &endpoint = GetParam();
    // A byte every 20 ms never lets the silence time-out fire; the whole reply would take about 40 s.
    FakeResponse trickling = FakeResponse::json(200, endpoint.reply + QByteArray(2000, ' '));
    // Each byte restarts Qt's transfer time-out, which measures silence and not total time. The
    // padding is white space after the JSON, so the reply would be valid if it were read to its
    // end.
    trickling.trickle = 20ms;
    answerEverything(trickling);
    auto client = makeClient();
    // Checks the default before replacing it, as this test never waits for it. With 300 ms and a
    // byte every 20 ms, the deadline falls after some 15 bytes of the body.
    EXPECT_EQ(client->requestDeadline(), 60s);
    client->setRequestDeadline(300ms);

    try {
        runTask(endpoint.call(client.get()), 60s);
        ADD_FAILURE() << "the trickle was waited out";
    } catch (const NetworkError &error) {
        // The code differs from the cancelled one of a silent connection, so callers can tell
        // which limit ended the request.
        EXPECT_EQ(error.code(), QNetworkReply::TimeoutError) << error.userText().toStdString();
    }
    EXPECT_EQ(logLines(), endpoint.beforeLog);
}

TEST_P(EndpointTest, ASuccessCutShortIsTheTransportErrorWithoutALogLine) {
    const Endpoint &endpoint = GetParam();
    FakeResponse cut = FakeResponse::json(200, endpoint.reply + QByteArray(100, ' '));
    // Cuts inside the JSON itself, not in the padding. For {"unread": 3}, 13 bytes long, six
    // arrive: {"unre. The status 200 is already there, yet the result must be the transport's
    // error and not a decoding error.
    cut.cutBodyAfter = endpoint.reply.size() / 2;
    answerEverything(cut);
    auto client = makeClient();

    try {
        runTask(endpoint.call(client.get()));
        ADD_FAILURE() << "a reply cut short was taken";
    } catch (const NetworkError &error) {
        // Holds for calls that ignore their body as well: they too must wait for the whole reply
        // before they count as done.
        EXPECT_EQ(error.code(), QNetworkReply::RemoteHostClosedError) << error.userText().toStdString();
    }
    EXPECT_EQ(logLines(), endpoint.beforeLog) << "no OK line for an answer that never came whole";
}

// Names each test after its row, for example
// "Table/EndpointTest.SendsTheTableRequestAndReturnsTheResult/fetchQuota", so one row can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(Table, EndpointTest, ::testing::ValuesIn(endpoints()),
                         [](const ::testing::TestParamInfo<Endpoint> &row) { return std::string(row.param.name); });

// --- statuses ---

struct StatusCase {
    int status;
    // The full text shown to the user; the log line is this text after "Failed /v1/usage/realtime:
    // ".
    const char *text;
};

TEST_F(APIClientTest, EveryStatusOutsideTheSuccessRangeHasItsText) {
    // The values sit on the edges: 300 is the first above the success range, 500 and 599 bound
    // "Server Error", and 600 is back to the plain "HTTP 600". Codes without a name of their own,
    // such as 402 and 418, also get the plain form.
    const std::vector<StatusCase> cases = {
        {300, "300 HTTP 300 on /v1/usage/realtime"},     {400, "400 HTTP 400 on /v1/usage/realtime"},
        {401, "401 Unauthorized on /v1/usage/realtime"}, {402, "402 HTTP 402 on /v1/usage/realtime"},
        {403, "403 Forbidden on /v1/usage/realtime"},    {404, "404 Not Found on /v1/usage/realtime"},
        {418, "418 HTTP 418 on /v1/usage/realtime"},     {429, "429 Rate Limited on /v1/usage/realtime"},
        {500, "500 Server Error on /v1/usage/realtime"}, {503, "503 Server Error on /v1/usage/realtime"},
        {599, "599 Server Error on /v1/usage/realtime"}, {600, "600 HTTP 600 on /v1/usage/realtime"},
    };
    auto client = makeClient();
    for (const StatusCase &entry : cases) {
        SCOPED_TRACE(entry.status);
        answerEverything(FakeResponse::json(entry.status, R"({"error": "ignored"})"));
        // One client and one log serve all the cases, so the log keeps growing. Remembering its
        // size lets each round demand exactly one new line: the third case starts at 2 and must
        // end at 3.
        const qsizetype logged = log.entries().size();
        try {
            runTask(client->fetchRealtime());
            ADD_FAILURE() << "no error thrown";
        } catch (const APIError &error) {
            // The comparison fixes the status and path, and the next line fixes the wording. The
            // "ignored" message of the body must show in neither.
            EXPECT_EQ(error, APIError::httpError(entry.status, QStringLiteral("/v1/usage/realtime")));
            EXPECT_EQ(error.userText(), entry.text);
        }
        // Fatal, so that the last entry read below is the one this round wrote.
        ASSERT_EQ(log.entries().size(), logged + 1);
        EXPECT_EQ(log.entries().back().message, QStringLiteral("Failed /v1/usage/realtime: ") + entry.text);
    }
}

TEST_F(APIClientTest, TwoHundredNinetyNineIsASuccessAndThreeHundredIsNot) {
    auto client = makeClient();
    answerEverything(FakeResponse::json(299, quotaJson));
    EXPECT_EQ(runTask(client->fetchQuota()).planTier, "max_5x");
    answerEverything(FakeResponse::json(200, quotaJson));
    EXPECT_EQ(runTask(client->fetchQuota()).planTier, "max_5x");
    answerEverything(FakeResponse::json(300, quotaJson));
    EXPECT_THROW(runTask(client->fetchQuota()), APIError);

    // The raw call does not decode, so a body of "x" is enough to show that the range is the same
    // for it; at 300 it throws the community error instead.
    answerEverything(FakeResponse::json(299, "x"));
    EXPECT_EQ(runTask(client->send(QStringLiteral("/v1/agents/submissions"), "GET")), "x");
    answerEverything(FakeResponse::json(300, "x"));
    EXPECT_THROW(runTask(client->send(QStringLiteral("/v1/agents/submissions"), "GET")), CommunityAPIError);
}

TEST_F(APIClientTest, AnAnswerThatIsNotHttpCountsAsStatusZero) {
    // A file URL gives an answer without any HTTP status.
    home.write(QStringLiteral("service/v1/usage/quota"), quotaJson);
    // Written in the form of a refusal, so that the test can see the body being read even when
    // there is no status.
    home.write(QStringLiteral("service/v1/agents/submissions"), R"({"error": "from a file", "field": "job"})");
    // The folder stands in for the server: base plus "/v1/usage/quota" is the path of a file that
    // exists, so the reading itself succeeds.
    const QString base = QUrl::fromLocalFile(home.file(QStringLiteral("service"))).toString();
    APIClient client(base, clientKey, &session);
    client.setDebugLog(log);

    try {
        runTask(client.fetchQuota());
        ADD_FAILURE() << "no error thrown";
    } catch (const APIError &error) {
        // The file holds a valid quota reply, but status 0 lies outside 200 to 299, so it is
        // refused and not decoded.
        EXPECT_EQ(error, APIError::httpError(0, QStringLiteral("/v1/usage/quota")));
        EXPECT_EQ(error.userText(), "0 HTTP 0 on /v1/usage/quota");
    }
    try {
        runTask(client.send(QStringLiteral("/v1/agents/submissions"), "GET"));
        ADD_FAILURE() << "no error thrown";
    } catch (const CommunityAPIError &error) {
        // The message and field still come from the file's content, next to the status 0.
        EXPECT_EQ(error, CommunityAPIError(0, QStringLiteral("from a file"), QStringLiteral("job")));
    }
    EXPECT_EQ(logLines(), (QStringList{"Failed /v1/usage/quota: 0 HTTP 0 on /v1/usage/quota",
                                       "Failed GET /v1/agents/submissions: HTTP 0"}));
}

TEST_F(APIClientTest, KeyCreationTellsAnUnknownUserFromOtherFailures) {
    auto client = makeClient();
    // A lambda, because a task is used up by running it; each step below needs a new one.
    auto create = [&] { return client->createAPIKey(QStringLiteral("Desk"), idToken, std::nullopt); };

    answerEverything(FakeResponse::json(404, R"({"error": "user not found"})"));
    try {
        runTask(create());
        ADD_FAILURE() << "no error thrown";
    } catch (const APIError &error) {
        // On key creation a 404 means that the user is unknown. Listing keys, on the same path and
        // with the same answer from the server, must keep the ordinary 404 error, as the next
        // block shows.
        EXPECT_EQ(error, APIError::userNotFound());
        EXPECT_EQ(error.userText(), "User not found");
    }
    try {
        runTask(client->listAPIKeys(idToken));
        ADD_FAILURE() << "no error thrown";
    } catch (const APIError &error) {
        EXPECT_EQ(error, APIError::httpError(404, QStringLiteral("/v1/api-keys")));
    }

    answerEverything(FakeResponse::json(500, "{}"));
    try {
        runTask(create());
        ADD_FAILURE() << "no error thrown";
    } catch (const APIError &error) {
        // Other statuses on creation are not reinterpreted.
        EXPECT_EQ(error, APIError::httpError(500, QStringLiteral("/v1/api-keys")));
    }

    answerEverything(FakeResponse::dropConnection());
    EXPECT_THROW(runTask(create()), NetworkError);
    // Covers all the calls above: creating and listing keys writes no log line, whatever the
    // outcome.
    EXPECT_TRUE(logLines().isEmpty());
}

// --- decoding ---

TEST_F(APIClientTest, AReplyThatDoesNotDecodeIsPassedOnAfterTheOkLine) {
    auto client = makeClient();
    // The status is fine and the shape is not: "realtime" lacks its first required part, and the
    // error must name the full path down to it, "realtime.tokens".
    answerEverything(FakeResponse::json(200, R"({"realtime": {}})"));
    try {
        runTask(client->fetchStatus());
        ADD_FAILURE() << "no error thrown";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::missingKey);
        EXPECT_EQ(error.path(), "realtime.tokens");
    }
    answerEverything(FakeResponse::json(200, "not json"));
    // Text that is not JSON at all gives the same type of error. This call logs nothing, so it has
    // no line in the list at the end.
    EXPECT_THROW(runTask(client->createAPIKey(QStringLiteral("Desk"), idToken, std::nullopt)), DecodingError);
    answerEverything(FakeResponse::json(200, R"({"id": "sub-1"})"));
    try {
        runTask(client->submitAgent<SampleReceipt>(json{{"name", "x"}}));
        ADD_FAILURE() << "no error thrown";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.path(), "status");
    }
    answerEverything(FakeResponse::json(200, R"({"id": "sub-1"})"));
    // An object where an array is expected is an error too, and is not read as an empty list.
    EXPECT_THROW(runTask(client->listSubmissions<SampleReceipt>()), DecodingError);
    // The OK lines report the answer's status and are written before decoding, so each logged call
    // has one even though it ended in an error.
    EXPECT_EQ(logLines(),
              (QStringList{"OK /v1/usage/status", "OK POST /v1/agents/submissions", "OK GET /v1/agents/submissions"}));
}

TEST_F(APIClientTest, AReplyPastTheSizeLimitIsADecodingErrorAndNoAnswer) {
    auto client = makeClient();
    // Valid JSON all the way: only its size is at fault.
    const qsizetype limit = tarnwick::ReplyOwner::defaultMaxBodyBytes;
    // The text around the padding is 24 bytes long, 22 before and 2 after, so this body is 24
    // bytes over the limit.
    QByteArray padded = R"({"unread": 1, "pad": ")" + QByteArray(limit, 'p') + "\"}";
    answerEverything(FakeResponse::json(200, padded));
    try {
        runTask(client->fetchNotificationCount(), 60s);
        ADD_FAILURE() << "an oversized reply was taken";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::tooLarge);
        EXPECT_EQ(error.userText(), QStringLiteral("The reply is too large: more than 16777216 bytes"));
    }
    // Differs from a reply that does not decode, where the OK line is written: here the body was
    // not accepted in the first place.
    EXPECT_TRUE(logLines().isEmpty()) << "no OK line for a reply that was not taken";

    // One at the limit is read.
    padded = R"({"unread": 1, "pad": ")" + QByteArray(limit - 24, 'p') + "\"}";
    // Guards the count of 24 in the line above. If the surrounding text changes, this stops the
    // test before it checks a size that is not the limit.
    ASSERT_EQ(padded.size(), limit);
    answerEverything(FakeResponse::json(200, padded));
    EXPECT_EQ(runTask(client->fetchNotificationCount(), 60s).unread, 1);
}

// --- community refusals ---

struct RefusalCase {
    const char *name;
    QByteArray body;
    // Empty means that the body gave no usable message; it is not the same as an empty text.
    std::optional<QString> message;
    std::optional<QString> field;
};

TEST_F(APIClientTest, ACommunityRefusalCarriesTheBodysErrorAndField) {
    // A body that cannot be read must not hide the refusal: the status 409 is kept and both
    // details stay empty. Reading is all or nothing, so a "field" of 3 also loses the good "Name
    // taken" beside it.
    const std::vector<RefusalCase> cases = {
        {"both", R"({"error": "Name taken", "field": "name", "extra": 1})", QString("Name taken"), QString("name")},
        {"error only", R"({"error": "Too many"})", QString("Too many"), std::nullopt},
        {"nulls", R"({"error": null, "field": null})", std::nullopt, std::nullopt},
        {"not JSON", "<html>Bad gateway</html>", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt, std::nullopt},
        {"a list", "[1, 2]", std::nullopt, std::nullopt},
        {"wrong type fails the whole body", R"({"error": "Name taken", "field": 3})", std::nullopt, std::nullopt},
    };
    auto client = makeClient();
    for (const RefusalCase &entry : cases) {
        SCOPED_TRACE(entry.name);
        answerEverything(FakeResponse::text(409, entry.body));
        try {
            runTask(client->requestAgent<SampleRequestReceipt>(QStringLiteral("x")));
            ADD_FAILURE() << "no error thrown";
        } catch (const CommunityAPIError &error) {
            EXPECT_EQ(error, CommunityAPIError(409, entry.message, entry.field));
        }
    }
}

// --- identifiers ---

struct IdCase {
    // As a caller would pass it, before any encoding.
    QString id;
    QByteArray segment; // as it must appear in the request target
};

const std::vector<IdCase> &awkwardIds() {
    // A percent sign is encoded again, so "a%2Fb" becomes "a%252Fb" and decodes back to the id and
    // not to a slash. Dots inside a longer id stay, as in "..%2Fmerge", where the coded slash
    // keeps it one segment. Other scripts go out as the bytes of their UTF-8 form.
    static const std::vector<IdCase> cases = {
        {QStringLiteral("a/b"), "a%2Fb"},
        {QStringLiteral("a?b=c"), "a%3Fb%3Dc"},
        {QStringLiteral("a#b"), "a%23b"},
        {QStringLiteral("a b"), "a%20b"},
        {QStringLiteral("a%2Fb"), "a%252Fb"},
        {QStringLiteral("../merge"), "..%2Fmerge"},
        {QStringLiteral("a&b"), "a%26b"},
        {QStringLiteral("a+b"), "a%2Bb"},
        {QStringLiteral("ключ"), "%D0%BA%D0%BB%D1%8E%D1%87"},
        {QStringLiteral("a.b"), "a.b"},
        {QStringLiteral("key_01-x"), "key_01-x"},
    };
    return cases;
}

TEST_F(APIClientTest, IdsInAPathArePercentEncodedSoTheyCannotChangeTheRequest) {
    // Shaped as a receipt for updateSubmission; the three key calls do not read it.
    answerEverything(FakeResponse::json(200, R"({"id": "sub-1", "status": "pending"})"));
    auto client = makeClient();
    for (const IdCase &entry : awkwardIds()) {
        SCOPED_TRACE(entry.id.toStdString());
        // Starts each round with an empty list, so that the indexes 0 to 3 below are this id's
        // four calls in order.
        api.clearRequests();
        runTask(client->deleteAPIKey(entry.id));
        runTask(client->updateAPIKey(entry.id, QStringLiteral("Desk"), idToken));
        runTask(client->mergeAPIKey(entry.id, QStringLiteral("t/1?x#y"), idToken));
        runTask(client->updateSubmission<SampleReceipt>(entry.id, json::object()));
        ASSERT_EQ(api.requests().size(), 4);
        EXPECT_EQ(api.requests()[0].rawTarget, "/v1/api-keys/" + entry.segment);
        EXPECT_EQ(api.requests()[1].rawTarget, "/v1/api-keys/" + entry.segment);
        EXPECT_EQ(api.requests()[2].rawTarget, "/v1/api-keys/" + entry.segment + "/merge");
        // The target id is in the body and not in the path, so it must arrive as it was given;
        // percent-encoding it there would change its value.
        EXPECT_EQ(json::parse(api.requests()[2].body.toStdString()), (json{{"target_id", "t/1?x#y"}}));
        EXPECT_EQ(api.requests()[3].rawTarget, "/v1/agents/submissions/" + entry.segment);
        for (const RecordedRequest &request : api.requests())
            EXPECT_TRUE(request.query.isEmpty());
    }
}

TEST_F(APIClientTest, TheErrorPathOfAnIdNamesItAsSent) {
    answerEverything(FakeResponse::json(404, "{}"));
    auto client = makeClient();
    try {
        runTask(client->mergeAPIKey(QStringLiteral("a/b"), QStringLiteral("c"), idToken));
        ADD_FAILURE() << "no error thrown";
    } catch (const APIError &error) {
        // The path in the error holds the encoded id, "a%2Fb", so it matches the request that was
        // sent.
        EXPECT_EQ(error, APIError::httpError(404, QStringLiteral("/v1/api-keys/a%2Fb/merge")));
    }
}

TEST_F(APIClientTest, AnInstanceIdInTheQueryIsPercentEncoded) {
    answerEverything(FakeResponse::json(200, quotaJson));
    auto client = makeClient();
    for (const IdCase &entry : awkwardIds()) {
        SCOPED_TRACE(entry.id.toStdString());
        api.clearRequests();
        runTask(client->fetchQuota(givenKey, entry.id));
        ASSERT_EQ(api.requests().size(), 1);
        const RecordedRequest &request = api.requests().front();
        EXPECT_EQ(request.rawTarget, "/v1/usage/quota?instance_id=" + entry.segment);
        EXPECT_EQ(request.path, "/v1/usage/quota");
        // A raw "&" in the id would split the value and give a second item; a raw "#" would cut it
        // short.
        EXPECT_EQ(request.query.queryItems(QUrl::FullyDecoded).size(), 1);
        // Decoding has to give back the exact id, so a "+" must not turn into a space on the way.
        EXPECT_EQ(request.query.queryItemValue(QStringLiteral("instance_id"), QUrl::FullyDecoded), entry.id);
    }
}

TEST_F(APIClientTest, AnIdThatCannotBeAPathSegmentIsRefusedBeforeSending) {
    answerEverything(FakeResponse::json(200, "{}"));
    auto client = makeClient();
    // Half of a surrogate pair is no character and has no UTF-8 form, so it cannot be encoded.
    const QString loneSurrogate(QChar(0xd800));
    // An empty id would address the collection itself, and "." and ".." are taken out when a URL
    // path is resolved, so "/v1/api-keys/.." could end up at another endpoint. Encoding does not
    // help with these, so they must be refused.
    for (const QString &id : {QString(), QStringLiteral("."), QStringLiteral(".."), loneSurrogate}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(refusedBeforeSending(client->deleteAPIKey(id)));
        EXPECT_TRUE(refusedBeforeSending(client->updateAPIKey(id, QStringLiteral("Desk"), idToken)));
        EXPECT_TRUE(refusedBeforeSending(client->mergeAPIKey(id, QStringLiteral("k"), idToken)));
        EXPECT_TRUE(refusedBeforeSending(client->updateSubmission<SampleReceipt>(id, json::object())));
    }
    // In a query, what cannot be encoded is refused as well; an empty value is allowed there, as
    // the next test shows.
    EXPECT_TRUE(refusedBeforeSending(client->fetchQuota(givenKey, loneSurrogate)));
    EXPECT_TRUE(api.requests().isEmpty());
    // The request must not even be handed to the session, so nothing is left to fail later on the
    // network.
    EXPECT_TRUE(session.requests.empty());
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(APIClientTest, AnEmptyInstanceIdStillAsksWithAnEmptyQueryValue) {
    answerEverything(FakeResponse::json(200, quotaJson));
    auto client = makeClient();
    runTask(client->fetchQuota(givenKey, QString()));
    ASSERT_EQ(api.requests().size(), 1);
    // The parameter stays with an empty value. Leaving it out would ask a different question, the
    // one without an instance.
    EXPECT_EQ(api.requests().front().rawTarget, "/v1/usage/quota?instance_id=");
}

// --- header values ---

TEST_F(APIClientTest, AHeaderValueWithALineBreakIsRefusedBeforeSending) {
    answerEverything(FakeResponse::json(200, quotaJson));
    const QString injected = QStringLiteral("tw_abc\r\nX-Evil: 1");
    // The key has a line break, which in a header would begin a new header line. It affects the
    // calls below that use the client's own key.
    auto client = makeClient(injected);
    EXPECT_TRUE(refusedBeforeSending(client->fetchQuota()));
    EXPECT_TRUE(refusedBeforeSending(client->deleteAPIKey(QStringLiteral("k"))));
    // A bare line feed is enough for a refusal, and so is a bare carriage return in the token on
    // the next line.
    EXPECT_TRUE(refusedBeforeSending(client->fetchQuota(QStringLiteral("tw_a\nb"), QStringLiteral("i"))));
    EXPECT_TRUE(refusedBeforeSending(client->listAPIKeys(QStringLiteral("token\rX: y"))));
    EXPECT_TRUE(refusedBeforeSending(client->send(QStringLiteral("/v1/agents/submissions"), "GET")));
    client->setScreensaverProbe([] { return std::optional<QString>(QStringLiteral("installed; style=\nX: y")); });
    // Puts a good key back first, so that the probe's value is the one thing left that can cause
    // the refusal of the status call.
    client->setApiKey(clientKey);
    EXPECT_TRUE(refusedBeforeSending(client->fetchStatus()));
    EXPECT_TRUE(api.requests().isEmpty());

    try {
        // A break at the very end counts too; the value is not trimmed and then sent.
        runTask(client->listAPIKeys(QStringLiteral("secret-token\n")));
        ADD_FAILURE() << "no error thrown";
    } catch (const NetworkError &error) {
        EXPECT_FALSE(error.userText().contains(QStringLiteral("secret"))) << "the value stays out of the error";
    }
}

TEST_F(APIClientTest, AMethodThatIsNotAnHttpMethodNameIsRefused) {
    answerEverything(FakeResponse::json(200, "{}"));
    auto client = makeClient();
    for (const QByteArray &method :
         {QByteArray("PUT /x HTTP/1.1\r\n"), QByteArray("put"), QByteArray(""), QByteArray("DE LETE")}) {
        SCOPED_TRACE(method.toStdString());
        EXPECT_TRUE(refusedBeforeSending(client->sendDevice(device(), method)));
        EXPECT_TRUE(refusedBeforeSending(client->send(QStringLiteral("/v1/x"), method)));
    }
    // The path is joined straight onto the base URL, so one without a leading slash would run into
    // the host and port.
    EXPECT_TRUE(refusedBeforeSending(client->send(QStringLiteral("v1/x"), "GET"))) << "a path begins with a slash";
    EXPECT_TRUE(api.requests().isEmpty());
}

// --- the saver header ---

struct SaverCase {
    const char *name;
    bool installed;
    // Read only when installed is true; a saver may be a single file or a folder.
    bool installedIsFolder;
    bool bundled;
    // Empty leaves the preference unset. A QVariant allows a value that is not a text.
    std::optional<QVariant> style;
    // Empty means that no header is sent at all.
    std::optional<QString> header;
};

TEST_F(APIClientTest, TheSaverHeaderFollowsWhereTheSaverIsAndTheStoredStyle) {
    // An installed saver wins over the app's own copy. Its style is passed on when it is one of
    // the four known names; no style, an unknown one, a number or a text with a line break gives
    // "matrix". The app's copy alone gives "not-installed" without a style, and with neither there
    // is no header even if a style is stored.
    const std::vector<SaverCase> cases = {
        {"installed, no style", true, false, true, std::nullopt, QString("installed; style=matrix")},
        {"installed as a folder", true, true, false, std::nullopt, QString("installed; style=matrix")},
        {"installed, den", true, false, false, QVariant(QStringLiteral("den")), QString("installed; style=den")},
        {"installed, dashboard", true, true, true, QVariant(QStringLiteral("dashboard")),
         QString("installed; style=dashboard")},
        {"installed, leaderboard", true, false, false, QVariant(QStringLiteral("leaderboard")),
         QString("installed; style=leaderboard")},
        {"installed, matrix", true, false, false, QVariant(QStringLiteral("matrix")),
         QString("installed; style=matrix")},
        {"installed, unknown style", true, false, false, QVariant(QStringLiteral("plasma")),
         QString("installed; style=matrix")},
        {"installed, style with a line break", true, false, false, QVariant(QStringLiteral("den\r\nX-Evil: 1")),
         QString("installed; style=matrix")},
        {"installed, style not a text", true, false, false, QVariant(qint64(2)), QString("installed; style=matrix")},
        {"only the app's copy", false, false, true, QVariant(QStringLiteral("den")), QString("not-installed")},
        {"only the app's copy as a folder", false, false, true, std::nullopt, QString("not-installed")},
        {"neither", false, false, false, QVariant(QStringLiteral("den")), std::nullopt},
    };
    for (const SaverCase &entry : cases) {
        SCOPED_TRACE(entry.name);
        // A new folder for each case, so that files and preferences of one case cannot decide the
        // next.
        TempHome place;
        Preferences defaults(place.file(QStringLiteral("prefs.json")));
        if (entry.style)
            defaults.setValue(QStringLiteral("screensaverStyle"), *entry.style);
        const QString installed = place.file(QStringLiteral("installed/Tarnwick.saver"));
        const QString bundled = place.file(QStringLiteral("app/Tarnwick.saver"));
        if (entry.installed && entry.installedIsFolder)
            place.mkdir(QStringLiteral("installed/Tarnwick.saver/Contents"));
        else if (entry.installed)
            place.write(QStringLiteral("installed/Tarnwick.saver"), "saver");
        if (entry.bundled)
            place.mkdir(QStringLiteral("app/Tarnwick.saver"));
        EXPECT_EQ(APIClient::screensaverHeader(installed, bundled, defaults), entry.header);
    }
    Preferences none(home.file(QStringLiteral("none.json")));
    // Empty paths count as no saver, and the preferences file named here does not exist.
    EXPECT_EQ(APIClient::screensaverHeader(QString(), QString(), none), std::nullopt);
}

TEST_F(APIClientTest, TheStatusCallSendsTheSaverHeaderLast) {
    answerEverything(FakeResponse::json(200, statusJson));
    // The fallback answers with a status reply, which would not decode as a quota, so the quota
    // path needs an answer of its own.
    api.route("GET", QStringLiteral("/v1/usage/quota"), FakeResponse::json(200, quotaJson));
    auto client = makeClient();
    client->setScreensaverProbe([] { return std::optional<QString>(QStringLiteral("installed; style=den")); });
    runTask(client->fetchStatus());
    runTask(client->fetchQuota());
    ASSERT_EQ(api.requests().size(), 2);
    // The saver header comes after the key. Its place is part of what is checked.
    EXPECT_EQ(chosenHeaders(api.requests()[0]),
              (QList<QByteArray>{"content-type", "user-agent", "x-api-key", "x-tarnwick-screensaver"}));
    EXPECT_EQ(api.requests()[0].header("X-Tarnwick-Screensaver"), "installed; style=den");
    EXPECT_FALSE(api.requests()[1].hasHeader("X-Tarnwick-Screensaver")) << "only the status call says it";
}

TEST_F(APIClientTest, TheDefaultSaverProbeLooksInTheUsersSaverFolder) {
    answerEverything(FakeResponse::json(200, statusJson));
    // A precondition: with a saver there, the first call below would send "not-installed", where
    // the test expects no header.
    ASSERT_FALSE(QFileInfo::exists(Paths::bundledSaver())) << "a saver beside the test program";
    // Built without makeClient, which would replace the default probe that is tested here.
    APIClient client(api.url().toString(), clientKey, &session);
    client.setDebugLog(log);

    runTask(client.fetchStatus());
    // Created between two calls of the same client, so the second one finds it only if the probe
    // runs anew for each status call.
    home.mkdir(QStringLiteral(".local/share/Tarnwick/Screen Savers/Tarnwick.saver"));
    // Confirms that the folder just made is the one the app looks for; otherwise the last check
    // would fail for an unclear reason.
    ASSERT_TRUE(QFileInfo::exists(Paths::installedSaver()));
    runTask(client.fetchStatus());

    ASSERT_EQ(api.requests().size(), 2);
    EXPECT_FALSE(api.requests()[0].hasHeader("X-Tarnwick-Screensaver"));
    // The probe reads the shared preferences, which may already hold a style, so the expected
    // header is worked out from them and not fixed.
    const std::optional<QString> stored = Preferences::shared().stringValue(QStringLiteral("screensaverStyle"));
    const QString style = stored.value_or(QStringLiteral("matrix"));
    EXPECT_EQ(api.requests()[1].header("X-Tarnwick-Screensaver"), "installed; style=" + style.toUtf8());
}

// --- lifetime and configuration ---

TEST_F(APIClientTest, DestroyingTheClientAbortsItsRequestsInFlight) {
    FakeResponse late = FakeResponse::json(200, quotaJson);
    late.delay = 24h;
    answerEverything(late);
    auto client = makeClient();
    // Both calls start at once and are not run to the end yet; the tasks are kept so that their
    // outcome can be read after the client is gone.
    auto quota = client->fetchQuota();
    auto counts = client->fetchNotificationCount();
    // Without this wait the client could be destroyed before the requests were on their way, and
    // the test would say nothing about requests in flight.
    ASSERT_TRUE(api.waitForRequests(2, 60s));

    // The tasks outlive the client, so each must still finish with an error and not hang or touch
    // the destroyed client.
    client.reset();

    try {
        runTask(std::move(quota));
        ADD_FAILURE() << "no error thrown";
    } catch (const NetworkError &error) {
        EXPECT_EQ(error.code(), QNetworkReply::OperationCanceledError);
    }
    EXPECT_THROW(runTask(std::move(counts)), NetworkError);
    // Aborted calls must not write a Failed line after their client has gone.
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(APIClientTest, EachRequestReadsTheCurrentKey) {
    answerEverything(FakeResponse::json(200, quotaJson));
    auto client = makeClient(std::nullopt);
    // Three states on one client: no key, a key set later, and the key removed again. Each request
    // must show the state at the time of its call, so a key stored once at construction would fail
    // the second or third check.
    EXPECT_FALSE(client->apiKey());
    runTask(client->fetchQuota());
    client->setApiKey(QStringLiteral("tw_minted0123456789abc"));
    runTask(client->fetchQuota());
    client->setApiKey(std::nullopt);
    runTask(client->fetchQuota());
    ASSERT_EQ(api.requests().size(), 3);
    EXPECT_FALSE(api.requests()[0].hasHeader("x-api-key"));
    EXPECT_EQ(api.requests()[1].header("x-api-key"), "tw_minted0123456789abc");
    EXPECT_FALSE(api.requests()[2].hasHeader("x-api-key"));
}

TEST_F(APIClientTest, TheBaseUrlLosesATrailingSlashAndKeepsItsPath) {
    answerEverything(FakeResponse::json(200, quotaJson));
    // Keeping the last slash would give "/service//v1/usage/quota", since each endpoint path
    // begins with its own.
    APIClient client(api.url().toString() + QStringLiteral("/service/"), clientKey, &session);
    client.setDebugLog(log);
    EXPECT_EQ(client.baseURL(), api.url().toString() + QStringLiteral("/service"));
    runTask(client.fetchQuota());
    ASSERT_EQ(api.requests().size(), 1);
    EXPECT_EQ(api.requests().front().rawTarget, "/service/v1/usage/quota");
}

TEST_F(APIClientTest, TheInstanceStatusGoesToTheIngestBaseUrl) {
    auto client = makeClient();
    // The ingest address comes from the environment variable set by the fixture, not from the URL
    // handed to the constructor.
    EXPECT_EQ(client->ingestBaseURL(), ingest.url().toString());
    EXPECT_EQ(client->baseURL(), api.url().toString());
}

TEST_F(APIClientTest, ClientsShareTheAppsSessionUnlessGivenOne) {
    QNetworkAccessManager *shared = tarnwick::sharedNetworkAccessManager();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(tarnwick::sharedNetworkAccessManager(), shared);
    // As a child of the application object it is deleted along with it, and nobody else may delete
    // it.
    EXPECT_EQ(shared->parent(), QCoreApplication::instance());
    // Made with the URL alone, to show both defaults: the shared session and no key.
    APIClient defaulted(api.url().toString());
    EXPECT_EQ(defaulted.session(), shared);
    EXPECT_FALSE(defaulted.apiKey());
    EXPECT_EQ(makeClient()->session(), &session);
}

TEST_F(APIClientTest, TheDeviceLogNamesTheEnvironmentAndNeverTheToken) {
    answerEverything(FakeResponse::json(200, "{}"));
    auto client = makeClient();
    runTask(client->sendDevice(device(), "PUT"));
    // Looks at every line, because the call logs both before sending and after the answer.
    for (const QString &line : logLines())
        EXPECT_FALSE(line.contains(QStringLiteral("device-token-secret"))) << line.toStdString();
}

// --- percent-encoding ---

TEST(APIClientEncoding, OnlyLettersMarksDigitsHyphenAndUnderscoreStayAsTheyAre) {
    // The rule differs from the one for ids in request targets: here "." becomes "%2E", while
    // letters, combining marks and digits of any script stay unchanged. What is encoded goes byte
    // by byte in UTF-8, so the euro sign gives three groups, and a character outside the BMP gives
    // four, from both halves of its pair taken together.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("abcXYZ019-_"), QStringLiteral("abcXYZ019-_")},
        {QStringLiteral("a b/c"), QStringLiteral("a%20b%2Fc")},
        {QStringLiteral(".~!*'()"), QStringLiteral("%2E%7E%21%2A%27%28%29")},
        {QStringLiteral("?#[]@&=+$,;:%"), QStringLiteral("%3F%23%5B%5D%40%26%3D%2B%24%2C%3B%3A%25")},
        {QStringLiteral("é"), QStringLiteral("é")},
        {QStringLiteral("e\u0301"), QStringLiteral("e\u0301")}, // a combining mark
        {QStringLiteral("٣"), QStringLiteral("٣")},             // an Arabic-Indic digit
        {QStringLiteral("日本"), QStringLiteral("日本")},
        {QStringLiteral("€"), QStringLiteral("%E2%82%AC")},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("%F0%9F%98%80")}, // outside the BMP
        {QStringLiteral("\n\t"), QStringLiteral("%0A%09")},
        {QString(), QString()},
    };
    for (const auto &[text, encoded] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(APIClient::encodePathComponent(text), encoded);
    }
    // What cannot be encoded gives an empty text, the same result as for empty input, so a caller
    // cannot tell the two apart by the result.
    EXPECT_EQ(APIClient::encodePathComponent(QString(QChar(0xd800))), QString()) << "a lone high surrogate";
    EXPECT_EQ(APIClient::encodePathComponent(QStringLiteral("a") + QChar(0xdc00)), QString()) << "a lone low one";
}

} // namespace

TEST_F(APIClientTest, ARedirectToAnotherOriginNeverCarriesTheKey) {
    // A second server on its own port, which makes it another origin although the host is the
    // same.
    FakeHttpServer elsewhere;
    elsewhere.setFallback([](const RecordedRequest &) { return FakeResponse::json(200, quotaJson); });
    FakeResponse redirect = FakeResponse::text(302, "");
    // Names a path that would answer with a valid quota, so a client that followed the redirect
    // would succeed and be noticed.
    redirect.headers.append({"Location", elsewhere.url().toString().toUtf8() + "/v1/usage/quota"});
    api.setFallback([redirect](const RecordedRequest &) { return redirect; });
    auto client = makeClient();
    // Any error will do; what matters is that the redirect does not end as a result.
    EXPECT_ANY_THROW(runTask(client->fetchQuota()));
    // Stricter than looking for the key: the other server must not receive any request.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}
