/*
 * Runs a CodexSessionScanner over session logs written under a temporary home and checks what
 * reaches a fake HTTP server, what is logged and what the cache holds. A typical test writes JSON
 * lines into a dated folder, builds a scanner with makeScanner, runs the first scan with
 * startAndWait and later ones with wakeAndWait, and then compares the recorded requests. The
 * manual clock stands at 7 March 2025, so the folder names in the tests are tied to that day.
 * Home, server, policy and clock are shared within a test, so a second scanner finds the cache
 * file the first one left.
 */
#include "usage/CodexSessionScanner.h"

#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "service/APIClient.h"
#include "service/ClientPolicyService.h"
#include "usage/ActivityMonitor.h"

#include "AgentLogFixtures.h"
#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "RunTask.h"
#include "ScannerTestFixture.h"
#include "TempHome.h"
#include "UsageTestDoubles.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace std::chrono_literals;
using nlohmann::json;
using namespace tarnwick;
using tarnwick::test::FakeHttpServer;
using tarnwick::test::FakeResponse;
using tarnwick::test::LogCapture;
using tarnwick::test::RecordedRequest;
using tarnwick::test::TempHome;

namespace {

// Given to the fixture and expected back unchanged in the x-api-key header of the metrics and
// quota posts.
const QString key = QStringLiteral("tw_codex_test_key");

// The counts are running totals of the session, not of one turn, and input includes the cached
// part: tokenLine(100, 40, 10) in a new session goes out as 60 input, 40 cacheRead and 10 output.
// The line has no newline; append adds it.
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

// Both lines end in a newline, so an appended event starts on a line of its own. Logs that should
// count separately need different ids, since events of a session id already met in another log are
// dropped.
QByteArray sessionStart(const char *id) {
    return QByteArray::fromStdString(json{{"type", "session_meta"}, {"payload", {{"id", id}}}}.dump() + "\n" +
                                     R"({"type":"turn_context","payload":{"model":"gpt-5"}})" + "\n");
}

// Adds a clock, an API client and a metrics route to the shared scanner fixture. Home, server,
// network, policy, monitor and idle come from the base class, so they exist before the members
// here that use them.
class CodexSessionScannerTest : public tarnwick::test::ScannerTestFixture<CodexSessionScanner, CodexScannerCache> {
protected:
    CodexSessionScannerTest()
        : ScannerTestFixture(key, QStringLiteral("codex-scanner-cache.json")) {}

    // Noon local time, so yesterday is one calendar day back whatever the zone.
    platform::ManualClock clock{QDateTime(QDate(2025, 3, 7), QTime(12, 0)).toUTC()};
    APIClient api{server.url().toString(), std::nullopt, &network};
    // Read by the metrics route at each request, so a test can change the answer between two scans
    // without setting a new route.
    int status = 200;

    void SetUp() override {
        server.route("POST", QStringLiteral("/v1/metrics"),
                     [this](const RecordedRequest &) { return FakeResponse::json(status, "{}"); });
    }

    // Each call gives a fresh scanner on the same home, server, policy and clock. The cache file
    // is what carries read positions from one scanner to the next, as a restart would.
    std::unique_ptr<CodexSessionScanner> makeScanner() {
        CodexSessionScanner::Options o;
        o.ingestURL = server.url().toString();
        o.codexHome = home.file(QStringLiteral(".codex"));
        o.cachePath = cachePath();
        return std::make_unique<CodexSessionScanner>(monitor, policy, network, idle, api, clock, o);
    }
    // Replaces the log of that day if there is one, and returns its full path, which is also the
    // key of its state in the cache.
    QString writeLog(const QString &day, const QByteArray &bytes) const {
        return home.write(QStringLiteral(".codex/sessions/%1/rollout.jsonl").arg(day), bytes);
    }
    // The file is closed, and so flushed, on return, before the next scan can look at it. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    static void append(const QString &path, const std::string &line) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray::fromStdString(line + "\n"));
    }
};

// Flattens a metrics body into pairs of token kind and value, in the order sent. It looks at the
// first scope, metric and attribute of each entry, and at() throws when a field is missing. Values
// stay text because asInt is a JSON string, so tests compare with "60" and not 60.
std::vector<std::pair<std::string, std::string>> points(const RecordedRequest &request) {
    std::vector<std::pair<std::string, std::string>> out;
    const json body = json::parse(request.body.toStdString());
    for (const json &entry : body.at("resourceMetrics"))
        for (const json &point : entry.at("scopeMetrics")[0].at("metrics")[0].at("sum").at("dataPoints"))
            out.emplace_back(point.at("attributes")[0].at("value").at("stringValue"), point.at("asInt"));
    return out;
}

} // namespace

// What goes out is the growth of each total since the last accepted forward, starting from zero
// for a session not seen before.
TEST_F(CodexSessionScannerTest, TotalsGoOutAsIncreases) {
    LogCapture logs;
    const QString path = writeLog(QStringLiteral("2025/03/07"), sessionStart("S1"));
    append(path, tokenLine(100, 40, 10));
    auto scanner = makeScanner();
    // startAndWait can fail with a fatal assertion of its own, which would end only that helper.
    // The wrapper ends the test too, so later checks don't run on a scan that never finished.
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));
    append(path, tokenLine(150, 60, 25));
    // The same totals a second time mean no growth, so this line makes no event: the second
    // forward counts one event for this log, not two.
    append(path, tokenLine(150, 60, 25));
    // A second log of the same day with its own session: two token events in one forward.
    const QString other = home.write(QStringLiteral(".codex/sessions/2025/03/06/b.jsonl"), sessionStart("S2"));
    // Zero counts get no data point, so this event adds a single input point of 7.
    append(other, tokenLine(7, 0, 0));
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));

    const auto requests = server.requestsTo(QStringLiteral("/v1/metrics"));
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].header("x-api-key"), key.toUtf8());
    using P = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(points(requests[0]), (P{{"input", "60"}, {"cacheRead", "40"}, {"output", "10"}}));
    // From 100/40/10 to 150/60/25 the input grows by 50, of which 20 are cached, which leaves 30;
    // output grows by 15. The 7 of the second log follows in the same request.
    EXPECT_EQ(points(requests[1]), (P{{"input", "30"}, {"cacheRead", "20"}, {"output", "15"}, {"input", "7"}}));
    // The logged number counts token events, not data points: this single event made three points.
    EXPECT_TRUE(logs.lines().contains(QStringLiteral("[Scanner] Forwarded 1 token + 0 line events — HTTP 200")));
    EXPECT_TRUE(logs.lines().contains(QStringLiteral("[Scanner] Forwarded 2 token + 0 line events — HTTP 200")));
}

// Calls the static file listing directly, without a scan. The order matters as well as the choice:
// today's logs come before yesterday's, which decides which log wins when two share a session id.
TEST_F(CodexSessionScannerTest, OnlyTodayAndYesterdayAreRead) {
    // One day too old and one day ahead are both present, so a check for recent folders that let
    // the future through would fail here.
    for (const char *day : {"2025/03/07", "2025/03/06", "2025/03/05", "2025/03/08"})
        append(home.write(QStringLiteral(".codex/sessions/%1/x.jsonl").arg(QLatin1String(day)), sessionStart(day)),
               tokenLine(5, 0, 0));
    const QStringList files = CodexSessionScanner::sessionFiles(home.file(QStringLiteral(".codex")), clock.now());
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[0].contains(QStringLiteral("2025/03/07")));
    EXPECT_TRUE(files[1].contains(QStringLiteral("2025/03/06")));
}

// A log's read position is kept only after the service accepted its events. A refusal leaves the
// log as if unread, so the next scan finds the same events again.
TEST_F(CodexSessionScannerTest, RefusedEventsGoAgain) {
    status = 500;
    LogCapture logs;
    const QString path = writeLog(QStringLiteral("2025/03/07"), sessionStart("S1"));
    append(path, tokenLine(100, 40, 10));
    auto scanner = makeScanner();
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));
    EXPECT_TRUE(logs.lines().contains(QStringLiteral("[Scanner] Forwarded 1 token + 0 line events — HTTP 500")));
    // No state was committed for the log; this is what makes the next scan start at its first
    // byte.
    EXPECT_TRUE(scanner->cache().files.empty());
    // A 204 counts as accepted just as 200 does, so this time the state is committed.
    status = 204;
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));
    const auto requests = server.requestsTo(QStringLiteral("/v1/metrics"));
    ASSERT_EQ(requests.size(), 2);
    // The log did not change between the scans, so the second request must carry the same growth
    // from zero, neither doubled nor reduced.
    EXPECT_EQ(points(requests[1]), points(requests[0]));
    EXPECT_EQ(scanner->cache().files.size(), 1u);
}

// A blocked forward is treated like a refused one: nothing is sent, the state is not committed,
// and the events wait in the log until the policy lets them go.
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

    // A default policy does not block. The log is left untouched, so the next request can only
    // hold what the blocked scan had held back.
    policy.apply(ClientPolicy{});
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));
    const auto requests = server.requestsTo(QStringLiteral("/v1/metrics"));
    ASSERT_EQ(requests.size(), 1);
    using P = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(points(requests[0]), (P{{"input", "60"}, {"cacheRead", "40"}, {"output", "10"}}));
}

// A failed save must not lose the states: without them in memory each scan would send the whole
// log again and the service would count it twice.
TEST_F(CodexSessionScannerTest, ACacheThatCannotBeWrittenIsKeptInMemory) {
    home.mkdir(QStringLiteral(".cache/Tarnwick/codex-scanner-cache.json")); // a folder where the file goes
    const QString path = writeLog(QStringLiteral("2025/03/07"), sessionStart("S1"));
    append(path, tokenLine(100, 40, 10));
    auto scanner = makeScanner();
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));
    EXPECT_EQ(scanner->cache().files.size(), 1u);
    // The manual clock stands still unless advanced, so the scan time can be compared exactly.
    EXPECT_EQ(scanner->cache().lastScanUnixMs, clock.now().toMSecsSinceEpoch());
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/metrics")).size(), 1); // what was sent is remembered in memory
}

// The reset request and the resending belong together: if the service forgot but the local states
// stayed, only later growth would go out, and if only the states went, the old totals would be
// counted twice.
TEST_F(CodexSessionScannerTest, ResetAndRescanAsksTheServiceToForgetAndSendsEverythingAgain) {
    server.route("POST", QStringLiteral("/v1/instance/reset"), FakeResponse::json(200, "{}"));
    LogCapture logs;
    const QString path = writeLog(QStringLiteral("2025/03/07"), sessionStart("S1"));
    append(path, tokenLine(100, 40, 10));
    auto scanner = makeScanner();
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));
    // Makes sure a state was saved first; otherwise the resend below would prove nothing about the
    // reset.
    ASSERT_EQ(cacheOnDisk().files.size(), 1u);

    // runTask returns when the coroutine has ended, and the rescan is part of it, so the requests
    // can be checked at once.
    tarnwick::test::runTask(scanner->resetAndRescan());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/instance/reset")).size(), 1);
    EXPECT_TRUE(logs.lines().contains(QStringLiteral("[Scanner] Codex server reset — HTTP 200")));
    const auto requests = server.requestsTo(QStringLiteral("/v1/metrics"));
    ASSERT_EQ(requests.size(), 2);
    // With its state gone the session counts from zero again, so the same 60, 40 and 10 go out and
    // not an empty difference.
    EXPECT_EQ(points(requests[1]), points(requests[0]));
    EXPECT_EQ(cacheOnDisk().files.size(), 1u);
}

namespace {

// Without an info field the line makes no token event, only a rate-limit reading. When primary is
// nullopt the key is left out altogether, not written as null.
std::string limitsLine(const char *timestamp, std::optional<double> primary, double secondary) {
    json limits{{"secondary", {{"used_percent", secondary}, {"window_minutes", 10080}, {"resets_at", 1741600000}}},
                {"plan_type", "plus"}};
    if (primary)
        limits["primary"] = {{"used_percent", *primary}, {"window_minutes", 300}, {"resets_at", 1741350000}};
    return json{{"type", "event_msg"},
                {"timestamp", timestamp},
                {"payload", {{"type", "token_count"}, {"rate_limits", limits}}}}
        .dump();
}

// The inode of a file, which a replacing write changes.
ino_t inodeOf(const QString &path) {
    // The word struct is needed because stat is also the name of the function. Zeroing it gives a
    // failed call a fixed result of 0.
    struct stat info {};
    // EXPECT and not ASSERT, since ASSERT can be used only in functions that return void.
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_ino;
}

} // namespace

// Codex writes the rate limits on the same line as each turn's totals: an ordinary session sends its snapshot, not
// only one that ran into the limit.
TEST_F(CodexSessionScannerTest, RateLimitsOnATurnsTokenCountArePostedToo) {
    // The fixture routes only the metrics endpoint, so tests that look at quota posts set this
    // route themselves.
    server.route("POST", QStringLiteral("/v1/usage/quota"),
                 [&](const RecordedRequest &) { return FakeResponse::json(200, "{}"); });
    const QString path = writeLog(QStringLiteral("2025/03/07"), sessionStart("S1"));
    // Starts from a line with limits and adds the totals to its payload, so that one line holds
    // both, which neither helper writes alone.
    json turn = json::parse(limitsLine("2025-03-07T10:00:00.000Z", 21, 3));
    turn["payload"]["info"] = {
        {"total_token_usage", {{"input_tokens", 100}, {"cached_input_tokens", 0}, {"output_tokens", 10}}}};
    append(path, turn.dump());
    auto scanner = makeScanner();
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));
    const auto posts = server.requestsTo(QStringLiteral("/v1/usage/quota"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(json::parse(posts[0].body.toStdString()).at("codex_primary_pct"), 21.0);
}

// The newest reading of the changed logs goes to the quota endpoint with the key, whatever became of the forward,
// in every scan where a changed log holds one; the three outcomes are logged.
TEST_F(CodexSessionScannerTest, TheNewestRateLimitsArePostedAsAQuotaSnapshot) {
    // Captured by reference in the route below, so the later change to 500 takes effect without a
    // new route.
    int quotaStatus = 200;
    server.route("POST", QStringLiteral("/v1/usage/quota"),
                 [&](const RecordedRequest &) { return FakeResponse::json(quotaStatus, "{}"); });
    LogCapture logs;
    const QString path = writeLog(QStringLiteral("2025/03/07"), sessionStart("S1"));
    append(path, limitsLine("2025-03-07T10:00:00.000Z", 12.5, 3));
    // The timestamp decides, not the place in the log: this reading of 11:00 wins over the one of
    // 09:00 written after it.
    append(path, limitsLine("2025-03-07T11:00:00.000Z", 42, 4));
    append(path, limitsLine("2025-03-07T09:00:00.000Z", 99, 5)); // older than the one before: not the newest
    auto scanner = makeScanner();
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));

    auto posts = server.requestsTo(QStringLiteral("/v1/usage/quota"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].header("x-api-key"), key.toUtf8());
    const json body = json::parse(posts[0].body.toStdString());
    EXPECT_EQ(body.at("codex_primary_pct"), 42.0);
    EXPECT_EQ(body.at("codex_secondary_pct"), 4.0);
    EXPECT_EQ(body.at("codex_plan_type"), "plus");
    // The log gives the reset time in Unix seconds and the post gives it as UTC text: 1741350000
    // is 12:20:00 on 7 March 2025.
    EXPECT_EQ(body.at("codex_primary_resets_at"), "2025-03-07T12:20:00Z");
    EXPECT_TRUE(logs.lines().contains(QStringLiteral("[Scanner] Codex rate-limit snapshot posted (primary=42.0%)")));

    // Unchanged logs post nothing; a reading without a primary window says so.
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/usage/quota")).size(), 1);
    // The log has changed, so it is read on from its old position, and only this new reading is
    // there to be posted.
    append(path, limitsLine("2025-03-07T11:30:00.000Z", std::nullopt, 6));
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));
    posts = server.requestsTo(QStringLiteral("/v1/usage/quota"));
    ASSERT_EQ(posts.size(), 2);
    // The field is missing from the body rather than sent as null or zero, which could be taken
    // for an unused limit.
    EXPECT_FALSE(json::parse(posts[1].body.toStdString()).contains("codex_primary_pct"));
    EXPECT_TRUE(logs.lines().contains(QStringLiteral("[Scanner] Codex rate-limit snapshot posted (primary=n/a%)")));

    // A refused post is logged and not tried again before the next change.
    quotaStatus = 500;
    append(path, limitsLine("2025-03-07T11:45:00.000Z", 50, 7));
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));
    // Only the start of the line is compared, because the rest depends on the error.
    EXPECT_EQ(logs.startingWith(QStringLiteral("[Scanner] Codex snapshot post failed: ")).size(), 1);
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));
    // Three in all: the first reading, the one without a primary window and the refused one. The
    // last wake found no change and added none.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/usage/quota")).size(), 3);
    // Rate limits alone are no events: nothing was forwarded.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/v1/metrics")).isEmpty());
}

// Sessions as Codex writes them: an ordinary one of two turns forwards what the model server sent and posts the
// rate limits of its last turn; one that ran into the limit (a 429, no totals) posts the limits alone.
TEST_F(CodexSessionScannerTest, RealRolloutsForwardWhatTheServerSentAndTheirQuota) {
    namespace fixtures = tarnwick::test::agentlogs;
    server.route("POST", QStringLiteral("/v1/usage/quota"),
                 [&](const RecordedRequest &) { return FakeResponse::json(200, "{}"); });
    // Takes the first file the scenario lists under sessions/ and passes over the others.
    const auto rollout = [](const QString &scenario) {
        const json expected = fixtures::expected(scenario);
        for (const json &file : expected.at("files")) {
            const QString relative = QString::fromStdString(file.get<std::string>());
            if (relative.startsWith(QStringLiteral("sessions/")))
                return fixtures::bytes(scenario, relative);
        }
        // A scenario without a rollout fails the test here instead of passing an empty log to the
        // scanner.
        throw std::runtime_error("no rollout in " + scenario.toStdString());
    };
    writeLog(QStringLiteral("2025/03/07"), rollout(QStringLiteral("codex-tools")));
    auto scanner = makeScanner();
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));

    const json expected = fixtures::expected(QStringLiteral("codex-tools"));
    const json &totals = expected.at("totals");
    // Forwards may be split over requests and points, so they are added up by kind. A kind that
    // was never sent reads as 0 through operator[].
    std::map<std::string, std::int64_t> sums;
    for (const RecordedRequest &request : server.requestsTo(QStringLiteral("/v1/metrics")))
        for (const auto &[kind, value] : points(request))
            sums[kind] += std::stoll(value);
    const std::int64_t cached = totals.at("cached_tokens");
    // The model server counts cached tokens as part of the input, while the scanner sends the two
    // apart, so the cached part is taken off before comparing.
    EXPECT_EQ(sums["input"], totals.at("input_tokens").get<std::int64_t>() - cached);
    EXPECT_EQ(sums["cacheRead"], cached);
    EXPECT_EQ(sums["output"], totals.at("output_tokens"));
    auto posts = server.requestsTo(QStringLiteral("/v1/usage/quota"));
    ASSERT_EQ(posts.size(), 1);
    // A reference into expected, which must therefore stay alive until the checks below are done.
    const json &last = expected.at("replies").back().at("rate_limits");
    json body = json::parse(posts[0].body.toStdString());
    EXPECT_EQ(body.at("codex_primary_pct"), last.at("primary").at("used_percent").get<double>());
    EXPECT_EQ(body.at("codex_secondary_pct"), last.at("secondary").at("used_percent").get<double>());

    // A log of its own, so the first one stays unchanged and the second post can only take its
    // figures from this one.
    const QString limited =
        home.write(QStringLiteral(".codex/sessions/2025/03/07/limited.jsonl"), rollout(QStringLiteral("codex-429")));
    ASSERT_FALSE(limited.isEmpty());
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));
    posts = server.requestsTo(QStringLiteral("/v1/usage/quota"));
    ASSERT_EQ(posts.size(), 2);
    // Held by value and not by reference, so it doesn't depend on how long the parsed fixture
    // lives.
    const json reached = fixtures::expected(QStringLiteral("codex-429")).at("replies").at(0).at("rate_limits");
    body = json::parse(posts[1].body.toStdString());
    EXPECT_EQ(body.at("codex_primary_pct"), reached.at("primary").at("used_percent").get<double>());
    EXPECT_EQ(body.at("codex_secondary_pct"), reached.at("secondary").at("used_percent").get<double>());
}

// A session Codex forked from another carries its parent's totals on (as `codex exec fork` writes it), or opens with
// copies of its parent's lines (as the hand-made rollout has them, with the parent's times or restamped with the
// fork's, or with a copy of the parent's session line among them): with its parent or alone, what goes out is what
// the model server sent in each, once.
TEST_F(CodexSessionScannerTest, AForkedRolloutForwardsOnlyItsOwnTurns) {
    namespace fixtures = tarnwick::test::agentlogs;
    // One way a fork can look on disk. The flags alter the fixture's bytes before they are
    // written, so one scenario serves several forms.
    struct Variant {
        const char *scenario;
        bool restamped;           // every line of the fork stamped with the time of the fork
        bool parentsMeta = false; // the parent's session line copied after the fork's
    };
    // The four variants each run with the parent present and with the fork alone, eight rounds in
    // all.
    for (const Variant variant : {Variant{"codex-fork", false}, Variant{"codex-fork-copied", false},
                                  Variant{"codex-fork-copied", true}, Variant{"codex-fork-copied", true, true}}) {
        const QString scenario = QString::fromUtf8(variant.scenario);
        const json expected = fixtures::expected(scenario);
        const json &parent = expected.at("rollouts").at("parent");
        const json &fork = expected.at("rollouts").at("fork");
        struct Case {
            const char *name;
            std::vector<const json *> rollouts;
            // Refers into expected, which outlives both inner loops.
            const json &totals;
        };
        for (const Case &c : {Case{"the parent and its fork", {&parent, &fork}, expected.at("totals")},
                              Case{"the fork alone", {&fork}, fork.at("totals")}}) {
            SCOPED_TRACE(std::string(variant.scenario) + (variant.restamped ? " restamped" : "") +
                         (variant.parentsMeta ? " with the parent's session line, " : ", ") + c.name);
            // All rounds share one home and one server, so requests, logs and cache are cleared
            // first. A cache left over from the last round would hide events, and old requests
            // would be added to the sums.
            server.clearRequests();
            QDir(home.file(QStringLiteral(".codex"))).removeRecursively();
            QFile::remove(cachePath());
            for (const json *rollout : c.rollouts) {
                // Into the day the scanner's clock looks at, whenever the fixtures were made.
                const QString relative = QString::fromStdString(rollout->at("file").get<std::string>());
                QByteArray bytes = fixtures::bytes(scenario, relative);
                // Compares addresses: the vector holds pointers to these very objects, so this
                // picks out the fork without looking at its contents.
                if (variant.restamped && rollout == &fork) {
                    const QByteArray first = bytes.left(bytes.indexOf('\n'));
                    const QRegularExpression stamp(QStringLiteral(R"("timestamp":"[^"]*")"));
                    // Captures the whole field, name and quotes included, so it can be put in
                    // place of any other match as it is.
                    const QString forkTime = stamp.match(QString::fromUtf8(first)).captured(0);
                    // With an empty capture the replacement below would delete the timestamps
                    // instead of changing them.
                    ASSERT_FALSE(forkTime.isEmpty());
                    if (variant.parentsMeta) {
                        const QByteArray parentBytes =
                            fixtures::bytes(scenario, QString::fromStdString(parent.at("file").get<std::string>()));
                        // The place is just after the newline of the fork's first line, and the
                        // copied line brings its own newline, so each JSON object stays on its own
                        // line.
                        bytes.insert(first.size() + 1, parentBytes.left(parentBytes.indexOf('\n') + 1));
                    }
                    // Comes after the insertion, so the parent's session line gets the fork's time
                    // too and can't be told apart by its stamp.
                    bytes = QString::fromUtf8(bytes).replace(stamp, forkTime).toUtf8();
                }
                ASSERT_FALSE(
                    home.write(QStringLiteral(".codex/sessions/2025/03/07/") + QFileInfo(relative).fileName(), bytes)
                        .isEmpty());
            }
            auto scanner = makeScanner();
            ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));
            std::map<std::string, std::int64_t> sums;
            for (const RecordedRequest &request : server.requestsTo(QStringLiteral("/v1/metrics")))
                for (const auto &[kind, value] : points(request))
                    sums[kind] += std::stoll(value);
            const std::int64_t cached = c.totals.at("cached_tokens");
            // With both logs the sums must match the totals of the two together, so a turn copied
            // into the fork must not count twice; alone, the fork must not bring in its parent's
            // share.
            EXPECT_EQ(sums["input"], c.totals.at("input_tokens").get<std::int64_t>() - cached);
            EXPECT_EQ(sums["cacheRead"], cached);
            EXPECT_EQ(sums["output"], c.totals.at("output_tokens"));
        }
    }
}

// Of two changed logs with one session id the one listed first counts; the other's events are dropped and its
// state is not kept, so it is read (and dropped) again.
TEST_F(CodexSessionScannerTest, ASessionIdMetInAnEarlierLogWins) {
    const QString today = writeLog(QStringLiteral("2025/03/07"), sessionStart("S1"));
    append(today, tokenLine(10, 0, 1));
    // Same session id but a different path. Today's folder is listed before yesterday's, so this
    // log is the one that loses.
    const QString yesterday = writeLog(QStringLiteral("2025/03/06"), sessionStart("S1"));
    append(yesterday, tokenLine(500, 0, 50));
    auto scanner = makeScanner();
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));
    auto requests = server.requestsTo(QStringLiteral("/v1/metrics"));
    ASSERT_EQ(requests.size(), 1);
    using P = std::vector<std::pair<std::string, std::string>>;
    // Only the 10 and 1 of today's log; had both counted, 500 and 50 would be here as well.
    EXPECT_EQ(points(requests[0]), (P{{"input", "10"}, {"output", "1"}}));
    EXPECT_EQ(cacheOnDisk().files.count(today), 1u);
    EXPECT_EQ(cacheOnDisk().files.count(yesterday), 0u);

    // Unchanged, the first log still holds the id.
    append(yesterday, tokenLine(600, 0, 60));
    // Only yesterday's log changed, so the id of today's must come from its kept state and not
    // from reading it in this scan.
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/metrics")).size(), 1);
    EXPECT_EQ(scanner->cache().files.count(yesterday), 0u);
}

// States whose log was last changed more than 7 days before the scan go; newer ones stay.
TEST_F(CodexSessionScannerTest, OldStatesArePruned) {
    // Seven days are 7 × 24 × 3600 × 1000 = 604,800,000 ms. A state exactly that old stays; one
    // millisecond more and it goes.
    const std::int64_t now = clock.now().toMSecsSinceEpoch();
    // These paths lie outside the codex home and no log is written in this test, so the pruning
    // goes by the stored time and not by whether a scan met the file.
    const json files{{"/old", {{"mtimeUnixMs", now - 604'800'001}, {"size", 1}, {"parsedBytes", 1}}},
                     {"/edge", {{"mtimeUnixMs", now - 604'800'000}, {"size", 1}, {"parsedBytes", 1}}},
                     {"/new", {{"mtimeUnixMs", now - 1000}, {"size", 1}, {"parsedBytes", 1}}}};
    // Must be in place before the scanner starts, as it takes its states from this file.
    home.write(QStringLiteral(".cache/Tarnwick/codex-scanner-cache.json"),
               QByteArray::fromStdString(json{{"lastScanUnixMs", 1}, {"files", files}}.dump()));
    auto scanner = makeScanner();
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));
    const CodexScannerCache onDisk = cacheOnDisk();
    EXPECT_EQ(onDisk.files.count(QStringLiteral("/old")), 0u);
    EXPECT_EQ(onDisk.files.count(QStringLiteral("/edge")), 1u);
    EXPECT_EQ(onDisk.files.count(QStringLiteral("/new")), 1u);
}

// A log cut below its read position yields nothing and keeps its state until it grows past that position; what
// lies below is never read.
TEST_F(CodexSessionScannerTest, AShrunkLogKeepsItsStateUntilItGrowsPastIt) {
    const QString path = writeLog(QStringLiteral("2025/03/07"), sessionStart("S1"));
    append(path, tokenLine(100, 0, 10));
    auto scanner = makeScanner();
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));
    // A copy and not a reference, so it can still be compared after the next scan has run.
    const CodexFileState before = scanner->cache().files.at(path);

    // Leaves only the two opening lines, so the file ends below the stored read position.
    home.write(QStringLiteral(".codex/sessions/2025/03/07/rollout.jsonl"), sessionStart("S1"));
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));
    EXPECT_EQ(scanner->cache().files.at(path), before);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/metrics")).size(), 1);

    // Grown past the old position: only the bytes beyond it are read.
    const std::string padding(std::size_t(before.parsedBytes) - std::size_t(QFileInfo(path).size()), ' ');
    append(path, padding.substr(1));
    append(path, tokenLine(130, 0, 12));
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));
    const auto requests = server.requestsTo(QStringLiteral("/v1/metrics"));
    ASSERT_EQ(requests.size(), 2);
    using P = std::vector<std::pair<std::string, std::string>>;
    // The kept state still holds the totals 100 and 10, so 130 and 12 go out as 30 and 2 and not
    // in full.
    EXPECT_EQ(points(requests[1]), (P{{"input", "30"}, {"output", "2"}}));
}

// A scan without a key reads, prunes and saves, but sends, posts and commits nothing when it found events; they go
// once a key is held.
TEST_F(CodexSessionScannerTest, AScanWithoutAKeySendsAndCommitsNothing) {
    server.route("POST", QStringLiteral("/v1/usage/quota"), FakeResponse::json(200, "{}"));
    server.route("POST", QStringLiteral("/v1/instance/reset"), FakeResponse::json(200, "{}"));
    const QString path = writeLog(QStringLiteral("2025/03/07"), sessionStart("S1"));
    append(path, tokenLine(100, 40, 10));
    append(path, limitsLine("2025-03-07T10:00:00.000Z", 12.5, 3));
    auto scanner = makeScanner();
    tarnwick::test::runTask(scanner->resetAndRescan()); // never started: no key
    // Covers every endpoint: neither the reset, nor the metrics, nor the quota was sent.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(scanner->cache().files.empty());
    EXPECT_TRUE(cacheOnDisk().files.empty());
    // The scan did run and save its time, although it committed no state for the log.
    EXPECT_EQ(scanner->cache().lastScanUnixMs, clock.now().toMSecsSinceEpoch());

    // Starting gives the scanner its key. The log was never committed, so both its totals and its
    // rate limits go out now.
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));
    const auto requests = server.requestsTo(QStringLiteral("/v1/metrics"));
    ASSERT_EQ(requests.size(), 1);
    using P = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(points(requests[0]), (P{{"input", "60"}, {"cacheRead", "40"}, {"output", "10"}}));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/usage/quota")).size(), 1);
    EXPECT_EQ(cacheOnDisk().files.size(), 1u);
}

// A FIFO, or a link to one, among the logs is passed over without being opened for a blocking read.
TEST_F(CodexSessionScannerTest, AFifoAmongTheLogsHoldsNothing) {
    const QString path = writeLog(QStringLiteral("2025/03/07"), sessionStart("S1"));
    append(path, tokenLine(100, 40, 10));
    const QString folder = home.file(QStringLiteral(".codex/sessions/2025/03/07"));
    // Opening a FIFO for reading normally waits until someone writes to it, which would hang the
    // scan and this test with it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/fifo.jsonl")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file(QStringLiteral("elsewhere"))).constData(), 0600), 0);
    // The target lies outside the logs, so it can be reached only through the link; a check of the
    // link itself, without following it, would not see a FIFO.
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("elsewhere")), folder + QStringLiteral("/link.jsonl")));
    auto scanner = makeScanner();
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/metrics")).size(), 1);
    // Only the ordinary log has a state; the two others leave none behind.
    EXPECT_EQ(cacheOnDisk().files.size(), 1u);
    // One state goes through both direct calls, so the last check shows that neither moved its
    // read position.
    CodexFileState state;
    EXPECT_TRUE(CodexSessionScanner::parseNewLines(folder + QStringLiteral("/fifo.jsonl"), state).first.empty());
    EXPECT_TRUE(CodexSessionScanner::parseNewLines(folder + QStringLiteral("/link.jsonl"), state).first.empty());
    EXPECT_EQ(state, CodexFileState{});
}

// A scan that changed nothing but the time leaves the cache file as it is; a change writes it.
TEST_F(CodexSessionScannerTest, AnUnchangedScanWritesNothing) {
    const QString path = writeLog(QStringLiteral("2025/03/07"), sessionStart("S1"));
    append(path, tokenLine(100, 40, 10));
    auto scanner = makeScanner();
    ASSERT_NO_FATAL_FAILURE(startAndWait(*scanner));
    const ino_t written = inodeOf(cachePath());
    // Makes the scan time differ from the saved one; without this, equal contents alone could
    // explain why nothing was written.
    clock.advance(std::chrono::minutes(1));
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*scanner));
    EXPECT_EQ(inodeOf(cachePath()), written);
    // Also after a restart, which reads the file again.
    auto next = makeScanner();
    // The first scanner goes before the second one starts, so they never scan the same home at
    // once.
    scanner.reset();
    ASSERT_NO_FATAL_FAILURE(startAndWait(*next));
    EXPECT_EQ(inodeOf(cachePath()), written);

    append(path, tokenLine(150, 60, 25));
    ASSERT_NO_FATAL_FAILURE(wakeAndWait(*next));
    EXPECT_NE(inodeOf(cachePath()), written);
    // The skipped writes left the older time in the file; the first real change brings it up to
    // date along with the new state.
    EXPECT_EQ(cacheOnDisk().lastScanUnixMs, clock.now().toMSecsSinceEpoch());
}
