/*
 * Drives a session scanner from end to end against a fake HTTP server and a temporary home folder.
 * A typical test writes JSONL logs below .claude/projects, starts or wakes the scanner, and then
 * checks the recorded POST bodies, the captured log lines, the cache on disk and the armed timer.
 * The fixture's server, home, policy, idle source and preferences are shared by the scanners of
 * one test, so a second scanner picks up the cache the first one left. Logs, routes and
 * preferences therefore have to be in place before the scan that should see them. A few tests skip
 * the scan and call the static helpers for deduplication, preferences and worktree folders
 * directly.
 */
#include "usage/ClaudeSessionScanner.h"

#include "platform/Preferences.h"
#include "service/ClientPolicyService.h"
#include "usage/ActivityMonitor.h"
#include "usage/ClaudeProjectFolder.h"
#include "usage/ClaudeSessionFileReader.h"

#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "RunTask.h"
#include "ScannerTestFixture.h"
#include "TempHome.h"
#include "UsageTestDoubles.h"
#include "UsageTestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QThreadPool>

#include <map>
#include <memory>

#include <sys/stat.h>

using namespace std::chrono_literals;
using nlohmann::json;
using tarnwick::ActivityMonitor;
using tarnwick::ClaudeFileState;
using tarnwick::ClaudeProjectFolder;
using tarnwick::ClaudeScannerCache;
using tarnwick::ClaudeSessionScanner;
using tarnwick::ClientPolicy;
using tarnwick::ClientPolicyLevel;
using tarnwick::ClientPolicyService;
using tarnwick::DiskAccess;
using tarnwick::SessionImportItem;
using tarnwick::Worktree;
using tarnwick::platform::Preferences;
using tarnwick::test::FakeHttpServer;
using tarnwick::test::FakeResponse;
using tarnwick::test::LogCapture;
using tarnwick::test::RecordedRequest;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using tarnwick::test::waitForQueuedEvents;
using tarnwick::test::waitUntil;

namespace {

const QString key = QStringLiteral("tw_scanner_test_key");
const QString alice = QStringLiteral("/home/alice");
// Folder name for /home/alice/code/app with the slashes turned into dashes. With alice as the home
// folder, the scanner cuts the leading "-home-alice-" and reports "code-app" as the project path.
const QString appFolder = QStringLiteral("-home-alice-code-app");

// One assistant answer: 12 in, 3 out, 100 read from the cache, 40 written to it (30 of them for an hour), and a
// Write call on /f.
QByteArray assistantLine(const QString &sessionId, int input = 12, int output = 3) {
    // The tool id, timestamp and model are the same in every line this builds, so tests tell logs
    // apart by session id and by the input and output counts alone.
    json line = {
        {"type", "assistant"},
        {"sessionId", sessionId.toStdString()},
        {"timestamp", "2025-03-07T10:00:00.000Z"},
        {"message",
         {{"model", "claude-test-1"},
          {"usage",
           {{"input_tokens", input},
            {"output_tokens", output},
            {"cache_read_input_tokens", 100},
            {"cache_creation_input_tokens", 40},
            {"cache_creation", {{"ephemeral_1h_input_tokens", 30}}}}},
          {"content",
           json::array({{{"type", "tool_use"}, {"id", "tu1"}, {"name", "Write"}, {"input", {{"file_path", "/f"}}}}})}}},
    };
    // The trailing newline ends the JSONL record, which lets tests join several results or append
    // one to an existing log without gluing two objects together.
    return QByteArray::fromStdString(line.dump()) + '\n';
}

// Both parse() and at() throw on a body that is not JSON or has no "sessions" key, so a malformed
// upload fails the test here instead of looking like an empty list.
json sessionsOf(const RecordedRequest &request) {
    return json::parse(request.body.toStdString()).at("sessions");
}

// Binds the shared scanner fixture to this scanner and its cache type, and adds the server route,
// log writing and options that the tests have in common. The scanners built here hold on to
// fixture members, so they must not outlive the test.
class ClaudeSessionScannerTest : public tarnwick::test::ScannerTestFixture<ClaudeSessionScanner, ClaudeScannerCache> {
protected:
    // The base gets the API key that scans are started with and the name of the cache file.
    ClaudeSessionScannerTest()
        : ScannerTestFixture(key, QStringLiteral("claude-scanner-cache.json")) {}

    // Read through the isConnected callback at the moment the scanner asks, so a test can flip it
    // between two scans of the same scanner.
    bool connected = true;
    // Counts only the requests answered by the acceptEverything() handler. Once a test installs
    // another route for the same path, this number stands still.
    int accepted = 0;

    void SetUp() override { acceptEverything(); }

    // Installs the default reply, which reports as many imported sessions as the request carried.
    // Tests that replaced the route call it again to let the next upload succeed.
    void acceptEverything() {
        server.route("POST", QStringLiteral("/v1/import/sessions"), [this](const RecordedRequest &request) {
            ++accepted;
            const auto count = sessionsOf(request).size();
            return FakeResponse::json(200, QByteArray::fromStdString(json{{"imported_sessions", count}}.dump()));
        });
    }

    QString projects() const { return home.file(QStringLiteral(".claude/projects")); }

    // The name may contain subfolders: "S1/subagents/agent-a.jsonl" puts a subagent log below the
    // folder of its parent session.
    QString writeLog(const QString &folder, const QString &name, const QByteArray &bytes) const {
        return home.write(QStringLiteral(".claude/projects/%1/%2").arg(folder, name), bytes);
    }
    void appendLog(const QString &path, const QByteArray &bytes) const {
        QFile file(path);
        // A failed ASSERT leaves only this helper, not the calling test. The failure is still
        // recorded, but the test goes on with an unchanged log.
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }

    // The home folder given here is only used to shorten project names and find worktrees; the
    // logs come from projectsDir in the temporary home. That is why most tests can pretend to be
    // alice without such a folder existing.
    ClaudeSessionScanner::Options options(const QString &homeDir = alice) const {
        ClaudeSessionScanner::Options o;
        o.ingestURL = server.url().toString();
        o.projectsDir = projects();
        o.cachePath = cachePath();
        o.home = homeDir;
        // Captures the fixture and not the current value, which is what makes later changes to the
        // flag visible to a scanner already built.
        o.isConnected = [this] { return connected; };
        o.threads = 2;
        return o;
    }

    // Calling this twice in one test gives two scanners on the same cache path, which is how the
    // tests imitate a restart of the app.
    std::unique_ptr<ClaudeSessionScanner> makeScanner(const QString &homeDir = alice) {
        return std::make_unique<ClaudeSessionScanner>(monitor, policy, network, idle, defaults, options(homeDir));
    }
};

} // namespace

TEST_F(ClaudeSessionScannerTest, OneSessionGoesOutWithItsFigures) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    auto scanner = makeScanner();
    startAndWait(*scanner);

    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &request = server.requests().front();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.path, QStringLiteral("/v1/import/sessions"));
    EXPECT_EQ(request.header("x-api-key"), key.toUtf8());
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    // The client's own product prefix must not appear in the User-Agent of these uploads.
    EXPECT_FALSE(request.header("User-Agent").startsWith("Tarnwick/"));

    const json sessions = sessionsOf(request);
    ASSERT_EQ(sessions.size(), 1u);
    const json &s = sessions[0];
    EXPECT_EQ(s.at("session_id"), "S1");
    EXPECT_EQ(s.at("project_path"), "code-app");
    EXPECT_EQ(s.at("is_subagent"), false);
    EXPECT_FALSE(s.contains("parent_session_id"));
    EXPECT_EQ(s.at("started_at"), "2025-03-07T10:00:00.000Z");
    EXPECT_EQ(s.at("input_tokens"), 12);
    EXPECT_EQ(s.at("output_tokens"), 3);
    EXPECT_EQ(s.at("cache_read_tokens"), 100);
    // The 40 tokens written to the cache already include the 30 kept for an hour, so the two
    // figures overlap and must not be added together.
    EXPECT_EQ(s.at("cache_creation_tokens"), 40);
    EXPECT_EQ(s.at("cache_creation_1h_tokens"), 30);
    EXPECT_EQ(s.at("subagent_count"), 0);
    EXPECT_EQ(s.at("subagent_tokens"), 0);
    EXPECT_EQ(s.at("execution_turns"), 1);
    EXPECT_EQ(s.at("tool_call_count"), 1);
    EXPECT_EQ(s.at("tool_error_count"), 0);
    // Counts the one path, /f, that the Write call names.
    EXPECT_EQ(s.at("files_modified_count"), 1);
    EXPECT_EQ(s.at("primary_model"), "claude-test-1");
    ASSERT_EQ(s.at("tool_calls").size(), 1u);
    EXPECT_EQ(s.at("tool_calls")[0].at("tool_name"), "Write");
    EXPECT_EQ(s.at("tool_calls")[0].at("is_error"), false);
    EXPECT_EQ(s.at("tool_calls")[0].at("file_path"), "/f");
    ASSERT_EQ(s.at("model_usage").size(), 1u);
    EXPECT_EQ(s.at("model_usage")[0].at("model"), "claude-test-1");
    EXPECT_EQ(s.at("model_usage")[0].at("cache_creation_1h_tokens"), 30);

    // Marked as sent, and saved.
    const ClaudeScannerCache saved = cacheOnDisk();
    ASSERT_EQ(saved.files.size(), 1u);
    // Only input and output count towards the uploaded mark: 12 + 3 = 15. The 100 cache reads and
    // 40 cache writes are left out. Other tests rely on this sum when they prepare a cache by
    // hand.
    EXPECT_EQ(saved.files.begin()->second.lastUploadedTokens, 15);
    EXPECT_GT(saved.lastScanUnixMs, 0);
    // Masks the group and other read bits, and both must be clear, because the cache holds prompts
    // and file paths taken from the sessions.
    EXPECT_EQ(QFileInfo(cachePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST_F(ClaudeSessionScannerTest, ARescanWithNothingNewSendsNothing) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    auto scanner = makeScanner();
    startAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 1);

    // The wake rescans with the state in memory, and the start after it goes through the file.
    // Both routes have to recognise the session as already sent.
    wakeAndWait(*scanner);
    startAndWait(*scanner); // reloads the cache file as well
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ClaudeSessionScannerTest, NewLinesSendTheRunningTotals) {
    const QString log = writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    auto scanner = makeScanner();
    startAndWait(*scanner);
    // The appended line adds 5 in and 7 out. The second upload carries totals, 12 + 5 = 17 and 3 +
    // 7 = 10, and not the difference, so the service can replace its record of the session.
    appendLog(log, assistantLine(QStringLiteral("S1"), 5, 7));
    wakeAndWait(*scanner);

    ASSERT_EQ(server.requests().size(), 2);
    const json s = sessionsOf(server.requests()[1])[0];
    EXPECT_EQ(s.at("input_tokens"), 17);
    EXPECT_EQ(s.at("output_tokens"), 10);
    EXPECT_EQ(s.at("execution_turns"), 2);
}

TEST_F(ClaudeSessionScannerTest, TheCacheIsReloadedByANewScanner) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    {
        // The inner scope destroys the first scanner before the second exists, which leaves the
        // cache file as the only way for the second to know what was sent.
        auto first = makeScanner();
        startAndWait(*first);
    }
    ASSERT_EQ(server.requests().size(), 1);
    auto second = makeScanner();
    startAndWait(*second);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(second->cache().files.size(), 1u);
}

// The scan is done before its cache is written; a scanner that goes then (the app quitting) still leaves the
// cache on disk for the next launch, which sends nothing again.
TEST_F(ClaudeSessionScannerTest, AScannerGoneRightAfterItsScanLeavesTheCacheWritten) {
    for (int i = 0; i < 200; ++i) {
        // Padding to three digits keeps the names in numeric order; 200 logs also make the cache
        // large enough for its writing to take some time.
        const QString id = QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
        writeLog(appFolder, id + QStringLiteral(".jsonl"), assistantLine(id));
    }
    {
        auto first = makeScanner();
        first->start(key);
        // Waits for the end of the scan alone and then leaves the scope at once, so the scanner is
        // destroyed while its save may still be under way. Waiting for the save here would take
        // away the case being tested.
        ASSERT_TRUE(waitUntil([&] { return first->cycle().completedScans() >= 1 && !first->isScanning(); }, 30s));
    }
    // The write may still be running on the global thread pool after its scanner is gone. Reading
    // the cache before the pool is empty would race with it.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(cacheOnDisk().files.size(), 200u);
    auto second = makeScanner();
    startAndWait(*second);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(second->cache().files.size(), 200u);
}

TEST_F(ClaudeSessionScannerTest, ManySessionsGoOutInBatchesOf500) {
    for (int i = 0; i < 1200; ++i) {
        // Four digits with leading zeros make name order equal number order, so the test can say
        // which session opens the first batch and which one closes the last.
        const QString id = QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0'));
        writeLog(appFolder, id + QStringLiteral(".jsonl"), assistantLine(id));
    }
    auto scanner = makeScanner();
    startAndWait(*scanner);

    // 1200 sessions split into 500, 500 and 200. The batch size is a limit and the last request
    // carries the remainder.
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(sessionsOf(server.requests()[0]).size(), 500u);
    EXPECT_EQ(sessionsOf(server.requests()[1]).size(), 500u);
    EXPECT_EQ(sessionsOf(server.requests()[2]).size(), 200u);
    EXPECT_EQ(sessionsOf(server.requests()[0])[0].at("session_id"), "S0000");
    // Index 199 of the third batch is session number 500 + 500 + 199 = 1199, the last one written.
    // This shows that order is kept across the batch borders.
    EXPECT_EQ(sessionsOf(server.requests()[2])[199].at("session_id"), "S1199");

    wakeAndWait(*scanner);
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_F(ClaudeSessionScannerTest, ARefusedBatchIsLoggedAndEverythingGoesAgain) {
    for (int i = 0; i < 1200; ++i) {
        const QString id = QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0'));
        writeLog(appFolder, id + QStringLiteral(".jsonl"), assistantLine(id));
    }
    int calls = 0;
    server.route("POST", QStringLiteral("/v1/import/sessions"), [&](const RecordedRequest &) {
        ++calls;
        // Only the second request is refused. Calls 4 to 6 belong to the next scan and succeed, so
        // the same route serves both halves of the test.
        return calls == 2 ? FakeResponse::text(500, "server says no") : FakeResponse::json(200, "{}");
    });
    LogCapture log;
    auto scanner = makeScanner();
    startAndWait(*scanner);

    ASSERT_EQ(server.requests().size(), 3); // the third still went
    EXPECT_EQ(log.count(QStringLiteral("[ClaudeScanner] Upload refused — HTTP 500 server says no")), 1);
    // The accepted replies are "{}", which has no imported_sessions field, and a missing number is
    // logged as 0.
    EXPECT_EQ(log.count(QStringLiteral("[ClaudeScanner] Uploaded batch — HTTP 200, imported=0")), 2);
    // One refused batch leaves every session of the scan unmarked, even the 700 in the two
    // accepted batches. Marking is done for the scan as a whole, so the service must be able to
    // take the same session twice.
    for (const auto &[path, state] : cacheOnDisk().files) {
        EXPECT_EQ(state.lastUploadedTokens, 0) << path.toStdString();
    }

    // Nothing changed on disk, yet all 1200 sessions go again in three more requests because none
    // was marked. After that success the following wake adds none.
    wakeAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 6);
    EXPECT_EQ(sessionsOf(server.requests()[3]).size(), 500u);
    EXPECT_EQ(sessionsOf(server.requests()[5]).size(), 200u);

    wakeAndWait(*scanner);
    EXPECT_EQ(server.requests().size(), 6);
}

TEST_F(ClaudeSessionScannerTest, TheAcceptedReplyIsLoggedAsTheServiceAnswered) {
    // A JSON object gives an imported count, with 0 when the field is missing or is not a number.
    // A reply that is an array, empty or not JSON gives the line without a count. In each case the
    // status 200 alone decides that the batch was accepted.
    const struct {
        QByteArray body;
        QString line;
    } cases[] = {
        {R"({"imported_sessions":3})", QStringLiteral("[ClaudeScanner] Uploaded batch — HTTP 200, imported=3")},
        {R"({"imported_sessions":"3"})", QStringLiteral("[ClaudeScanner] Uploaded batch — HTTP 200, imported=0")},
        {R"({})", QStringLiteral("[ClaudeScanner] Uploaded batch — HTTP 200, imported=0")},
        {R"([1])", QStringLiteral("[ClaudeScanner] Uploaded batch — HTTP 200")},
        {"", QStringLiteral("[ClaudeScanner] Uploaded batch — HTTP 200")},
        {"not json", QStringLiteral("[ClaudeScanner] Uploaded batch — HTTP 200")},
    };
    int round = 0;
    for (const auto &c : cases) {
        // Each case gets its own logs and cache. With a shared cache the first accepted round
        // would mark S1 as sent, and the later rounds would upload nothing and log no line.
        TempHome caseHome;
        server.route("POST", QStringLiteral("/v1/import/sessions"), FakeResponse::json(200, c.body));
        ClaudeSessionScanner::Options o = options();
        o.projectsDir = caseHome.file(QStringLiteral("projects"));
        o.cachePath = caseHome.file(QStringLiteral("cache.json"));
        caseHome.write(QStringLiteral("projects/%1/S1.jsonl").arg(appFolder), assistantLine(QStringLiteral("S1")));
        ClaudeSessionScanner scanner(monitor, policy, network, idle, defaults, o);
        LogCapture log;
        startAndWait(scanner);
        // The prefix matches the accepted, refused and failed lines alike, and comparing with a
        // list of one rules out a second line of any of these kinds.
        EXPECT_EQ(log.startingWith(QStringLiteral("[ClaudeScanner] Upload")), QStringList{c.line}) << round++;
    }
}

TEST_F(ClaudeSessionScannerTest, ARefusalBodyCutInsideACharacterLogsNoBody) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    // 199 ASCII bytes and then "é" (two bytes): the first 200 bytes end inside it.
    const QByteArray body = QByteArray(199, 'x') + QByteArray("\xC3\xA9 and more");
    server.route("POST", QStringLiteral("/v1/import/sessions"), FakeResponse::text(403, body));
    LogCapture log;
    auto scanner = makeScanner();
    startAndWait(*scanner);
    EXPECT_EQ(log.count(QStringLiteral("[ClaudeScanner] Upload refused — HTTP 403 ")), 1)
        << log.lines().join('\n').toStdString();

    // A body cut after a whole character keeps its 200 bytes.
    server.route("POST", QStringLiteral("/v1/import/sessions"),
                 FakeResponse::text(403, QByteArray(198, 'y') + QByteArray("\xC3\xA9 and more")));
    // The refused session stayed unmarked, so a plain wake sends it again and meets the new route.
    // Here 198 + 2 = 200 bytes, and the cut falls just behind the é.
    wakeAndWait(*scanner);
    EXPECT_EQ(log.count(QStringLiteral("[ClaudeScanner] Upload refused — HTTP 403 ") + QString(198, QLatin1Char('y')) +
                        QStringLiteral("é")),
              1);
}

TEST_F(ClaudeSessionScannerTest, AFailedRequestIsLoggedAndNothingIsMarked) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    server.route("POST", QStringLiteral("/v1/import/sessions"), FakeResponse::dropConnection());
    LogCapture log;
    auto scanner = makeScanner();
    startAndWait(*scanner);
    // A connection that breaks gives "Upload failed" with the reason behind it, while "Upload
    // refused" is kept for an HTTP answer. The next check makes sure that the reason is not empty.
    ASSERT_EQ(log.startingWith(QStringLiteral("[ClaudeScanner] Upload failed: ")).size(), 1);
    EXPECT_GT(log.startingWith(QStringLiteral("[ClaudeScanner] Upload failed: ")).front().size(),
              QStringLiteral("[ClaudeScanner] Upload failed: ").size());
    EXPECT_EQ(cacheOnDisk().files.begin()->second.lastUploadedTokens, 0);

    acceptEverything();
    wakeAndWait(*scanner);
    // The dropped request was answered by the other route and so was not counted; the 1 is the
    // retry, which shows that the session was still due.
    EXPECT_EQ(accepted, 1);
}

TEST_F(ClaudeSessionScannerTest, AnIngestUrlThatDoesNotFormCountsAsFailed) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    ClaudeSessionScanner::Options o = options();
    // This text does not form a usable address, so no request is made and no upload line is
    // logged. The session remains unmarked, as after a failed upload, and is still due for a later
    // scan.
    o.ingestURL = QStringLiteral("not a url");
    ClaudeSessionScanner scanner(monitor, policy, network, idle, defaults, o);
    LogCapture log;
    startAndWait(scanner);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(log.startingWith(QStringLiteral("[ClaudeScanner] Upload")).isEmpty());
    EXPECT_EQ(cacheOnDisk().files.begin()->second.lastUploadedTokens, 0);
}

TEST_F(ClaudeSessionScannerTest, NothingGoesOutWhileThePolicyBlocks) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    // The policy stops the upload and not the reading. The log is parsed and its totals are saved,
    // so lifting the block needs no second pass over the same bytes.
    policy.apply(ClientPolicy{ClientPolicyLevel::block, std::nullopt, std::nullopt});
    LogCapture log;
    auto scanner = makeScanner();
    startAndWait(*scanner);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("[ClaudeScanner] Skipping upload: client policy is block")), 1);
    EXPECT_EQ(cacheOnDisk().files.begin()->second.lastUploadedTokens, 0);
    EXPECT_EQ(cacheOnDisk().files.begin()->second.inputTokens, 12); // progress is kept

    // The order matters: soft comes first and lets the waiting session out, then ok finds it
    // already marked. One request over both rounds shows that soft does not hold uploads back.
    for (const ClientPolicyLevel level : {ClientPolicyLevel::soft, ClientPolicyLevel::ok}) {
        policy.apply(ClientPolicy{level, std::nullopt, std::nullopt});
        wakeAndWait(*scanner);
    }
    EXPECT_EQ(server.requests().size(), 1); // sent once soft allowed it, then nothing new
}

TEST_F(ClaudeSessionScannerTest, NothingIsReadOrSentWhileClaudeCodeIsNotConnected) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    const QString line = QStringLiteral("[ClaudeScanner] Claude Code isn't connected; nothing is sent until it is");
    connected = false;
    LogCapture log;
    auto scanner = makeScanner();
    startAndWait(*scanner);
    // Three scans run while disconnected, but the notice is logged once. It is armed again by a
    // connected scan, which is why disconnecting a second time at the end brings the count to 2.
    wakeAndWait(*scanner);
    wakeAndWait(*scanner);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(log.count(line), 1);
    // Unlike a policy block, a missing connection stops the scan before any log is read, so there
    // is no progress to save and no cache file appears.
    EXPECT_FALSE(QFile::exists(cachePath()));
    // The timer stays armed even though nothing is sent; it is what lets the scanner notice a
    // later connection without being started again.
    EXPECT_EQ(scanner->armedInterval(), 60s);

    connected = true;
    wakeAndWait(*scanner);
    EXPECT_EQ(server.requests().size(), 1);

    connected = false;
    wakeAndWait(*scanner);
    EXPECT_EQ(log.count(line), 2);
}

TEST_F(ClaudeSessionScannerTest, AnEmptyConnectedTestMeansNotConnected) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    ClaudeSessionScanner::Options o = options();
    // Leaves no callable in the option. The scanner has to take that as "not connected" and must
    // not try to call it.
    o.isConnected = {};
    ClaudeSessionScanner scanner(monitor, policy, network, idle, defaults, o);
    startAndWait(scanner);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ClaudeSessionScannerTest, WithoutProjectsFolderNothingIsWritten) {
    auto scanner = makeScanner();
    startAndWait(*scanner);
    EXPECT_TRUE(server.requests().isEmpty());
    // With no folder to scan there is nothing to record, so no empty cache is written. The timer
    // still runs, and a folder created later is found by a following scan.
    EXPECT_FALSE(QFile::exists(cachePath()));
    EXPECT_EQ(scanner->armedInterval(), 60s);
}

TEST_F(ClaudeSessionScannerTest, TheTimerFollowsIdleTimeAndSleep) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    auto scanner = makeScanner();
    startAndWait(*scanner);
    EXPECT_EQ(scanner->armedInterval(), 60s);

    // The idle time is read when the timer is armed again after a scan, so a new value shows up
    // only once another scan has ended. This reading stretches the interval from 60 to 300
    // seconds.
    idle.set(1800);
    wakeAndWait(*scanner);
    EXPECT_EQ(scanner->armedInterval(), 300s);

    monitor.prepareForSleep(true);
    // The sleep signal is delivered through the event loop; checking the timer before the monitor
    // has seen it would still find the old interval.
    ASSERT_TRUE(waitUntil([&] { return monitor.isSleeping(); }));
    // The interval is optional, and an empty value means that no timer is armed while the machine
    // sleeps.
    EXPECT_FALSE(scanner->armedInterval());

    idle.set(std::nullopt); // unknown counts as active
    wakeAndWait(*scanner);
    EXPECT_EQ(scanner->armedInterval(), 60s);
}

TEST_F(ClaudeSessionScannerTest, TriggersDuringAnUploadFoldIntoOneFollowUp) {
    const QString log = writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    FakeResponse slow = FakeResponse::json(200, "{}");
    slow.delay = 300ms;
    server.route("POST", QStringLiteral("/v1/import/sessions"), slow);
    auto scanner = makeScanner();
    scanner->start(key);
    // The request must have reached the server before the triggers fire. Otherwise they could
    // arrive before or during the reading, and the appended line would be part of the first scan.
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(scanner->isScanning());

    // Gives the follow-up scan something to send. The first upload holds 12 input tokens, this
    // line adds 1, and the second request must therefore show 13.
    appendLog(log, assistantLine(QStringLiteral("S1"), 1, 1));
    monitor.prepareForSleep(false);
    monitor.prepareForSleep(false);
    // Two wakes and a repeated start are three triggers, yet they add one scan and not three. A
    // trigger during a scan only notes that another is wanted, so a burst cannot build up a queue.
    scanner->start(key);
    // Until the cycle's run has ended: a folded follow-up would run within it.
    waitForScans(*scanner, 2);

    EXPECT_EQ(scanner->cycle().completedScans(), 2u);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(sessionsOf(server.requests()[1])[0].at("input_tokens"), 13);
    EXPECT_EQ(scanner->armedInterval(), 60s);
}

TEST_F(ClaudeSessionScannerTest, StopDuringAnUploadAbortsItAndLeavesNoTimer) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    FakeResponse slow = FakeResponse::json(200, "{}");
    // The reply is held back far longer than the test should take, so the scan can only end soon
    // if stop() aborts the request.
    slow.delay = 20s;
    server.route("POST", QStringLiteral("/v1/import/sessions"), slow);
    LogCapture log;
    auto scanner = makeScanner();
    scanner->start(key);
    ASSERT_TRUE(server.waitForRequests(1));

    scanner->stop();
    // Stopping drops the API key at once, while the scan itself still has to wind down; the wait
    // below covers that part.
    EXPECT_FALSE(scanner->apiKey());
    waitForScans(*scanner, 1);
    EXPECT_FALSE(scanner->armedInterval());
    EXPECT_FALSE(scanner->isRunning());
    // An aborted request goes down the same path as a broken connection. It is logged as a failure
    // and the session remains due for the next start.
    EXPECT_EQ(log.startingWith(QStringLiteral("[ClaudeScanner] Upload failed: ")).size(), 1);
    EXPECT_EQ(cacheOnDisk().files.begin()->second.lastUploadedTokens, 0); // progress saved, nothing marked
    EXPECT_EQ(cacheOnDisk().files.begin()->second.inputTokens, 12);

    // The wake of a stopped scanner starts nothing.
    wakeAndHear();
    EXPECT_FALSE(scanner->isScanning());
    EXPECT_EQ(scanner->cycle().completedScans(), 1u);
}

TEST_F(ClaudeSessionScannerTest, StopBetweenBatchesSendsNoMore) {
    for (int i = 0; i < 700; ++i) {
        const QString id = QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0'));
        writeLog(appFolder, id + QStringLiteral(".jsonl"), assistantLine(id));
    }
    ClaudeSessionScanner *target = nullptr;
    server.route("POST", QStringLiteral("/v1/import/sessions"), [&](const RecordedRequest &) {
        // 700 sessions need two batches. The scanner is stopped from inside the server's handler,
        // before the first reply goes out, so the loop over the batches has to check for a stop
        // before it sends the remaining 200.
        target->stop(); // while the first batch is in flight
        return FakeResponse::json(200, "{}");
    });
    auto scanner = makeScanner();
    // Must be set before start(), since the route handler follows this pointer as soon as the
    // first request arrives.
    target = scanner.get();
    scanner->start(key);
    // A scan sends its batches one after the other and ends after the last: a second would have come by then.
    waitForScans(*scanner, 1);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ClaudeSessionScannerTest, ResetAndRescanSendsEverythingAgain) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    writeLog(QStringLiteral("-home-alice-code-other"), QStringLiteral("S2.jsonl"), assistantLine(QStringLiteral("S2")));
    auto scanner = makeScanner();
    startAndWait(*scanner);
    // Two project folders but one request: batches are filled across folders and not made for each
    // of them.
    ASSERT_EQ(server.requests().size(), 1);
    const auto armed = scanner->armedInterval();

    // The returned task ends only when the rescan has ended, so the request count can be checked
    // directly afterwards.
    runTask(scanner->resetAndRescan(), 30s);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(sessionsOf(server.requests()[1]).size(), 2u);
    // A reset scan leaves the regular rhythm as it was, with the timer armed at the same interval
    // as before.
    EXPECT_EQ(scanner->armedInterval(), armed);
    EXPECT_EQ(cacheOnDisk().files.size(), 2u);
}

TEST_F(ClaudeSessionScannerTest, ResetAndRescanWithoutAKeyReadsButSendsNothing) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    auto scanner = makeScanner();
    // The scanner was never started, so it has no key. The logs are read and saved all the same,
    // no timer is armed, and the totals wait unmarked for the first scan that has a key.
    runTask(scanner->resetAndRescan(), 30s);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(scanner->armedInterval());
    EXPECT_EQ(cacheOnDisk().files.begin()->second.inputTokens, 12);

    startAndWait(*scanner); // the first scan with a key sends what was read
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ClaudeSessionScannerTest, ResetAndRescanDuringAScanWaitsForItsOwnScan) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    FakeResponse slow = FakeResponse::json(200, "{}");
    slow.delay = 200ms;
    server.route("POST", QStringLiteral("/v1/import/sessions"), slow);
    auto scanner = makeScanner();
    scanner->start(key);
    ASSERT_TRUE(server.waitForRequests(1));
    // The reset comes while the first upload is in flight. The task must not be satisfied by that
    // running scan, whose results belong to the time before the reset, so it waits for a second
    // one.
    runTask(scanner->resetAndRescan(), 30s);
    EXPECT_EQ(scanner->cycle().completedScans(), 2u);
    EXPECT_EQ(server.requests().size(), 2); // everything went again after the reset
}

TEST_F(ClaudeSessionScannerTest, AnOldCacheIsReplacedAtOnceKeepingWorktreeMappings) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    ClaudeFileState state;
    // 15 equals the tokens in the log, so if this state were carried over the session would count
    // as sent. The one request seen later proves that the file states of version 1 are thrown
    // away.
    state.lastUploadedTokens = 15;
    json old = {{"version", 1},
                {"lastScanUnixMs", 5},
                {"files", {{projects().toStdString() + "/" + appFolder.toStdString() + "/S1.jsonl", state}}},
                {"worktreeProjects", {{"wt-folder", "main-folder"}}}};
    home.write(QStringLiteral(".cache/Tarnwick/claude-scanner-cache.json"), QByteArray::fromStdString(old.dump()));
    auto scanner = makeScanner();
    startAndWait(*scanner);

    EXPECT_EQ(server.requests().size(), 1); // read and sent again from the start
    const ClaudeScannerCache saved = cacheOnDisk();
    EXPECT_EQ(saved.version, 2);
    ASSERT_TRUE(saved.worktreeProjects);
    EXPECT_EQ(saved.worktreeProjects->at(QStringLiteral("wt-folder")), QStringLiteral("main-folder"));
}

TEST_F(ClaudeSessionScannerTest, AnUnreadableCacheStartsEmpty) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    // A file that does not parse is treated like a missing one: the scan starts from an empty
    // cache, sends the session and writes a readable file in its place.
    home.write(QStringLiteral(".cache/Tarnwick/claude-scanner-cache.json"), "{ not json");
    auto scanner = makeScanner();
    startAndWait(*scanner);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(cacheOnDisk().files.size(), 1u);
}

TEST_F(ClaudeSessionScannerTest, ACacheThatCannotBeWrittenIsKeptInMemory) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    // A folder at the file's path makes the save fail while the scan itself goes on. Within this
    // run the state in memory is enough to avoid a second upload.
    home.mkdir(QStringLiteral(".cache/Tarnwick/claude-scanner-cache.json")); // a folder where the file goes
    auto scanner = makeScanner();
    startAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(scanner->cache().files.size(), 1u);
    wakeAndWait(*scanner);
    EXPECT_EQ(server.requests().size(), 1); // the totals were marked in memory
}

TEST_F(ClaudeSessionScannerTest, ADeletedLogLeavesTheCache) {
    const QString log = writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    writeLog(appFolder, QStringLiteral("S2.jsonl"), assistantLine(QStringLiteral("S2")));
    auto scanner = makeScanner();
    startAndWait(*scanner);
    ASSERT_EQ(cacheOnDisk().files.size(), 2u);
    // Entries are kept only for logs the scan still finds, so the removed path leaves both the
    // saved file and the memory at the next wake, while S2 stays.
    ASSERT_TRUE(QFile::remove(log));
    wakeAndWait(*scanner);
    EXPECT_EQ(cacheOnDisk().files.size(), 1u);
    EXPECT_EQ(scanner->cache().files.count(log), 0u);
}

TEST_F(ClaudeSessionScannerTest, SubagentsGoOutAfterTheirParent) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    // The lines in the subagent's log carry the parent's session id. The uploaded id "agent-a"
    // comes from the file name, and S1 from the folder above it becomes the parent id.
    writeLog(appFolder, QStringLiteral("S1/subagents/agent-a.jsonl"), assistantLine(QStringLiteral("S1"), 4, 6));
    auto scanner = makeScanner();
    startAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 1);
    const json sessions = sessionsOf(server.requests()[0]);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].at("session_id"), "S1");
    EXPECT_EQ(sessions[0].at("subagent_count"), 1);
    // The parent reports its subagent's tokens apart from its own: 4 + 6 = 10 here, while its own
    // input remains 12.
    EXPECT_EQ(sessions[0].at("subagent_tokens"), 10);
    EXPECT_EQ(sessions[1].at("session_id"), "agent-a");
    EXPECT_EQ(sessions[1].at("parent_session_id"), "S1");
    EXPECT_EQ(sessions[1].at("is_subagent"), true);
    EXPECT_EQ(sessions[1].at("project_path"), "code-app");
}

TEST_F(ClaudeSessionScannerTest, ASubagentThatGrewIsSentAlone) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    const QString agent =
        writeLog(appFolder, QStringLiteral("S1/subagents/agent-a.jsonl"), assistantLine(QStringLiteral("S1"), 4, 6));
    auto scanner = makeScanner();
    startAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 1);

    // Only the subagent's log grows. The parent's own totals are unchanged, so it is not sent
    // again, and the subagent goes out with 4 + 1 = 5 input tokens.
    appendLog(agent, assistantLine(QStringLiteral("S1"), 1, 1));
    wakeAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 2);
    const json sessions = sessionsOf(server.requests()[1]);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].at("session_id"), "agent-a");
    EXPECT_EQ(sessions[0].at("input_tokens"), 5);
}

TEST_F(ClaudeSessionScannerTest, AChangedParentCountsEverySubagentButSendsOnlyTheChangedOne) {
    const QString parent = writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    QString b;
    for (const char *name : {"agent-a", "agent-b", "agent-c"}) {
        const QString path = writeLog(appFolder, QStringLiteral("S1/subagents/%1.jsonl").arg(QLatin1String(name)),
                                      assistantLine(QStringLiteral("S1"), 1, 1));
        // Wrapping both sides compares the text. Comparing the two char pointers would depend on
        // whether equal literals share an address.
        if (QLatin1String(name) == QLatin1String("agent-b")) {
            b = path;
        }
    }
    auto scanner = makeScanner();
    startAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(sessionsOf(server.requests()[0])[0].at("subagent_count"), 3);

    // One more input token is enough to make the parent due again, as its sum moves from 15 to 16.
    // Without this line only agent-b would be sent.
    appendLog(parent, assistantLine(QStringLiteral("S1"), 1, 0));
    appendLog(b, assistantLine(QStringLiteral("S1"), 2, 2));
    wakeAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 2);
    const json sessions = sessionsOf(server.requests()[1]);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].at("session_id"), "S1");
    // The count covers the subagents that changed since the last upload, here agent-b alone.
    EXPECT_EQ(sessions[0].at("subagent_count"), 1);
    // The token sum takes in the unchanged subagents too: agent-a has 1 + 1, agent-b has 1 + 1 + 2
    // + 2 = 6, and agent-c has 1 + 1, which gives 10.
    EXPECT_EQ(sessions[0].at("subagent_tokens"), 2 + 6 + 2);
    EXPECT_EQ(sessions[1].at("session_id"), "agent-b");
}

TEST_F(ClaudeSessionScannerTest, ASessionWithoutTokensIsNeverSentNorItsSubagents) {
    // A log with only a title line is a valid session whose token sum is 0. It is cached but not
    // sent, and its subagents are skipped along with it, although agent-a has tokens of its own.
    json title = {{"type", "custom-title"}, {"customTitle", "Just a title"}, {"sessionId", "S1"}};
    writeLog(appFolder, QStringLiteral("S1.jsonl"), QByteArray::fromStdString(title.dump() + "\n"));
    writeLog(appFolder, QStringLiteral("S1/subagents/agent-a.jsonl"), assistantLine(QStringLiteral("S1")));
    auto scanner = makeScanner();
    startAndWait(*scanner);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(cacheOnDisk().files.size(), 1u); // the subagent log was not even looked at
}

TEST_F(ClaudeSessionScannerTest, ALogOfAnotherSessionsLinesCountsThemUnderItsOwnName) {
    // The file name decides which session a log belongs to. Both lines name X9, but they are added
    // up as 12 + 12 = 24 input tokens of S1.
    writeLog(appFolder, QStringLiteral("S1.jsonl"),
             assistantLine(QStringLiteral("X9")) + assistantLine(QStringLiteral("X9")));
    auto scanner = makeScanner();
    startAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 1);
    const json s = sessionsOf(server.requests()[0])[0];
    EXPECT_EQ(s.at("session_id"), "S1");
    EXPECT_EQ(s.at("input_tokens"), 24);
}

TEST_F(ClaudeSessionScannerTest, ACachedStateOfAnotherSessionStartsOver) {
    const QString log = writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    // Taken after the log is written, so that the prepared state matches the real modification
    // time and size. A mismatch there would cause a fresh read by itself and hide the check on the
    // session id.
    const auto attributes = tarnwick::ClaudeSessionFileReader::attributes(log);
    ASSERT_TRUE(attributes);
    ClaudeScannerCache cache;
    ClaudeFileState stale;
    // The only field that disagrees with the log. The rest says the file is fully read and its 900
    // + 99 = 999 tokens are sent, so the new upload shows that the id is compared too.
    stale.sessionId = "OTHER";
    stale.mtimeUnixMs = attributes->mtimeUnixMs;
    stale.size = attributes->size;
    stale.parsedBytes = attributes->size;
    stale.inputTokens = 900;
    stale.outputTokens = 99;
    stale.lastUploadedTokens = 999;
    cache.files[log] = stale;
    home.write(QStringLiteral(".cache/Tarnwick/claude-scanner-cache.json"), cache.encode());

    auto scanner = makeScanner();
    startAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 1);
    const json s = sessionsOf(server.requests()[0])[0];
    EXPECT_EQ(s.at("session_id"), "S1");
    EXPECT_EQ(s.at("input_tokens"), 12);
}

TEST_F(ClaudeSessionScannerTest, AFolderThatStartsWithTheWorktreeMarkKeepsItsName) {
    // The worktree mark normally follows a project name and is cut off with what comes behind it.
    // At the very start there is no project before it, so cutting would leave an empty name, and
    // the folder name is kept whole.
    writeLog(QStringLiteral("--claude-worktrees-x"), QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    writeLog(QStringLiteral("-srv-code-app"), QStringLiteral("S2.jsonl"), assistantLine(QStringLiteral("S2")));
    writeLog(QStringLiteral("-home-alice"), QStringLiteral("S3.jsonl"), assistantLine(QStringLiteral("S3")));
    auto scanner = makeScanner();
    startAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 1);
    const json sessions = sessionsOf(server.requests()[0]);
    ASSERT_EQ(sessions.size(), 3u);
    // Collected by session id so that the checks do not depend on the order in which the three
    // folders are scanned.
    std::map<std::string, std::string> paths;
    for (const json &s : sessions) {
        paths[s.at("session_id")] = s.at("project_path");
    }
    EXPECT_EQ(paths["S1"], "--claude-worktrees-x");
    EXPECT_EQ(paths["S2"], "-srv-code-app");                 // outside the home folder: whole
    EXPECT_EQ(paths["S3"].find("alice"), std::string::npos); // the home folder itself never names its owner
}

TEST_F(ClaudeSessionScannerTest, TwoRecordsOfOneSessionSendTheLaterAtTheEarliersPlace) {
    // Two folders (taken in name order) each hold a log of session S1, with a session S2 between them.
    writeLog(QStringLiteral("-home-alice-a"), QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1"), 1, 1));
    writeLog(QStringLiteral("-home-alice-b"), QStringLiteral("S2.jsonl"), assistantLine(QStringLiteral("S2")));
    writeLog(QStringLiteral("-home-alice-c"), QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1"), 9, 9));
    auto scanner = makeScanner();
    startAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 1);
    const json sessions = sessionsOf(server.requests()[0]);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].at("session_id"), "S1");
    // The record from folder c replaces the one from folder a, figures and project path together,
    // but takes the first place in the list. Nothing is added up: the input is 9 and not 10.
    EXPECT_EQ(sessions[0].at("project_path"), "c");
    EXPECT_EQ(sessions[0].at("input_tokens"), 9);
    EXPECT_EQ(sessions[1].at("session_id"), "S2");
}

TEST_F(ClaudeSessionScannerTest, DeduplicationKeepsTheLastRecordAtTheFirstPlace) {
    // Only the id and one figure are set; the figure serves to tell apart two records with the
    // same id.
    auto item = [](const char *id, std::int64_t input) {
        SessionImportItem i;
        i.sessionId = id;
        i.inputTokens = input;
        return i;
    };
    // Input a1 b2 a3 c4 b5 becomes a3 b5 c4. Each id keeps the place where it first appeared and
    // takes the values of its last record.
    const auto kept = ClaudeSessionScan::deduplicatedBySession(
        {item("a", 1), item("b", 2), item("a", 3), item("c", 4), item("b", 5)});
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].sessionId, "a");
    EXPECT_EQ(kept[0].inputTokens, 3);
    EXPECT_EQ(kept[1].sessionId, "b");
    EXPECT_EQ(kept[1].inputTokens, 5);
    EXPECT_EQ(kept[2].sessionId, "c");
}

TEST_F(ClaudeSessionScannerTest, SessionDetailsCanBeWithheld) {
    // Parsed and dumped again so that the prompt can be written in front of it. JSON parsing
    // accepts the newline at the end of the generated line.
    json line = json::parse(assistantLine(QStringLiteral("S1")).toStdString());
    json prompt = {{"type", "user"}, {"sessionId", "S1"}, {"message", {{"role", "user"}, {"content", "fix it"}}}};
    writeLog(appFolder, QStringLiteral("S1.jsonl"),
             QByteArray::fromStdString(prompt.dump() + "\n" + line.dump() + "\n"));
    // Withholding applies to the upload alone. The prompt and the file path are left out of the
    // request, while the cache on this machine still holds the prompt, as the last check shows.
    defaults.setValue(QStringLiteral("sendSessionDetails"), false);
    auto scanner = makeScanner();
    startAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 1);
    const json s = sessionsOf(server.requests()[0])[0];
    EXPECT_FALSE(s.contains("first_prompt"));
    EXPECT_FALSE(s.at("tool_calls")[0].contains("file_path"));
    EXPECT_EQ(cacheOnDisk().files.begin()->second.firstPrompt, "fix it");
}

TEST_F(ClaudeSessionScannerTest, TheDetailsPreferenceReadsTrueUnlessFalse) {
    EXPECT_TRUE(ClaudeSessionScanner::sendSessionDetails(defaults));
    // The text "false" is not the boolean false, so it does not switch the details off. The same
    // goes for an unset preference, and only a real false does.
    defaults.setValue(QStringLiteral("sendSessionDetails"), QStringLiteral("false"));
    EXPECT_TRUE(ClaudeSessionScanner::sendSessionDetails(defaults));
    defaults.setValue(QStringLiteral("sendSessionDetails"), false);
    EXPECT_FALSE(ClaudeSessionScanner::sendSessionDetails(defaults));
    defaults.setValue(QStringLiteral("sendSessionDetails"), true);
    EXPECT_TRUE(ClaudeSessionScanner::sendSessionDetails(defaults));
}

TEST_F(ClaudeSessionScannerTest, AClaudeWorktreeFolderCountsUnderItsProject) {
    // Gives "-home-alice-code-app--claude-worktrees-feature". Everything from the worktree mark on
    // is dropped, and the session is counted with those of the main checkout.
    writeLog(appFolder + QStringLiteral("--claude-worktrees-feature"), QStringLiteral("S1.jsonl"),
             assistantLine(QStringLiteral("S1")));
    auto scanner = makeScanner();
    startAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(sessionsOf(server.requests()[0])[0].at("project_path"), "code-app");
}

TEST_F(ClaudeSessionScannerTest, AnotherToolsWorktreeMapsToItsMainCheckoutAndIsRemembered) {
    // A Paseo worktree of the repository ~/code/repo, with the session log recording its folder.
    const QString repo = home.mkdir(QStringLiteral("code/repo"));
    home.mkdir(QStringLiteral("code/repo/.git/worktrees/wt1"));
    const QString worktree = home.mkdir(QStringLiteral(".paseo/worktrees/wt1"));
    // A linked worktree has a .git file in place of a folder, and its gitdir line points into the
    // main repository. Following that line leads from wt1 back to code/repo.
    home.write(QStringLiteral(".paseo/worktrees/wt1/.git"), "gitdir: " + repo.toUtf8() + "/.git/worktrees/wt1\n");
    const QString folder = ClaudeProjectFolder::encodedFolderName(worktree);
    // The encoded folder name cannot be turned back into a path with certainty, because a dash may
    // stand for several characters. The cwd recorded in the log gives the scanner the real path.
    json cwdLine = {{"type", "user"}, {"sessionId", "S1"}, {"cwd", worktree.toStdString()}};
    const QString log =
        writeLog(folder, QStringLiteral("S1.jsonl"),
                 QByteArray::fromStdString(cwdLine.dump() + "\n") + assistantLine(QStringLiteral("S1")));

    // Needs the temporary home and not alice's: the roots of other tools' worktrees are looked up
    // below the home folder, and the same prefix is cut from the repository to give "code-repo".
    auto scanner = makeScanner(home.path());
    startAndWait(*scanner);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(sessionsOf(server.requests()[0])[0].at("project_path"), "code-repo");
    ASSERT_TRUE(cacheOnDisk().worktreeProjects);
    EXPECT_EQ(cacheOnDisk().worktreeProjects->at(folder), ClaudeProjectFolder::encodedFolderName(repo));

    // The mapping outlives the worktree's files and a reset.
    ASSERT_TRUE(QDir(home.file(QStringLiteral(".paseo"))).removeRecursively());
    runTask(scanner->resetAndRescan(), 30s);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(sessionsOf(server.requests()[1])[0].at("project_path"), "code-repo");
    ASSERT_TRUE(scanner->cache().worktreeProjects);
    EXPECT_EQ(scanner->cache().worktreeProjects->count(folder), 1u);
}

TEST_F(ClaudeSessionScannerTest, MainProjectFolderAnswersOnlyForOtherToolsWorktrees) {
    const QString h = home.path();
    const Worktree::ToolRoots roots = Worktree::otherToolRoots(h);
    // No protected folders are listed, so resolving paths is unrestricted in this test.
    const DiskAccess::ProtectedFolders none{{}, false};
    const QString folderPath = home.mkdir(QStringLiteral("p/f"));
    // Overwrites the same log each time, so that each case sees exactly one working directory.
    auto withCwd = [&](const QString &cwd) {
        json line = {{"cwd", cwd.toStdString()}};
        home.write(QStringLiteral("p/f/a.jsonl"), QByteArray::fromStdString(line.dump() + "\n"));
    };
    const QString paseoFolder = ClaudeProjectFolder::encodedFolderName(h + QStringLiteral("/.paseo/worktrees/x"));

    // Not under a root: nothing, whatever the log says.
    withCwd(h + QStringLiteral("/code/app/.claude/worktrees/x"));
    // The folder name is checked first. This one is below none of the tool roots, so there is no
    // answer even though the cwd in the log would lead to code/app.
    EXPECT_FALSE(ClaudeSessionScanner::mainProjectFolder(QStringLiteral("-home-alice-code"), folderPath,
                                                         {QStringLiteral("a.jsonl")}, roots, none));
    // Under a root, the log in a Claude Code worktree: the part before it.
    EXPECT_EQ(
        ClaudeSessionScanner::mainProjectFolder(paseoFolder, folderPath, {QStringLiteral("a.jsonl")}, roots, none),
        ClaudeProjectFolder::encodedFolderName(h + QStringLiteral("/code/app")));
    // No log among the entries, or a log without a working directory.
    EXPECT_FALSE(
        ClaudeSessionScanner::mainProjectFolder(paseoFolder, folderPath, {QStringLiteral("a.txt")}, roots, none));
    // A valid record without a cwd gives no path to follow, and the function answers with nothing
    // instead of guessing from the folder name.
    home.write(QStringLiteral("p/f/a.jsonl"), "{}\n");
    EXPECT_FALSE(
        ClaudeSessionScanner::mainProjectFolder(paseoFolder, folderPath, {QStringLiteral("a.jsonl")}, roots, none));
    // A working directory in a root but not a linked worktree, or outside every root.
    withCwd(h + QStringLiteral("/.paseo/worktrees/x"));
    EXPECT_FALSE(
        ClaudeSessionScanner::mainProjectFolder(paseoFolder, folderPath, {QStringLiteral("a.jsonl")}, roots, none));
    withCwd(QStringLiteral("/srv/elsewhere"));
    EXPECT_FALSE(
        ClaudeSessionScanner::mainProjectFolder(paseoFolder, folderPath, {QStringLiteral("a.jsonl")}, roots, none));
}

TEST_F(ClaudeSessionScannerTest, AProtectedCheckoutIsNotResolved) {
    const QString h = home.path();
    const Worktree::ToolRoots roots = Worktree::otherToolRoots(h);
    // ~/Documents/app is a link to ~/real/app; resolving it would look inside Documents.
    home.mkdir(QStringLiteral("real/app"));
    home.mkdir(QStringLiteral("Documents"));
    // The first argument is the target and the second the link. The answer then shows whether the
    // link was followed: Documents/app if not, real/app if it was.
    ASSERT_TRUE(QFile::link(h + QStringLiteral("/real/app"), h + QStringLiteral("/Documents/app")));
    const QString folderPath = home.mkdir(QStringLiteral("p/f"));
    json line = {{"cwd", (h + QStringLiteral("/Documents/app/.claude/worktrees/x")).toStdString()}};
    home.write(QStringLiteral("p/f/a.jsonl"), QByteArray::fromStdString(line.dump() + "\n"));
    // Any folder below another tool's root will do here; it only gets the call past the first
    // check so that the cwd is looked at.
    const QString folder = ClaudeProjectFolder::encodedFolderName(h + QStringLiteral("/.t3/worktrees/x"));
    const QStringList protectedList{h + QStringLiteral("/Documents")};

    // With the second field false the checkout keeps the spelling it has in the log. With true,
    // the same call may look inside the listed folder, and it returns the target of the link.
    EXPECT_EQ(ClaudeSessionScanner::mainProjectFolder(folder, folderPath, {QStringLiteral("a.jsonl")}, roots,
                                                      DiskAccess::ProtectedFolders{protectedList, false}),
              ClaudeProjectFolder::encodedFolderName(h + QStringLiteral("/Documents/app")));
    EXPECT_EQ(ClaudeSessionScanner::mainProjectFolder(folder, folderPath, {QStringLiteral("a.jsonl")}, roots,
                                                      DiskAccess::ProtectedFolders{protectedList, true}),
              ClaudeProjectFolder::encodedFolderName(h + QStringLiteral("/real/app")));
}

TEST_F(ClaudeSessionScannerTest, AScanThatTakesTooLongIsDroppedAndTheCacheFileKept) {
    for (int i = 0; i < 300; ++i) {
        const QString id = QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0'));
        writeLog(appFolder, id + QStringLiteral(".jsonl"), assistantLine(id));
    }
    home.write(QStringLiteral(".cache/Tarnwick/claude-scanner-cache.json"),
               R"({"version":2,"lastScanUnixMs":7,"files":{}})");
    ClaudeSessionScanner::Options o = options();
    o.passTimeout = 0ms; // gives up at the first turn of the event loop, long before 300 logs are read
    ClaudeSessionScanner scanner(monitor, policy, network, idle, defaults, o);
    LogCapture log;
    startAndWait(scanner);
    // The limit is logged in whole seconds, so a timeout of 0 ms reads as "0 s".
    EXPECT_EQ(log.count(QStringLiteral("[ClaudeScanner] Scan did not finish within 0 s; its results are dropped")), 1);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(cacheOnDisk().lastScanUnixMs, 7);
    // Giving up on one scan does not end the cycle, and the next attempt is armed at the usual
    // interval.
    EXPECT_EQ(scanner.armedInterval(), 60s);
}

TEST_F(ClaudeSessionScannerTest, DestroyedDuringAnUploadIsHarmless) {
    writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    FakeResponse slow = FakeResponse::json(200, "{}");
    slow.delay = 20s;
    server.route("POST", QStringLiteral("/v1/import/sessions"), slow);
    auto scanner = makeScanner();
    scanner->start(key);
    ASSERT_TRUE(server.waitForRequests(1));
    // Destroys the scanner while the reply is still outstanding. Callbacks queued by the abort,
    // and the wake below, must not reach the destroyed object.
    scanner.reset();
    // The upload is aborted as the scanner goes; what that abort queued runs in the next turn.
    ASSERT_TRUE(waitForQueuedEvents());
    wakeAndHear();
    EXPECT_EQ(server.requests().size(), 1);
}

namespace {

// A fingerprint for telling whether a file was written. Replacing it by a new file changes the
// inode and appending changes the size, so equal marks stand for a file left alone in both ways.
struct FileMark {
    ino_t inode = 0;
    qint64 size = -1; // -1: no file
    bool operator==(const FileMark &) const = default;
};

// Any failure of stat() gives the default mark with size -1. Comparing with FileMark{} is
// therefore the way to say that a file is not there, while an empty file would have size 0.
FileMark markOf(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_ino, qint64(info.st_size)};
}

} // namespace

// An unchanged scan writes nothing, also after a restart; one more line writes only its log's state, to the
// journal beside the cache file, and the next launch reads the two back as one cache.
TEST_F(ClaudeSessionScannerTest, ASaveWritesOnlyWhatChanged) {
    const QString s1 = writeLog(appFolder, QStringLiteral("S1.jsonl"), assistantLine(QStringLiteral("S1")));
    for (int i = 2; i <= 9; ++i) {
        const QString id = QStringLiteral("S%1").arg(i);
        writeLog(appFolder, id + QStringLiteral(".jsonl"), assistantLine(id));
    }
    const QString journal = cachePath() + QStringLiteral(".journal");
    auto scanner = makeScanner();
    startAndWait(*scanner);
    const FileMark whole = markOf(cachePath());
    ASSERT_GT(whole.size, 0);
    // The first save has no earlier file to build on and writes the whole cache at once, so there
    // is no journal yet.
    EXPECT_EQ(markOf(journal), FileMark{});
    wakeAndWait(*scanner);
    EXPECT_EQ(markOf(cachePath()), whole);
    EXPECT_EQ(markOf(journal), FileMark{});

    appendLog(s1, assistantLine(QStringLiteral("S1"), 5, 1));
    wakeAndWait(*scanner);
    // The unchanged mark shows that the main file was not rewritten for the new line; the change
    // went to the journal instead.
    EXPECT_EQ(markOf(cachePath()), whole);
    const FileMark appended = markOf(journal);
    ASSERT_GT(appended.size, 0);
    // One state is about a ninth of the file. The bound of a quarter leaves room for the journal's
    // first line, but would fail if several states were written.
    EXPECT_LT(appended.size, whole.size / 4); // one state of nine, and the journal's first line
    EXPECT_EQ(QFileInfo(journal).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    wakeAndWait(*scanner);
    EXPECT_EQ(markOf(journal), appended);

    // Copied before the scanner goes, since the comparison below needs the contents after their
    // owner is destroyed.
    const ClaudeScannerCache inMemory = scanner->cache();
    scanner.reset();
    auto next = makeScanner();
    startAndWait(*next);
    EXPECT_EQ(next->cache().files, inMemory.files);
    EXPECT_EQ(next->cache().files.at(s1).inputTokens, 17);
    // Loading the file together with its journal does not merge them on disk. A launch that finds
    // nothing new leaves both as they were.
    EXPECT_EQ(markOf(cachePath()), whole);
    EXPECT_EQ(markOf(journal), appended);
    EXPECT_EQ(server.requests().size(), 2); // the first scan and the appended line

    // A vanished log is journalled as gone.
    ASSERT_TRUE(QFile::remove(s1));
    wakeAndWait(*next);
    // The main file still holds S1, as its unchanged mark shows below. The entry is missing here
    // only because the removal in the journal is applied on top, leaving 9 - 1 = 8 logs.
    EXPECT_EQ(cacheOnDisk().files.count(s1), 0u);
    EXPECT_EQ(cacheOnDisk().files.size(), 8u);
    EXPECT_EQ(markOf(cachePath()), whole);
}

// A cache file that an earlier release wrote, its tool calls as objects, is taken as it is at the next launch:
// no log is read or sent again and the file is left alone.
TEST_F(ClaudeSessionScannerTest, ACacheOfTheFormerFormIsCarriedOver) {
    for (int i = 1; i <= 3; ++i) {
        const QString id = QStringLiteral("S%1").arg(i);
        // Two answers per log give each state more than one tool call, so the conversion below has
        // a list to deal with.
        writeLog(appFolder, id + QStringLiteral(".jsonl"), assistantLine(id) + assistantLine(id, 4, 2));
    }
    ClaudeScannerCache inMemory;
    {
        auto first = makeScanner();
        startAndWait(*first);
        inMemory = first->cache();
    }
    ASSERT_EQ(server.requests().size(), 1);
    ASSERT_EQ(inMemory.files.size(), 3u);
    // Guards the test itself: without any tool calls the former and the present form would not
    // differ, and the check would prove nothing.
    ASSERT_FALSE(inMemory.files.begin()->second.toolCalls.empty());
    QFile file(cachePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    json former = json::parse(file.readAll().toStdString());
    file.close();
    // Changes the parsed cache in place to the older layout. The version number is not touched
    // here, so the reader has to recognise the form of the tool calls by itself.
    tarnwick::test::toFormerToolCalls(former);
    home.write(QStringLiteral(".cache/Tarnwick/claude-scanner-cache.json"), QByteArray::fromStdString(former.dump()));
    // Taken after the older form is written, so that it describes the file which the next launch
    // finds and must leave alone.
    const FileMark mark = markOf(cachePath());

    auto next = makeScanner();
    startAndWait(*next);
    // Equal states show that the older form is read without loss, and the request count that it
    // did not cause a new upload.
    EXPECT_EQ(next->cache().files, inMemory.files);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(markOf(cachePath()), mark);
    EXPECT_EQ(markOf(cachePath() + QStringLiteral(".journal")), FileMark{});
}
