#include "usage/CodexSessionScanner.h"

#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "service/APIClient.h"
#include "service/ClientPolicyService.h"
#include "usage/ActivityMonitor.h"

#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "RunTask.h"
#include "ScannerTestFixture.h"
#include "TempHome.h"
#include "UsageTestDoubles.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QFile>
#include <QNetworkAccessManager>

using namespace std::chrono_literals;
using nlohmann::json;
using namespace tarnwick;
using tarnwick::test::FakeHttpServer;
using tarnwick::test::FakeResponse;
using tarnwick::test::LogCapture;
using tarnwick::test::RecordedRequest;
using tarnwick::test::TempHome;

namespace {

const QString key = QStringLiteral("tw_codex_test_key");

std::string tokenLine(std::int64_t input, std::int64_t cached, std::int64_t output) {
    return json{{"type", "event_msg"},
                {"timestamp", "2025-01-02T03:04:05.678Z"},
                {"payload",
                 {{"type", "token_count"},
                  {"info",
                   {{"total_token_usage",
                     {{"input_tokens", input}, {"cached_input_tokens", cached}, {"output_tokens", output}}}}}}}}
        .dump();
}

QByteArray sessionStart(const char *id) {
    return QByteArray::fromStdString(json{{"type", "session_meta"}, {"payload", {{"id", id}}}}.dump() + "\n" +
                                     R"({"type":"turn_context","payload":{"model":"gpt-5"}})" + "\n");
}

class CodexSessionScannerTest : public tarnwick::test::ScannerTestFixture<CodexSessionScanner, CodexScannerCache> {
protected:
    CodexSessionScannerTest()
        : ScannerTestFixture(key, QStringLiteral("codex-scanner-cache.json")) {}

    // Noon local time, so yesterday is one calendar day back whatever the zone.
    platform::ManualClock clock{QDateTime(QDate(2025, 3, 7), QTime(12, 0)).toUTC()};
    APIClient api{server.url().toString(), std::nullopt, &network};
    int status = 200;

    void SetUp() override {
        server.route("POST", QStringLiteral("/v1/metrics"),
                     [this](const RecordedRequest &) { return FakeResponse::json(status, "{}"); });
    }

    std::unique_ptr<CodexSessionScanner> makeScanner() {
        CodexSessionScanner::Options o;
        o.ingestURL = server.url().toString();
        o.codexHome = home.file(QStringLiteral(".codex"));
        o.cachePath = cachePath();
        return std::make_unique<CodexSessionScanner>(monitor, policy, network, idle, api, clock, o);
    }
    QString writeLog(const QString &day, const QByteArray &bytes) const {
        return home.write(QStringLiteral(".codex/sessions/%1/rollout.jsonl").arg(day), bytes);
    }
    static void append(const QString &path, const std::string &line) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray::fromStdString(line + "\n"));
    }
};

std::vector<std::pair<std::string, std::string>> points(const RecordedRequest &request) {
    std::vector<std::pair<std::string, std::string>> out;
    const json body = json::parse(request.body.toStdString());
    for (const json &entry : body.at("resourceMetrics"))
        for (const json &point : entry.at("scopeMetrics")[0].at("metrics")[0].at("sum").at("dataPoints"))
            out.emplace_back(point.at("attributes")[0].at("value").at("stringValue"), point.at("asInt"));
    return out;
}

} // namespace

TEST_F(CodexSessionScannerTest, TotalsGoOutAsIncreases) {
    LogCapture logs;
    const QString path = writeLog(QStringLiteral("2025/03/07"), sessionStart("S1"));
    append(path, tokenLine(100, 40, 10));
    auto scanner = makeScanner();
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));
    append(path, tokenLine(150, 60, 25));
    append(path, tokenLine(150, 60, 25));
    // A second log of the same day with its own session: two token events in one forward.
    const QString other = home.write(QStringLiteral(".codex/sessions/2025/03/06/b.jsonl"), sessionStart("S2"));
    append(other, tokenLine(7, 0, 0));
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));

    const auto requests = server.requestsTo(QStringLiteral("/v1/metrics"));
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].header("x-api-key"), key.toUtf8());
    using P = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(points(requests[0]), (P{{"input", "60"}, {"cacheRead", "40"}, {"output", "10"}}));
    EXPECT_EQ(points(requests[1]), (P{{"input", "30"}, {"cacheRead", "20"}, {"output", "15"}, {"input", "7"}}));
    EXPECT_TRUE(logs.lines().contains(QStringLiteral("[Scanner] Forwarded 1 token + 0 line events — HTTP 200")));
    EXPECT_TRUE(logs.lines().contains(QStringLiteral("[Scanner] Forwarded 2 token + 0 line events — HTTP 200")));
}

TEST_F(CodexSessionScannerTest, OnlyTodayAndYesterdayAreRead) {
    for (const char *day : {"2025/03/07", "2025/03/06", "2025/03/05", "2025/03/08"})
        append(home.write(QStringLiteral(".codex/sessions/%1/x.jsonl").arg(QLatin1String(day)), sessionStart(day)),
               tokenLine(5, 0, 0));
    const QStringList files = CodexSessionScanner::sessionFiles(home.file(QStringLiteral(".codex")), clock.now());
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[0].contains(QStringLiteral("2025/03/07")));
    EXPECT_TRUE(files[1].contains(QStringLiteral("2025/03/06")));
}

TEST_F(CodexSessionScannerTest, RefusedEventsGoAgain) {
    status = 500;
    LogCapture logs;
    const QString path = writeLog(QStringLiteral("2025/03/07"), sessionStart("S1"));
    append(path, tokenLine(100, 40, 10));
    auto scanner = makeScanner();
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));
    EXPECT_TRUE(logs.lines().contains(QStringLiteral("[Scanner] Forwarded 1 token + 0 line events — HTTP 500")));
    EXPECT_TRUE(scanner->cache().files.empty());
    status = 204;
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));
    const auto requests = server.requestsTo(QStringLiteral("/v1/metrics"));
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(points(requests[1]), points(requests[0]));
    EXPECT_EQ(scanner->cache().files.size(), 1u);
}

TEST_F(CodexSessionScannerTest, NothingGoesOutWhileThePolicyBlocksAndItAllGoesAfterwards) {
    ClientPolicy blocked;
    blocked.level = ClientPolicyLevel::block;
    policy.apply(blocked);
    LogCapture logs;
    const QString path = writeLog(QStringLiteral("2025/03/07"), sessionStart("S1"));
    append(path, tokenLine(100, 40, 10));
    auto scanner = makeScanner();
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/v1/metrics")).isEmpty());
    EXPECT_TRUE(logs.lines().contains(QStringLiteral("[Scanner] Skipping forward: client policy is block")));

    policy.apply(ClientPolicy{});
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));
    const auto requests = server.requestsTo(QStringLiteral("/v1/metrics"));
    ASSERT_EQ(requests.size(), 1);
    using P = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(points(requests[0]), (P{{"input", "60"}, {"cacheRead", "40"}, {"output", "10"}}));
}

TEST_F(CodexSessionScannerTest, ACacheThatCannotBeWrittenIsKeptInMemory) {
    home.mkdir(QStringLiteral(".cache/Tarnwick/codex-scanner-cache.json")); // a folder where the file goes
    const QString path = writeLog(QStringLiteral("2025/03/07"), sessionStart("S1"));
    append(path, tokenLine(100, 40, 10));
    auto scanner = makeScanner();
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));
    EXPECT_EQ(scanner->cache().files.size(), 1u);
    EXPECT_EQ(scanner->cache().lastScanUnixMs, clock.now().toMSecsSinceEpoch());
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/metrics")).size(), 1); // what was sent is remembered in memory
}

TEST_F(CodexSessionScannerTest, ResetAndRescanAsksTheServiceToForgetAndSendsEverythingAgain) {
    server.route("POST", QStringLiteral("/v1/instance/reset"), FakeResponse::json(200, "{}"));
    LogCapture logs;
    const QString path = writeLog(QStringLiteral("2025/03/07"), sessionStart("S1"));
    append(path, tokenLine(100, 40, 10));
    auto scanner = makeScanner();
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));
    ASSERT_EQ(cacheOnDisk().files.size(), 1u);

    tarnwick::test::runTask(scanner->resetAndRescan());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/instance/reset")).size(), 1);
    EXPECT_TRUE(logs.lines().contains(QStringLiteral("[Scanner] Codex server reset — HTTP 200")));
    const auto requests = server.requestsTo(QStringLiteral("/v1/metrics"));
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(points(requests[1]), points(requests[0]));
    EXPECT_EQ(cacheOnDisk().files.size(), 1u);
}
