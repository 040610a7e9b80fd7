/*
 * Sends requests through an IngestClient to a fake server and checks both ends: the headers and
 * body that arrive, and the IngestReply that comes back. Sending is a coroutine, so tests either
 * run it to its end with runTask or start it in a small task of their own when they must act while
 * it waits. A reply with an HTTP status counts as replied even when it is a refusal, a lost or
 * aborted request is noReply, and an address that forms no usable URL is notSent. The policy check
 * is a separate call and is tested by itself.
 */
#include "usage/IngestClient.h"

#include "platform/Preferences.h"
#include "service/ClientPolicyService.h"

#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include <memory>

using tarnwick::ClientPolicy;
using tarnwick::ClientPolicyLevel;
using tarnwick::ClientPolicyService;
using tarnwick::IngestClient;
using tarnwick::IngestReply;
using tarnwick::platform::Preferences;
using tarnwick::test::FakeHttpServer;
using tarnwick::test::FakeResponse;
using tarnwick::test::LogCapture;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

namespace {

// Members are built in the order written and destroyed in reverse: the preferences need the home,
// and the policy needs the preferences. Clients are made inside the tests, so they go before the
// network manager they use.
class IngestClientTest : public ::testing::Test {
protected:
    tarnwick::test::SharedLogOutsideTestHome sharedLog;
    TempHome home;
    Preferences defaults{home.file(QStringLiteral(".config/Tarnwick/preferences.json"))};
    ClientPolicyService policy{defaults, ClientPolicyService::defaultStorageKey()};
    QNetworkAccessManager network;
    FakeHttpServer server;

    // The address without a path; the paths passed to the client start with their own slash.
    QString base() const { return server.url().toString(); }
};

} // namespace

TEST_F(IngestClientTest, PostsJsonWithTheKeyAndNoUserAgentOfOurs) {
    server.route("POST", QStringLiteral("/v1/import/sessions"), FakeResponse::json(200, R"({"imported_sessions":1})"));
    IngestClient client(network, policy, base());

    const IngestReply reply = runTask(
        client.post(QStringLiteral("/v1/import/sessions"), QStringLiteral("tw_key"), QByteArray(R"({"sessions":[]})")));

    EXPECT_EQ(reply.outcome, IngestReply::Outcome::replied);
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.isSuccess());
    EXPECT_EQ(reply.body, QByteArray(R"({"imported_sessions":1})"));
    ASSERT_EQ(server.requests().size(), 1);
    const auto &request = server.requests().front();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.path, QStringLiteral("/v1/import/sessions"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(request.header("x-api-key"), QByteArray("tw_key"));
    EXPECT_EQ(request.body, QByteArray(R"({"sessions":[]})"));
    // The network manager's own default may go out; never the app's identity of the service client.
    EXPECT_FALSE(request.header("User-Agent").startsWith("Tarnwick/"));
    // The count is back at zero by the time the caller has its reply.
    EXPECT_EQ(client.requestsInFlight(), 0);
}

TEST_F(IngestClientTest, WithoutBodyThereIsNoContentType) {
    server.route("POST", QStringLiteral("/v1/instance/reset"), FakeResponse::json(204, {}));
    IngestClient client(network, policy, base());

    // nullopt means no body at all, unlike the JSON bodies in the other tests, and so no content
    // type is announced. The key goes out either way.
    const IngestReply reply =
        runTask(client.post(QStringLiteral("/v1/instance/reset"), QStringLiteral("tw_key"), std::nullopt));

    EXPECT_EQ(reply.status, 204);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(server.requests().front().hasHeader("Content-Type"));
    EXPECT_EQ(server.requests().front().header("x-api-key"), QByteArray("tw_key"));
}

// Qt reports 4xx and 5xx answers as network errors, yet here they must still count as replied,
// with status and body kept, so that callers can tell a refusal from a lost connection.
TEST_F(IngestClientTest, RefusalsCarryStatusAndBody) {
    for (const int status : {400, 403, 404, 500, 503}) {
        server.route("POST", QStringLiteral("/p"), FakeResponse::text(status, "nope"));
        IngestClient client(network, policy, base());
        const IngestReply reply = runTask(client.post(QStringLiteral("/p"), QStringLiteral("k"), QByteArray("{}")));
        EXPECT_EQ(reply.outcome, IngestReply::Outcome::replied) << status;
        EXPECT_EQ(reply.status, status);
        EXPECT_FALSE(reply.isSuccess());
        EXPECT_EQ(reply.body, QByteArray("nope")) << status;
    }
}

TEST_F(IngestClientTest, ADroppedConnectionIsNoReply) {
    server.route("POST", QStringLiteral("/p"), FakeResponse::dropConnection());
    IngestClient client(network, policy, base());

    const IngestReply reply = runTask(client.post(QStringLiteral("/p"), QStringLiteral("k"), QByteArray("{}")));

    EXPECT_EQ(reply.outcome, IngestReply::Outcome::noReply);
    // There is no status to report in this case, so the error text is what tells the caller what
    // happened.
    EXPECT_FALSE(reply.errorText.isEmpty());
    EXPECT_FALSE(reply.isSuccess());
}

// In turn: an empty address, one without a scheme, two with schemes other than HTTP, one without a
// host, and one with a space in its host.
TEST_F(IngestClientTest, UrlsThatDoNotFormSendNothing) {
    for (const QString &bad :
         {QString(), QStringLiteral("not a url"), QStringLiteral("ftp://127.0.0.1"), QStringLiteral("file:///tmp"),
          QStringLiteral("http://"), QStringLiteral("http://exa mple.com")}) {
        IngestClient client(network, policy, bad);
        EXPECT_FALSE(client.urlFor(QStringLiteral("/v1/metrics"))) << bad.toStdString();
        const IngestReply reply =
            runTask(client.post(QStringLiteral("/v1/metrics"), QStringLiteral("k"), QByteArray("{}")));
        EXPECT_EQ(reply.outcome, IngestReply::Outcome::notSent) << bad.toStdString();
    }
    EXPECT_TRUE(server.requests().isEmpty());
    IngestClient good(network, policy, QStringLiteral("https://ingest.example"));
    EXPECT_EQ(good.urlFor(QStringLiteral("/v1/metrics")), QUrl(QStringLiteral("https://ingest.example/v1/metrics")));
}

TEST_F(IngestClientTest, AbortAllEndsTheRequestsInFlight) {
    FakeResponse slow = FakeResponse::json(200, "{}");
    // Far longer than the five seconds waited below, so the reply can come only from the abort and
    // not from the server.
    slow.delay = std::chrono::seconds(20);
    server.route("POST", QStringLiteral("/p"), slow);
    IngestClient client(network, policy, base());

    std::optional<IngestReply> reply;
    // Client and result are passed as parameters because a coroutine keeps its parameters but not
    // the captures of its lambda, which is a temporary and gone after this statement. Both
    // referenced objects must outlive the wait.
    auto task = [](IngestClient &c, std::optional<IngestReply> &out) -> QCoro::Task<void> {
        out = co_await c.post(QStringLiteral("/p"), QStringLiteral("k"), QByteArray("{}"));
    }(client, reply);
    // Waits until the request has arrived, so that the abort meets one truly in flight.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(client.requestsInFlight(), 1);

    client.abortAll();
    // The coroutine may resume only later, so the result is waited for rather than read at once.
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(reply->outcome, IngestReply::Outcome::noReply);
    EXPECT_EQ(client.requestsInFlight(), 0);
}

TEST_F(IngestClientTest, DestroyingTheClientAbortsItsRequests) {
    FakeResponse slow = FakeResponse::json(200, "{}");
    slow.delay = std::chrono::seconds(20);
    server.route("POST", QStringLiteral("/p"), slow);
    // Held by pointer so that it can be destroyed in the middle of the test, while its request is
    // still waiting.
    auto client = std::make_unique<IngestClient>(network, policy, base());

    std::optional<IngestReply> reply;
    auto task = [](IngestClient &c, std::optional<IngestReply> &out) -> QCoro::Task<void> {
        out = co_await c.post(QStringLiteral("/p"), QStringLiteral("k"), QByteArray("{}"));
    }(*client, reply);
    ASSERT_TRUE(server.waitForRequests(1));

    // The waiting coroutine still has to end with a reply. It uses the client only to start the
    // post and afterwards writes just to reply, which lives on.
    client.reset();
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(reply->outcome, IngestReply::Outcome::noReply);
}

// The caller supplies the line to log, so each kind of upload can name itself. A soft policy still
// lets requests through; only block stops them.
TEST_F(IngestClientTest, ThePolicyCheckLogsTheSkipLineOnlyWhenBlocked) {
    IngestClient client(network, policy, base());
    const QString line = QStringLiteral("[Test] Skipping upload: client policy is block");
    for (const ClientPolicyLevel level : {ClientPolicyLevel::ok, ClientPolicyLevel::soft, ClientPolicyLevel::block}) {
        // A new capture in each round, so the count starts at zero and a line from an earlier
        // level can't be counted again.
        LogCapture log;
        policy.apply(ClientPolicy{level, std::nullopt, std::nullopt});
        const bool allowed = client.policyAllowsSend(line);
        EXPECT_EQ(allowed, level != ClientPolicyLevel::block);
        EXPECT_EQ(log.count(line), level == ClientPolicyLevel::block ? 1 : 0);
    }
}
