// The setup checks and their fixes against a temporary home, the real keyring on the test's private session
// bus and a fake service (the instance status, key minting, the token endpoint) on 127.0.0.1.
#include "app/SetupChecks.h"

#include "agents/ConfigService.h"
#include "agents/DiagnosticCheck.h"
#include "app/KeyRecovery.h"
#include "platform/Clock.h"
#include "service/AuthRecoveryCoordinator.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/KeychainService.h"
#include "service/ServiceConfig.h"
#include "service/WebAuthSession.h"

#include "DBusHarness.h"
#include "FakeHttpServer.h"
#include "HeldWorkers.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTcpServer>

#include <unistd.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using tarnwick::AuthRecoveryCoordinator;
using tarnwick::AuthService;
using tarnwick::CheckStatus;
using tarnwick::ConfigService;
using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::DiagnosticCheck;
using tarnwick::KeychainService;
using tarnwick::KeyRecovery;
using tarnwick::ServiceConfig;
using tarnwick::SetupChecks;
using tarnwick::WebAuthSession;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace tarnwick {
// GoogleTest finds this function by argument-dependent lookup, so it has to be in the namespace of
// CheckStatus. Without it a failed comparison would not show the kind and message in readable
// form.
void PrintTo(const CheckStatus &status, std::ostream *out) {
    *out << CheckStatus::kindName(status.kind).toStdString() << "(\"" << status.message.toStdString() << "\")";
}
} // namespace tarnwick

namespace {

using Account = KeychainService::Account;

// Short keys: the debug log's redaction leaves them readable, so a leaked one would show.
const QString claudeKey = QStringLiteral("tw_claudekey1");
// Messages and log lines shorten a key to its first ten characters, so this one appears as
// "tw_codexke..." in the expectations below.
const QString codexKey = QStringLiteral("tw_codexkey1");
const QString vibeKey = QStringLiteral("tw_vibekey1");

// hasOtelData is pasted in as a bare JSON token, so "true" becomes a boolean and not a string. A
// null pointer leaves the field out, which the checks treat differently from false.
FakeResponse statusReply(const char *status, const char *hasOtelData) {
    QByteArray body =
        R"({"instance_id":"i-1","today":{"metric_count":3,"total_tokens":40},"status":")" + QByteArray(status) + '"';
    if (hasOtelData != nullptr) {
        body += R"(,"has_otel_data":)" + QByteArray(hasOtelData);
    }
    return FakeResponse::json(200, body + '}');
}

FakeResponse receiving() {
    return statusReply("active", "true");
}

FakeResponse withStatus(int status) {
    return FakeResponse::json(status, R"({"error":"x"})");
}

// A browser nobody uses: the fixes here never need a sign-in.
class NoBrowser : public WebAuthSession {
public:
    // Counts the sign-ins asked for, so a test can show that a fix got by without one.
    int opened = 0;
    QCoro::Task<QUrl> authenticate(QUrl, QString) override {
        ++opened;
        co_return QUrl();
    }
    void cancel() override {}
};

// A port on 127.0.0.1 where nothing listens: a connection to it is refused.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // The number has to be read while the probe still listens, since a closed QTcpServer reports
    // port 0. Listening on port 0 let the system choose one that was free.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The order of the members matters. The server comes before the environment variables and
// endpoints made from its URL, the network and browser before the service that uses them, and the
// clock and log before the configuration that holds pointers to them. Destruction runs the other
// way, so the coordinator goes before the recovery its environment came from.
class SetupChecksTest : public ::testing::Test {
protected:
    TempHome home;
    SessionKeyring keyring;
    FakeHttpServer server;
    ScopedEnvironment apiURL{"TARNWICK_API_URL", server.url().toString().toUtf8()};
    // The base URL the checks compare against comes from this variable. Tests that need another
    // service, or none, put a second ScopedEnvironment over it for a while.
    ScopedEnvironment ingestURL{"TARNWICK_INGEST_URL", server.url().toString().toUtf8()};
    QNetworkAccessManager network;
    NoBrowser browser;
    AuthService auth{network, browser,
                     AuthService::Endpoints{QUrl(server.url().toString() + QStringLiteral("/auth/login")),
                                            QUrl(server.url().toString() + QStringLiteral("/oauth2/token")),
                                            QStringLiteral("client-1")}};
    tarnwick::platform::ManualClock clock{QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC)};
    // There is no log file behind the log: the tests read its entries from memory. They pile up
    // for the length of a test, across several runs of the checks.
    DebugLog debugLog{std::unique_ptr<DebugLogFile>(), [this] { return clock.now(); }};
    KeychainService keychain;
    // Codex counts as installed only through ~/.codex: no command is looked for on this machine.
    ConfigService config{
        home.path(),
        ConfigService::Dependencies{&clock, &debugLog, [](QString) -> QCoro::Task<bool> { co_return false; }, {}}};
    // The service's answer for each x-api-key value. The route looks here when a request arrives,
    // so a test can change an answer between two runs. A key that is not listed is refused with
    // 403.
    std::map<QByteArray, FakeResponse> statusByKey;
    std::unique_ptr<KeyRecovery> recovery;
    std::unique_ptr<AuthRecoveryCoordinator> coordinator;
    // The tools whose rescan was asked for, in the order of the calls.
    std::vector<QString> rescans;

    void SetUp() override {
        server.route("GET", QStringLiteral("/v1/instance/status"), [this](const RecordedRequest &request) {
            const auto found = statusByKey.find(request.header("x-api-key"));
            return found != statusByKey.end() ? found->second : withStatus(403);
        });
        // By default neither minting a key nor refreshing a sign-in can succeed. A fix that tries
        // anyway leaves a recorded request, which is what mintCalls looks for.
        server.route("POST", QStringLiteral("/v1/api-keys"), withStatus(500));
        server.route("POST", QStringLiteral("/oauth2/token"), FakeResponse::json(400, R"({"error":"invalid_grant"})"));

        KeyRecovery::Dependencies deps;
        deps.keychain = keychain;
        deps.auth = &auth;
        deps.config = config;
        deps.session = &network;
        deps.log = &debugLog;
        deps.clock = &clock;
        // Waiting ends at once, so the recovery's pauses cost the tests no time.
        deps.sleep = [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
        // The recovery may not fall back on a sign-in in the browser; it has to report the sources
        // it could not help.
        deps.mayOpenBrowser = [] { return false; };
        recovery = std::make_unique<KeyRecovery>(std::move(deps));
        coordinator = std::make_unique<AuthRecoveryCoordinator>(recovery->makeEnvironment());
    }

    // Makes a new set for each SetupChecks, so a test can replace one part, such as the
    // configuration, without affecting later calls. The key fixes lead to the fixture's real
    // KeyRecovery, while the rescans only note their names.
    SetupChecks::Dependencies dependencies() {
        SetupChecks::Dependencies deps;
        deps.config = config;
        // A path inside the temporary home keeps managed settings on the machine that runs the
        // tests from changing the results.
        deps.overrides.managedSettingsPath = home.file(QStringLiteral("etc/managed-settings.json"));
        deps.overrides.systemctlProgram = QStringLiteral("/bin/true"); // an empty session environment
        deps.keychain = keychain;
        deps.session = &network;
        deps.log = &debugLog;
        deps.fixCodexKey = [this] { return recovery->fixCodexKey(); };
        deps.fixKeys = [this] { return recovery->fixKeys(*coordinator); };
        deps.rescanClaudeCode = [this]() -> QCoro::Task<void> {
            rescans.push_back(QStringLiteral("claude-code"));
            co_return;
        };
        deps.rescanCodex = [this]() -> QCoro::Task<void> {
            rescans.push_back(QStringLiteral("codex"));
            co_return;
        };
        deps.rescanMistralVibe = [this]() -> QCoro::Task<void> {
            rescans.push_back(QStringLiteral("mistral-vibe"));
            co_return;
        };
        return deps;
    }

    // A give-up limit, not a margin: on a loaded machine a run of the checks (the keyring, the fake service, the
    // agents' files) has taken over 20 s.
    static constexpr std::chrono::seconds limit{90};
    template <typename T> T run(QCoro::Task<T> task) { return runTask(std::move(task), limit); }
    // Each call makes a new SetupChecks, so what one run passes to the next lies in the files, the
    // keyring and the fixture. The temporary lives until the whole expression ends, which is after
    // runTask has finished the coroutine working on it.
    QList<DiagnosticCheck> runChecks() { return runTask(SetupChecks(dependencies()).run(), limit); }
    // No value means the fix worked; a text is the reason it did not, or what it had to leave.
    std::optional<QString> fix(const QString &id) { return runTask(SetupChecks(dependencies()).fix(id), limit); }

    static QString base() { return ServiceConfig::ingestBaseURL(); }

    // The key is stored inside the header text as "x-api-key=...", not as a JSON value of its own.
    // The endpoint is written exactly as given, so a test can plant a wrong one.
    void writeClaude(const QString &endpoint, const QString &key = claudeKey) {
        home.write(QStringLiteral(".claude/settings.json"),
                   QStringLiteral(R"({"env":{"OTEL_EXPORTER_OTLP_ENDPOINT":"%1","OTEL_EXPORTER_OTLP_HEADERS":)"
                                  R"("x-api-key=%2"},"theme":"dark"})")
                       .arg(endpoint, key)
                       .toUtf8());
    }
    // The endpoint and the key are in separate tables, and the model line stands for settings of
    // the user that have nothing to do with telemetry.
    void writeCodex(const QString &endpoint, const QString &key = codexKey) {
        home.write(QStringLiteral(".codex/config.toml"),
                   QStringLiteral("model = \"o4-mini\"\n\n[otel.exporter.otlp-http]\nendpoint = \"%1\"\nprotocol = "
                                  "\"json\"\n\n[otel.exporter.otlp-http.headers]\nx-api-key = \"%2\"\n")
                       .arg(endpoint, key)
                       .toUtf8());
    }

    // Puts the file at `relative` behind a link whose target, joined to the folder's path, is longer than a path
    // may be: the system follows it and reads the file, but a rewrite cannot place the new file beside it.
    void makeUnwritable(const QString &relative) {
        const QString path = home.file(relative);
        const QString real = path + QStringLiteral(".real");
        ASSERT_TRUE(QFile::rename(path, real));
        const QByteArray name = QFileInfo(real).fileName().toUtf8();
        // Each "./" stays in the same folder, so the link still leads to the renamed file while
        // its text grows. For "config.toml.real", 16 bytes long, (4094 - 16) / 2 gives 2039
        // repeats, or 4078 bytes, and the name brings it to 4094. A name of odd length ends at
        // 4093. The link can be created, but putting the folder's path in front exceeds the limit.
        const QByteArray target = QByteArray("./").repeated((4094 - name.size()) / 2) + name; // 4095 at most
        ASSERT_EQ(::symlink(target.constData(), path.toLocal8Bit().constData()), 0);
    }

    // Messages come oldest first, without their times, so lines().back() is the latest thing that
    // was logged.
    QStringList lines() const {
        QStringList out;
        for (const DebugLog::Entry &entry : debugLog.entries()) {
            out << entry.message;
        }
        return out;
    }
    QStringList linesStartingWith(const QString &start) const {
        QStringList out;
        for (const QString &line : lines()) {
            if (line.startsWith(start)) {
                out << line;
            }
        }
        return out;
    }
    QList<RecordedRequest> statusCalls() const { return server.requestsTo(QStringLiteral("/v1/instance/status")); }
    QList<RecordedRequest> mintCalls() const { return server.requestsTo(QStringLiteral("/v1/api-keys")); }
};

// Keeps only the statuses, which the tests then pick by position: 0 shell, 1 Claude Code, 2 Codex,
// 3 keys, 4 endpoints, 5 telemetry.
std::vector<CheckStatus> statuses(const QList<DiagnosticCheck> &checks) {
    std::vector<CheckStatus> out;
    for (const DiagnosticCheck &check : checks) {
        out.push_back(check.status);
    }
    return out;
}

} // namespace

// ---- The records -------------------------------------------------------------------------------------------

TEST(DiagnosticCheckList, SixPendingChecksInTheirFixedOrder) {
    const QList<DiagnosticCheck> list = DiagnosticCheck::initialList();
    ASSERT_EQ(list.size(), 6);
    // The last column says whether the check offers a fix; telemetry is the one that does not.
    const std::vector<std::tuple<const char *, const char *, bool>> expected{
        {"shell", "Shell Environment", true},
        {"claude-code", "Claude Code Config", true},
        {"codex", "Codex Config", true},
        {"keys", "API Key Validation", true},
        {"endpoints", "Endpoint Consistency", true},
        {"telemetry", "Telemetry Delivery", false}};
    for (qsizetype i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].id.toStdString(), std::get<0>(expected[i]));
        EXPECT_EQ(list[i].title.toStdString(), std::get<1>(expected[i]));
        EXPECT_EQ(list[i].fixable, std::get<2>(expected[i]));
        EXPECT_EQ(list[i].status, CheckStatus::pending());
    }
    // Equality: the case, and the message only where there is one.
    EXPECT_EQ(CheckStatus::passed(QStringLiteral("a")), CheckStatus::passed(QStringLiteral("a")));
    EXPECT_NE(CheckStatus::passed(QStringLiteral("a")), CheckStatus::passed(QStringLiteral("b")));
    EXPECT_NE(CheckStatus::passed(QStringLiteral("a")), CheckStatus::skipped(QStringLiteral("a")));
    // A running status carries no message of its own, so the stray "x" must not make the two
    // differ.
    EXPECT_EQ((CheckStatus{CheckStatus::Kind::running, QStringLiteral("x")}), CheckStatus::running());
}

// ---- The checks ----------------------------------------------------------------------------------------------

TEST_F(SetupChecksTest, WithNothingConfiguredNothingIsAskedOfTheService) {
    const QList<DiagnosticCheck> checks = runChecks();
    ASSERT_EQ(checks.size(), 6);
    // A missing Claude Code configuration is a failure, whereas a Codex that is not installed is
    // merely skipped. The last three checks have no key or endpoint to look at, so they are
    // skipped as well.
    const std::vector<CheckStatus> expected{
        CheckStatus::passed(QStringLiteral("No shell OTEL exports found")),
        CheckStatus::failed(QStringLiteral("Not configured")),
        CheckStatus::skipped(QStringLiteral("Codex not installed")),
        CheckStatus::skipped(QStringLiteral("No sources configured")),
        CheckStatus::skipped(QStringLiteral("No tools configured")),
        CheckStatus::skipped(QStringLiteral("No sources configured")),
    };
    EXPECT_EQ(statuses(checks), expected);
    for (qsizetype i = 0; i < checks.size(); ++i) {
        EXPECT_EQ(checks[i].id, DiagnosticCheck::initialList()[i].id) << "the list keeps its order";
    }
    EXPECT_TRUE(server.requests().isEmpty());
    // The whole log is compared, so a line about keys or endpoints would fail the test too.
    EXPECT_EQ(lines(), QStringList{QStringLiteral("Diagnostics: codexInstalled=false")});
}

TEST_F(SetupChecksTest, ClaudeCodeIsComparedExactlyAndCodexAsAURLUnderTheBase) {
    // One slash too many is enough to make the Claude Code endpoint wrong. Codex, on the next
    // line, may have a path after the base because its endpoint names the logs address itself.
    writeClaude(base() + QLatin1Char('/'));
    writeCodex(base() + QStringLiteral("/v1/logs"));
    statusByKey[claudeKey.toUtf8()] = receiving();
    statusByKey[codexKey.toUtf8()] = receiving();

    const std::vector<CheckStatus> result = statuses(runChecks());
    EXPECT_EQ(result[1], CheckStatus::warning(QStringLiteral("Wrong endpoint: ") + base() + QLatin1Char('/')));
    EXPECT_EQ(result[2], CheckStatus::passed(QStringLiteral("Configured with key tw_codexke...")));
    // The wrong endpoint does not affect this result: the keys are tried against the service's own
    // base URL, not the address in each tool's file.
    EXPECT_EQ(result[3], CheckStatus::passed(QStringLiteral("All 2 key(s) accepted by backend")));
    EXPECT_EQ(result[4], CheckStatus::warning(QStringLiteral("Wrong endpoint for: Claude Code")));
    EXPECT_EQ(result[5], CheckStatus::passed(QStringLiteral("Backend is receiving data from Claude Code, Codex")));
    // The endpoint is logged in full but the key only by its prefix.
    EXPECT_EQ(linesStartingWith(QStringLiteral("Diagnostics: codex")),
              (QStringList{QStringLiteral("Diagnostics: codexInstalled=true"),
                           QStringLiteral("Diagnostics: codexOtel configured=true endpoint=") + base() +
                               QStringLiteral("/v1/logs keyPrefix=tw_codexke...")}));
    EXPECT_EQ(linesStartingWith(QStringLiteral("Key check ")),
              (QStringList{QStringLiteral("Key check Claude Code: active hasOtelData=true"),
                           QStringLiteral("Key check Codex: active hasOtelData=true")}));
}

TEST_F(SetupChecksTest, EndpointsThatAllPointAtTheServiceNameItsHost) {
    struct Case {
        const char *name;
        bool claude;
        const char *codex; // nullptr: not installed; "": installed without telemetry
        const char *expected;
    };
    // The host is named when Claude Code is configured and Codex is either absent or configured as
    // well. If one of them is left without telemetry, as in the last two cases, the shorter text
    // is used.
    const std::vector<Case> cases{
        {"ClaudeCodeAlone", true, nullptr, "All endpoints point to 127.0.0.1"},
        {"Both", true, "/v1/logs", "All endpoints point to 127.0.0.1"},
        {"CodexInstalledWithoutTelemetry", true, "", "All endpoints correct"},
        {"CodexAlone", false, "/v1/logs", "All endpoints correct"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders go before each case. A .codex folder left from the case before would make
        // Codex count as installed.
        QDir(home.file(QStringLiteral(".claude"))).removeRecursively();
        QDir(home.file(QStringLiteral(".codex"))).removeRecursively();
        if (c.claude) {
            writeClaude(base());
        }
        if (c.codex != nullptr && *c.codex != '\0') {
            writeCodex(base() + QString::fromLatin1(c.codex));
        } else if (c.codex != nullptr) {
            home.write(QStringLiteral(".codex/config.toml"), "model = \"o4-mini\"\n");
        }
        // No answers are set up here, so the service refuses these keys with 403. The endpoint
        // result does not depend on that.
        EXPECT_EQ(statuses(runChecks())[4], CheckStatus::passed(QString::fromLatin1(c.expected)));
    }
}

TEST_F(SetupChecksTest, ALookAlikeCodexHostIsAWrongEndpointAndItsFixRewritesIt) {
    // The wrong address below begins with this whole base, so comparing prefixes would accept it.
    // Comparing the parsed hosts tells ingest.example from ingest.example.example.net.
    ScopedEnvironment ingest("TARNWICK_INGEST_URL", QByteArray("https://ingest.example"));
    writeClaude(QStringLiteral("https://ingest.example"));
    writeCodex(QStringLiteral("https://ingest.example.example.net/v1/logs"));

    const std::vector<CheckStatus> result = statuses(runChecks());
    EXPECT_EQ(result[2],
              CheckStatus::warning(QStringLiteral("Wrong endpoint: https://ingest.example.example.net/v1/logs")));
    EXPECT_EQ(result[4], CheckStatus::warning(QStringLiteral("Wrong endpoint for: Codex")));

    // The keyring is empty, and the fix still succeeds: Claude Code's endpoint is right and needs
    // no key, and Codex is rewritten with the key from its own file.
    EXPECT_EQ(fix(QStringLiteral("endpoints")), std::nullopt);
    EXPECT_EQ(config.codexConfigKey(), codexKey) << "the key it had";
    EXPECT_EQ(lines().back(), QStringLiteral("Re-wrote Codex config to fix endpoint"));
    const std::vector<CheckStatus> after = statuses(runChecks());
    EXPECT_EQ(after[2], CheckStatus::passed(QStringLiteral("Configured with key tw_codexke...")));
    EXPECT_EQ(after[4], CheckStatus::passed(QStringLiteral("All endpoints point to ingest.example")));
}

TEST_F(SetupChecksTest, CodexWithoutTelemetryLogsWhatItsConfigurationHolds) {
    struct Case {
        const char *name;
        QByteArray text; // empty: no file
        const char *otel;
        const char *line;
    };
    const QString field = SetupChecks::keyPrefixFieldName();
    EXPECT_EQ(field, QStringLiteral("hasTwKey"));
    // The prefix counts only directly after a single or double quote, so the comment "# tw_ here"
    // does not. The size is in bytes, not characters: the line with é has 11 characters including
    // its line break but 12 bytes, because é takes two in UTF-8.
    const std::vector<Case> cases{
        {"NoFile", {}, "endpoint=nil", "exists=false bytes=0 hasOtelExporter=false hasTwKey=false"},
        {"TableWithoutKey", "[otel.exporter.otlp-http]\nendpoint = \"x\"\n", "endpoint=x",
         "exists=true bytes=41 hasOtelExporter=true hasTwKey=false"},
        {"SingleQuotedKey", "key = 'tw_abc'\n", "endpoint=nil",
         "exists=true bytes=15 hasOtelExporter=false hasTwKey=true"},
        {"DoubleQuotedKey", "k = \"tw_é\"\n", "endpoint=nil",
         "exists=true bytes=12 hasOtelExporter=false hasTwKey=true"},
        {"UnquotedPrefix", "# tw_ here\n", "endpoint=nil", "exists=true bytes=11 hasOtelExporter=false hasTwKey=false"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(home.file(QStringLiteral(".codex/config.toml")));
        // The folder is made even for the case without a file, since it is what makes Codex count
        // as installed.
        home.mkdir(QStringLiteral(".codex"));
        if (!c.text.isEmpty()) {
            home.write(QStringLiteral(".codex/config.toml"), c.text);
        }
        // The log is not emptied between cases. This marker lets the lines of the current run be
        // cut out by its last occurrence.
        debugLog.log(QStringLiteral("-- start"));
        const std::vector<CheckStatus> result = statuses(runChecks());
        EXPECT_EQ(result[2], CheckStatus::failed(QStringLiteral("Not configured")));
        const QStringList all = lines();
        const QStringList run = all.mid(all.lastIndexOf(QStringLiteral("-- start")) + 1);
        // Fatal because the next lines read the first three entries by index.
        ASSERT_GE(run.size(), 3);
        EXPECT_EQ(run[0], QStringLiteral("Diagnostics: codexInstalled=true"));
        EXPECT_EQ(run[1], QStringLiteral("Diagnostics: codexOtel configured=false ") + QString::fromLatin1(c.otel) +
                              QStringLiteral(" keyPrefix=nil"));
        // The literal already ends in "exists=", so those seven characters are dropped from the
        // start of the expected line.
        EXPECT_EQ(run[2],
                  QStringLiteral("Diagnostics: codex config.toml exists=") + QString::fromLatin1(c.line).mid(7));
    }
}

TEST_F(SetupChecksTest, OneRefusedKeyFailsTheKeysAndTelemetryLooksAtTheAcceptedOne) {
    writeClaude(base());
    writeCodex(base() + QStringLiteral("/v1/logs"));
    statusByKey[claudeKey.toUtf8()] = receiving();
    statusByKey[codexKey.toUtf8()] = withStatus(401);

    std::vector<CheckStatus> result = statuses(runChecks());
    EXPECT_EQ(result[3], CheckStatus::failed(QStringLiteral("Rejected keys: Codex")));
    // Telemetry is judged only for accepted keys. Codex is missing from the text because its key
    // was refused, and its silence is not held against it.
    EXPECT_EQ(result[5], CheckStatus::passed(QStringLiteral("Backend is receiving data from Claude Code")));
    const QStringList keyLines = linesStartingWith(QStringLiteral("Key check Codex failed: "));
    EXPECT_EQ(keyLines.size(), 1);

    // Every key refused: nothing to look at for telemetry.
    statusByKey[claudeKey.toUtf8()] = withStatus(403);
    result = statuses(runChecks());
    // 401 and 403 both count as a refusal of the key. With no accepted key left the telemetry
    // check could not run, although the service did answer.
    EXPECT_EQ(result[3], CheckStatus::failed(QStringLiteral("Rejected keys: Claude Code, Codex")));
    EXPECT_EQ(result[5], CheckStatus::couldNotRun(QStringLiteral("Could not reach backend")));
}

TEST_F(SetupChecksTest, AServiceThatCannotBeReachedRejectsNoKeyAndItsFixMintsNothing) {
    writeClaude(base());
    config.saveSource(ConfigService::mistralVibeType, vibeKey);
    // With a stored sign-in, the lack of minting further down is the fix's decision and not just a
    // want of tokens.
    run(keychain.save(QStringLiteral("id-stored"), Account::idToken));
    run(keychain.save(QStringLiteral("refresh-stored"), Account::refreshToken));
    struct Case {
        const char *name;
        bool refused; // the connection is refused; else the service answers 500
    };
    for (const Case c : {Case{"Refused", true}, Case{"ServerError", false}}) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // The optional limits the override to one pass: it is set only for the refused connection
        // and undone at the end of the loop body, so the second case reaches the fake server
        // again.
        std::optional<ScopedEnvironment> down;
        if (c.refused) {
            down.emplace("TARNWICK_INGEST_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(closedPort()));
        } else {
            statusByKey.clear();
            server.route("GET", QStringLiteral("/v1/instance/status"), withStatus(500));
        }
        const std::vector<CheckStatus> result = statuses(runChecks());
        // Neither a refused connection nor a 500 says anything about the key, so the result is
        // that the check could not run, not that keys were rejected.
        EXPECT_EQ(result[3], CheckStatus::couldNotRun(QStringLiteral("Could not reach backend")));
        EXPECT_EQ(result[5], CheckStatus::couldNotRun(QStringLiteral("Could not reach backend")));
        // Log lines from the first pass are still there: one failure after the refused connection,
        // two once the server error has been added.
        EXPECT_EQ(linesStartingWith(QStringLiteral("Key check Claude Code failed: ")).size(), c.refused ? 1 : 2);

        EXPECT_NE(fix(QStringLiteral("keys")), std::nullopt) << "the sources that were not reached are named";
        EXPECT_TRUE(mintCalls().isEmpty()) << "no key is replaced on a network blip";
        EXPECT_EQ(config.claudeSettingsKey(), claudeKey);
        EXPECT_EQ(config.configuredSourceKey(ConfigService::mistralVibeType), vibeKey);
    }
}

TEST_F(SetupChecksTest, TheKeysFixRecoversOnlyTheSourceTheServiceRefuses) {
    writeClaude(base());
    config.saveSource(ConfigService::mistralVibeType, vibeKey);
    statusByKey[claudeKey.toUtf8()] = receiving();
    statusByKey[vibeKey.toUtf8()] = withStatus(403);

    // The Vibe key is refused, so the fix tries to replace it, but there is no stored sign-in and
    // no browser to get one. Claude Code's key was accepted, so it is not named.
    EXPECT_EQ(fix(QStringLiteral("keys")), QStringLiteral("Could not recover: Mistral Vibe"));
    EXPECT_TRUE(mintCalls().isEmpty()) << "without a sign-in nothing can be minted, and Claude Code needs nothing";
    EXPECT_EQ(config.claudeSettingsKey(), claudeKey);
    EXPECT_EQ(browser.opened, 0);
}

TEST_F(SetupChecksTest, SilentSourcesAreNamedWithTheLikelyCause) {
    writeClaude(base());
    writeCodex(base() + QStringLiteral("/v1/logs"));
    config.saveSource(ConfigService::mistralVibeType, vibeKey);
    // This part is shared by the warnings. Only Claude Code gets advice after it: the hint about a
    // fresh session, or the override when one is found.
    const QString silentTail = QStringLiteral(": configured, but the backend has never received telemetry.");
    const QString freshSession = QStringLiteral(
        " Start a fresh Claude Code session (settings are read at launch). If it persists, check for OTEL or "
        "telemetry overrides in your shell or project config.");
    struct Case {
        const char *name;
        FakeResponse claude, codex, vibe;
        bool override;
        CheckStatus expected;
    };
    // An explicit has_otel_data decides by itself: "active" with false is silent. When the field
    // is missing, only the status "unknown" counts as silent, so Vibe with "connected_no_data" is
    // not named in the first case and Codex with plain "active" counts as receiving in the last.
    // In the third case the override is present but goes unmentioned, because Claude Code is not
    // among the silent ones.
    const std::vector<Case> cases{
        {"NoDataFieldAndUnknownIsSilent", statusReply("unknown", nullptr), receiving(),
         statusReply("connected_no_data", nullptr), false,
         CheckStatus::warning(QStringLiteral("Claude Code") + silentTail + freshSession)},
        {"WithAnOverride", statusReply("active", "false"), receiving(), receiving(), true,
         CheckStatus::warning(QStringLiteral("Claude Code") + silentTail +
                              QStringLiteral(" Possible cause: ~/.claude/settings.local.json overrides "
                                             "DISABLE_TELEMETRY."))},
        {"OthersSilentAlone", receiving(), statusReply("unknown", nullptr), statusReply("active", "false"), true,
         CheckStatus::warning(QStringLiteral("Codex, Mistral Vibe") + silentTail)},
        {"EveryoneReceiving", receiving(), statusReply("active", nullptr), receiving(), false,
         CheckStatus::passed(QStringLiteral("Backend is receiving data from Claude Code, Codex, Mistral Vibe"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        statusByKey[claudeKey.toUtf8()] = c.claude;
        statusByKey[codexKey.toUtf8()] = c.codex;
        statusByKey[vibeKey.toUtf8()] = c.vibe;
        if (c.override) {
            home.write(QStringLiteral(".claude/settings.local.json"), R"({"env":{"DISABLE_TELEMETRY":"1"}})");
        } else {
            // The cases share one home, so the override of an earlier case has to be removed.
            QFile::remove(home.file(QStringLiteral(".claude/settings.local.json")));
        }
        const std::vector<CheckStatus> result = statuses(runChecks());
        // Silence is not a key problem: all three keys stay accepted, whatever the telemetry check
        // says.
        EXPECT_EQ(result[3], CheckStatus::passed(QStringLiteral("All 3 key(s) accepted by backend")));
        EXPECT_EQ(result[5], c.expected);
    }
    // A missing field is logged as n/a, which keeps it apart from an explicit false.
    EXPECT_TRUE(lines().contains(QStringLiteral("Key check Claude Code: unknown hasOtelData=n/a")));
    EXPECT_TRUE(lines().contains(QStringLiteral("Key check Mistral Vibe: active hasOtelData=false")));
}

TEST_F(SetupChecksTest, ShellExportsAreFoundAndTheFixStopsAtTheFirstFileItCannotWrite) {
    home.write(QStringLiteral(".zshrc"), "export OTEL_EXPORTER_OTLP_ENDPOINT=https://old.example\n");
    home.write(QStringLiteral(".bashrc"), "export OTEL_METRICS_EXPORTER=otlp\n");
    // The file in the middle of the order is the blocked one, so the test shows both what was done
    // before the failure and what was left after it.
    makeUnwritable(QStringLiteral(".bashrc"));
    home.write(QStringLiteral(".profile"), "export OTEL_LOGS_EXPORTER=otlp\n");
    EXPECT_EQ(statuses(runChecks())[0],
              CheckStatus::warning(QStringLiteral("OTEL exports found in: .zshrc, .bashrc, .profile")));

    const std::optional<QString> answer = fix(QStringLiteral("shell"));
    ASSERT_TRUE(answer.has_value());
    // The fix works through the files in the order the check lists them. .zshrc is already changed
    // when .bashrc fails and is not put back; .profile is not reached.
    EXPECT_TRUE(answer->startsWith(QStringLiteral("Failed to fix .bashrc: "))) << answer->toStdString();
    EXPECT_TRUE(lines().contains(QStringLiteral("Removed OTEL exports from .zshrc")));
    EXPECT_FALSE(lines().contains(QStringLiteral("Removed OTEL exports from .profile"))) << "the loop stopped";
    EXPECT_TRUE(home.read(QStringLiteral(".zshrc")).startsWith("# Tarnwick: removed"));
    EXPECT_EQ(home.read(QStringLiteral(".profile")), "export OTEL_LOGS_EXPORTER=otlp\n");

    // Removing the path takes away the link and not its target, so the write that follows creates
    // an ordinary file. Writing through the link would leave the file blocked.
    QFile::remove(home.file(QStringLiteral(".bashrc")));
    home.write(QStringLiteral(".bashrc"), "export OTEL_METRICS_EXPORTER=otlp\n");
    // A second press finishes the job: .zshrc no longer has an export, and the other two can now
    // be rewritten.
    EXPECT_EQ(fix(QStringLiteral("shell")), std::nullopt);
    EXPECT_EQ(statuses(runChecks())[0], CheckStatus::passed(QStringLiteral("No shell OTEL exports found")));
}

TEST_F(SetupChecksTest, TheShellFixSaysWhichLinesItLeftAlone) {
    // A line that also runs something is not the fix's to change: the answer says so, and the check still warns.
    home.write(QStringLiteral(".zshrc"), "export OTEL_METRICS_EXPORTER=otlp && echo hi\n");
    const std::optional<QString> answer = fix(QStringLiteral("shell"));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->contains(QStringLiteral(".zshrc"))) << answer->toStdString();
    EXPECT_FALSE(lines().contains(QStringLiteral("Removed OTEL exports from .zshrc"))) << "nothing was removed";
    // The line is kept whole: removing just the export would change what the command after &&
    // depends on.
    EXPECT_EQ(home.read(QStringLiteral(".zshrc")), "export OTEL_METRICS_EXPORTER=otlp && echo hi\n");
    EXPECT_EQ(statuses(runChecks())[0], CheckStatus::warning(QStringLiteral("OTEL exports found in: .zshrc")));
}

TEST_F(SetupChecksTest, TheClaudeCodeAndEndpointFixesWriteTheKeyringKey) {
    // No key in the keyring.
    writeClaude(QStringLiteral("https://old.example"), claudeKey);
    // The key already in Claude Code's settings is not used as a substitute; without a keyring key
    // both fixes stop and say so, each in its own words.
    EXPECT_EQ(fix(QStringLiteral("claude-code")),
              QStringLiteral("No API key in the keyring \u2014 sign out and sign in again"));
    EXPECT_EQ(fix(QStringLiteral("endpoints")), QStringLiteral("No API key in the keyring for Claude Code"));

    run(keychain.save(QStringLiteral("tw_keyringkey"), Account::apiKey));
    EXPECT_EQ(fix(QStringLiteral("endpoints")), std::nullopt);
    // The keyring key replaces the one in the file. Codex is handled the other way round and keeps
    // the key its file has.
    EXPECT_EQ(config.claudeSettingsKey(), QStringLiteral("tw_keyringkey"));
    EXPECT_EQ(config.configuredSourceKey(ConfigService::claudeCodeType), QStringLiteral("tw_keyringkey"));
    EXPECT_EQ(lines().back(), QStringLiteral("Re-wrote Claude Code config to fix endpoint"));
    EXPECT_EQ(statuses(runChecks())[1], CheckStatus::passed(QStringLiteral("Configured with key tw_keyring...")));

    // The settings are already right by now, yet this fix writes them again. The endpoints fix, in
    // contrast, writes only where the address is wrong.
    EXPECT_EQ(fix(QStringLiteral("claude-code")), std::nullopt);
    EXPECT_EQ(lines().back(), QStringLiteral("Re-wrote Claude Code config"));

    // Settings that are not JSON are refused, and left alone.
    home.write(QStringLiteral(".claude/settings.json"), "{ not json");
    const std::optional<QString> refused = fix(QStringLiteral("claude-code"));
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->startsWith(QStringLiteral("Failed to write Claude Code config: "))) << refused->toStdString();
    EXPECT_EQ(home.read(QStringLiteral(".claude/settings.json")), "{ not json");
}

TEST_F(SetupChecksTest, TheEndpointsFixWritesNothingWhenBothAreRight) {
    writeClaude(base());
    writeCodex(base() + QStringLiteral("/v1/logs"));
    const QByteArray claudeBefore = home.read(QStringLiteral(".claude/settings.json"));
    const QByteArray codexBefore = home.read(QStringLiteral(".codex/config.toml"));
    // The keyring is empty here, so this also shows that the key is asked for only when Claude
    // Code has to be rewritten.
    EXPECT_EQ(fix(QStringLiteral("endpoints")), std::nullopt);
    EXPECT_EQ(home.read(QStringLiteral(".claude/settings.json")), claudeBefore);
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml")), codexBefore);
    // Equal bytes alone would not rule out a rewrite with the same content; the missing backup and
    // the empty log do.
    EXPECT_FALSE(home.exists(QStringLiteral(".claude/settings.json.tarnwick-backup")));
    EXPECT_TRUE(lines().isEmpty());
}

TEST_F(SetupChecksTest, TheCodexFixKeepsAnExistingKeyAndOtherwiseMintsOne) {
    writeCodex(QStringLiteral("https://old.example/v1/logs"));
    // Nothing is stored in the keyring, so the key written back can only be the one from the file.
    EXPECT_EQ(fix(QStringLiteral("codex")), std::nullopt);
    EXPECT_EQ(config.codexConfigKey(), codexKey);
    EXPECT_EQ(lines().back(), QStringLiteral("Re-wrote Codex config with existing key"));
    EXPECT_TRUE(mintCalls().isEmpty());

    // Without a key the Codex key fix runs; signed out, it says so.
    home.write(QStringLiteral(".codex/config.toml"), "model = \"o4-mini\"\n");
    // The keyring holds no sign-in, so the fix gives up before it asks the service for a key.
    EXPECT_EQ(fix(QStringLiteral("codex")), QStringLiteral("Not signed in \u2014 sign out and sign in again"));
    EXPECT_TRUE(mintCalls().isEmpty());
}

TEST_F(SetupChecksTest, TheCodexFixMintsNoKeyForAConfigurationItCannotParse) {
    // A stored sign-in is needed for this test to mean anything: signed out, the fix would not get
    // as far as minting in any case.
    run(keychain.save(QStringLiteral("id-stored"), Account::idToken));
    run(keychain.save(QStringLiteral("refresh-stored"), Account::refreshToken));
    const QByteArray broken = "model = \"o4-mini\"\n[otel\nenvironment = 'x'\n";
    home.write(QStringLiteral(".codex/config.toml"), broken);

    // The file has to be parsed before a key is minted. In the other order each press would create
    // a key that cannot be saved.
    for (int press = 0; press < 3; ++press) {
        const std::optional<QString> answer = fix(QStringLiteral("codex"));
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->startsWith(QStringLiteral("Failed to write Codex config: Your Codex configuration (") +
                                       home.file(QStringLiteral(".codex/config.toml")) +
                                       QStringLiteral(") isn't valid TOML (line 2, column ")))
            << answer->toStdString();
    }
    // The minting route answers 500, but the server records the request all the same, so even a
    // failed attempt would show here.
    EXPECT_TRUE(mintCalls().isEmpty()) << "no unused live key on the account at every press";
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml")), broken);
    EXPECT_FALSE(home.exists(QStringLiteral(".codex/config.toml.tarnwick-backup")));
}

TEST_F(SetupChecksTest, UnknownIdsAndTheTelemetryCheckHaveNoFix) {
    // "telemetry" is a real check without a fix and gets the same answer as an id that does not
    // exist. The empty id is handled likewise, with nothing after the colon.
    for (const char *id : {"telemetry", "nope", ""}) {
        EXPECT_EQ(fix(QString::fromLatin1(id)), QStringLiteral("Unknown check ID: ") + QString::fromLatin1(id));
    }
    EXPECT_EQ(fix(QStringLiteral("keys")), std::nullopt) << "no sources: nothing to recover";
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SetupChecksTest, TheReimportRescansOnlyTheToolsWithAKey) {
    runTask(SetupChecks(dependencies()).reimport());
    // Claude Code is rescanned even though nothing is configured yet; Codex and Mistral Vibe have
    // to show a key first.
    EXPECT_EQ(rescans, std::vector<QString>{QStringLiteral("claude-code")});

    rescans.clear();
    // A Vibe key without the tw_ prefix does not count, so Vibe stays out of the list until its
    // key is replaced further down.
    config.saveSource(ConfigService::mistralVibeType, QStringLiteral("sk-not-ours"));
    writeCodex(base() + QStringLiteral("/v1/logs"));
    runTask(SetupChecks(dependencies()).reimport());
    EXPECT_EQ(rescans, (std::vector<QString>{QStringLiteral("claude-code"), QStringLiteral("codex")}));

    rescans.clear();
    config.saveSource(ConfigService::mistralVibeType, vibeKey);
    runTask(SetupChecks(dependencies()).reimport());
    EXPECT_EQ(rescans, (std::vector<QString>{QStringLiteral("claude-code"), QStringLiteral("codex"),
                                             QStringLiteral("mistral-vibe")}));
}

TEST_F(SetupChecksTest, FilesThatCannotBeRewrittenBecomeTheFixesTexts) {
    // The Claude Code fixes need this key. Without it they would stop at the missing key and not
    // reach the file that cannot be written.
    run(keychain.save(QStringLiteral("tw_keyringkey"), Account::apiKey));
    struct Case {
        const char *name;
        const char *claudeEndpoint; // nullptr: Claude Code not configured
        const char *codexEndpoint;  // nullptr: Codex not configured
        const char *unwritable;
        const char *id;
        const char *answerStart;
    };
    const std::vector<Case> cases{
        {"CodexFix", nullptr, "https://old.example/v1/logs", ".codex/config.toml", "codex",
         "Failed to write Codex config: "},
        {"CodexEndpoint", nullptr, "https://old.example/v1/logs", ".codex/config.toml", "endpoints",
         "Failed to fix Codex endpoint: "},
        {"ClaudeCodeEndpoint", "https://old.example", nullptr, ".claude/settings.json", "endpoints",
         "Failed to fix Claude Code endpoint: "},
        {"ClaudeCodeFix", "https://old.example", nullptr, ".claude/settings.json", "claude-code",
         "Failed to write Claude Code config: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the folders also removes the link and the renamed file of the case before, so
        // the files are written fresh each time.
        QDir(home.file(QStringLiteral(".claude"))).removeRecursively();
        QDir(home.file(QStringLiteral(".codex"))).removeRecursively();
        if (c.claudeEndpoint != nullptr) {
            writeClaude(QString::fromLatin1(c.claudeEndpoint));
        }
        if (c.codexEndpoint != nullptr) {
            writeCodex(QString::fromLatin1(c.codexEndpoint));
        }
        // This has to come after the files are written, since it renames an existing file and puts
        // the link in its place.
        makeUnwritable(QString::fromLatin1(c.unwritable));
        const QByteArray before = home.read(QString::fromLatin1(c.unwritable));
        const std::optional<QString> answer = fix(QString::fromLatin1(c.id));
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->startsWith(QString::fromLatin1(c.answerStart))) << answer->toStdString();
        // The answer must be longer than the expected start, so the reason has to follow the
        // colon.
        EXPECT_GT(answer->size(), qsizetype(qstrlen(c.answerStart))) << "with the reason";
        EXPECT_EQ(home.read(QString::fromLatin1(c.unwritable)), before) << "left as it was";
    }
}

// The fixes that rewrite the agents' files hand each edit to the worker: the main thread keeps turning while it
// waits there, nothing is written before it runs, and the fix answers once it has.
TEST_F(SetupChecksTest, TheFixesEditTheAgentsFilesOnAWorkerWhileTheMainThreadTurns) {
    struct Case {
        const char *id;
        // The endpoints fix hands over two edits. The second is handed over only when the first is
        // on disk, so Claude Code shows 1 and Codex still 0.
        QStringList whileHeld; // at each hand-over: which files were rewritten before it
        const char *logged;
    };
    const std::vector<Case> cases{
        {"claude-code", {QStringLiteral("claude=0 codex=0")}, "Re-wrote Claude Code config"},
        {"codex", {QStringLiteral("claude=0 codex=0")}, "Re-wrote Codex config with existing key"},
        {"endpoints",
         {QStringLiteral("claude=0 codex=0"), QStringLiteral("claude=1 codex=0")},
         "Re-wrote Codex config to fix endpoint"},
    };
    run(keychain.save(QStringLiteral("tw_keyringkey"), Account::apiKey));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // Each case starts again with wrong endpoints in both files, because the case before has
        // corrected at least one.
        writeClaude(QStringLiteral("https://old.example"), claudeKey);
        writeCodex(QStringLiteral("https://old.example/v1/logs"));
        const QByteArray claudeBefore = home.read(QStringLiteral(".claude/settings.json"));
        const QByteArray codexBefore = home.read(QStringLiteral(".codex/config.toml"));
        HeldWorkers workers;
        SetupChecks::Dependencies deps = dependencies();
        ConfigService::Dependencies configDependencies{&clock, &debugLog, {}, {}};
        // Edits made through this configuration go to the held workers, which is what lets the
        // test look at the files before an edit runs. The fixture's own configuration is not
        // changed.
        configDependencies.startOnWorker = workers.starter();
        deps.config = ConfigService(home.path(), configDependencies);
        QStringList whileHeld;
        // Called at each hand-over. Comparing with the saved bytes gives a bool, which arg()
        // writes as 0 or 1.
        const auto look = [&] {
            whileHeld.append(QStringLiteral("claude=%1 codex=%2")
                                 .arg(home.read(QStringLiteral(".claude/settings.json")) != claudeBefore)
                                 .arg(home.read(QStringLiteral(".codex/config.toml")) != codexBefore));
        };

        // The SetupChecks is a temporary that lives until the end of this statement, so it is
        // still there while runHeld drives the fix.
        const HeldRun<std::optional<QString>> held =
            runHeld(workers, SetupChecks(std::move(deps)).fix(QString::fromLatin1(c.id)), look);

        EXPECT_EQ(held.result, std::nullopt);
        EXPECT_EQ(whileHeld, c.whileHeld);
        EXPECT_EQ(held.handedOver, c.whileHeld.size());
        // One turn of the main thread for each held edit: a fix that blocked while waiting for the
        // worker would leave this count short.
        EXPECT_EQ(held.ticks, c.whileHeld.size());
        EXPECT_EQ(lines().back(), QString::fromLatin1(c.logged));
    }
    // The fixture's configuration sees what was written through the other one, since both read the
    // same files. Claude Code ends with the keyring key and Codex with its own.
    EXPECT_EQ(config.claudeSettingsKey(), QStringLiteral("tw_keyringkey"));
    EXPECT_EQ(config.codexConfigKey(), codexKey);
}
