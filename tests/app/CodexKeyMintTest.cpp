// Giving Codex a key of its own: a configuration in a temporary home and a fake service on 127.0.0.1.
#include "agents/CodexKeyMint.h"

#include "agents/ConfigService.h"
#include "platform/Clock.h"
#include "service/APIClient.h"
#include "service/APIError.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include "FakeHttpServer.h"
#include "HeldWorkers.h"
#include "KeyRevocations.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using tarnwick::APIClient;
using tarnwick::CodexKeyMint;
using tarnwick::ConfigService;
using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

using json = nlohmann::json;

const QString codexConfig = QStringLiteral(".codex/config.toml");
const QByteArray plainConfig = "model = \"o4-mini\"\n";

FakeResponse mintReply() {
    const json body = {{"id", "key-codex"},
                       {"key_prefix", "tw_cod"},
                       {"label", "Tarnwick Mac App \u2014 Codex"},
                       {"created_at", "2025-03-01T12:00:00Z"},
                       {"key", "tw_codexnew"}};
    return FakeResponse::json(201, QByteArray::fromStdString(body.dump()));
}

// Public: the table of cases below arranges each case on it.
class CodexKeyMintTest : public ::testing::Test {
public:
    TempHome home;
    FakeHttpServer server;
    ScopedEnvironment ingestURL{"TARNWICK_INGEST_URL", server.url().toString().toUtf8()};
    QNetworkAccessManager network;
    APIClient client{server.url().toString(), std::nullopt, &network};
    tarnwick::platform::ManualClock clock{QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC)};
    DebugLog debugLog{std::unique_ptr<DebugLogFile>(), [this] { return clock.now(); }};
    ConfigService config{home.path(), ConfigService::Dependencies{&clock, &debugLog, {}, {}}};
    // What the service answers a mint; what happens meanwhile, while the mint is under way.
    FakeResponse mintAnswer = mintReply();
    FakeResponse revokeAnswer = FakeResponse::text(204, {});
    std::function<void()> duringMint;
    bool callerGone = false;
    // Codex's configuration as the mint found it: whether it is a file, and its bytes then.
    bool wasFile = false;
    QByteArray before;

    void snapshot() {
        wasFile = QFileInfo(home.file(codexConfig)).isFile();
        before = wasFile ? home.read(codexConfig) : QByteArray();
    }

    void SetUp() override {
        client.setDebugLog(debugLog);
        server.route("POST", QStringLiteral("/v1/api-keys"), [this](const RecordedRequest &) {
            if (duringMint) {
                duringMint();
            }
            return mintAnswer;
        });
        server.routePrefix("DELETE", QStringLiteral("/v1/api-keys/"),
                           [this](const RecordedRequest &) { return revokeAnswer; });
    }

    CodexKeyMint mint() {
        const std::function<bool()> gone = [this] { return callerGone; };
        return runTask(tarnwick::mintCodexKey(config, client, QStringLiteral("id-token-1"), gone, &debugLog), 20s);
    }
    // The configuration whose check and write `workers` hold.
    ConfigService heldConfig(HeldWorkers &workers) {
        ConfigService::Dependencies dependencies{&clock, &debugLog, {}, {}};
        dependencies.startOnWorker = workers.starter();
        return ConfigService(home.path(), dependencies);
    }
    QList<RecordedRequest> mints() const { return server.requestsTo(QStringLiteral("/v1/api-keys")); }
    QStringList revokes() const { return keyRevocations(server); }
    QStringList lines() const {
        QStringList out;
        for (const DebugLog::Entry &entry : debugLog.entries()) {
            out << entry.message;
        }
        return out;
    }
};

} // namespace

TEST_F(CodexKeyMintTest, MintsUnderCodexLabelAndWritesTheKey) {
    home.write(codexConfig, plainConfig);

    const CodexKeyMint result = mint();
    ASSERT_EQ(result.end, CodexKeyMint::End::written);
    EXPECT_FALSE(result.failure);
    ASSERT_TRUE(result.minted.has_value());
    EXPECT_EQ(result.minted->key, QStringLiteral("tw_codexnew"));
    ASSERT_EQ(mints().size(), 1);
    EXPECT_EQ(json::parse(mints()[0].body.toStdString()),
              (json{{"label", "Tarnwick Mac App \u2014 Codex"}, {"source_type", "codex"}}));
    EXPECT_EQ(mints()[0].header("authorization"), QByteArray("Bearer id-token-1"));
    EXPECT_EQ(config.codexConfigKey(), QStringLiteral("tw_codexnew"));
    EXPECT_TRUE(home.read(codexConfig).contains("o4-mini")) << "the user's own settings stay";
}

namespace {

struct UnwrittenCase {
    const char *name;
    std::function<void(CodexKeyMintTest &)> arrange;
    CodexKeyMint::End end;
    int mints;          // requests that reached the service
    bool failure;       // whether a failure is handed back
    bool keyHandedBack; // whether the minted key is handed back
    bool revoked;       // whether the key made was revoked: nothing holds it
};

void PrintTo(const UnwrittenCase &c, std::ostream *out) {
    *out << c.name;
}

class CodexKeyMintUnwrittenTest : public CodexKeyMintTest, public ::testing::WithParamInterface<UnwrittenCase> {};

} // namespace

// Every end short of a written key leaves Codex's configuration as it was and records no source for it.
TEST_P(CodexKeyMintUnwrittenTest, LeavesTheConfigurationAlone) {
    const UnwrittenCase &c = GetParam();
    home.write(codexConfig, plainConfig);
    c.arrange(*this);
    snapshot();

    const CodexKeyMint result = mint();
    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(mints().size(), c.mints);
    EXPECT_EQ(static_cast<bool>(result.failure), c.failure);
    EXPECT_EQ(result.minted.has_value(), c.keyHandedBack);
    const QString revokedLine =
        QStringLiteral("[Tarnwick] Revoked the unused API key key-codex: it could not be put in place");
    EXPECT_EQ(revokes(), c.revoked ? QStringList{QStringLiteral("key-codex by tw_codexnew")} : QStringList());
    EXPECT_EQ(lines(), c.revoked ? QStringList{revokedLine} : QStringList());
    EXPECT_EQ(QFileInfo(home.file(codexConfig)).isFile(), wasFile);
    if (wasFile) {
        EXPECT_EQ(home.read(codexConfig), before);
    }
    EXPECT_FALSE(home.exists(codexConfig + QStringLiteral(".tarnwick-backup")));
    EXPECT_EQ(config.configuredSourceKey(ConfigService::codexType), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, CodexKeyMintUnwrittenTest,
    ::testing::Values(
        // Found before the service is asked: no key is left live on the account.
        UnwrittenCase{
            "NotTOML",
            [](CodexKeyMintTest &fixture) { fixture.home.write(codexConfig, "model = \"o4-mini\"\n[otel\n"); },
            CodexKeyMint::End::refused, 0, true, false, false},
        UnwrittenCase{"AFolderInItsPlace",
                      [](CodexKeyMintTest &fixture) {
                          QFile::remove(fixture.home.file(codexConfig));
                          fixture.home.mkdir(codexConfig);
                      },
                      CodexKeyMint::End::refused, 0, true, false, false},
        UnwrittenCase{"MintRefused",
                      [](CodexKeyMintTest &fixture) { fixture.mintAnswer = FakeResponse::json(401, "{}"); },
                      CodexKeyMint::End::mintFailed, 1, true, false, false},
        // The file turned into a folder while the service made the key: nothing is written over it.
        UnwrittenCase{"FileGoneDuringTheMint",
                      [](CodexKeyMintTest &fixture) {
                          fixture.duringMint = [&fixture] {
                              QFile::remove(fixture.home.file(codexConfig));
                              fixture.home.mkdir(codexConfig);
                              fixture.snapshot();
                          };
                      },
                      CodexKeyMint::End::writeFailed, 1, true, true, true},
        // The caller went away during the mint: nothing more is done for it but revoking the key nobody will hold.
        UnwrittenCase{"CallerGoneDuringTheMint",
                      [](CodexKeyMintTest &fixture) { fixture.duringMint = [&fixture] { fixture.callerGone = true; }; },
                      CodexKeyMint::End::gone, 1, false, false, true}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(CodexKeyMintTest, AKeyCodexsFileTookStaysLiveWhenOnlyTheSourceListFails) {
    home.write(codexConfig, plainConfig);
    home.write(QStringLiteral(".tarnwick"), "a file where the folder goes");

    const CodexKeyMint result = mint();
    EXPECT_EQ(result.end, CodexKeyMint::End::writeFailed);
    EXPECT_TRUE(result.failure);
    EXPECT_EQ(config.codexConfigKey(), QStringLiteral("tw_codexnew")) << "Codex reads this key";
    EXPECT_TRUE(revokes().isEmpty());
    EXPECT_TRUE(lines().isEmpty());
}

TEST_F(CodexKeyMintTest, ARevocationTheServiceRefusesIsLoggedAndTheWriteFailureIsHandedBack) {
    home.write(codexConfig, plainConfig);
    revokeAnswer = FakeResponse::json(500, "{}");
    duringMint = [this] {
        QFile::remove(home.file(codexConfig));
        home.mkdir(codexConfig);
    };

    const CodexKeyMint result = mint();
    EXPECT_EQ(result.end, CodexKeyMint::End::writeFailed);
    ASSERT_TRUE(result.failure);
    // The write's failure, not the revocation's.
    EXPECT_FALSE(tarnwick::APIError::isHTTPStatus(result.failure, {500}));
    EXPECT_EQ(revokes(), QStringList{QStringLiteral("key-codex by tw_codexnew")});
    ASSERT_EQ(lines().size(), 1);
    EXPECT_TRUE(lines()[0].startsWith(
        QStringLiteral("[Tarnwick] Warning: Failed to revoke the unused API key key-codex server-side: ")))
        << lines()[0].toStdString();
    EXPECT_FALSE(lines()[0].contains(QStringLiteral("tw_codexnew")));
}

// The check before the mint and the write after it each wait on the worker, never on the main thread: while one is
// held nothing is asked of the service (the check) or written (the write), and the main thread keeps turning.
TEST_F(CodexKeyMintTest, TheCheckAndTheWriteWaitOnAWorkerWhileTheMainThreadTurns) {
    home.write(codexConfig, plainConfig);
    HeldWorkers workers;
    std::vector<std::pair<qsizetype, QByteArray>> whileHeld; // mints asked, and the file, at each hand-over
    const std::function<bool()> gone = [] { return false; };

    const HeldRun<CodexKeyMint> held =
        runHeld(workers, tarnwick::mintCodexKey(heldConfig(workers), client, QStringLiteral("id-token-1"), gone),
                [&] { whileHeld.emplace_back(mints().size(), home.read(codexConfig)); });

    ASSERT_EQ(held.result.end, CodexKeyMint::End::written);
    EXPECT_EQ(held.handedOver, 2);
    EXPECT_EQ(held.ticks, 2);
    EXPECT_EQ(whileHeld, (std::vector<std::pair<qsizetype, QByteArray>>{{0, plainConfig}, {1, plainConfig}}));
    EXPECT_EQ(config.codexConfigKey(), QStringLiteral("tw_codexnew"));
}

TEST_F(CodexKeyMintTest, ACallerGoneWhileTheCheckWaitedMintsNothing) {
    home.write(codexConfig, plainConfig);
    HeldWorkers workers;
    const std::function<bool()> gone = [this] { return callerGone; };

    const HeldRun<CodexKeyMint> held =
        runHeld(workers, tarnwick::mintCodexKey(heldConfig(workers), client, QStringLiteral("id-token-1"), gone),
                [this] { callerGone = true; });

    EXPECT_EQ(held.result.end, CodexKeyMint::End::gone);
    EXPECT_EQ(held.handedOver, 1);
    EXPECT_TRUE(mints().isEmpty());
    EXPECT_EQ(home.read(codexConfig), plainConfig);
}

// The revocation waits for the write's own failure on the worker: while the write is held nothing is revoked.
TEST_F(CodexKeyMintTest, AKeyIsRevokedOnceItsWriteOnTheWorkerFailed) {
    home.write(codexConfig, plainConfig);
    HeldWorkers workers;
    std::vector<std::pair<qsizetype, qsizetype>> whileHeld; // mints and revocations asked at each hand-over
    const std::function<bool()> gone = [] { return false; };

    const HeldRun<CodexKeyMint> held = runHeld(
        workers, tarnwick::mintCodexKey(heldConfig(workers), client, QStringLiteral("id-token-1"), gone, &debugLog),
        [&] {
            whileHeld.emplace_back(mints().size(), revokes().size());
            if (mints().size() == 1) {
                // The write is held: the configuration becomes a folder it cannot be written as.
                QFile::remove(home.file(codexConfig));
                home.mkdir(codexConfig);
            }
        });

    EXPECT_EQ(held.result.end, CodexKeyMint::End::writeFailed);
    EXPECT_TRUE(held.result.failure);
    EXPECT_EQ(held.handedOver, 2);
    EXPECT_EQ(whileHeld, (std::vector<std::pair<qsizetype, qsizetype>>{{0, 0}, {1, 0}}));
    EXPECT_EQ(revokes(), QStringList{QStringLiteral("key-codex by tw_codexnew")});
    ASSERT_EQ(lines().size(), 1);
    EXPECT_TRUE(lines()[0].startsWith(QStringLiteral("[Tarnwick] Revoked the unused API key key-codex")))
        << lines()[0].toStdString();
}
