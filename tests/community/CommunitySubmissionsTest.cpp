// The submissions service against a fake service on 127.0.0.1 and the real keyring on a private session bus.
#include "community/CommunitySubmissions.h"

#include "CommunityTestSupport.h"
#include "DBusHarness.h"
#include "FakeHttpServer.h"
#include "RunTask.h"
#include "TempHome.h"
#include "platform/Clock.h"
#include "service/APIClient.h"
#include "service/CommunityAPIError.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/NetworkError.h"

#include <gtest/gtest.h>

#include <QFile>

#include <nlohmann/json.hpp>

#include <memory>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

Json submissionJson(const QString &id, const QString &status, const QString &name = QStringLiteral("Moth")) {
    return Json{
        {"id", id.toStdString()},  {"name", name.toStdString()},          {"status", status.toStdString()},
        {"reviewerNote", nullptr}, {"createdAt", "2026-12-01T10:00:00Z"}, {"updatedAt", "2026-12-02T10:00:00Z"}};
}

CommunityDraft readyDraft() {
    CommunityDraft draft;
    draft.name = QStringLiteral("Moth");
    draft.job = QStringLiteral("Checks migrations before they run.");
    draft.instructions = QStringLiteral("You read the migrations and say what could break.");
    draft.tools = {QStringLiteral("Read")};
    draft.licence = true;
    return draft;
}

class CommunitySubmissionsTest : public ::testing::Test {
protected:
    CommunitySubmissionsTest() {
        server.setFallback([](const RecordedRequest &) { return FakeResponse::json(500, {}); });
    }

    void signIn(const QString &key = QStringLiteral("tw_community_key")) {
        runTask(KeychainService().save(key, KeychainService::Account::apiKey));
    }
    QString linksPath() const { return home.file(QStringLiteral("community/submissions.json")); }
    std::unique_ptr<CommunitySubmissions> make() {
        return std::make_unique<CommunitySubmissions>(CommunitySubmissionLinks(linksPath(), &journal),
                                                      KeychainService(), clock, debugLog, server.url().toString());
    }
    void listing(const Json &reply) {
        server.route("GET", QStringLiteral("/v1/agents/submissions"), FakeResponse::json(200, jsonBytes(reply)));
    }
    qsizetype listings() const { return server.requestsTo(QStringLiteral("/v1/agents/submissions")).size(); }
    QStringList debugLines() const {
        QStringList lines;
        for (const auto &entry : debugLog.entries())
            lines.append(entry.message);
        return lines;
    }
    template <typename Call> std::optional<CommunityAPIError> refusalOf(Call call) {
        try {
            call();
        } catch (const CommunityAPIError &error) {
            return error;
        }
        return std::nullopt;
    }

    TempHome home;
    SessionKeyring keyring;
    FakeHttpServer server;
    platform::ManualClock clock;
    DebugLog debugLog{std::unique_ptr<DebugLogFile>()};
    RecordingCommunityLog journal;
};

TEST_F(CommunitySubmissionsTest, WithoutLinksNothingIsEverListed) {
    signIn();
    listing(Json::array());
    home.write(QStringLiteral("community/submissions.json"), "{}");
    auto service = make();
    for (const auto interval : {0s, 600s, 3600s})
        runTask(service->refresh(interval));
    EXPECT_EQ(server.requests().size(), 0);
    EXPECT_EQ(service->lastRead(), std::nullopt);
}

TEST_F(CommunitySubmissionsTest, ListingsKeepTheirIntervalAndAFailureStillCounts) {
    signIn();
    home.write(QStringLiteral("community/submissions.json"), R"({"moth":"s1"})");
    listing(Json::array({submissionJson("s1", "pending")}));
    auto service = make();
    EXPECT_EQ(service->links(), (QMap<QString, QString>{{QStringLiteral("moth"), QStringLiteral("s1")}}));

    runTask(service->refresh(600s));
    ASSERT_EQ(listings(), 1);
    const auto request = server.requestsTo(QStringLiteral("/v1/agents/submissions")).first();
    EXPECT_EQ(request.header("x-api-key"), "tw_community_key");
    ASSERT_EQ(service->submissions().size(), 1);
    EXPECT_EQ(service->submission(QStringLiteral("moth"))->status, QStringLiteral("pending"));
    EXPECT_EQ(service->submission(QStringLiteral("wren")), std::nullopt);

    clock.advance(60s);
    runTask(service->refresh(600s));
    EXPECT_EQ(listings(), 1) << "a minute later a 600 s refresh does not call";

    clock.advance(600s);
    server.route("GET", QStringLiteral("/v1/agents/submissions"), FakeResponse::json(503, {}));
    const QDateTime failedAt = clock.now();
    runTask(service->refresh(600s));
    EXPECT_EQ(listings(), 2);
    EXPECT_EQ(service->submissions().size(), 1) << "a failed listing keeps the list";
    EXPECT_EQ(service->lastRead(), failedAt);
    EXPECT_TRUE(debugLines().contains(
        QStringLiteral("Community submissions not read: Tarnwick didn't take it (HTTP 503). Try again in a moment.")));
    runTask(service->refresh(600s));
    EXPECT_EQ(listings(), 2);
}

TEST_F(CommunitySubmissionsTest, WithoutAKeyNothingIsSentAndTheUserIsAskedToSignIn) {
    home.write(QStringLiteral("community/submissions.json"), R"({"moth":"s1"})");
    auto service = make();
    runTask(service->refresh(0s));
    EXPECT_TRUE(debugLines().contains(QStringLiteral("Community submissions not read: Sign in to Tarnwick first.")));
    EXPECT_TRUE(service->lastRead().has_value());

    signIn(QString());
    const auto submitRefusal = refusalOf([&] { runTask(service->submit(readyDraft(), QStringLiteral("moth"))); });
    const auto requestRefusal =
        refusalOf([&] { runTask(service->request(QStringLiteral("An agent that waters plants"))); });
    for (const auto &refusal : {submitRefusal, requestRefusal}) {
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(*refusal, CommunityAPIError(0, QStringLiteral("Sign in to Tarnwick first.")));
        EXPECT_EQ(refusal->userText(), QStringLiteral("Sign in to Tarnwick first."));
    }
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(CommunitySubmissionsTest, RefusalsCarryTheServicesTextAndField) {
    signIn();
    auto service = make();
    struct Case {
        int status;
        QByteArray body;
        CommunityAPIError expected;
        QString text;
    };
    const QList<Case> cases{
        {409, R"({"error":"Moth is taken.","field":"name"})",
         CommunityAPIError(409, QStringLiteral("Moth is taken."), QStringLiteral("name")),
         QStringLiteral("Moth is taken.")},
        {409, R"({"error":"","field":"name"})", CommunityAPIError(409, QString(), QStringLiteral("name")),
         QStringLiteral("That name is taken, or you already have 3 waiting for review.")},
        {409, R"({"field":"name"})", CommunityAPIError(409, std::nullopt, QStringLiteral("name")),
         QStringLiteral("That name is taken, or you already have 3 waiting for review.")},
        {500, {}, CommunityAPIError(500), QStringLiteral("Tarnwick didn't take it (HTTP 500). Try again in a moment.")},
    };
    for (const auto &item : cases) {
        server.route("POST", QStringLiteral("/v1/agents/submissions"), FakeResponse::json(item.status, item.body));
        const auto refusal = refusalOf([&] { runTask(service->submit(readyDraft(), QStringLiteral("moth"))); });
        ASSERT_TRUE(refusal.has_value()) << item.body.toStdString();
        EXPECT_EQ(*refusal, item.expected);
        EXPECT_EQ(refusal->userText(), item.text);
        if (refusal->field()) {
            EXPECT_EQ(CommunityDraft::fieldFromText(*refusal->field()), CommunityDraft::Field::name);
        }
    }
    EXPECT_TRUE(service->links().isEmpty()) << "a refused submission links nothing";
    EXPECT_FALSE(QFile::exists(linksPath()));
}

TEST_F(CommunitySubmissionsTest, ASubmissionLinksTheAgentAndListsAtOnce) {
    signIn();
    auto service = make();
    int posted = 0;
    server.route("POST", QStringLiteral("/v1/agents/submissions"), [&](const RecordedRequest &request) {
        ++posted;
        const Json body = Json::parse(request.body.toStdString());
        EXPECT_EQ(body.at("name"), "Moth");
        EXPECT_EQ(body.at("licence"), "Apache-2.0");
        return FakeResponse::json(201, jsonBytes(Json{{"id", "s" + std::to_string(posted)}, {"status", "pending"}}));
    });
    listing(Json::array({submissionJson("s1", "pending"), submissionJson("s2", "pending")}));

    runTask(service->refresh(600s));
    EXPECT_EQ(listings(), 0);
    runTask(service->submit(readyDraft(), QStringLiteral("moth")));
    EXPECT_EQ(listings(), 2) << "the POST and then the listing";
    EXPECT_EQ(service->submission(QStringLiteral("moth"))->id, QStringLiteral("s1"));
    EXPECT_EQ(home.read(QStringLiteral("community/submissions.json")), R"({"moth":"s1"})");

    clock.advance(10s);
    runTask(service->submit(readyDraft(), QStringLiteral("moth")));
    EXPECT_EQ(service->submission(QStringLiteral("moth"))->id, QStringLiteral("s2"));
    EXPECT_EQ(home.read(QStringLiteral("community/submissions.json")), R"({"moth":"s2"})");
    EXPECT_EQ(make()->links(), (QMap<QString, QString>{{QStringLiteral("moth"), QStringLiteral("s2")}}));
    EXPECT_TRUE(journal.lines.isEmpty());
}

TEST_F(CommunitySubmissionsTest, AnAnswerToAReviewUpdatesThatSubmission) {
    signIn();
    auto service = make();
    server.routePrefix("PUT", QStringLiteral("/v1/agents/submissions/"), [](const RecordedRequest &) {
        return FakeResponse::json(200, R"({"id":"s/7","status":"pending","extra":1})");
    });
    listing(Json::array());
    runTask(service->submit(readyDraft(), QStringLiteral("moth"), QStringLiteral("s/7")));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().first().method, "PUT");
    EXPECT_EQ(server.requests().first().rawTarget, "/v1/agents/submissions/s%2F7");
    EXPECT_EQ(service->links().value(QStringLiteral("moth")), QStringLiteral("s/7"));
}

TEST_F(CommunitySubmissionsTest, AnUnwritableLinksFileStillCountsTheSubmission) {
    signIn();
    home.mkdir(QStringLiteral("community/submissions.json"));
    auto service = make();
    server.route("POST", QStringLiteral("/v1/agents/submissions"),
                 FakeResponse::json(201, R"({"id":"s1","status":"pending"})"));
    listing(Json::array({submissionJson("s1", "pending")}));
    runTask(service->submit(readyDraft(), QStringLiteral("moth")));
    EXPECT_EQ(service->links().value(QStringLiteral("moth")), QStringLiteral("s1"));
    EXPECT_EQ(service->submission(QStringLiteral("moth"))->id, QStringLiteral("s1"));
    ASSERT_EQ(journal.lines.size(), 1);
    EXPECT_TRUE(journal.lines.first().startsWith(
        QStringLiteral("Tarnwick community: could not save which submission is whose: ")))
        << journal.lines.first().toStdString();
}

TEST_F(CommunitySubmissionsTest, AFailedListingAfterASubmissionDoesNotFailIt) {
    signIn();
    auto service = make();
    server.route("POST", QStringLiteral("/v1/agents/submissions"),
                 FakeResponse::json(201, R"({"id":"s1","status":"pending"})"));
    server.route("GET", QStringLiteral("/v1/agents/submissions"), FakeResponse::dropConnection());
    EXPECT_NO_THROW(runTask(service->submit(readyDraft(), QStringLiteral("moth"))));
    EXPECT_EQ(service->links().value(QStringLiteral("moth")), QStringLiteral("s1"));
    EXPECT_EQ(debugLines().filter(QStringLiteral("Community submissions not read: ")).size(), 1);
}

TEST_F(CommunitySubmissionsTest, AClientAskedForAsTheServiceGoesIsRefusedRatherThanMadeFromItsRemains) {
    signIn();
    auto service = make();
    // The task runs until the keyring read, which answers over the bus once the service is gone.
    QCoro::Task<std::unique_ptr<APIClient>> asked = service->client();
    service.reset();
    const auto refusal = refusalOf([&] { runTask(std::move(asked)); });
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->status(), 0);
}

TEST_F(CommunitySubmissionsTest, ARequestIsSentTrimmed) {
    signIn();
    auto service = make();
    server.route("POST", QStringLiteral("/v1/agents/requests"), FakeResponse::json(201, R"({"id":"r1"})"));
    runTask(service->request(QStringLiteral("\n  An agent that waters plants \n")));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().body, R"({"text":"An agent that waters plants"})");

    server.route("POST", QStringLiteral("/v1/agents/requests"), FakeResponse::dropConnection());
    EXPECT_THROW(runTask(service->request(QStringLiteral("An agent that waters plants"))), NetworkError);
}

TEST_F(CommunitySubmissionsTest, ALinksFileThatIsNotAMapOfTextsStartsEmpty) {
    for (const QByteArray &bytes : {QByteArray("[1,2]"), QByteArray(R"({"moth":3})"), QByteArray("not json")}) {
        home.write(QStringLiteral("community/submissions.json"), bytes);
        EXPECT_TRUE(make()->links().isEmpty()) << bytes.toStdString();
    }
    EXPECT_TRUE(journal.lines.isEmpty());
}

} // namespace
