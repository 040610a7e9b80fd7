// The client the signed-in services read through: the request they send and how each answer ends.
#include "service/SignedInClient.h"

#include "app/AppIdentity.h"

#include "FakeHttpServer.h"
#include "RunTask.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include <memory>
#include <optional>

using namespace std::chrono_literals;
using tarnwick::AppIdentity;
using tarnwick::SignedInClient;
using namespace tarnwick::test;

namespace {

using Failure = SignedInClient::Failure;

// Used both to register the route and to make the request, so the two cannot drift apart.
const QString path = QStringLiteral("/v1/leaderboard/daily");

// How a request ended: its body, or the failure it threw.
struct Outcome {
    // The helper below fills exactly one of the two, so a test that checks one of them also learns
    // how the request ended.
    std::optional<QByteArray> body;
    std::optional<Failure> failure;
};

// Runs the coroutine to its end and turns a thrown Failure into a value that can be compared. An
// exception of another type is not caught here and fails the test.
Outcome outcome(QCoro::Task<QByteArray> task) {
    try {
        return {runTask(std::move(task)), std::nullopt};
    } catch (const Failure &failure) {
        return {std::nullopt, failure};
    }
}

class SignedInClientTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the recorded requests start empty; the
    // checks on their number rely on that. Members are destroyed in reverse order, so the network
    // manager goes before the server it talks to.
    FakeHttpServer server;
    QNetworkAccessManager network;
};

TEST_F(SignedInClientTest, EachAnswerEndsTheRequestAsTheServicesRead) {
    struct Case {
        int status;
        std::optional<QByteArray> body;
        std::optional<Failure> failure;
    };
    // Both 2xx answers give back the body, 401 and 403 fold into the same unauthorized failure,
    // and the other refusals keep their status number. The server sends the same body with each
    // status, so a refusal must also drop the body it came with.
    const Case cases[] = {
        {200, QByteArray("{\"rank\":3}"), std::nullopt}, {201, QByteArray("{\"rank\":3}"), std::nullopt},
        {401, std::nullopt, Failure::unauthorized()},    {403, std::nullopt, Failure::unauthorized()},
        {404, std::nullopt, Failure::http(404)},         {500, std::nullopt, Failure::http(500)},
    };
    SignedInClient client(&network, server.url().toString(), 10s);
    for (const Case &c : cases) {
        // The route is registered again on each pass and has to take the place of the last one.
        // The client is shared by the passes, so a request must work whatever the one before it
        // ended with.
        server.route("GET", path, FakeResponse::json(c.status, "{\"rank\":3}"));
        const Outcome ended = outcome(client.get(path, QStringLiteral("id-1")));
        EXPECT_EQ(ended.body, c.body) << c.status;
        EXPECT_EQ(ended.failure, c.failure) << c.status;
    }
    EXPECT_EQ(Failure::unauthorized().userText(), QStringLiteral("unauthorized"));
    EXPECT_STREQ(Failure::http(502).what(), "HTTP 502");
}

TEST_F(SignedInClientTest, ARequestCarriesTheTokenTheAppAndItsBody) {
    server.route("GET", path, FakeResponse::json(200, "{}"));
    server.route("PUT", path, FakeResponse::json(200, "{}"));
    // The base URL's trailing slashes are dropped, so the path is the service's own.
    SignedInClient client(&network, server.url().toString() + QStringLiteral("//"), 10s);
    ASSERT_TRUE(outcome(client.get(path, QStringLiteral("id-1"))).body);
    ASSERT_TRUE(outcome(client.request("PUT", path, QByteArray("{\"emoji\":\"x\"}"), QStringLiteral("id-2"))).body);

    // Stops the test here if a request is missing, because the at(0) and at(1) below need both
    // entries.
    ASSERT_EQ(server.requests().size(), 2);
    const RecordedRequest &read = server.requests().at(0);
    EXPECT_EQ(read.method, "GET");
    // The base ends in at least two slashes; joined as it stands it would give a target such as
    // ///v1/leaderboard/daily.
    EXPECT_EQ(read.rawTarget, path.toUtf8());
    EXPECT_EQ(read.header("Authorization"), "Bearer id-1");
    EXPECT_EQ(read.header("User-Agent"), AppIdentity::userAgent().toUtf8());
    // The read has no body and so names no content type, while the PUT below has to declare its
    // JSON.
    EXPECT_FALSE(read.hasHeader("Content-Type"));
    const RecordedRequest &sent = server.requests().at(1);
    EXPECT_EQ(sent.method, "PUT");
    EXPECT_EQ(sent.header("Authorization"), "Bearer id-2");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.body, "{\"emoji\":\"x\"}");
}

// A session destroyed under the service, a closed client or a base URL that makes no URL send nothing.
TEST_F(SignedInClientTest, NothingIsSentWithoutASessionOrOnceClosed) {
    // With a route that would answer 200, a request that slipped out would end with a body instead
    // of the expected failure.
    server.route("GET", path, FakeResponse::json(200, "{}"));
    auto session = std::make_unique<QNetworkAccessManager>();
    SignedInClient orphaned(session.get(), server.url().toString(), 10s);
    // The client is built while the manager still lives and must notice that it is gone by the
    // time of the request. The failure carries status 0, as no HTTP answer was received.
    session.reset();
    EXPECT_EQ(outcome(orphaned.get(path, QStringLiteral("id-1"))).failure, Failure::http(0));

    SignedInClient closed(&network, server.url().toString(), 10s);
    closed.close();
    EXPECT_EQ(outcome(closed.get(path, QStringLiteral("id-1"))).failure, Failure::http(0));

    SignedInClient nowhere(&network, QStringLiteral("not a url"), 10s);
    EXPECT_EQ(outcome(nowhere.get(path, QStringLiteral("id-1"))).failure, Failure::http(0));
    // Checked once at the end, this covers all three clients.
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
