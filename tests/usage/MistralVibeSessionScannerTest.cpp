/*
 * Tests how sessions recorded on disk become metrics requests, and when the scanner remembers what
 * it has sent. Some tests call the scanner's static functions directly on a folder and a state.
 * The others write session files into a temporary home, run whole scans against a fake HTTP server
 * and then check the requests, the log lines and the cache file. The rule behind most of the
 * expected numbers is that a scan sends the difference between a session's totals and its cached
 * state, and that this state moves forward only once the server has accepted the request. Routes
 * and files therefore have to be in place before a scan starts.
 */
#include "usage/MistralVibeSessionScanner.h"

#include "platform/Preferences.h"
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

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>

#include <memory>

#include <sys/stat.h>

using namespace std::chrono_literals;
using nlohmann::json;
using tarnwick::ActivityMonitor;
using tarnwick::ClientPolicy;
using tarnwick::ClientPolicyLevel;
using tarnwick::ClientPolicyService;
using tarnwick::MistralVibeSessionScanner;
using tarnwick::VibeFolderState;
using tarnwick::VibeScannerCache;
using tarnwick::platform::Preferences;
using tarnwick::test::FakeHttpServer;
using tarnwick::test::FakeResponse;
using tarnwick::test::LogCapture;
using tarnwick::test::RecordedRequest;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

namespace {

const QString key = QStringLiteral("tw_vibe_test_key");
// The number in this line counts sessions, not metrics: one session that sends tokens, cost, lines
// and a session count together is still logged as 1 delta.
const QString forwarded200 = QStringLiteral("[Vibe] Forwarded 1 deltas — HTTP 200");

// The three counters are totals of the session so far, not increments. A test makes a session grow
// by writing larger totals: 1000 and then 1500 prompt tokens is a growth of 500.
json meta(const std::string &sessionId, std::int64_t prompt, std::int64_t completion, double cost) {
    return {{"session_id", sessionId},
            {"config", {{"model", "devstral"}}},
            {"stats",
             {{"session_prompt_tokens", prompt}, {"session_completion_tokens", completion}, {"session_cost", cost}}}};
}

// The arguments are JSON packed into a string inside the outer JSON, so line feeds in the content
// are escaped and the record stays on one physical line. The line feed added at the end is the
// only real one, and it is what makes the record a whole line for the scanner.
std::string writeFileLine(const std::string &content) {
    const json arguments = {{"path", "/tmp/a.txt"}, {"content", content}};
    return json{
               {"role", "assistant"},
               {"tool_calls", json::array({{{"function", {{"name", "write_file"}, {"arguments", arguments.dump()}}}}})}}
               .dump() +
           "\n";
}

// The metrics of the resource entries of a request, by session id: metric name -> list of (type, value).
struct Sent {
    std::string sessionId;
    // The values stay JSON so that their type is compared too: token counts arrive as strings such
    // as "1000", the cost as a number such as 0.05.
    std::map<std::string, std::map<std::string, json>> metrics;
};

// Keeps the order of the resource entries, so a test can check which session comes first. A body
// that is not JSON, or that lacks a key read through at(), throws and so fails the test.
std::vector<Sent> sentOf(const RecordedRequest &request) {
    std::vector<Sent> sent;
    const json body = json::parse(request.body.toStdString());
    for (const json &resource : body.at("resourceMetrics")) {
        Sent s;
        // The session id is found by position, as the second resource attribute, so changing the
        // order of attributes in the payload breaks this helper.
        s.sessionId = resource.at("resource").at("attributes")[1].at("value").at("stringValue");
        for (const json &metric : resource.at("scopeMetrics")[0].at("metrics")) {
            for (const json &point : metric.at("sum").at("dataPoints")) {
                const std::string type = point.at("attributes")[0].at("value").at("stringValue");
                // An integer point carries its value as a string, as the JSON form of OTLP does
                // for 64-bit integers; a double stays a number. Two points with the same metric
                // and type would leave only the later one.
                s.metrics[metric.at("name")][type] = point.contains("asInt") ? point.at("asInt") : point.at("asDouble");
            }
        }
        sent.push_back(std::move(s));
    }
    return sent;
}

class MistralVibeSessionScannerTest
    : public tarnwick::test::ScannerTestFixture<MistralVibeSessionScanner, VibeScannerCache> {
protected:
    MistralVibeSessionScannerTest()
        : ScannerTestFixture(key, QStringLiteral("mistral-vibe-scanner-cache.json")) {}

    // Starts one hour back and moves on by a full second with each writeMeta, so two writes within
    // the same millisecond still differ, and the times stay in the past for up to 3600 writes.
    qint64 clock = QDateTime::currentMSecsSinceEpoch() - 3'600'000;

    // Accepts metrics by default. A test that needs a failure, a delay or a dropped connection
    // routes the same path again, and the later route takes over.
    void SetUp() override { server.route("POST", QStringLiteral("/v1/metrics"), FakeResponse::json(200, "{}")); }

    QString sessions() const { return home.file(QStringLiteral(".vibe/logs/session")); }

    // Writes a meta.json with a modification time of its own, so every rewrite is seen as a change.
    QString writeMeta(const QString &folder, const json &value) {
        const QString path = home.write(QStringLiteral(".vibe/logs/session/%1/meta.json").arg(folder),
                                        QByteArray::fromStdString(value.dump()));
        // Setting a file time needs an open file. ReadWrite keeps the content just written,
        // whereas WriteOnly alone would truncate it.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        clock += 1000;
        EXPECT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(clock), QFileDevice::FileModificationTime));
        // Returns the session folder rather than the path of meta.json, because the folder is what
        // scanFolder takes and what the cache uses as its key.
        return sessions() + QLatin1Char('/') + folder;
    }
    // Append creates messages.jsonl when it is missing but not the folder around it, so writeMeta
    // has to run first for the same session.
    void appendMessages(const QString &folder, const std::string &text) const {
        QFile file(sessions() + QLatin1Char('/') + folder + QStringLiteral("/messages.jsonl"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray::fromStdString(text));
    }

    // Cache and home both lie in the temporary home, so a second scanner made within one test
    // reads the cache file the first one left. That is how the tests imitate a restart.
    MistralVibeSessionScanner::Options options() const {
        MistralVibeSessionScanner::Options o;
        o.ingestURL = server.url().toString();
        o.home = home.path();
        o.cachePath = cachePath();
        return o;
    }
    std::unique_ptr<MistralVibeSessionScanner> makeScanner() {
        return std::make_unique<MistralVibeSessionScanner>(monitor, policy, network, idle, options());
    }
};

} // namespace

// Only "~", a path starting with "~/" and an absolute path are taken from save_dir. Whatever else
// stands there, of the wrong type or in a file that does not parse, gives the default folder
// instead of an error.
TEST_F(MistralVibeSessionScannerTest, TheSessionFolderFollowsTheConfiguration) {
    const QString h = home.path();
    const QString fallback = h + QStringLiteral("/.vibe/logs/session");
    EXPECT_EQ(MistralVibeSessionScanner::sessionsDirectory(h), fallback); // no config.toml
    struct Case {
        const char *toml;
        QString folder;
    };
    // The value is not trimmed: " /var/tmp/vibe" starts with a space, so it is not absolute and
    // falls back. "~alice/logs" falls back too, since the tilde stands only for the home given.
    // The folder ~/vibe-logs is not created here, so a result does not depend on the folder
    // existing.
    const Case cases[] = {
        {"model = \"x\"\n", fallback},
        {"[session_logging]\nenabled = true\n", fallback},
        {"[session_logging]\nsave_dir = \"~/vibe-logs\"\n", h + QStringLiteral("/vibe-logs")},
        {"[session_logging]\nsave_dir = \"~\"\n", h},
        {"[session_logging]\nsave_dir = \"/var/tmp/vibe\"\n", QStringLiteral("/var/tmp/vibe")},
        {"[session_logging]\nsave_dir = \"logs/vibe\"\n", fallback},
        {"[session_logging]\nsave_dir = \" \t \"\n", fallback},
        {"[session_logging]\nsave_dir = \"\"\n", fallback},
        {"[session_logging]\nsave_dir = \" /var/tmp/vibe\"\n", fallback},
        {"[session_logging]\nsave_dir = \"~alice/logs\"\n", fallback},
        {"[session_logging]\nsave_dir = 5\n", fallback},
        {"session_logging = \"~/x\"\n", fallback},
        {"[session_logging\nsave_dir = \"~/x\"\n", fallback}, // not TOML
    };
    for (const Case &c : cases) {
        // Each case overwrites the same file, so this also relies on the configuration being read
        // anew on each call.
        home.write(QStringLiteral(".vibe/config.toml"), QByteArray(c.toml));
        EXPECT_EQ(MistralVibeSessionScanner::sessionsDirectory(h), c.folder) << c.toml;
    }
}

TEST_F(MistralVibeSessionScannerTest, OnlyVisibleFoldersWithAMetaFileAreVisitedInNameOrder) {
    // Written in the order b, a, so that the expected order can only come from sorting.
    writeMeta(QStringLiteral("b-session"), meta("b", 1, 1, 0));
    writeMeta(QStringLiteral("a-session"), meta("a", 1, 1, 0));
    writeMeta(QStringLiteral(".hidden"), meta("h", 1, 1, 0));
    home.mkdir(QStringLiteral(".vibe/logs/session/c-no-meta"));
    // Here meta.json is itself a folder. The listing asks only whether the name exists and
    // includes it; it is scanFolder that later turns such a session down.
    home.mkdir(QStringLiteral(".vibe/logs/session/d-meta-folder/meta.json"));
    home.write(QStringLiteral(".vibe/logs/session/0-plain-file"), "x");
    EXPECT_EQ(MistralVibeSessionScanner::sessionFolders(sessions()),
              (QStringList{sessions() + QStringLiteral("/a-session"), sessions() + QStringLiteral("/b-session"),
                           sessions() + QStringLiteral("/d-meta-folder")}));
    // A missing path and a plain file both give an empty list, so a home without sessions needs no
    // special case in the caller.
    EXPECT_TRUE(MistralVibeSessionScanner::sessionFolders(home.file(QStringLiteral("missing"))).isEmpty());
    EXPECT_TRUE(MistralVibeSessionScanner::sessionFolders(home.file(QStringLiteral(".vibe/logs/session/0-plain-file")))
                    .isEmpty());
}

TEST_F(MistralVibeSessionScannerTest, AFolderPassCountsWholeLinesOnly) {
    const QString folder = writeMeta(QStringLiteral("s1"), meta("s1", 1000, 200, 0.05));
    const std::string line = writeFileLine("one\ntwo\n");
    appendMessages(QStringLiteral("s1"), line + line.substr(0, 10)); // a half-written second line

    // An empty state means the folder has not been seen before, so the full totals count as growth
    // and the session as new.
    VibeFolderState state;
    auto delta = MistralVibeSessionScanner::scanFolder(folder, state);
    ASSERT_TRUE(delta);
    EXPECT_EQ(delta->inputTokens, 1000);
    EXPECT_EQ(delta->outputTokens, 200);
    EXPECT_EQ(delta->cost, 0.05);
    EXPECT_EQ(delta->locAdded, 2);
    EXPECT_EQ(delta->locRemoved, 0);
    EXPECT_TRUE(delta->isNewSession);
    // The position stops right after the last line feed, not at the end of the file. The 10 bytes
    // of the unfinished line are read again next time, once the rest has arrived.
    EXPECT_EQ(state.messagesParsedBytes, qint64(line.size()));
    EXPECT_EQ(state.metaMtimeMs, clock);

    // Half a line more: the folder is looked at again, but nothing is counted.
    appendMessages(QStringLiteral("s1"), line.substr(10, 10));
    EXPECT_FALSE(MistralVibeSessionScanner::scanFolder(folder, state));
    EXPECT_EQ(state.messagesParsedBytes, qint64(line.size()));

    // Its line feed arrives: it counts now.
    appendMessages(QStringLiteral("s1"), line.substr(20));
    // The pieces of 10 bytes, 10 bytes and the remainder now form one whole line, read from
    // position line.size(). The two added lines count once, while the tokens give 0 because the
    // total of 1000 is already in the state.
    delta = MistralVibeSessionScanner::scanFolder(folder, state);
    ASSERT_TRUE(delta);
    EXPECT_EQ(delta->locAdded, 2);
    EXPECT_EQ(delta->inputTokens, 0);
    EXPECT_FALSE(delta->isNewSession);
    EXPECT_EQ(state.messagesParsedBytes, qint64(2 * line.size()));

    // Unchanged: no delta, state as it was.
    const VibeFolderState before = state;
    EXPECT_FALSE(MistralVibeSessionScanner::scanFolder(folder, state));
    EXPECT_EQ(state, before);
}

TEST_F(MistralVibeSessionScannerTest, AFolderWithoutAReadableSessionIsLeftAsItWas) {
    // This meta.json is valid JSON but has no session id, so there is nothing to report growth
    // under. The state must stay untouched, or the session would be taken as seen once its id
    // appears.
    const QString folder = writeMeta(QStringLiteral("s1"), json{{"stats", json::object()}});
    VibeFolderState state;
    EXPECT_FALSE(MistralVibeSessionScanner::scanFolder(folder, state));
    EXPECT_EQ(state, VibeFolderState{});

    home.mkdir(QStringLiteral(".vibe/logs/session/s2/meta.json"));
    EXPECT_FALSE(MistralVibeSessionScanner::scanFolder(sessions() + QStringLiteral("/s2"), state));
    EXPECT_EQ(state, VibeFolderState{});

    // A damaged position counts from the start; missing messages count nothing but tokens still do.
    const QString s3 = writeMeta(QStringLiteral("s3"), meta("s3", 5, 0, 0));
    state.messagesParsedBytes = -40;
    const auto delta = MistralVibeSessionScanner::scanFolder(s3, state);
    ASSERT_TRUE(delta);
    EXPECT_EQ(delta->inputTokens, 5);
    EXPECT_EQ(delta->locAdded, 0);
    EXPECT_EQ(state.messagesParsedBytes, 0);
}

TEST_F(MistralVibeSessionScannerTest, ASessionGoesOutOnceAsMetrics) {
    writeMeta(QStringLiteral("s1"), meta("s1", 1000, 200, 0.05));
    appendMessages(QStringLiteral("s1"), writeFileLine("a\nb\n"));
    // Has to exist before the scanner runs: it notes the ids of entries already in the shared log
    // and collects only those added afterwards.
    LogCapture log;
    auto scanner = makeScanner();
    startAndWait(*scanner);

    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &request = server.requests().front();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.path, QStringLiteral("/v1/metrics"));
    EXPECT_EQ(request.header("x-api-key"), key.toUtf8());
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_FALSE(request.header("User-Agent").startsWith("Tarnwick/"));
    const auto sent = sentOf(request);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sessionId, "s1");
    EXPECT_EQ(sent[0].metrics.at("mistral_vibe.token.usage").at("input"), "1000");
    EXPECT_EQ(sent[0].metrics.at("mistral_vibe.token.usage").at("output"), "200");
    EXPECT_EQ(sent[0].metrics.at("mistral_vibe.cost.usage").at("usd"), 0.05);
    EXPECT_EQ(sent[0].metrics.at("mistral_vibe.lines_of_code.count").at("added"), "2");
    EXPECT_EQ(sent[0].metrics.at("mistral_vibe.session.count").at("count"), "1");
    EXPECT_EQ(log.count(forwarded200), 1);
    // A finished scan leaves a timer armed for the next one, 60 seconds later.
    EXPECT_EQ(scanner->armedInterval(), 60s);

    // Read back from the file rather than from the scanner, which shows that the state was stored
    // after the 200 and not merely held in memory.
    const VibeScannerCache onDisk = cacheOnDisk();
    ASSERT_EQ(onDisk.folders.size(), 1u);
    const VibeFolderState &state = onDisk.folders.begin()->second;
    EXPECT_EQ(onDisk.folders.begin()->first, sessions() + QStringLiteral("/s1"));
    EXPECT_TRUE(state.emittedSession);
    EXPECT_EQ(state.lastPromptTokens, 1000);
    EXPECT_GT(onDisk.lastScanUnixMs, 0);

    // Nothing new: nothing sent. Growth: only the growth, without a second session count.
    wakeAndWait(*scanner);
    EXPECT_EQ(server.requests().size(), 1);
    writeMeta(QStringLiteral("s1"), meta("s1", 1500, 260, 0.05));
    wakeAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 2);
    const auto grown = sentOf(server.requests()[1]);
    ASSERT_EQ(grown.size(), 1u);
    // Compares the whole map, so metrics without growth must be left out rather than sent as zero.
    // Input is 1500 - 1000 = 500 and output 260 - 200 = 60; cost, lines and session count have not
    // changed and are absent.
    EXPECT_EQ(grown[0].metrics, (std::map<std::string, std::map<std::string, json>>{
                                    {"mistral_vibe.token.usage", {{"input", "500"}, {"output", "60"}}}}));
    EXPECT_EQ(log.count(forwarded200), 2);
}

TEST_F(MistralVibeSessionScannerTest, AFailedForwardIsSentAgainWithTheNextGrowth) {
    writeMeta(QStringLiteral("s1"), meta("s1", 100, 10, 0));
    server.route("POST", QStringLiteral("/v1/metrics"), FakeResponse::json(500, "{}"));
    LogCapture log;
    auto scanner = makeScanner();
    startAndWait(*scanner);
    EXPECT_EQ(log.count(QStringLiteral("[Vibe] Forwarded 1 deltas — HTTP 500")), 1);
    // A 500 stores no folder state at all, so the next scan compares with nothing and not with the
    // totals it tried to send.
    EXPECT_TRUE(cacheOnDisk().folders.empty());

    writeMeta(QStringLiteral("s1"), meta("s1", 150, 10, 0));
    writeMeta(QStringLiteral("s2"), meta("s2", 7, 0, 0));
    server.route("POST", QStringLiteral("/v1/metrics"), FakeResponse::json(200, "{}"));
    wakeAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 2);
    const auto sent = sentOf(server.requests()[1]);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].sessionId, "s1");
    // 150 and not 50: the first 100 tokens never counted as sent, so they go again together with
    // the growth. The session count is repeated for the same reason.
    EXPECT_EQ(sent[0].metrics.at("mistral_vibe.token.usage").at("input"), "150");
    EXPECT_EQ(sent[0].metrics.at("mistral_vibe.session.count").at("count"), "1");
    EXPECT_EQ(sent[1].sessionId, "s2");
    EXPECT_EQ(log.count(QStringLiteral("[Vibe] Forwarded 2 deltas — HTTP 200")), 1);
    EXPECT_EQ(cacheOnDisk().folders.size(), 2u);
}

TEST_F(MistralVibeSessionScannerTest, AnUnreachableServiceIsLoggedAndNothingIsCommitted) {
    writeMeta(QStringLiteral("s1"), meta("s1", 100, 10, 0));
    // Without a response there is no status to log, so this failure has a log line of its own,
    // unlike the HTTP 500 case.
    server.route("POST", QStringLiteral("/v1/metrics"), FakeResponse::dropConnection());
    LogCapture log;
    auto scanner = makeScanner();
    startAndWait(*scanner);
    EXPECT_EQ(log.startingWith(QStringLiteral("[Vibe] Forward failed: ")).size(), 1);
    EXPECT_TRUE(cacheOnDisk().folders.empty());
}

TEST_F(MistralVibeSessionScannerTest, NothingGoesOutWhileThePolicyBlocks) {
    writeMeta(QStringLiteral("s1"), meta("s1", 100, 10, 0));
    policy.apply(ClientPolicy{ClientPolicyLevel::block, std::nullopt, std::nullopt});
    LogCapture log;
    auto scanner = makeScanner();
    startAndWait(*scanner);
    writeMeta(QStringLiteral("s1"), meta("s1", 130, 10, 0));
    wakeAndWait(*scanner);
    EXPECT_TRUE(server.requests().isEmpty());
    // Both scans ran and both held their request back, one line each. Nothing was committed
    // meanwhile, which is why the later request carries the full 130 and not just the last 30.
    EXPECT_EQ(log.count(QStringLiteral("[Vibe] Skipping forward: client policy is block")), 2);

    policy.apply(ClientPolicy{ClientPolicyLevel::ok, std::nullopt, std::nullopt});
    wakeAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 1);
    const auto sent = sentOf(server.requests()[0]);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].metrics.at("mistral_vibe.token.usage").at("input"), "130");
}

TEST_F(MistralVibeSessionScannerTest, VanishedFoldersLeaveTheCache) {
    const QString gone = writeMeta(QStringLiteral("s1"), meta("s1", 1, 0, 0));
    writeMeta(QStringLiteral("s2"), meta("s2", 1, 0, 0));
    auto scanner = makeScanner();
    startAndWait(*scanner);
    ASSERT_EQ(cacheOnDisk().folders.size(), 2u);
    ASSERT_TRUE(QDir(gone).removeRecursively());
    // This scan has no growth to send, yet the removed folder must still leave the cache file, so
    // dropping entries cannot depend on a request going out.
    wakeAndWait(*scanner);
    EXPECT_EQ(cacheOnDisk().folders.size(), 1u);
    EXPECT_EQ(scanner->cache().folders.count(gone), 0u);
}

TEST_F(MistralVibeSessionScannerTest, TheCacheCarriesOverToTheNextLaunch) {
    writeMeta(QStringLiteral("s1"), meta("s1", 100, 10, 0));
    {
        // The inner scope destroys the first scanner before the next one is made, so the second
        // can know the session only from the file.
        auto scanner = makeScanner();
        startAndWait(*scanner);
    }
    auto again = makeScanner();
    startAndWait(*again);
    EXPECT_EQ(server.requests().size(), 1);

    // A damaged file starts from the empty cache: everything goes again.
    home.write(QStringLiteral(".cache/Tarnwick/mistral-vibe-scanner-cache.json"), "{\"folders\":{}}");
    // The previous scanner is still alive with its own cache in memory. Only a new one reads the
    // overwritten file, so the second request must come from it.
    auto fresh = makeScanner();
    startAndWait(*fresh);
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(MistralVibeSessionScannerTest, TriggersDuringAForwardNeverSendTheSameGrowthTwice) {
    writeMeta(QStringLiteral("s1"), meta("s1", 100, 10, 0));
    FakeResponse slow = FakeResponse::json(200, "{}");
    // Keeps the first request open long enough for the triggers below to arrive while its scan is
    // still running.
    slow.delay = 300ms;
    server.route("POST", QStringLiteral("/v1/metrics"), slow);
    auto scanner = makeScanner();
    scanner->start(key);
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(scanner->isScanning());

    // Three triggers follow during one forward: two from the monitor and a second start. Run
    // separately they would make four scans in all; the test expects two.
    monitor.prepareForSleep(false);
    monitor.prepareForSleep(false);
    scanner->start(key);
    // Until the cycle's run has ended: a folded follow-up would run within it.
    waitForScans(*scanner, 2);

    // The triggers folded into one follow-up scan, which found the growth already committed.
    EXPECT_EQ(scanner->cycle().completedScans(), 2u);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(scanner->armedInterval(), 60s);
}

TEST_F(MistralVibeSessionScannerTest, ResetAndRescanDuringAForwardWaitsForItsOwnScan) {
    writeMeta(QStringLiteral("s1"), meta("s1", 100, 10, 0));
    FakeResponse slow = FakeResponse::json(200, "{}");
    slow.delay = 300ms;
    server.route("POST", QStringLiteral("/v1/metrics"), slow);
    server.route("POST", QStringLiteral("/v1/instance/reset"), FakeResponse::json(200, "{}"));
    auto scanner = makeScanner();
    scanner->start(key);
    ASSERT_TRUE(server.waitForRequests(1));
    // Called while the first forward still waits for its answer. Were the rescan folded into that
    // running scan, the task would end without the session having been sent again after the reset.
    runTask(scanner->resetAndRescan(), 30s);
    EXPECT_EQ(scanner->cycle().completedScans(), 2u);
    // The first scan's forward, the reset, and the rescan's forward with the whole session again.
    ASSERT_EQ(server.requestsTo(QStringLiteral("/v1/metrics")).size(), 2);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/instance/reset")).size(), 1);
    const auto sent = sentOf(server.requestsTo(QStringLiteral("/v1/metrics"))[1]);
    ASSERT_EQ(sent.size(), 1u);
    // The first scan commits these 100 tokens when its slow answer arrives. Seeing 100 again, and
    // not an empty growth, shows that the reset cleared that commit before the rescan compared
    // totals.
    EXPECT_EQ(sent[0].metrics.at("mistral_vibe.token.usage").at("input"), "100");
    EXPECT_EQ(cacheOnDisk().folders.size(), 1u);
}

TEST_F(MistralVibeSessionScannerTest, ResetAndRescanSendsEverySessionAsNew) {
    writeMeta(QStringLiteral("s1"), meta("s1", 100, 10, 0));
    writeMeta(QStringLiteral("s2"), meta("s2", 20, 2, 0));
    // A reset may be answered with 204 and no body; that counts as success just like the 200 used
    // in the test above.
    server.route("POST", QStringLiteral("/v1/instance/reset"), FakeResponse::json(204, ""));
    LogCapture log;
    auto scanner = makeScanner();
    startAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 1);
    const auto armed = scanner->armedInterval();

    runTask(scanner->resetAndRescan(), 30s);
    // Three requests in a fixed order: the first metrics, the reset, then the metrics again.
    // Sending the metrics before the reset would let the server wipe what it had just received.
    ASSERT_EQ(server.requests().size(), 3);
    const RecordedRequest &reset = server.requests()[1];
    EXPECT_EQ(reset.path, QStringLiteral("/v1/instance/reset"));
    EXPECT_EQ(reset.header("x-api-key"), key.toUtf8());
    EXPECT_FALSE(reset.hasHeader("Content-Type"));
    EXPECT_TRUE(reset.body.isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("[Vibe] server reset — HTTP 204")), 1);

    const auto sent = sentOf(server.requests()[2]);
    ASSERT_EQ(sent.size(), 2u);
    for (const Sent &s : sent) {
        EXPECT_EQ(s.metrics.at("mistral_vibe.session.count").at("count"), "1") << s.sessionId;
    }
    EXPECT_EQ(sent[0].metrics.at("mistral_vibe.token.usage").at("input"), "100");
    // The rescan does not change the schedule: the interval is the one armed before it.
    EXPECT_EQ(scanner->armedInterval(), armed);
}

TEST_F(MistralVibeSessionScannerTest, ResetAndRescanWithoutAKeyEmptiesTheCacheAndSendsNothing) {
    writeMeta(QStringLiteral("s1"), meta("s1", 100, 10, 0));
    {
        auto scanner = makeScanner();
        startAndWait(*scanner);
    }
    ASSERT_EQ(cacheOnDisk().folders.size(), 1u);
    // Forgets the request that filled the cache, so the counts below start from zero.
    server.clearRequests();

    // This scanner has not been started and so holds no key, although the cache file it finds is
    // full.
    auto scanner = makeScanner();
    runTask(scanner->resetAndRescan(), 30s);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(cacheOnDisk().folders.empty()); // read, but not committed
    // Only a started scanner keeps a timer; a rescan on its own must not begin periodic scans.
    EXPECT_FALSE(scanner->armedInterval());

    startAndWait(*scanner); // with a key, the whole session goes again
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(sentOf(server.requests()[0])[0].metrics.at("mistral_vibe.session.count").at("count"), "1");
}

TEST_F(MistralVibeSessionScannerTest, StopDuringAForwardCommitsNothingAndLeavesNoTimer) {
    writeMeta(QStringLiteral("s1"), meta("s1", 100, 10, 0));
    FakeResponse slow = FakeResponse::json(200, "{}");
    // Far longer than the test should take, so the forward ends because of stop() and not because
    // an answer came.
    slow.delay = 20s;
    server.route("POST", QStringLiteral("/v1/metrics"), slow);
    LogCapture log;
    auto scanner = makeScanner();
    scanner->start(key);
    ASSERT_TRUE(server.waitForRequests(1));
    scanner->stop();
    EXPECT_FALSE(scanner->apiKey());
    // The scan still counts as completed after stop(). Its aborted request is logged as a failed
    // forward, and it must neither commit nor arm the timer on its way out.
    waitForScans(*scanner, 1);
    EXPECT_FALSE(scanner->armedInterval());
    EXPECT_EQ(log.startingWith(QStringLiteral("[Vibe] Forward failed: ")).size(), 1);
    EXPECT_TRUE(cacheOnDisk().folders.empty());
}

TEST_F(MistralVibeSessionScannerTest, WithoutSessionsNothingIsSentAndTheCacheIsStamped) {
    auto scanner = makeScanner();
    startAndWait(*scanner);
    EXPECT_TRUE(server.requests().isEmpty());
    // The first scan writes a cache file even when it found no folders, and with it the time of
    // the scan.
    EXPECT_GT(cacheOnDisk().lastScanUnixMs, 0);
    EXPECT_EQ(scanner->armedInterval(), 60s);
}

TEST_F(MistralVibeSessionScannerTest, ACacheThatCannotBeWrittenIsKeptInMemory) {
    home.mkdir(QStringLiteral(".cache/Tarnwick/mistral-vibe-scanner-cache.json")); // a folder where the file goes
    writeMeta(QStringLiteral("s1"), meta("s1", 1000, 200, 0.05));
    const QString gone = writeMeta(QStringLiteral("s2"), meta("s2", 1, 0, 0));
    auto scanner = makeScanner();
    startAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(scanner->cache().folders.size(), 2u);
    EXPECT_GT(scanner->cache().lastScanUnixMs, 0); // the cache came back from the writer stamped

    ASSERT_TRUE(QDir(gone).removeRecursively());
    wakeAndWait(*scanner);
    // The file could not hold the state, so only the copy in memory prevents the session from
    // going out twice. After a restart that copy would be gone.
    EXPECT_EQ(server.requests().size(), 1); // what was sent is remembered in memory
    EXPECT_EQ(scanner->cache().folders.count(gone), 0u);
}

namespace {

// Serves to detect a rewrite: a file replaced by a new one gets another inode, while writing into
// the existing file would keep it. If stat fails the check is recorded and 0 is returned, as the
// struct starts zeroed.
ino_t inodeOf(const QString &path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_ino;
}

// Opening a FIFO for reading normally blocks until a writer appears, and these tests have none, so
// a scanner that opened it plainly would hang.
void makeFifo(const QString &path) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

} // namespace

// A FIFO, or a link to one, in place of a session's files or of the configuration is passed over without a
// blocking open: the folder counts as unreadable, missing messages count nothing, the configuration as absent.
TEST_F(MistralVibeSessionScannerTest, AFifoInPlaceOfAFileHoldsNothing) {
    home.mkdir(QStringLiteral(".vibe/logs/session/fifo-meta"));
    makeFifo(sessions() + QStringLiteral("/fifo-meta/meta.json"));
    home.mkdir(QStringLiteral(".vibe/logs/session/linked-meta"));
    // The FIFO lies outside the session folder and only a link leads to it, so the scanner has to
    // judge the target and not the link itself.
    makeFifo(home.file(QStringLiteral("elsewhere")));
    ASSERT_TRUE(
        QFile::link(home.file(QStringLiteral("elsewhere")), sessions() + QStringLiteral("/linked-meta/meta.json")));
    for (const char *folder : {"fifo-meta", "linked-meta"}) {
        VibeFolderState state;
        EXPECT_FALSE(
            MistralVibeSessionScanner::scanFolder(sessions() + QLatin1Char('/') + QLatin1String(folder), state))
            << folder;
        EXPECT_EQ(state, VibeFolderState{});
    }

    const QString s1 = writeMeta(QStringLiteral("s1"), meta("s1", 5, 0, 0));
    // Only the messages are unreadable here. The tokens come from meta.json and still count as 5,
    // while the lines stay 0 and the position does not move.
    makeFifo(s1 + QStringLiteral("/messages.jsonl"));
    VibeFolderState state;
    const auto delta = MistralVibeSessionScanner::scanFolder(s1, state);
    ASSERT_TRUE(delta);
    EXPECT_EQ(delta->inputTokens, 5);
    EXPECT_EQ(delta->locAdded, 0);
    EXPECT_EQ(state.messagesParsedBytes, 0);

    makeFifo(home.file(QStringLiteral(".vibe/config.toml")));
    EXPECT_EQ(MistralVibeSessionScanner::sessionsDirectory(home.path()), sessions());

    // A whole scan over them finishes and sends the one readable session.
    auto scanner = makeScanner();
    // Getting past this line is part of the test, since one blocking open would stop the scan. Of
    // the three folders only s1 has a readable meta.json.
    startAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(sentOf(server.requests().front()).at(0).sessionId, "s1");
}

// A scan that changed nothing but the time leaves the cache file as it is, also after a restart; a change writes it.
TEST_F(MistralVibeSessionScannerTest, AnUnchangedScanWritesNothing) {
    writeMeta(QStringLiteral("s1"), meta("s1", 1000, 200, 0.05));
    auto scanner = makeScanner();
    startAndWait(*scanner);
    // The baseline for the comparisons below: the same inode later means the cache file was not
    // replaced in between.
    const ino_t written = inodeOf(cachePath());
    wakeAndWait(*scanner);
    EXPECT_EQ(inodeOf(cachePath()), written);
    // Ends the first scanner before the next one loads the file, so that the unchanged scan after
    // a restart is tested with a freshly read cache.
    scanner.reset();
    auto next = makeScanner();
    startAndWait(*next);
    EXPECT_EQ(inodeOf(cachePath()), written);

    writeMeta(QStringLiteral("s1"), meta("s1", 1500, 200, 0.05));
    wakeAndWait(*next);
    // The prompt total rose from 1000 to 1500, so the state differs and the file must be replaced,
    // now holding 1500.
    EXPECT_NE(inodeOf(cachePath()), written);
    EXPECT_EQ(cacheOnDisk().folders.begin()->second.lastPromptTokens, 1500);
}
