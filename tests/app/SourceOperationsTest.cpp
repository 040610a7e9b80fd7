/*
 * Runs the loading, disconnecting and adding of sources against a fake HTTP service and a
 * temporary home folder, and checks what becomes of a minted key that could not be put in place.
 * The fixture gives the operations fakes for the token, the question, the scanners and the
 * recovery, and the fakes record their calls. A test arranges the answers, runs a coroutine to its
 * end with runTask, then compares the records, the requests, the log and the files. Recoveries are
 * queued, so a test that expects none lets the queued events run first. The last tests hold the
 * file edits on a worker to see what happens while an edit is pending.
 */
#include "app/SourceOperations.h"

#include "agents/ConfigService.h"
#include "service/APIError.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/NetworkError.h"
#include "service/ServiceConfig.h"

#include "FakeHttpServer.h"
#include "HeldWorkers.h"
#include "KeyRevocations.h"
#include "QtPrinters.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"
#include "agents/CodexTelemetryConfig.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using nlohmann::json;

namespace tarnwick {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// SourceStatus and not in the test namespace. Two statuses that differ only in another field, such
// as lastSeenAt, print alike when a comparison fails.
inline void PrintTo(const SourceStatus &status, std::ostream *out) {
    *out << "{" << status.id.toStdString() << ", " << status.displayName.toStdString() << ", tokens "
         << status.todayTokens << ", " << status.percentUsed << "%}";
}
} // namespace tarnwick

namespace tarnwick::test {
namespace {

// Takes the prefix from ServiceConfig instead of spelling it out, so the sample keys follow a
// change of prefix.
QString serviceKey(const QString &rest) {
    return ServiceConfig::apiKeyPrefix() + rest;
}

// The three keys differ right after the shared prefix, so even a text cut to ten characters shows
// whose key it came from.
const QString claudeKey = serviceKey(QStringLiteral("claude0123456789abcdef"));
const QString codexKey = serviceKey(QStringLiteral("codex0123456789abcdefg"));
const QString vibeKey = serviceKey(QStringLiteral("vibe0123456789abcdefgh"));

// With no lastSeenAt the field is left out of the body altogether, not sent as null.
QByteArray instanceStatusBody(const QString &instanceID, qint64 tokens, const QString &status,
                              std::optional<QString> lastSeenAt) {
    json body = {{"instance_id", instanceID.toStdString()},
                 {"today", {{"metric_count", 3}, {"total_tokens", tokens}}},
                 {"status", status.toStdString()},
                 {"has_otel_data", true}};
    if (lastSeenAt) {
        body["last_seen_at"] = lastSeenAt->toStdString();
    }
    return QByteArray::fromStdString(body.dump());
}

// Only percent_used varies. The counts beside it stay at 12 of 900 requests, about 1.3 percent, so
// a test that sees 42.0 knows the figure was read from the answer and not worked out from the
// counts.
QByteArray quotaBody(double percent) {
    const json body = {
        {"plan_tier", "pro"},      {"plan_tier_source", "default"},
        {"window_hours", 5},       {"limit_requests", 900},
        {"used_requests", 12},     {"used_tokens", 34567},
        {"percent_used", percent}, {"burn_rate", {{"requests_per_minute", 0.5}, {"tokens_per_minute", 120.0}}}};
    return QByteArray::fromStdString(body.dump());
}

// Key and prefix are passed apart, so a test can have the service send a prefix that is not the
// short start of the key. The id is fixed at key-id-1, which the revocation checks look for.
QByteArray mintedBody(const QString &key, const QString &prefix) {
    const json body = {{"id", "key-id-1"},
                       {"key_prefix", prefix.toStdString()},
                       {"label", "label"},
                       {"created_at", "2024-05-01T09:30:00Z"},
                       {"key", key.toStdString()}};
    return QByteArray::fromStdString(body.dump());
}

// Members are destroyed in reverse order, so operations has to stay the last one: it goes first,
// while the log, the network manager and the records that its callbacks write to still exist.
class SourceOperationsTest : public ::testing::Test {
protected:
    TempHome home;
    FakeHttpServer server;
    // This and the next variable take their value from the server's address, so both must be
    // declared after the server. They are set before SetUp builds the operations.
    ScopedEnvironment apiURL{"TARNWICK_API_URL", server.url().toString().toUtf8()};
    ScopedEnvironment ingestURL{"TARNWICK_INGEST_URL", server.url().toString().toUtf8()};
    // Built without a file; the tests read the entries through messages().
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    QNetworkAccessManager network;

    // What the fakes were asked.
    std::vector<std::pair<QString, QString>> recoveries;
    // Starts and stops of both scanners go into one list, as "codex start" with the key or "vibe
    // stop", so comparing the whole list also shows that the other scanner was left alone.
    QStringList scannerCalls;
    // Read at the time of each call, so a test can reset it or make it empty to play a signed-out
    // user.
    std::optional<QString> idToken = QStringLiteral("id-token-1");
    int idTokenRequests = 0;
    QList<ConfirmationPrompt::Request> questions;
    // The reply to every question. It starts as a cancel, so a test that wants the disconnect to
    // go through must set it.
    bool answer = false;

    // The service's answers: the instance status by key, the quota by instance id.
    std::map<QString, FakeResponse> statusByKey;
    std::map<QString, FakeResponse> quotaByInstance;

    // Held by pointer so that a test can destroy the operations in the middle of a load.
    std::unique_ptr<SourceOperations> operations;

    // The routes look up their answer when a request arrives, so a test may fill or change the
    // maps after this has run. A key without an entry gets a 401 and an instance without one a
    // 404, so a request with the wrong key or id shows up as a failure. Minting and revoking have
    // no route here; the tests that need them add their own.
    void SetUp() override {
        server.route("GET", QStringLiteral("/v1/instance/status"), [this](const RecordedRequest &request) {
            const auto found = statusByKey.find(QString::fromUtf8(request.header("x-api-key")));
            return found == statusByKey.end() ? FakeResponse::json(401, R"({"error":"unknown key"})") : found->second;
        });
        server.route("GET", QStringLiteral("/v1/usage/quota"), [this](const RecordedRequest &request) {
            const auto found = quotaByInstance.find(request.query.queryItemValue(QStringLiteral("instance_id")));
            return found == quotaByInstance.end() ? FakeResponse::json(404, "{}") : found->second;
        });
        operations = std::make_unique<SourceOperations>(dependencies());
    }

    // Makes a new service over the same home at each call, so the checks do not go through the
    // instance that the operations hold.
    ConfigService config() const {
        ConfigService::Dependencies configDependencies;
        // The log is const inside this const method, while the dependency takes a plain pointer.
        // The fixture object itself is not const, so writing through the pointer is well defined.
        configDependencies.log = const_cast<DebugLog *>(&log);
        return ConfigService(home.path(), configDependencies);
    }

    // The operations' dependencies over the home at `homePath`, whose edits of the agents' files `workers` hold.
    SourceOperations::Dependencies heldDependencies(const QString &homePath, HeldWorkers &workers) {
        ConfigService::Dependencies configDependencies;
        configDependencies.log = &log;
        configDependencies.startOnWorker = workers.starter();
        SourceOperations::Dependencies result = dependencies();
        // Only the config is replaced. The other fakes stay those of the fixture, so held
        // operations write to the same records, and a test with several cases has to clear them in
        // between.
        result.config = ConfigService(homePath, configDependencies);
        return result;
    }

    // Apart from mintWait, the callbacks capture this, and session and log point at members, so
    // nothing built from the result may outlive the fixture.
    SourceOperations::Dependencies dependencies() {
        SourceOperations::Dependencies result;
        result.config = config();
        result.session = &network;
        result.log = &log;
        // The count lets a test tell whether an add got as far as asking for the token.
        result.freshIDToken = [this]() -> QCoro::Task<std::optional<QString>> {
            ++idTokenRequests;
            // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
            co_return std::optional<QString>(idToken);
        };
        result.recoverInBackground = [this](QString type, QString key) { recoveries.emplace_back(type, key); };
        result.startCodexScanner = [this](QString key) { scannerCalls.append(QStringLiteral("codex start ") + key); };
        result.startMistralVibeScanner = [this](QString key) {
            scannerCalls.append(QStringLiteral("vibe start ") + key);
        };
        result.stopCodexScanner = [this] { scannerCalls.append(QStringLiteral("codex stop")); };
        result.stopMistralVibeScanner = [this] { scannerCalls.append(QStringLiteral("vibe stop")); };
        result.confirm = [this](ConfirmationPrompt::Request request) -> QCoro::Task<bool> {
            questions.append(request);
            co_return answer;
        };
        // Ends the wait between two mint attempts at once, so a test of repeated attempts takes no
        // real time.
        result.mintWait = [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
        return result;
    }

    // May be called again on a home that already has the sources; the disconnect loop does so to
    // bring back the one it has just removed.
    void connectAll() const {
        // Codex first, so the list's order cannot come from the order the sources were added in.
        config().writeCodexTelemetry(codexKey);
        // Mistral Vibe's key goes into the source list alone, while the other two agents also have
        // a configuration file of their own.
        config().saveSource(ConfigService::mistralVibeType, vibeKey);
        config().writeClaudeCodeTelemetry(claudeKey);
    }

    // Keeps the order of the log's entries; several tests take last() as the outcome of the step
    // they have just run. The log lasts for the whole test, so lines from earlier rounds of a loop
    // are in here too.
    QStringList messages() const {
        QStringList lines;
        for (const DebugLog::Entry &entry : log.entries()) {
            lines.append(entry.message);
        }
        return lines;
    }

    // Lets queued work (background recoveries) run. A recovery is queued, for the next turn of the event loop, by the
    // step that finds the key refused, before the answer the test had: a marker queued now comes through after it.
    static void settle() { ASSERT_TRUE(waitForQueuedEvents()); }
};

// ---- Loading the statuses ------------------------------------------------------------------------------

TEST_F(SourceOperationsTest, NoConnectedSourcesAnswerAnEmptyListWithoutAnyRequest) {
    const QList<SourceStatus> statuses = runTask(operations->loadSourceStatuses());
    EXPECT_TRUE(statuses.isEmpty());
    // An empty request list proves something only after queued events have run, as a request sent
    // late would be missed. A failed assertion inside settle leaves settle only, so the test still
    // goes on to its own checks.
    settle();
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(messages().isEmpty());
}

// Follows a load from key to list. For Claude Code, claudeKey finds the status answer that names
// inst-claude, that id finds the quota answer of 42.0, and both end up in one SourceStatus.
TEST_F(SourceOperationsTest, EverySourceIsAskedWithItsOwnKeyAndTheListComesBackSortedByType) {
    connectAll();
    statusByKey[claudeKey] =
        FakeResponse::json(200, instanceStatusBody("inst-claude", 1234, "active", "2024-05-01T09:30:00.250Z"));
    // A source without data: no tokens and no last_seen_at. Its quota is still asked for, and 12.5
    // is expected below.
    statusByKey[codexKey] = FakeResponse::json(200, instanceStatusBody("inst-codex", 0, "connected_no_data", {}));
    statusByKey[vibeKey] =
        FakeResponse::json(200, instanceStatusBody("inst-vibe", 77, "active", "2024-05-02T10:00:00.5+02:00"));
    quotaByInstance[QStringLiteral("inst-claude")] = FakeResponse::json(200, quotaBody(42.0));
    quotaByInstance[QStringLiteral("inst-codex")] = FakeResponse::json(200, quotaBody(12.5));
    quotaByInstance[QStringLiteral("inst-vibe")] = FakeResponse::json(200, quotaBody(0.0));

    const QList<SourceStatus> statuses = runTask(operations->loadSourceStatuses());

    ASSERT_EQ(statuses.size(), 3);
    EXPECT_EQ(statuses[0].id, QStringLiteral("claude-code"));
    EXPECT_EQ(statuses[1].id, QStringLiteral("codex"));
    EXPECT_EQ(statuses[2].id, QStringLiteral("mistral-vibe"));

    // One source is compared as a whole record; for the other two only chosen fields are checked.
    SourceStatus claude;
    claude.id = QStringLiteral("claude-code");
    claude.displayName = QStringLiteral("Claude Code");
    claude.keyPrefix = claudeKey.left(10) + QStringLiteral("...");
    claude.lastSeenAt = QDateTime(QDate(2024, 5, 1), QTime(9, 30, 0, 250), QTimeZone::utc());
    claude.todayTokens = 1234;
    claude.backendStatus = QStringLiteral("active");
    claude.isConfigured = true;
    claude.percentUsed = 42.0;
    EXPECT_EQ(statuses[0], claude);

    EXPECT_EQ(statuses[1].displayName, QStringLiteral("Codex"));
    EXPECT_EQ(statuses[1].keyPrefix, codexKey.left(10) + QStringLiteral("..."));
    EXPECT_FALSE(statuses[1].lastSeenAt.has_value());
    EXPECT_EQ(statuses[1].backendStatus, QStringLiteral("connected_no_data"));
    EXPECT_EQ(statuses[1].percentUsed, 12.5);
    EXPECT_TRUE(statuses[1].isConfigured);

    EXPECT_EQ(statuses[2].displayName, QStringLiteral("Mistral Vibe"));
    // 10:00:00.5 at an offset of +02:00 is 08:00:00.500 in UTC. QDateTime compares moments, so the
    // offset must have been applied and not dropped.
    EXPECT_EQ(statuses[2].lastSeenAt, QDateTime(QDate(2024, 5, 2), QTime(8, 0, 0, 500), QTimeZone::utc()));
    EXPECT_EQ(statuses[2].todayTokens, 77);

    // Each quota is asked for its own instance, with its own key.
    const QList<RecordedRequest> quotaRequests = server.requestsTo(QStringLiteral("/v1/usage/quota"));
    ASSERT_EQ(quotaRequests.size(), 3);
    // Collected by instance because the three quota requests may arrive in any order.
    std::map<QString, QString> keyByInstance;
    for (const RecordedRequest &request : quotaRequests) {
        keyByInstance[request.query.queryItemValue(QStringLiteral("instance_id"))] =
            QString::fromUtf8(request.header("x-api-key"));
    }
    EXPECT_EQ(keyByInstance[QStringLiteral("inst-claude")], claudeKey);
    EXPECT_EQ(keyByInstance[QStringLiteral("inst-codex")], codexKey);
    EXPECT_EQ(keyByInstance[QStringLiteral("inst-vibe")], vibeKey);

    const QStringList lines = messages();
    // The lines are looked for one by one, not in a fixed order, since the sources are asked at
    // the same time and their lines can interleave.
    for (const QString &expected : {QStringLiteral("Instance status Claude Code: active, tokens=1234"),
                                    QStringLiteral("Instance quota Claude Code: 42.0%"),
                                    QStringLiteral("Instance status Codex: connected_no_data, tokens=0"),
                                    QStringLiteral("Instance quota Codex: 12.5%"),
                                    QStringLiteral("Instance status Mistral Vibe: active, tokens=77"),
                                    QStringLiteral("Instance quota Mistral Vibe: 0.0%")}) {
        EXPECT_TRUE(lines.contains(expected)) << expected.toStdString();
    }
    for (const QString &line : lines) {
        // Looks for the key without its first three characters, so a line that gave the key away
        // without its start would be caught as well.
        for (const QString &key : {claudeKey, codexKey, vibeKey}) {
            EXPECT_FALSE(line.contains(key.mid(3))) << line.toStdString();
        }
    }
    settle();
    EXPECT_TRUE(recoveries.empty());
}

// One way for the status call to fail. An empty logTail leaves the wording of the reason open, and
// the test then only counts that one failure line was logged. The flag recovers tells whether the
// key must be handed to the recovery.
struct StatusFailureCase {
    const char *name;
    FakeResponse response;
    QString logTail; // after "Instance status Codex failed: "
    bool recovers;
};

// Without a printer of its own, GoogleTest would show the raw bytes of the struct.
void PrintTo(const StatusFailureCase &failure, std::ostream *out) {
    *out << failure.name;
}

// Each case runs on a fixture of its own, so home, server, log and records start fresh.
class StatusFailureTest : public SourceOperationsTest, public ::testing::WithParamInterface<StatusFailureCase> {};

// The source must stay in the list when its status call fails, because it is still connected on
// this computer; only what the service would have told is missing.
TEST_P(StatusFailureTest, AFailedStatusCallStillYieldsTheSourceWithNothingFromTheService) {
    config().writeCodexTelemetry(codexKey);
    statusByKey[codexKey] = GetParam().response;
    // A good quota answer is ready, so the absence of a quota request below shows that a failed
    // status call ends the work on that source. Without a status there is also no instance id to
    // ask with.
    quotaByInstance[QStringLiteral("inst-codex")] = FakeResponse::json(200, quotaBody(50.0));

    const QList<SourceStatus> statuses = runTask(operations->loadSourceStatuses());

    ASSERT_EQ(statuses.size(), 1);
    // The fields left out here keep their defaults. Id, name, key prefix and isConfigured do not
    // depend on the service's answer.
    SourceStatus expected;
    expected.id = QStringLiteral("codex");
    expected.displayName = QStringLiteral("Codex");
    expected.keyPrefix = codexKey.left(10) + QStringLiteral("...");
    expected.isConfigured = true;
    EXPECT_EQ(statuses[0], expected);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/v1/usage/quota")).isEmpty());

    const QStringList lines = messages();
    if (!GetParam().logTail.isEmpty()) {
        EXPECT_TRUE(lines.contains(QStringLiteral("Instance status Codex failed: ") + GetParam().logTail))
            << lines.join(QLatin1Char('\n')).toStdString();
    } else {
        EXPECT_EQ(lines.filter(QStringLiteral("Instance status Codex failed: ")).size(), 1);
    }

    if (GetParam().recovers) {
        // The recovery is queued and may come after the load has ended, so the test waits for the
        // first one. The settle that follows gives a second one the chance to appear, and the size
        // check would then catch it.
        ASSERT_TRUE(waitUntil([this] { return !recoveries.empty(); }));
        settle();
        ASSERT_EQ(recoveries.size(), 1u);
        EXPECT_EQ(recoveries[0], std::make_pair(QStringLiteral("codex"), codexKey));
    } else {
        settle();
        EXPECT_TRUE(recoveries.empty());
    }
}

// 401 and 403 mean that the service refuses the key, so these two lead to a recovery. A 500, a
// 404, a body without the expected fields and a dropped connection say nothing about the key and
// must not start one. The last two cases leave the logged reason open. The names become part of
// the test names, so they have to be plain identifiers.
INSTANTIATE_TEST_SUITE_P(
    SourceOperations, StatusFailureTest,
    ::testing::Values(StatusFailureCase{"unauthorized", FakeResponse::json(401, "{}"),
                                        QStringLiteral("401 Unauthorized on /v1/instance/status"), true},
                      StatusFailureCase{"forbidden", FakeResponse::json(403, "{}"),
                                        QStringLiteral("403 Forbidden on /v1/instance/status"), true},
                      StatusFailureCase{"serverError", FakeResponse::json(500, "{}"),
                                        QStringLiteral("500 Server Error on /v1/instance/status"), false},
                      StatusFailureCase{"notFound", FakeResponse::json(404, "{}"),
                                        QStringLiteral("404 Not Found on /v1/instance/status"), false},
                      StatusFailureCase{"notTheRecord", FakeResponse::json(200, R"({"status":"active"})"), QString(),
                                        false},
                      StatusFailureCase{"noAnswer", FakeResponse::dropConnection(), QString(), false}),
    [](const ::testing::TestParamInfo<StatusFailureCase> &testInfo) { return std::string(testInfo.param.name); });

// The time needs both its fraction and the T separator: 09:30:00.250Z is read, the same time
// without .250 is not. A time that cannot be read leaves lastSeenAt empty but does not fail the
// status, as the token count of 5 still arrives.
TEST_F(SourceOperationsTest, OnlyALastSeenTimeWithFractionalSecondsIsRead) {
    const std::vector<std::pair<std::optional<QString>, std::optional<QDateTime>>> cases{
        {QStringLiteral("2024-05-01T09:30:00.250Z"),
         QDateTime(QDate(2024, 5, 1), QTime(9, 30, 0, 250), QTimeZone::utc())},
        {QStringLiteral("2024-05-01T09:30:00Z"), std::nullopt},
        {QStringLiteral("2024-05-01 09:30:00.250Z"), std::nullopt},
        {QStringLiteral("yesterday"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    config().saveSource(ConfigService::mistralVibeType, vibeKey);
    quotaByInstance[QStringLiteral("inst-vibe")] = FakeResponse::json(200, quotaBody(1.0));
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text.value_or(QStringLiteral("(absent)")).toStdString());
        // Each round replaces the answer for the same key while the operations stay the same, so a
        // load that reused an earlier answer would fail here.
        statusByKey[vibeKey] = FakeResponse::json(200, instanceStatusBody("inst-vibe", 5, "active", text));
        const QList<SourceStatus> statuses = runTask(operations->loadSourceStatuses());
        ASSERT_EQ(statuses.size(), 1);
        EXPECT_EQ(statuses[0].lastSeenAt, expected);
        EXPECT_EQ(statuses[0].todayTokens, 5);
    }
}

// The quota is a second call made after the status has arrived, so its failure costs the
// percentage and nothing else.
TEST_F(SourceOperationsTest, AFailedQuotaCallKeepsTheStatusWithZeroPercent) {
    config().writeClaudeCodeTelemetry(claudeKey);
    statusByKey[claudeKey] =
        FakeResponse::json(200, instanceStatusBody("inst-claude", 900, "active", "2024-05-01T09:30:00.000Z"));
    quotaByInstance[QStringLiteral("inst-claude")] = FakeResponse::json(503, "{}");

    const QList<SourceStatus> statuses = runTask(operations->loadSourceStatuses());

    ASSERT_EQ(statuses.size(), 1);
    EXPECT_EQ(statuses[0].todayTokens, 900);
    EXPECT_EQ(statuses[0].backendStatus, QStringLiteral("active"));
    EXPECT_EQ(statuses[0].lastSeenAt, QDateTime(QDate(2024, 5, 1), QTime(9, 30), QTimeZone::utc()));
    // A failed quota call gives the same 0.0 as a quota that is really unused; the log line
    // checked next is what tells the two apart.
    EXPECT_EQ(statuses[0].percentUsed, 0.0);
    EXPECT_TRUE(
        messages().contains(QStringLiteral("Instance quota Claude Code failed: 503 Server Error on /v1/usage/quota")));
    settle();
    EXPECT_TRUE(recoveries.empty()) << "a quota failure is no reason to recover the key";
}

TEST_F(SourceOperationsTest, TheSourcesAreAskedAllAtOnce) {
    connectAll();
    constexpr auto delay = 400ms;
    for (const auto &[key, instance] :
         {std::pair{claudeKey, "inst-claude"}, std::pair{codexKey, "inst-codex"}, std::pair{vibeKey, "inst-vibe"}}) {
        FakeResponse slow = FakeResponse::json(200, instanceStatusBody(instance, 1, "active", {}));
        slow.delay = delay;
        statusByKey[key] = slow;
        quotaByInstance[QString::fromLatin1(instance)] = FakeResponse::json(200, quotaBody(1.0));
    }
    // Minus one means that no quota request has been seen yet. A quota request needs the answer to
    // its own status call first, so if the sources were asked one after another, only one status
    // request would have arrived by then instead of three.
    qsizetype statusRequestsAtFirstQuota = -1;
    QObject::connect(
        &server, &FakeHttpServer::requestReceived, this->operations.get(), [&](const RecordedRequest &request) {
            if (request.path == QStringLiteral("/v1/usage/quota") && statusRequestsAtFirstQuota < 0) {
                statusRequestsAtFirstQuota = server.requestsTo(QStringLiteral("/v1/instance/status")).size();
            }
        });

    QElapsedTimer elapsed;
    elapsed.start();
    const QList<SourceStatus> statuses = runTask(operations->loadSourceStatuses());

    EXPECT_EQ(statuses.size(), 3);
    EXPECT_EQ(statusRequestsAtFirstQuota, 3) << "every status call was sent before any of them was answered";
    // One after another, the three delays of 400 ms would add up to at least 1200 ms. Side by side
    // they take a little over 400 ms, which leaves about 800 ms of room for a slow machine.
    EXPECT_LT(elapsed.elapsed(), 3 * delay.count()) << "three slow sources take about one delay, not three";
}

TEST_F(SourceOperationsTest, DestroyingTheOperationsEndsALoadQuietly) {
    connectAll();
    FakeResponse slow = FakeResponse::json(200, instanceStatusBody("inst-claude", 1, "active", {}));
    // Longer than the one second given to runTask below, so the load can end in time only if
    // destroying the operations cuts the waiting calls short.
    slow.delay = 2s;
    statusByKey[claudeKey] = slow;
    statusByKey[codexKey] = slow;
    statusByKey[vibeKey] = slow;

    // A QCoro task starts running when it is created, not when it is awaited, so the requests go
    // out while the test still holds the task.
    QCoro::Task<QList<SourceStatus>> load = operations->loadSourceStatuses();
    // All three requests must have arrived before the reset, so that calls already waiting for
    // their answer are the ones cut off.
    ASSERT_TRUE(server.waitForRequests(3));
    operations.reset();
    const QList<SourceStatus> statuses = runTask(std::move(load), 1s);
    // The load still ends with one entry for each source. A call cut off this way is not a refused
    // key, so no recovery may follow.
    EXPECT_EQ(statuses.size(), 3);
    settle();
    EXPECT_TRUE(recoveries.empty());
}

// ---- Texts -----------------------------------------------------------------------------------------------

TEST(SourceOperationsText, PercentagesAreWrittenWithAtLeastOneDecimal) {
    // Whole values gain ".0", and other values are written with just the digits needed to get the
    // same double back, as in 33.33333333333333. Very small and very large values switch to an
    // exponent: 0.0001 stays plain while 0.00001 becomes 1e-05, and 12345678 stays plain while
    // 1e16 becomes 1e+16.
    const std::vector<std::pair<double, QString>> cases{
        {42.0, QStringLiteral("42.0")},
        {42.5, QStringLiteral("42.5")},
        {0.0, QStringLiteral("0.0")},
        {100.0, QStringLiteral("100.0")},
        {0.1, QStringLiteral("0.1")},
        {1.0 / 3.0 * 100.0, QStringLiteral("33.33333333333333")},
        {12345678.0, QStringLiteral("12345678.0")},
        {-5.0, QStringLiteral("-5.0")},
        {0.0001, QStringLiteral("0.0001")},
        {0.00001, QStringLiteral("1e-05")},
        {1e16, QStringLiteral("1e+16")},
    };
    for (const auto &[value, expected] : cases) {
        EXPECT_EQ(SourceOperations::percentText(value), expected) << value;
    }
}

TEST(SourceOperationsText, AKeyPrefixIsItsFirstTenCharactersAndAnEllipsis) {
    // The dots are added even when nothing was cut off. The other cases are a key of exactly ten
    // characters, a shorter one and an empty one, which gives the dots alone.
    EXPECT_EQ(SourceOperations::keyPrefix(QStringLiteral("tw_abcdefghijklmnop")), QStringLiteral("tw_abcdefg..."));
    EXPECT_EQ(SourceOperations::keyPrefix(QStringLiteral("tw_abcdefg")), QStringLiteral("tw_abcdefg..."));
    EXPECT_EQ(SourceOperations::keyPrefix(QStringLiteral("tw_ab")), QStringLiteral("tw_ab..."));
    EXPECT_EQ(SourceOperations::keyPrefix(QString()), QStringLiteral("..."));
}

TEST(SourceOperationsText, TheDisconnectQuestionNamesTheSource) {
    // Goes in as the type id and has to come out as the display name in both texts.
    const ConfirmationPrompt::Request request = SourceOperations::disconnectRequest(QStringLiteral("mistral-vibe"));
    EXPECT_EQ(request.message, QStringLiteral("Disconnect Mistral Vibe?"));
    EXPECT_EQ(request.informativeText, QStringLiteral("This will remove Tarnwick telemetry config from Mistral Vibe."));
    EXPECT_EQ(request.confirmTitle, QStringLiteral("Disconnect"));
    EXPECT_EQ(request.cancelTitle, QStringLiteral("Cancel"));
}

// ---- Disconnecting ---------------------------------------------------------------------------------------

TEST_F(SourceOperationsTest, CancellingTheDisconnectQuestionChangesNothing) {
    connectAll();
    // The files are compared byte for byte afterwards, so even a rewrite that changed nothing but
    // the layout would be noticed.
    const QByteArray settings = home.read(QStringLiteral(".claude/settings.json"));
    const QByteArray codexConfig = home.read(QStringLiteral(".codex/config.toml"));
    const QByteArray sourceList = home.read(QStringLiteral(".tarnwick/config.json"));
    answer = false;
    for (const QString &type :
         {QStringLiteral("claude-code"), QStringLiteral("codex"), QStringLiteral("mistral-vibe")}) {
        runTask(operations->confirmDisconnect(type));
    }
    ASSERT_EQ(questions.size(), 3);
    // Compares the whole request with what disconnectRequest builds, which ties the question
    // really asked to the text tested above.
    EXPECT_EQ(questions[1], SourceOperations::disconnectRequest(QStringLiteral("codex")));
    EXPECT_EQ(questions[1].message, QStringLiteral("Disconnect Codex?"));
    EXPECT_EQ(home.read(QStringLiteral(".claude/settings.json")), settings);
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml")), codexConfig);
    EXPECT_EQ(home.read(QStringLiteral(".tarnwick/config.json")), sourceList);
    EXPECT_TRUE(scannerCalls.isEmpty());
    // Leaving out the first letter matches "Disconnected" as well as "Failed to disconnect".
    EXPECT_TRUE(messages().filter(QStringLiteral("isconnect")).isEmpty());
}

TEST_F(SourceOperationsTest, ConfirmingTheQuestionDisconnects) {
    connectAll();
    answer = true;
    // The disconnect is part of the same task as the question, so once runTask returns, the file,
    // the scanner and the log are all done.
    runTask(operations->confirmDisconnect(QStringLiteral("codex")));
    EXPECT_FALSE(config().codexConfigKey().has_value());
    EXPECT_EQ(scannerCalls, QStringList{QStringLiteral("codex stop")});
    EXPECT_TRUE(messages().contains(QStringLiteral("Disconnected Codex")));
}

TEST_F(SourceOperationsTest, EachSourceIsDisconnectedAndOnlyItsOwnScannerStops) {
    // The field scanners holds the complete list of expected scanner calls. It is empty for Claude
    // Code, as the dependencies have callbacks for a Codex and a Mistral Vibe scanner only.
    struct Case {
        QString type;
        QString name;
        QStringList scanners;
    };
    const std::vector<Case> cases{
        {QStringLiteral("claude-code"), QStringLiteral("Claude Code"), {}},
        {QStringLiteral("codex"), QStringLiteral("Codex"), {QStringLiteral("codex stop")}},
        {QStringLiteral("mistral-vibe"), QStringLiteral("Mistral Vibe"), {QStringLiteral("vibe stop")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        // Brings back the source that the round before removed, so each round starts with three
        // sources and must end with two.
        connectAll();
        scannerCalls.clear();
        runTask(operations->disconnectSource(c.type));

        QStringList remaining;
        for (const ConfigService::ConfiguredSource &source : config().configuredSources()) {
            remaining.append(source.type);
        }
        EXPECT_FALSE(remaining.contains(c.type));
        EXPECT_EQ(remaining.size(), 2);
        EXPECT_FALSE(config().configuredSourceKey(c.type).has_value());
        EXPECT_EQ(scannerCalls, c.scanners);
        EXPECT_EQ(messages().last(), QStringLiteral("Disconnected ") + c.name);
    }
}

TEST_F(SourceOperationsTest, ClaudeCodeDisconnectRemovesTheTelemetrySettingsAndKeepsTheOthers) {
    connectAll();
    json settings = json::parse(home.read(QStringLiteral(".claude/settings.json")).toStdString());
    // Adds one entry of the user's own inside env, next to the telemetry variables, and one at the
    // top level. Dropping env as a whole would therefore fail the test.
    settings["env"]["MY_OWN"] = "kept";
    settings["model"] = "opus";
    home.write(QStringLiteral(".claude/settings.json"), QByteArray::fromStdString(settings.dump()));

    runTask(operations->disconnectSource(QStringLiteral("claude-code")));

    const json after = json::parse(home.read(QStringLiteral(".claude/settings.json")).toStdString());
    // The exact match checks both halves at once: MY_OWN survives, and no telemetry variable is
    // left beside it.
    EXPECT_EQ(after["env"], json({{"MY_OWN", "kept"}}));
    EXPECT_EQ(after["model"], "opus");
    EXPECT_FALSE(config().claudeSettingsKey().has_value());
}

// One way to make the Codex configuration impossible to edit. It is a function and not a text
// because one of the cases puts a folder there.
struct CodexBreakage {
    const char *name;
    std::function<void(const TempHome &)> breakConfig;
};

void PrintTo(const CodexBreakage &breakage, std::ostream *out) {
    *out << breakage.name;
}

class CodexDisconnectFailureTest : public SourceOperationsTest, public ::testing::WithParamInterface<CodexBreakage> {};

// When the edit fails, the rest of the disconnect must not happen: stopping the scanner or
// forgetting the source would leave the two out of step with a configuration that was not cleaned
// up. Unlike addSource, which throws, disconnectSource reports the failure as a log line and ends
// normally.
TEST_P(CodexDisconnectFailureTest, ACodexConfigThatCannotBeEditedIsAFailureAndTheScannerKeepsRunning) {
    connectAll();
    // The file written by connectAll has to go first, since a folder cannot be made where a file
    // stands.
    QFile::remove(home.file(QStringLiteral(".codex/config.toml")));
    GetParam().breakConfig(home);

    runTask(operations->disconnectSource(QStringLiteral("codex")));

    EXPECT_TRUE(scannerCalls.isEmpty()) << scannerCalls.join(QLatin1Char(',')).toStdString();
    const QStringList lines = messages();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Failed to disconnect Codex: "))) << lines.last().toStdString();
    // Some reason must follow the fixed start of the line; its wording is left open because the
    // cases fail in different ways.
    EXPECT_GT(lines.last().size(), QStringLiteral("Failed to disconnect Codex: ").size());
    EXPECT_FALSE(lines.contains(QStringLiteral("Disconnected Codex")));
    EXPECT_EQ(config().configuredSourceKey(QStringLiteral("codex")), codexKey) << "the source stays recorded";
}

// The three cases fail for different reasons: a folder cannot be read as a file, the open bracket
// is not valid TOML, and the bytes FF and FE never occur in UTF-8, which TOML requires.
INSTANTIATE_TEST_SUITE_P(
    SourceOperations, CodexDisconnectFailureTest,
    ::testing::Values(
        CodexBreakage{"folder", [](const TempHome &home) { home.mkdir(QStringLiteral(".codex/config.toml")); }},
        CodexBreakage{"notToml",
                      [](const TempHome &home) { home.write(QStringLiteral(".codex/config.toml"), "[otel\nx = "); }},
        CodexBreakage{
            "notText",
            [](const TempHome &home) { home.write(QStringLiteral(".codex/config.toml"), "a = \"\xff\xfe\"\n"); }}),
    [](const ::testing::TestParamInfo<CodexBreakage> &testInfo) { return std::string(testInfo.param.name); });

// A missing file is not a broken one. There is nothing to remove, so the disconnect counts as
// done, the scanner stops and the source leaves the list.
TEST_F(SourceOperationsTest, ACodexWithoutAConfigFileDisconnects) {
    config().writeCodexTelemetry(codexKey);
    QFile::remove(home.file(QStringLiteral(".codex/config.toml")));
    runTask(operations->disconnectSource(QStringLiteral("codex")));
    EXPECT_EQ(scannerCalls, QStringList{QStringLiteral("codex stop")});
    EXPECT_FALSE(config().configuredSourceKey(QStringLiteral("codex")).has_value());
    EXPECT_EQ(messages().last(), QStringLiteral("Disconnected Codex"));
}

TEST_F(SourceOperationsTest, AClaudeCodeSettingsFileThatIsNotJsonKeepsTheSourceRecorded) {
    connectAll();
    // Makes sure that the source list itself holds the key, because the settings file is about to
    // become unreadable and the key could not be found there any more.
    config().saveSource(ConfigService::claudeCodeType, claudeKey);
    home.write(QStringLiteral(".claude/settings.json"), "{ not json");
    runTask(operations->disconnectSource(QStringLiteral("claude-code")));
    EXPECT_TRUE(messages().last().startsWith(QStringLiteral("Failed to disconnect Claude Code: ")));
    EXPECT_EQ(config().configuredSourceKey(QStringLiteral("claude-code")), claudeKey);
    // Content that cannot be parsed must stay as it is and not be replaced by a new file, which
    // would lose the user's settings.
    EXPECT_EQ(home.read(QStringLiteral(".claude/settings.json")), QByteArray("{ not json"));
}

TEST_F(SourceOperationsTest, AnUnknownTypeIsNotDisconnected) {
    connectAll();
    const QByteArray sourceList = home.read(QStringLiteral(".tarnwick/config.json"));
    // For a type it does not know, this call ends without an error and without a log line, whereas
    // addSource throws.
    runTask(operations->disconnectSource(QStringLiteral("cursor")));
    EXPECT_EQ(home.read(QStringLiteral(".tarnwick/config.json")), sourceList);
    EXPECT_TRUE(scannerCalls.isEmpty());
    EXPECT_TRUE(messages().filter(QStringLiteral("isconnect")).isEmpty());
}

// ---- Adding ----------------------------------------------------------------------------------------------

TEST_F(SourceOperationsTest, AddingWhileSignedOutThrowsBeforeAnyRequest) {
    idToken.reset();
    for (const QString &type :
         {QStringLiteral("claude-code"), QStringLiteral("codex"), QStringLiteral("mistral-vibe")}) {
        try {
            runTask(operations->addSource(type));
            // Reached only when nothing was thrown; without this line the test would pass silently
            // if the sign-in check did not fire.
            ADD_FAILURE() << "no error for " << type.toStdString();
        } catch (const SourceOperations::Error &error) {
            EXPECT_EQ(error.kind(), SourceOperations::Error::Kind::notSignedIn);
            EXPECT_EQ(error.userText(), QStringLiteral("Not signed in. Sign out and sign in again."));
            EXPECT_STREQ(error.what(), "Not signed in. Sign out and sign in again.");
            EXPECT_EQ(SourceOperations::Error::domain(), QStringLiteral("Tarnwick"));
            EXPECT_EQ(error.code(), 1);
        }
    }
    // One token request for each of the three adds, so signing out is noticed anew each time and
    // no earlier answer is reused.
    EXPECT_EQ(idTokenRequests, 3);
    settle();
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(config().configuredSources().isEmpty());
    EXPECT_TRUE(scannerCalls.isEmpty());
}

TEST_F(SourceOperationsTest, AnEmptyIDTokenCountsAsSignedOut) {
    // A token that is present but empty has to stop the add like a missing one; otherwise the mint
    // would go out with nothing after "Bearer".
    idToken = QString();
    EXPECT_THROW(runTask(operations->addSource(QStringLiteral("codex"))), SourceOperations::Error);
    settle();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SourceOperationsTest, AnUnknownTypeIsRefusedBeforeAKeyIsMinted) {
    try {
        runTask(operations->addSource(QStringLiteral("cursor")));
        ADD_FAILURE() << "no error";
    } catch (const SourceOperations::Error &error) {
        EXPECT_EQ(error.kind(), SourceOperations::Error::Kind::unknownSourceType);
    }
    settle();
    EXPECT_TRUE(server.requests().isEmpty());
    // The type is checked before anything else, so not even the token is asked for.
    EXPECT_EQ(idTokenRequests, 0);
}

TEST_F(SourceOperationsTest, EachSourceGetsAMintedKeyInItsPlace) {
    struct Case {
        QString type;
        QString name;
        QString key;
        QStringList scanners;
    };
    const std::vector<Case> cases{
        {QStringLiteral("claude-code"), QStringLiteral("Claude Code"), claudeKey, {}},
        {QStringLiteral("codex"), QStringLiteral("Codex"), codexKey, {QStringLiteral("codex start ") + codexKey}},
        {QStringLiteral("mistral-vibe"),
         QStringLiteral("Mistral Vibe"),
         vibeKey,
         {QStringLiteral("vibe start ") + vibeKey}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        // The requests and the scanner calls last for the whole test, so both are cleared to let
        // the checks below count this round alone.
        server.clearRequests();
        scannerCalls.clear();
        // Set again in each round so that the service hands out the key of the source being added.
        server.route("POST", QStringLiteral("/v1/api-keys"),
                     FakeResponse::json(201, mintedBody(c.key, c.key.left(10))));

        runTask(operations->addSource(c.type));

        const QList<RecordedRequest> mints = server.requestsTo(QStringLiteral("/v1/api-keys"));
        ASSERT_EQ(mints.size(), 1);
        // The mint is the only request of any kind, so an add asks for no status or quota and
        // revokes nothing.
        EXPECT_EQ(server.requests().size(), 1);
        EXPECT_EQ(mints[0].header("authorization"), QByteArray("Bearer id-token-1"));
        const json body = json::parse(mints[0].body.toStdString());
        // The label contains an em dash. Both sides are UTF-8 here, as toStdString encodes it that
        // way, so they can be compared byte for byte.
        EXPECT_EQ(body["label"], (QStringLiteral("Tarnwick Mac App \u2014 ") + c.name).toStdString());
        EXPECT_EQ(body["source_type"], c.type.toStdString());

        EXPECT_EQ(scannerCalls, c.scanners);
        EXPECT_EQ(messages().last(), QStringLiteral("Added ") + c.name + QStringLiteral(" with key ") + c.key.left(10) +
                                         QStringLiteral("..."));
    }
    // Checked after the loop, so this also shows that adding a later source left the keys of the
    // earlier ones in place.
    EXPECT_EQ(config().claudeSettingsKey(), claudeKey);
    EXPECT_EQ(config().configuredSourceKey(QStringLiteral("claude-code")), claudeKey);
    EXPECT_EQ(config().codexConfigKey(), codexKey);
    EXPECT_EQ(config().configuredSourceKey(QStringLiteral("codex")), codexKey);
    EXPECT_EQ(config().configuredSourceKey(QStringLiteral("mistral-vibe")), vibeKey);
    EXPECT_EQ(config().configuredSources().size(), 3);
}

TEST_F(SourceOperationsTest, TheAddedLineNeverHoldsMoreThanThePublicStartOfTheKey) {
    // A service that sends more than the public start as the prefix, here the whole key, in a form the
    // log's own redaction does not recognise.
    const QString key = serviceKey(QStringLiteral("abcd-efgh-ijkl-mnop-qrst"));
    server.route("POST", QStringLiteral("/v1/api-keys"), FakeResponse::json(201, mintedBody(key, key)));

    runTask(operations->addSource(QStringLiteral("mistral-vibe")));

    EXPECT_EQ(messages().last(), QStringLiteral("Added Mistral Vibe with key ") + key.left(10) + QStringLiteral("..."));
    for (const QString &line : messages()) {
        // Eleven characters are one more than may be shown. The first ten are expected in the
        // "Added" line, so any longer run means that more of the key got into the log.
        EXPECT_FALSE(line.contains(key.left(11))) << line.toStdString();
    }
    // Shortening concerns the log only; the source list gets the key whole.
    EXPECT_EQ(config().configuredSourceKey(QStringLiteral("mistral-vibe")), key);
}

TEST_F(SourceOperationsTest, AFailedMintIsThrownAndNothingIsPutInPlace) {
    server.route("POST", QStringLiteral("/v1/api-keys"), FakeResponse::json(500, "{}"));
    try {
        runTask(operations->addSource(QStringLiteral("codex")));
        ADD_FAILURE() << "no error";
    } catch (const APIError &error) {
        // The service's error reaches the caller as it is, with its status and path, and is not
        // wrapped in a SourceOperations::Error.
        EXPECT_EQ(error, APIError::httpError(500, QStringLiteral("/v1/api-keys")));
    }
    EXPECT_FALSE(config().codexConfigKey().has_value());
    EXPECT_TRUE(scannerCalls.isEmpty());
    EXPECT_TRUE(messages().filter(QStringLiteral("Added ")).isEmpty());
}

TEST_F(SourceOperationsTest, ACodexConfigurationItCannotParseGetsNoKeyMade) {
    // The configuration is parsed before the mint, since a key made first would have no place to
    // go. The same broken text must still be there at the end.
    home.write(QStringLiteral(".codex/config.toml"), "[otel\nx = ");
    try {
        runTask(operations->addSource(QStringLiteral("codex")));
        ADD_FAILURE() << "no error";
    } catch (const CodexTelemetryConfig::Error &error) {
        EXPECT_EQ(error.kind(), CodexTelemetryConfig::Error::Kind::parse);
    }
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/v1/api-keys")).isEmpty()) << "a key was made for nothing";
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml")), "[otel\nx = ");
    EXPECT_TRUE(scannerCalls.isEmpty());
}

TEST_F(SourceOperationsTest, AnUnknownUserIsAskedAgainUntilTheServiceKnowsThem) {
    int attempts = 0;
    // The first two attempts get a 404 and the third gets the key. Exactly three calls are
    // expected, so the add must neither give up early nor go on after it has succeeded.
    server.route("POST", QStringLiteral("/v1/api-keys"), [&](const RecordedRequest &) {
        return ++attempts < 3 ? FakeResponse::json(404, "{}")
                              : FakeResponse::json(201, mintedBody(vibeKey, "tw_vibe012"));
    });
    runTask(operations->addSource(QStringLiteral("mistral-vibe")));
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(config().configuredSourceKey(QStringLiteral("mistral-vibe")), vibeKey);
}

TEST_F(SourceOperationsTest, AConfigurationThatCannotBeWrittenIsThrownAfterTheMint) {
    server.route("POST", QStringLiteral("/v1/api-keys"), FakeResponse::json(201, mintedBody(claudeKey, "tw_claude0")));
    // An array is valid JSON but not the object that the settings have to be. For Claude Code this
    // comes to light only in the edit itself, when the key has already been made.
    home.write(QStringLiteral(".claude/settings.json"), "[1, 2]");
    EXPECT_THROW(runTask(operations->addSource(QStringLiteral("claude-code"))), ConfigService::ConfigError);
    EXPECT_FALSE(config().configuredSourceKey(QStringLiteral("claude-code")).has_value());
    EXPECT_TRUE(messages().filter(QStringLiteral("Added ")).isEmpty());
}

// ---- A key that could not be put in place --------------------------------------------------------------

struct UnplacedKeyCase {
    const char *name;
    const char *type;
    QString key;
    // Either function may be left empty, and the test then skips it.
    std::function<void(const TempHome &)> before;     // arranged before the add
    std::function<void(const TempHome &)> duringMint; // done while the service makes the key
    bool revoked;                                     // nothing held the key, so it was revoked
};

void PrintTo(const UnplacedKeyCase &c, std::ostream *out) {
    *out << c.name;
}

class UnplacedKeyTest : public SourceOperationsTest, public ::testing::WithParamInterface<UnplacedKeyCase> {};

// A plain file named .tarnwick keeps .tarnwick/config.json from being created, so saving the
// source list fails while the agents' own files can still be written.
void blockSourceList(const TempHome &home) {
    home.write(QStringLiteral(".tarnwick"), "a file where the folder goes");
}

// The mint succeeds in every case, so the service already knows the key when the edit fails.
// Revoking it is right only as long as no agent's file holds it; otherwise the agent would be left
// with a dead key.
TEST_P(UnplacedKeyTest, IsRevokedUnlessAnAgentsFileTookItBeforeTheFailure) {
    const UnplacedKeyCase &c = GetParam();
    const QString type = QString::fromLatin1(c.type);
    if (c.before) {
        c.before(home);
    }
    // The handler runs after any check made before the mint and before the key is returned, which
    // makes it the place to change a file between the two.
    server.route("POST", QStringLiteral("/v1/api-keys"), [&](const RecordedRequest &) {
        if (c.duringMint) {
            c.duringMint(home);
        }
        return FakeResponse::json(201, mintedBody(c.key, c.key.left(10)));
    });
    // The id of the key is the end of the path, so the route matches the start only.
    server.routePrefix("DELETE", QStringLiteral("/v1/api-keys/"),
                       [](const RecordedRequest &) { return FakeResponse::text(204, {}); });

    // Which error is thrown depends on the file that failed, so any exception will do here.
    EXPECT_ANY_THROW(runTask(operations->addSource(type)));

    // The revocation is made with the very key that is being revoked, not with the user's token.
    // Nothing is awaited between the throw and this check, so it has to be over before the error
    // reaches the caller.
    EXPECT_EQ(keyRevocations(server), c.revoked ? QStringList{QStringLiteral("key-id-1 by ") + c.key} : QStringList());
    const QStringList revokedLines = messages().filter(QStringLiteral("[Tarnwick] Revoked"));
    EXPECT_EQ(revokedLines, c.revoked ? QStringList{QStringLiteral("[Tarnwick] Revoked the unused API key key-id-1: it "
                                                                   "could not be put in place")}
                                      : QStringList());
    EXPECT_TRUE(messages().filter(QStringLiteral("Added ")).isEmpty());
    EXPECT_TRUE(scannerCalls.isEmpty());
    for (const QString &line : messages()) {
        EXPECT_FALSE(line.contains(c.key)) << line.toStdString();
    }
}

// Codex's configuration is checked before the mint, so it can only fail afterwards if it changes
// in between, as in the third case. Blocking the source list has different results: Claude Code
// and Codex already hold the key in their own files and it stays valid, while for Mistral Vibe the
// list is the only place, so the key is revoked.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnplacedKeyTest,
    ::testing::Values(UnplacedKeyCase{"ClaudeSettingsNotAnObject",
                                      "claude-code",
                                      claudeKey,
                                      [](const TempHome &home) {
                                          home.write(QStringLiteral(".claude/settings.json"), "[1, 2]");
                                      },
                                      {},
                                      true},
                      // Claude Code's settings carry the key before the source list fails: Claude Code sends with it.
                      UnplacedKeyCase{"ClaudeSourceListBlocked", "claude-code", claudeKey, blockSourceList, {}, false},
                      UnplacedKeyCase{"CodexConfigurationGoesDuringTheMint",
                                      "codex",
                                      codexKey,
                                      {},
                                      [](const TempHome &home) { home.mkdir(QStringLiteral(".codex/config.toml")); },
                                      true},
                      UnplacedKeyCase{"CodexSourceListBlocked", "codex", codexKey, blockSourceList, {}, false},
                      UnplacedKeyCase{"VibeSourceListBlocked", "mistral-vibe", vibeKey, blockSourceList, {}, true}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// ---- The agents' files are edited off the main thread ------------------------------------------------------

// Every operation that edits an agent's file hands the edit to the worker: while the worker holds it, the main
// thread keeps handling events and nothing is written yet; once it runs, the operation ends with its outcome.
TEST_F(SourceOperationsTest, EveryEditOfTheAgentsFilesWaitsOnAWorkerWhileTheMainThreadTurns) {
    // The flag adds chooses between addSource and disconnectSource, and it is also what the source
    // list must say about the type at the end.
    struct Case {
        const char *name;
        bool adds;
        QString type;
        int handOvers; // the Codex key is minted only after a worker has checked its configuration
        QStringList scanners;
    };
    const std::vector<Case> cases{
        {"add Claude Code", true, QStringLiteral("claude-code"), 1, {}},
        {"add Codex", true, QStringLiteral("codex"), 2, {QStringLiteral("codex start ") + codexKey}},
        {"add Mistral Vibe", true, QStringLiteral("mistral-vibe"), 1, {QStringLiteral("vibe start ") + vibeKey}},
        {"disconnect Claude Code", false, QStringLiteral("claude-code"), 1, {}},
        {"disconnect Codex", false, QStringLiteral("codex"), 1, {QStringLiteral("codex stop")}},
        {"disconnect Mistral Vibe", false, QStringLiteral("mistral-vibe"), 1, {QStringLiteral("vibe stop")}},
    };
    const QStringList files{QStringLiteral(".claude/settings.json"), QStringLiteral(".codex/config.toml"),
                            QStringLiteral(".tarnwick/config.json")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome caseHome;
        // A config built from these has no held worker behind it, so the set-up and the final
        // check do not count as hand-overs.
        ConfigService::Dependencies configDependencies;
        configDependencies.log = &log;
        HeldWorkers workers;
        SourceOperations::Dependencies held = heldDependencies(caseHome.path(), workers);
        if (!c.adds) {
            // A disconnect needs something to remove, so all three sources are written first; an
            // add starts from an empty home.
            const ConfigService setUp(caseHome.path(), configDependencies);
            setUp.writeCodexTelemetry(codexKey);
            setUp.saveSource(ConfigService::mistralVibeType, vibeKey);
            setUp.writeClaudeCodeTelemetry(claudeKey);
        }
        const QString key = c.type == ConfigService::claudeCodeType ? claudeKey
                            : c.type == ConfigService::codexType    ? codexKey
                                                                    : vibeKey;
        server.route("POST", QStringLiteral("/v1/api-keys"), FakeResponse::json(201, mintedBody(key, key.left(10))));
        scannerCalls.clear();
        SourceOperations heldOperations(std::move(held));

        // Holds nullopt for a file that does not exist, which keeps it apart from an empty one, so
        // a file created too early is noticed too.
        std::map<QString, std::optional<QByteArray>> before;
        for (const QString &file : files) {
            before[file] = caseHome.exists(file) ? std::optional<QByteArray>(caseHome.read(file)) : std::nullopt;
        }
        bool untouched = true;
        // Called while an edit is being held. The flag can only turn from true to false, so a
        // single early write or scanner call, during either of Codex's two hand-overs, fails the
        // case.
        const auto whileHeld = [&] {
            for (const QString &file : files) {
                const std::optional<QByteArray> now =
                    caseHome.exists(file) ? std::optional<QByteArray>(caseHome.read(file)) : std::nullopt;
                untouched = untouched && now == before[file];
            }
            // Nothing after the edit has happened yet either.
            untouched = untouched && scannerCalls.isEmpty();
        };
        // The task is created as an argument, so the operation has already started by the time
        // runHeld begins.
        const HeldRun<void> run = c.adds ? runHeld(workers, heldOperations.addSource(c.type), whileHeld)
                                         : runHeld(workers, heldOperations.disconnectSource(c.type), whileHeld);

        // Adding Codex gives two: the first hand-over checks the configuration, then the key is
        // minted, and the second writes it. The other operations hand over their edit once.
        EXPECT_EQ(run.handedOver, c.handOvers);
        EXPECT_EQ(run.ticks, c.handOvers);
        EXPECT_TRUE(untouched);
        EXPECT_EQ(scannerCalls, c.scanners);
        const ConfigService after(caseHome.path(), configDependencies);
        bool listed = false;
        for (const ConfigService::ConfiguredSource &source : after.configuredSources()) {
            listed = listed || source.type == c.type;
        }
        EXPECT_EQ(listed, c.adds);
    }
}

// The key is revoked once the held edit has failed, even when the operations went away while it was held.
TEST_F(SourceOperationsTest, AKeyWhoseEditFailsOnTheWorkerIsRevokedAfterTheFailureEvenWithTheOperationsGone) {
    for (const bool operationsGone : {false, true}) {
        SCOPED_TRACE(operationsGone ? "operations gone" : "operations kept");
        TempHome caseHome;
        // The source list is the only place for Mistral Vibe's key, so blocking it makes the held
        // edit fail for certain.
        blockSourceList(caseHome);
        HeldWorkers workers;
        // Forgets the revocation of the round before, which would otherwise be counted as one made
        // while the edit was held.
        server.clearRequests();
        server.route("POST", QStringLiteral("/v1/api-keys"),
                     FakeResponse::json(201, mintedBody(vibeKey, vibeKey.left(10))));
        server.routePrefix("DELETE", QStringLiteral("/v1/api-keys/"),
                           [](const RecordedRequest &) { return FakeResponse::text(204, {}); });
        auto heldOperations = std::make_unique<SourceOperations>(heldDependencies(caseHome.path(), workers));
        QStringList revokedWhileHeld;

        EXPECT_ANY_THROW(runHeld(workers, heldOperations->addSource(QStringLiteral("mistral-vibe")), [&] {
            // A revocation at this point would be too early: the edit is still undecided and could
            // yet put the key to use.
            revokedWhileHeld += keyRevocations(server);
            if (operationsGone) {
                // Destroys the operations while their own addSource is still waiting. The
                // revocation must still follow, so what it needs may not live in that object
                // alone.
                heldOperations.reset();
            }
        }));

        EXPECT_TRUE(revokedWhileHeld.isEmpty());
        EXPECT_EQ(keyRevocations(server), QStringList{QStringLiteral("key-id-1 by ") + vibeKey});
        EXPECT_TRUE(scannerCalls.isEmpty());
    }
}

} // namespace
} // namespace tarnwick::test
