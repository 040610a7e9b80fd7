// Key recovery and the key fixes against a real keyring on the test's private session bus, a fake service
// (key minting, the instance status, the token endpoint) on 127.0.0.1 and a scripted browser.
#include "app/KeyRecovery.h"

#include "agents/ConfigService.h"
#include "platform/Clock.h"
#include "service/APIClient.h"
#include "service/AuthError.h"
#include "service/AuthRecoveryCoordinator.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/KeychainService.h"
#include "service/RecoveryOutcome.h"
#include "service/SourceNames.h"
#include "service/WebAuthSession.h"

#include "DBusHarness.h"
#include "FakeHttpServer.h"
#include "HeldWorkers.h"
#include "KeyRevocations.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QUrlQuery>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using tarnwick::AuthError;
using tarnwick::AuthRecoveryCoordinator;
using tarnwick::AuthRecoveryEnvironment;
using tarnwick::AuthService;
using tarnwick::ConfigService;
using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::KeychainService;
using tarnwick::KeyCheck;
using tarnwick::KeyRecovery;
using tarnwick::RecoveryOutcome;
using tarnwick::SourceNames;
using tarnwick::WebAuthSession;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace tarnwick {
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads have to stand in the
// enum's own namespace. Moved into the anonymous namespace below, they would no longer be found,
// and a failed EXPECT_EQ on an outcome would print a bare value instead of its name.
void PrintTo(RecoveryOutcome outcome, std::ostream *out) {
    *out << recoveryOutcomeName(outcome).toStdString();
}
// Spelled out by hand, where the overload above borrows the app's recoveryOutcomeName. A new
// enumerator needs a case here, or a failed comparison prints nothing for it.
void PrintTo(KeyCheck check, std::ostream *out) {
    // No default case on purpose of the check it allows: a compiler that warns about unhandled
    // enumerators can then point at this switch when KeyCheck grows.
    switch (check) {
    case KeyCheck::accepted:
        *out << "accepted";
        return;
    case KeyCheck::refused:
        *out << "refused";
        return;
    case KeyCheck::notReached:
        *out << "notReached";
        return;
    }
}
} // namespace tarnwick

namespace {

using Account = KeychainService::Account;
using json = nlohmann::json;

// Keys short enough that the debug log's redaction leaves them visible: a line that leaked one would show it.
const QString claudeOldKey = QStringLiteral("tw_claudeold");
// This key and claudeOldKey are repeated as literals in codexConfigFixture and
// claudeSettingsFixture, so constant and fixture have to change together. vibeOldKey has no such
// copy, because writeSourceFixtures saves it straight from the constant.
const QString codexOldKey = QStringLiteral("tw_codexold");
const QString vibeOldKey = QStringLiteral("tw_vibeold");
// Plain words rather than the dotted form idTokenFor builds. They are enough because the tests
// only compare this token as it is stored and as it is sent in the Authorization header.
const QString storedIDToken = QStringLiteral("id-stored");
const QString storedRefreshToken = QStringLiteral("refresh-stored");

// The id token's payload is only read, never verified.
QString idTokenFor(const std::optional<QString> &email, const QString &marker) {
    // The marker goes into "sub" and makes tokens distinguishable: the same address with the
    // markers "browser" and "fresh" gives two different strings, so a test can tell which sign-in
    // a stored or sent token came from. Without an address the "email" field is left out
    // altogether, and the log then names the account "unknown".
    json payload = {{"sub", marker.toStdString()}};
    if (email) {
        payload["email"] = email->toStdString();
    }
    // A token's segments are base64url without padding. Plain base64 could put '+', '/' or '='
    // into the token, and ScriptedBrowser pastes it unescaped into a URL fragment, where '=' also
    // separates names from values.
    const QByteArray encoded = QByteArray::fromStdString(payload.dump())
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") + QString::fromLatin1(encoded) + QStringLiteral(".c2ln");
}

// Without a refresh token the field is absent from the reply, not null. That is how the service
// says it did not rotate the token, and RefreshTest expects the stored one to be kept then.
FakeResponse tokenReply(const QString &idToken, std::optional<QString> refreshToken) {
    // A reply made here counts as a successful refresh because "id_token" is a string.
    // AFailingRefreshChangesNothingAndTheStoredIdTokenIsUsedForMinting sends a number in that
    // field and expects the refresh to fail.
    json body = {{"id_token", idToken.toStdString()},
                 {"access_token", "access"},
                 {"expires_in", 3600},
                 {"token_type", "Bearer"}};
    if (refreshToken) {
        body["refresh_token"] = refreshToken->toStdString();
    }
    return FakeResponse::json(200, QByteArray::fromStdString(body.dump()));
}

// The id and the key take separate ways in the tests: the id goes to Account::apiKeyID and names
// the key when it is revoked, while the key itself goes to the keyring, the agents' files or the
// source list. The prefix is the key's first six characters, so "tw_new1" gives "tw_new".
FakeResponse mintReply(const QString &id, const QString &key) {
    const json body = {{"id", id.toStdString()},
                       {"key_prefix", key.left(6).toStdString()},
                       {"label", "label"},
                       {"created_at", "2025-03-01T12:00:00Z"},
                       {"key", key.toStdString()}};
    return FakeResponse::json(201, QByteArray::fromStdString(body.dump()));
}

// A sleep that ends only once the test wakes it, however long it was asked to last.
QCoro::Task<void> sleepUntilWoken(std::shared_ptr<bool> woken) {
    // Polling with a one-millisecond timer hands control back to the event loop between looks, so
    // the test can go on and set the flag. The pointer is taken by value: the coroutine's frame
    // then shares ownership, and the flag lives as long as the wait does.
    while (!*woken) {
        co_await QCoro::sleepFor(1ms);
    }
}

// Ends without suspending, so a grace wait costs the tests no time even when the configured
// duration is 10 seconds. The duration asked for is recorded by the closure in dependencies()
// before this is called.
QCoro::Task<void> noSleep() {
    co_return;
}

// A body the client can decode, which matters as much as the 200: the UndecodableReply case sends
// a 200 whose "instance_id" is a number, and that does not count as accepting the key.
FakeResponse instanceStatusReply() {
    return FakeResponse::json(
        200, R"({"instance_id":"i-1","today":{"metric_count":3,"total_tokens":40},"status":"active"})");
}

// The browser: answers the login page at once with the tokens in the callback's fragment, or as told.
class ScriptedBrowser : public WebAuthSession {
public:
    // The modes fail at different points. With cancel there is no callback at all, only a thrown
    // AuthError; with wrongState a complete callback with both tokens comes back, and only its
    // state betrays that it does not belong to this login.
    enum class Mode { signIn, cancel, wrongState };
    Mode mode = Mode::signIn;
    QString idToken = idTokenFor(QStringLiteral("dev@example.com"), QStringLiteral("browser"));
    QString refreshToken = QStringLiteral("refresh-browser");
    int opened = 0;
    std::function<void()> whileOpen; // what happens on the computer while the user signs in

    // Counts the opening before anything can fail, so `opened` includes cancelled and forged
    // sign-ins. Then `whileOpen` runs, and only after it is the outcome decided, which lets a test
    // change files between the refused mint and the end of the sign-in.
    QCoro::Task<QUrl> authenticate(QUrl url, QString callbackScheme) override {
        ++opened;
        if (whileOpen) {
            whileOpen();
        }
        // Thrown inside a coroutine, the error does not leave this call: the task keeps it and
        // throws it again where the caller awaits the result, just as a failure after a real wait
        // would arrive.
        if (mode == Mode::cancel) {
            throw AuthError(AuthError::Kind::cancelled);
        }
        // A genuine callback repeats the state found in the login address, so it has to be taken
        // from `url` anew at each call. The forged one carries a fixed text instead, which sign-in
        // rejects with codeParsingFailed.
        const QString state = mode == Mode::wrongState
                                  ? QStringLiteral("another-state")
                                  : QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        co_return QUrl(callbackScheme + QStringLiteral("://auth/callback#id_token=") + idToken +
                       QStringLiteral("&refresh_token=") + refreshToken + QStringLiteral("&state=") + state);
    }
    // There is nothing to interrupt: authenticate has no co_await and is finished by the time it
    // returns its task.
    void cancel() override {}
};

// The key sits inside a header list in one variable, so replacing it means editing part of a
// string. KEEP_ME and "theme" are there to be found again afterwards: RemintTargetTest reads both
// back to see that the rest of the file survived.
const char *claudeSettingsFixture = R"({
  "env": {"KEEP_ME": "1", "OTEL_EXPORTER_OTLP_HEADERS": "x-api-key=tw_claudeold"},
  "theme": "dark"
})";

// A configuration that already exports with the old key. The model line lies outside the export
// tables and serves as the witness that an edit kept what it did not own.
const char *codexConfigFixture = R"(model = "o4-mini"

[otel.exporter.otlp-http]
endpoint = "https://ingest.example/v1/logs"
protocol = "json"

[otel.exporter.otlp-http.headers]
x-api-key = "tw_codexold"
)";

// Each test gets its own home folder, keyring, server and browser, with a KeyRecovery wired to
// them. Member order is part of the design: the server must exist before the environment variables
// and `auth` take its address, the clock and the log before `config` takes their pointers.
// `recovery` stands last and so is destroyed first, while everything its dependencies point to
// still exists.
class KeyRecoveryTest : public ::testing::Test {
protected:
    TempHome home;
    SessionKeyring keyring;
    FakeHttpServer server;
    ScopedEnvironment apiURL{"TARNWICK_API_URL", server.url().toString().toUtf8()};
    ScopedEnvironment ingestURL{"TARNWICK_INGEST_URL", server.url().toString().toUtf8()};
    QNetworkAccessManager network;
    ScriptedBrowser browser;
    // Both addresses lie on the test's server, but only the token endpoint has a route. The login
    // address is handed to ScriptedBrowser, which reads the state out of it and requests nothing.
    AuthService auth{network, browser,
                     AuthService::Endpoints{QUrl(server.url().toString() + QStringLiteral("/auth/login")),
                                            QUrl(server.url().toString() + QStringLiteral("/oauth2/token")),
                                            QStringLiteral("client-1")}};
    // Time stands still unless a test calls advance(). The cap window can therefore be tested to
    // the second, with 599 s and then one more, and expected times can be compared with
    // clock.now() for equality.
    tarnwick::platform::ManualClock clock{QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC)};
    // The log is given no file, so the tests read it from memory through entries(). It takes its
    // times from the manual clock, by way of a closure that uses `clock` and so needs it to be
    // constructed first.
    DebugLog debugLog{std::unique_ptr<DebugLogFile>(), [this] { return clock.now(); }};
    KeychainService keychain;
    // KeyRecovery receives a copy of this service, yet tests read the results through this one.
    // That works because the state lies in files under the home folder and not in the object.
    ConfigService config{home.path(), ConfigService::Dependencies{&clock, &debugLog, {}, {}}};

    // What the service answers. Queued answers come first; then the default.
    std::deque<FakeResponse> tokenReplies;
    // By default a refresh is refused. A test that stores tokens and queues no reply therefore
    // exercises the fallback, in which minting uses the stored id token.
    FakeResponse tokenDefault = FakeResponse::json(400, R"({"error":"invalid_grant"})");
    std::deque<FakeResponse> mintReplies;
    // Counts the mint requests the default route receives, including those answered from the
    // queue. After one queued 401 the next default reply is already number 2, which is why tests
    // that retry expect "tw_new2" although it is the first key they are given.
    int minted = 0;
    // Keyed by the raw x-api-key header. Keys not listed get statusDefault, a 403, so without
    // further arrangement each key counts as refused and a recovery goes on past its re-check.
    std::map<QByteArray, FakeResponse> statusByKey;
    FakeResponse statusDefault = FakeResponse::json(403, R"({"error":"forbidden"})");

    // What the app was told after a key was put in place.
    std::vector<QString> claudeReplaced;
    std::vector<QString> codexReplaced;
    std::vector<QString> vibeReplaced;
    // Read through a closure each time a sign-in is about to start, so a test may change it after
    // SetUp has built `recovery`.
    bool browserAllowed = true;
    // Every grace wait asked for, in order; each returns at once unless `sleepWoken` is set.
    std::vector<std::chrono::milliseconds> sleeps;
    // Null means that waits end at once. A test that wants to hold a wait has to set this before
    // the wait begins, since the sleep closure chooses between the two kinds when it is called.
    std::shared_ptr<bool> sleepWoken;

    // Held by pointer so that a test can destroy the recovery halfway with reset() and watch what
    // its closures and running tasks answer afterwards.
    std::unique_ptr<KeyRecovery> recovery;

    // The routes capture the fixture and look at the queues and defaults only when a request comes
    // in. Tests can therefore arrange replies after SetUp, and even between two steps of one
    // recovery.
    void SetUp() override {
        server.route("POST", QStringLiteral("/oauth2/token"),
                     [this](const RecordedRequest &) { return next(tokenReplies, tokenDefault); });
        server.route("POST", QStringLiteral("/v1/api-keys"), [this](const RecordedRequest &) {
            // Must come before the fallback is built, since mintReply reads the count: the first
            // request gives key-id-1 with tw_new1, the second key-id-2 with tw_new2. The fallback
            // is built even when a queued reply is used instead.
            ++minted;
            return next(mintReplies,
                        mintReply(QStringLiteral("key-id-%1").arg(minted), QStringLiteral("tw_new%1").arg(minted)));
        });
        server.route("GET", QStringLiteral("/v1/instance/status"), [this](const RecordedRequest &request) {
            const auto found = statusByKey.find(request.header("x-api-key"));
            return found != statusByKey.end() ? found->second : statusDefault;
        });
        // Revoking always succeeds here. What was revoked, and with which key, is read back from
        // the recorded requests through revokes().
        server.routePrefix("DELETE", QStringLiteral("/v1/api-keys/"),
                           [](const RecordedRequest &) { return FakeResponse::text(204, {}); });
        recovery = std::make_unique<KeyRecovery>(dependencies());
    }

    // Builds a full set for tests that need a KeyRecovery of their own, with a changed grace wait,
    // another ConfigService or a keyring that refuses. All sets share this fixture's log, browser
    // and lists, so assertions on those hold whichever recovery did the work.
    KeyRecovery::Dependencies dependencies(KeychainService store = KeychainService()) {
        KeyRecovery::Dependencies deps;
        deps.keychain = store;
        deps.auth = &auth;
        deps.config = config;
        deps.session = &network;
        deps.log = &debugLog;
        deps.clock = &clock;
        // Records the duration first and on the call itself, not inside the returned task.
        // `sleeps` therefore shows what was asked for even while the wait is still being held.
        deps.sleep = [this](std::chrono::milliseconds duration) {
            sleeps.push_back(duration);
            return sleepWoken ? sleepUntilWoken(sleepWoken) : noSleep();
        };
        deps.mayOpenBrowser = [this] { return browserAllowed; };
        deps.claudeCodeKeyReplaced = [this](QString key) { claudeReplaced.push_back(key); };
        deps.codexKeyReplaced = [this](QString key) { codexReplaced.push_back(key); };
        deps.mistralVibeKeyReplaced = [this](QString key) { vibeReplaced.push_back(key); };
        return deps;
    }

    // The fallback is a copy of the default as it stands at this request. An exhausted queue is
    // thus no error: the reply to every further request is whatever the test has put in the
    // default by then.
    static FakeResponse next(std::deque<FakeResponse> &queue, FakeResponse fallback) {
        if (queue.empty()) {
            return fallback;
        }
        // Copied out before pop_front(), which destroys the element that front() refers to.
        FakeResponse response = queue.front();
        queue.pop_front();
        return response;
    }

    template <typename T> T run(QCoro::Task<T> task) { return runTask(std::move(task), 20s); }

    // Overwrites what is stored, so loops call it at the start of each pass to undo what the pass
    // before has saved.
    void storeTokens(const QString &idToken = storedIDToken, const QString &refreshToken = storedRefreshToken) {
        run(keychain.save(idToken, Account::idToken));
        run(keychain.save(refreshToken, Account::refreshToken));
    }
    // Reads with a keychain service of the fixture's own, so it sees the real keyring even when
    // the recovery under test was given one that refuses. nullopt means that nothing is stored
    // under the account.
    std::optional<QString> stored(Account account) { return run(keychain.read(account)); }

    // The three keys start in different places: Claude Code's and Codex's only in the agents' own
    // files, Mistral Vibe's only in the app's source list. configuredSourceKey therefore answers
    // nullopt for the first two until a re-mint adds them to the list.
    void writeSourceFixtures() {
        home.write(QStringLiteral(".claude/settings.json"), claudeSettingsFixture);
        home.write(QStringLiteral(".codex/config.toml"), codexConfigFixture);
        config.saveSource(ConfigService::mistralVibeType, vibeOldKey);
    }

    // Messages only, in the order of the log. Lines from the environment's logger are queued and
    // appear after a turn of the event loop, so tests that expect them wrap this in waitUntil.
    QStringList lines() const {
        QStringList out;
        for (const DebugLog::Entry &entry : debugLog.entries()) {
            out << entry.message;
        }
        return out;
    }

    QList<RecordedRequest> mintRequests() const { return server.requestsTo(QStringLiteral("/v1/api-keys")); }
    QStringList revokes() const { return keyRevocations(server); }
    QList<RecordedRequest> tokenRequests() const { return server.requestsTo(QStringLiteral("/oauth2/token")); }

    static json bodyOf(const RecordedRequest &request) { return json::parse(request.body.toStdString()); }
    // Token requests are form-encoded rather than JSON, so they are parsed like a URL query. Full
    // decoding matters for values that contain escaped characters.
    static QString formValue(const RecordedRequest &request, const QString &name) {
        return QUrlQuery(QString::fromUtf8(request.body)).queryItemValue(name, QUrl::FullyDecoded);
    }
    static QByteArray bearer(const QString &idToken) { return "Bearer " + idToken.toUtf8(); }
};

// Converts to std::string because GoogleTest prints that as readable text when a comparison fails.
// It also gives expected and actual lines one common type.
std::vector<std::string> texts(const QStringList &list) {
    std::vector<std::string> out;
    for (const QString &text : list) {
        out.push_back(text.toStdString());
    }
    return out;
}

} // namespace

// ---- The environment ---------------------------------------------------------------------------------

TEST_F(KeyRecoveryTest, TheEnvironmentCallsThroughToTheRecovery) {
    storeTokens();
    statusByKey["tw_good"] = instanceStatusReply();
    // One successful refresh only, and env.refresh() uses it up. The refresh made by env.remint()
    // further down gets the default refusal and falls back to the id token stored by the browser
    // sign-in, so it still mints, as the first request, tw_new1.
    tokenReplies.push_back(tokenReply(QStringLiteral("id-refreshed"), std::nullopt));
    const AuthRecoveryEnvironment env = recovery->makeEnvironment();

    EXPECT_EQ(run(env.validate(QStringLiteral("tw_good"))), KeyCheck::accepted);
    EXPECT_EQ(run(env.validate(QStringLiteral("tw_bad"))), KeyCheck::refused);
    EXPECT_TRUE(run(env.refresh()));
    EXPECT_EQ(stored(Account::idToken), QStringLiteral("id-refreshed"));
    EXPECT_TRUE(run(env.reauth(ConfigService::codexType)));
    EXPECT_EQ(browser.opened, 1);
    EXPECT_TRUE(run(env.remint(ConfigService::mistralVibeType)));
    EXPECT_EQ(vibeReplaced, std::vector<QString>{QStringLiteral("tw_new1")});
    EXPECT_EQ(env.clock(), clock.now());
    clock.advance(5s);
    EXPECT_EQ(env.clock(), clock.now()) << "the clock is asked anew each time";
}

TEST_F(KeyRecoveryTest, OnceTheRecoveryIsGoneTheWorkingClosuresAnswerFalseAtOnce) {
    storeTokens();
    statusByKey["tw_good"] = instanceStatusReply();
    // The environment has to be made while the recovery exists and is then kept beyond it. This is
    // the situation of a coordinator that outlives the recovery whose closures it holds.
    const AuthRecoveryEnvironment env = recovery->makeEnvironment();
    recovery.reset();

    // The key is one the server would accept and the tokens are stored, so a refusal here can only
    // come from the recovery being gone, not from the service or from a missing sign-in.
    QCoro::Task<KeyCheck> validating = env.validate(QStringLiteral("tw_good"));
    EXPECT_TRUE(validating.isReady()) << "answers without waiting for anything";
    EXPECT_EQ(run(std::move(validating)), KeyCheck::refused);
    // Wrapped in functions so that each operation starts only when its turn comes. isReady() is
    // then asked before the event loop has run, which shows that the closure gave its answer
    // without suspending.
    const std::vector<std::pair<const char *, std::function<QCoro::Task<bool>()>>> closures{
        {"refresh", [&] { return env.refresh(); }},
        {"reauth", [&] { return env.reauth(ConfigService::claudeCodeType); }},
        {"remint", [&] { return env.remint(ConfigService::claudeCodeType); }},
    };
    for (const auto &[name, call] : closures) {
        SCOPED_TRACE(name);
        QCoro::Task<bool> task = call();
        EXPECT_TRUE(task.isReady()) << "answers without waiting for anything";
        EXPECT_FALSE(run(std::move(task)));
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(browser.opened, 0);

    // The three that hold nothing of it still work.
    EXPECT_EQ(env.clock(), clock.now());
    run(env.waitGrace());
    env.logger(QStringLiteral("Auth recovery [claude-code]: still logged"));
    EXPECT_TRUE(
        waitUntil([&] { return lines().contains(QStringLiteral("Auth recovery [claude-code]: still logged")); }));
}

TEST_F(KeyRecoveryTest, AnOperationRunningWhenTheRecoveryGoesAwayAnswersFalse) {
    storeTokens();
    statusByKey["tw_good"] = instanceStatusReply();
    // Keeps the reply back long enough for the recovery to be destroyed while the request is still
    // open.
    statusByKey["tw_good"].delay = 300ms;
    QCoro::Task<KeyCheck> validating = recovery->validateKey(QStringLiteral("tw_good"));
    // Without this wait the reset could come before the request was sent, and the test would
    // repeat the case above instead of interrupting a running operation. The held reply is an
    // acceptance, so the refused answer comes from the missing recovery.
    ASSERT_TRUE(server.waitForRequests(1));
    recovery.reset();
    EXPECT_EQ(run(std::move(validating)), KeyCheck::refused);
}

TEST_F(KeyRecoveryTest, TheLoggerQueuesItsLineToTheDebugLog) {
    // The check for an empty log directly after the call is valid because no event loop turn lies
    // between them; only the waitUntil lets the queued line arrive.
    const AuthRecoveryEnvironment env = recovery->makeEnvironment();
    env.logger(QStringLiteral("Auth recovery [codex]: queued"));
    EXPECT_TRUE(lines().isEmpty()) << "the caller does not wait for the log";
    EXPECT_TRUE(waitUntil([&] { return lines() == QStringList{QStringLiteral("Auth recovery [codex]: queued")}; }));
}

TEST_F(KeyRecoveryTest, TheGraceWaitSleepsForTheConfiguredTime) {
    KeyRecovery::Dependencies deps = dependencies();
    deps.graceWait = 200ms;
    KeyRecovery patient{deps};
    // Has to be set before waitGrace() is called. Set later, the closure would already have picked
    // the sleep that ends at once, and the check that the wait is still pending would fail.
    sleepWoken = std::make_shared<bool>(false);
    QCoro::Task<void> waiting = patient.makeEnvironment().waitGrace();
    // The wait has not been run yet, but its task starts as soon as it is created and has reached
    // the sleep, so the duration is already on record.
    EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>{200ms});
    // Only the sleep ends it: a few turns of the event loop change nothing.
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(waiting.isReady());
    *sleepWoken = true;
    run(std::move(waiting));
    EXPECT_EQ(sleeps.size(), 1u);

    EXPECT_EQ(KeyRecovery::defaultGraceWait, 10s);
    EXPECT_EQ(KeyRecovery::Dependencies{}.graceWait, 10s);

    // Without a sleep of its own the wait is a timer (a zero one here, so the test need not wait for it).
    KeyRecovery::Dependencies timed = dependencies();
    // The count of sleeps stays at 1 after this wait, which shows that the built-in timer ended it
    // and not the fixture's closure.
    timed.sleep = nullptr;
    timed.graceWait = 0ms;
    KeyRecovery onTimer{timed};
    run(onTimer.makeEnvironment().waitGrace());
    EXPECT_EQ(sleeps.size(), 1u);
}

// ---- Re-check ------------------------------------------------------------------------------------------

namespace {

// One reply of the status endpoint and what the re-check has to make of it. The name doubles as
// the suffix of the test's name.
struct ValidateCase {
    const char *name;
    FakeResponse reply;
    KeyCheck answer;
};

void PrintTo(const ValidateCase &c, std::ostream *out) {
    *out << c.name;
}

FakeResponse withStatus(int status) {
    return FakeResponse::json(status, R"({"error":"x"})");
}

// Only 401 and 403 speak about the key. Everything else short of a readable 200 says nothing about
// it and has to become notReached: taken for refusals, an outage or a rate limit would set off the
// minting of new keys that nobody needs.
std::vector<ValidateCase> validateCases() {
    return {
        {"Accepted", instanceStatusReply(), KeyCheck::accepted},
        {"Unauthorized", withStatus(401), KeyCheck::refused},
        {"Forbidden", withStatus(403), KeyCheck::refused},
        {"ServerError", withStatus(500), KeyCheck::notReached},
        {"Unavailable", withStatus(503), KeyCheck::notReached},
        {"RateLimited", withStatus(429), KeyCheck::notReached},
        {"NotFound", withStatus(404), KeyCheck::notReached},
        {"UndecodableReply", FakeResponse::json(200, R"({"instance_id":1})"), KeyCheck::notReached},
        {"ConnectionDropped", FakeResponse::dropConnection(), KeyCheck::notReached},
    };
}

// Each parameterised test derives from the fixture in this way, so each of its cases runs SetUp
// anew with an empty log, an unused browser and a mint count of zero.
class ValidateTest : public KeyRecoveryTest, public ::testing::WithParamInterface<ValidateCase> {};

} // namespace

TEST_P(ValidateTest, OnlyARefusalOfTheKeyAnswersRefused) {
    const ValidateCase &c = GetParam();
    const QString key = QStringLiteral("tw_probe");
    // The probed key has no entry in statusByKey, so the default is what answers it.
    statusDefault = c.reply;

    EXPECT_EQ(run(recovery->validateKey(key)), c.answer);
    // The network layer may send a GET once more when the connection dropped; nothing else repeats it.
    const QList<RecordedRequest> requests = server.requestsTo(QStringLiteral("/v1/instance/status"));
    ASSERT_GE(requests.size(), 1);
    // closeWithoutReply marks the reply that drops the connection. Only that case is allowed a
    // second request; for the others a repeat would mean that the re-check itself retries.
    ASSERT_LE(requests.size(), c.reply.closeWithoutReply ? 2 : 1);
    for (const RecordedRequest &request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("x-api-key"), key.toUtf8());
    }
    EXPECT_TRUE(mintRequests().isEmpty());
    if (c.answer == KeyCheck::notReached) {
        // Exactly one line for a service that was not reached, with the cause in brackets, and
        // none for the two definite answers.
        ASSERT_EQ(lines().size(), 1);
        EXPECT_TRUE(lines()[0].startsWith(QStringLiteral("Auth recovery re-check: the service could not be reached (")))
            << lines()[0].toStdString();
        EXPECT_TRUE(lines()[0].endsWith(QStringLiteral(")")));
        EXPECT_FALSE(lines()[0].contains(key)) << "no key in the line";
    } else {
        EXPECT_TRUE(lines().isEmpty());
    }
}

// The name generator returns std::string because GoogleTest requires it, and each case name has to
// be unique and limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Replies, ValidateTest, ::testing::ValuesIn(validateCases()),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(KeyRecoveryTest, AnUnreachableServiceEndsTheRecoveryWithoutMinting) {
    storeTokens();
    writeSourceFixtures();
    // Tokens are stored and minting would work, so the untouched key is due to the 502 alone: a
    // recovery stops at its re-check unless the key was really refused.
    statusDefault = withStatus(502);
    AuthRecoveryCoordinator coordinator{recovery->makeEnvironment()};
    EXPECT_EQ(run(coordinator.recover(ConfigService::claudeCodeType, claudeOldKey)), RecoveryOutcome::notReached);
    EXPECT_TRUE(mintRequests().isEmpty());
    EXPECT_TRUE(tokenRequests().isEmpty());
    EXPECT_EQ(config.claudeSettingsKey(), claudeOldKey) << "the key is left alone";
    EXPECT_TRUE(claudeReplaced.empty());
    // The re-check writes its line to the log directly, while the coordinator's goes through the
    // queued logger. Reading both at once without waiting could find only the first.
    ASSERT_TRUE(waitUntil([&] { return lines().size() == 2; }));
    EXPECT_TRUE(lines()[0].startsWith(QStringLiteral("Auth recovery re-check: the service could not be reached (")));
    EXPECT_EQ(lines()[1], QStringLiteral("Auth recovery [claude-code]: service not reached on re-check \u2014 key left "
                                         "in place"));
    EXPECT_FALSE(lines().join('\n').contains(QStringLiteral("key valid on re-check")));
}

// ---- Silent refresh and the id token for minting -----------------------------------------------------

namespace {

// nullopt leaves that account untouched in the keyring. A refresh needs both tokens, so each case
// takes away what one of them provides.
struct MissingTokenCase {
    const char *name;
    std::optional<QString> idToken;
    std::optional<QString> refreshToken;
};

void PrintTo(const MissingTokenCase &c, std::ostream *out) {
    *out << c.name;
}

class MissingTokenTest : public KeyRecoveryTest, public ::testing::WithParamInterface<MissingTokenCase> {};

} // namespace

TEST_P(MissingTokenTest, NothingIsAskedOfTheNetwork) {
    const MissingTokenCase &c = GetParam();
    if (c.idToken) {
        run(keychain.save(*c.idToken, Account::idToken));
    }
    if (c.refreshToken) {
        run(keychain.save(*c.refreshToken, Account::refreshToken));
    }
    writeSourceFixtures();
    // The endpoint would answer a refresh with success. That no request reaches it therefore shows
    // that the missing token was noticed beforehand, not that a refresh was tried and failed.
    tokenDefault = tokenReply(QStringLiteral("id-new"), std::nullopt);

    EXPECT_FALSE(run(recovery->refreshIDToken()));
    EXPECT_EQ(run(recovery->freshIDToken()), std::nullopt);
    for (const QString &type :
         {ConfigService::claudeCodeType, ConfigService::codexType, ConfigService::mistralVibeType}) {
        EXPECT_FALSE(run(recovery->remintKey(type))) << type.toStdString();
    }
    EXPECT_EQ(run(recovery->fixCodexKey()), QStringLiteral("Not signed in \u2014 sign out and sign in again"));
    EXPECT_EQ(KeyRecovery::notSignedInText(), QStringLiteral("Not signed in \u2014 sign out and sign in again"));

    // Covers all the calls above together: two token methods, three re-mints and the Codex key
    // creation.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(lines().isEmpty()) << "nothing is logged";
    EXPECT_EQ(browser.opened, 0);
    EXPECT_EQ(config.codexConfigKey(), codexOldKey);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, MissingTokenTest,
    ::testing::Values(MissingTokenCase{"NeitherToken", std::nullopt, std::nullopt},
                      MissingTokenCase{"NoIdToken", std::nullopt, QStringLiteral("refresh-stored")},
                      MissingTokenCase{"NoRefreshToken", QStringLiteral("id-stored"), std::nullopt},
                      MissingTokenCase{"EmptyRefreshToken", QStringLiteral("id-stored"), QString()}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(KeyRecoveryTest, AnUnreadableKeyringCountsAsNotSignedIn) {
    // A keyring that cannot be read gives the same answers as one without tokens, without an error
    // reaching the caller. The separate recovery is needed because the one from SetUp has a
    // working keyring.
    KeyRecovery broken{dependencies(KeychainService(QString()))};
    EXPECT_FALSE(run(broken.refreshIDToken()));
    EXPECT_EQ(run(broken.freshIDToken()), std::nullopt);
    EXPECT_FALSE(run(broken.remintKey(ConfigService::codexType)));
    EXPECT_EQ(run(broken.fixCodexKey()), KeyRecovery::notSignedInText());
    EXPECT_TRUE(server.requests().isEmpty());
}

namespace {

// The token sent back decides what stays stored: with none the old refresh token has to survive,
// since overwriting it with nothing would make the next silent refresh impossible.
struct RefreshCase {
    const char *name;
    std::optional<QString> rotated; // the refresh token in the reply
    QString keptRefreshToken;
};

void PrintTo(const RefreshCase &c, std::ostream *out) {
    *out << c.name;
}

class RefreshTest : public KeyRecoveryTest, public ::testing::WithParamInterface<RefreshCase> {};

} // namespace

TEST_P(RefreshTest, TheNewIdTokenAndAnyRotatedRefreshTokenAreStored) {
    const RefreshCase &c = GetParam();
    // refreshIDToken and freshIDToken differ only in what they return, a success flag or the
    // token, so both have to leave the same traces in the keyring.
    for (const bool throughFreshToken : {false, true}) {
        SCOPED_TRACE(throughFreshToken ? "freshIDToken" : "refreshIDToken");
        // Restores the old tokens for the second pass. Without it the rotated case would send
        // "refresh-rotated" there, and "id-new" would already be stored before the refresh that is
        // meant to store it.
        storeTokens();
        server.clearRequests();
        tokenReplies.push_back(tokenReply(QStringLiteral("id-new"), c.rotated));
        if (throughFreshToken) {
            EXPECT_EQ(run(recovery->freshIDToken()), QStringLiteral("id-new"));
        } else {
            EXPECT_TRUE(run(recovery->refreshIDToken()));
        }
        ASSERT_EQ(tokenRequests().size(), 1);
        EXPECT_EQ(formValue(tokenRequests()[0], QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
        EXPECT_EQ(formValue(tokenRequests()[0], QStringLiteral("refresh_token")), storedRefreshToken);
        EXPECT_EQ(stored(Account::idToken), QStringLiteral("id-new"));
        EXPECT_EQ(stored(Account::refreshToken), c.keptRefreshToken);
        EXPECT_TRUE(lines().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, RefreshTest,
                         ::testing::Values(RefreshCase{"WithoutRotation", std::nullopt,
                                                       QStringLiteral("refresh-stored")},
                                           RefreshCase{"RotatedRefreshToken", QStringLiteral("refresh-rotated"),
                                                       QStringLiteral("refresh-rotated")}),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(KeyRecoveryTest, AFailingRefreshChangesNothingAndTheStoredIdTokenIsUsedForMinting) {
    // Three ways to fail: the service refuses, it answers 200 with an id token of the wrong type,
    // and the connection breaks. None of them may touch the stored tokens, and freshIDToken hides
    // each behind the stored one.
    for (const FakeResponse &failure : {FakeResponse::json(400, R"({"error":"invalid_grant"})"),
                                        FakeResponse::json(200, R"({"id_token":5})"), FakeResponse::dropConnection()}) {
        storeTokens();
        // Put in the default rather than the queue because each pass refreshes twice. The last
        // failure also stays in force for the re-mint after the loop, which therefore has to do
        // without a refreshed token.
        tokenDefault = failure;
        EXPECT_FALSE(run(recovery->refreshIDToken()));
        EXPECT_EQ(run(recovery->freshIDToken()), storedIDToken);
        EXPECT_EQ(stored(Account::idToken), storedIDToken);
        EXPECT_EQ(stored(Account::refreshToken), storedRefreshToken);
    }
    EXPECT_TRUE(lines().isEmpty()) << "nothing is logged";

    // A re-mint goes on with the stored id token.
    EXPECT_TRUE(run(recovery->remintKey(ConfigService::mistralVibeType)));
    ASSERT_EQ(mintRequests().size(), 1);
    EXPECT_EQ(mintRequests()[0].header("Authorization"), bearer(storedIDToken));
}

// ---- Browser sign-in -----------------------------------------------------------------------------------

TEST_F(KeyRecoveryTest, ASignInStoresBothTokens) {
    // Old tokens are stored first, so that finding the browser's afterwards shows a replacement
    // and not just a first save.
    storeTokens();
    EXPECT_TRUE(run(recovery->reauthenticate(ConfigService::claudeCodeType)));
    EXPECT_EQ(browser.opened, 1);
    EXPECT_EQ(stored(Account::idToken), browser.idToken);
    EXPECT_EQ(stored(Account::refreshToken), browser.refreshToken);
    EXPECT_TRUE(lines().isEmpty());
}

namespace {

// `line` is the whole log line. It names the kind of error, since the method itself answers only
// with false.
struct ReauthFailureCase {
    const char *name;
    ScriptedBrowser::Mode mode;
    bool brokenKeyring;
    QString line;
};

void PrintTo(const ReauthFailureCase &c, std::ostream *out) {
    *out << c.name;
}

class ReauthFailureTest : public KeyRecoveryTest, public ::testing::WithParamInterface<ReauthFailureCase> {};

} // namespace

TEST_P(ReauthFailureTest, AnswersFalseAndLogsTheError) {
    const ReauthFailureCase &c = GetParam();
    storeTokens();
    browser.mode = c.mode;
    // The refusing keyring belongs to this recovery alone. stored() below reads the real one, and
    // there the old id token has to be intact, even in the case where the sign-in succeeded and
    // only the saving failed.
    KeyRecovery local{dependencies(c.brokenKeyring ? KeychainService(QString()) : KeychainService())};
    EXPECT_FALSE(run(local.reauthenticate(ConfigService::claudeCodeType)));
    EXPECT_EQ(browser.opened, 1);
    EXPECT_EQ(texts(lines()), texts({c.line}));
    EXPECT_EQ(stored(Account::idToken), storedIDToken);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ReauthFailureTest,
    ::testing::Values(ReauthFailureCase{"Cancelled", ScriptedBrowser::Mode::cancel, false,
                                        QStringLiteral("Auth recovery re-auth failed: AuthError.cancelled")},
                      ReauthFailureCase{"ForgedCallback", ScriptedBrowser::Mode::wrongState, false,
                                        QStringLiteral("Auth recovery re-auth failed: AuthError.codeParsingFailed")},
                      ReauthFailureCase{
                          "KeyringRefuses", ScriptedBrowser::Mode::signIn, true,
                          QStringLiteral("Auth recovery re-auth failed: KeychainError.saveFailed (invalid): The "
                                         "service name is empty")}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(KeyRecoveryTest, WhileSignedOutNoBrowserIsOpened) {
    // Takes effect although `recovery` already exists, because permission is asked at the moment
    // of signing in.
    browserAllowed = false;
    EXPECT_FALSE(run(recovery->reauthenticate(ConfigService::claudeCodeType)));
    EXPECT_EQ(browser.opened, 0);
    EXPECT_EQ(texts(lines()), texts({"Auth recovery re-auth skipped: signed out, no browser sign-in"}));

    // Nor through a whole recovery: it ends with the failed sign-in.
    AuthRecoveryCoordinator coordinator{recovery->makeEnvironment()};
    // The path to this outcome: the re-check gets the default 403, no refresh is possible since no
    // tokens are stored, and the sign-in is not permitted. Minting comes after a renewed session,
    // so it is not reached.
    EXPECT_EQ(run(coordinator.recover(ConfigService::claudeCodeType, claudeOldKey)), RecoveryOutcome::failedReauth);
    EXPECT_EQ(browser.opened, 0);
    EXPECT_TRUE(mintRequests().isEmpty());
}

// ---- Re-mint ---------------------------------------------------------------------------------------------

namespace {

// `type` is the identifier the app and the service use. It contains hyphens, which GoogleTest does
// not take in test names, so `name` gives a spelling without them.
struct RemintCase {
    const char *type;
    const char *name;
};

void PrintTo(const RemintCase &c, std::ostream *out) {
    *out << c.name;
}

class RemintTargetTest : public KeyRecoveryTest, public ::testing::WithParamInterface<RemintCase> {
protected:
    // Signed in, every source with its old key, and the refresh answering with a new id token.
    void arrange() {
        // The keyring also gets Claude Code's old key and its id. They act as the control for the
        // other two sources, whose re-mint has to leave both values as they are.
        storeTokens();
        writeSourceFixtures();
        run(keychain.save(claudeOldKey, Account::apiKey));
        run(keychain.save(QStringLiteral("key-id-old"), Account::apiKeyID));
        tokenReplies.push_back(tokenReply(QStringLiteral("id-new"), std::nullopt));
    }
};

} // namespace

TEST_P(RemintTargetTest, TheKeyGoesWhereItsSourceReadsItAndOnlyThatSourceIsTold) {
    const QString type = QString::fromLatin1(GetParam().type);
    arrange();
    const QString newKey = QStringLiteral("tw_new1");

    EXPECT_TRUE(run(recovery->remintKey(type)));
    EXPECT_TRUE(lines().isEmpty());

    // One press, one key: a second mint would leave a live key on the account that no source
    // holds.
    ASSERT_EQ(mintRequests().size(), 1);
    const RecordedRequest mint = mintRequests()[0];
    EXPECT_EQ(mint.method, "POST");
    EXPECT_EQ(mint.header("Authorization"), bearer(QStringLiteral("id-new"))) << "the refreshed id token";
    EXPECT_FALSE(mint.hasHeader("x-api-key")) << "the id token is the only credential";
    // Compared as a whole, so an extra field in the request fails the test just as a wrong one
    // does.
    EXPECT_EQ(bodyOf(mint),
              (json{{"label", SourceNames::keyLabel(type).toStdString()}, {"source_type", type.toStdString()}}));
    // The single refresh made just before the mint, which uses up the reply queued by arrange().
    EXPECT_EQ(tokenRequests().size(), 1);

    const bool claude = type == ConfigService::claudeCodeType;
    const bool codex = type == ConfigService::codexType;
    const bool vibe = type == ConfigService::mistralVibeType;
    // The keyring's API key and its id belong to Claude Code alone. They have to change together,
    // because the id is what a later revocation goes by.
    EXPECT_EQ(stored(Account::apiKey), claude ? newKey : claudeOldKey);
    EXPECT_EQ(stored(Account::apiKeyID), claude ? QStringLiteral("key-id-1") : QStringLiteral("key-id-old"));
    EXPECT_EQ(config.claudeSettingsKey(), claude ? newKey : claudeOldKey);
    // Before the re-mint the list holds no entry for this source, since the fixtures put its key
    // only into the agent's file. The new key goes to both places, while the sources left alone
    // still have no entry.
    EXPECT_EQ(config.configuredSourceKey(ConfigService::claudeCodeType),
              claude ? std::optional<QString>(newKey) : std::nullopt);
    EXPECT_EQ(config.codexConfigKey(), codex ? newKey : codexOldKey);
    EXPECT_EQ(config.configuredSourceKey(ConfigService::codexType),
              codex ? std::optional<QString>(newKey) : std::nullopt);
    EXPECT_EQ(config.configuredSourceKey(ConfigService::mistralVibeType), vibe ? newKey : vibeOldKey);

    EXPECT_EQ(claudeReplaced, claude ? std::vector<QString>{newKey} : std::vector<QString>{});
    EXPECT_EQ(codexReplaced, codex ? std::vector<QString>{newKey} : std::vector<QString>{});
    EXPECT_EQ(vibeReplaced, vibe ? std::vector<QString>{newKey} : std::vector<QString>{});

    // The rest of the agents' files is kept.
    const json settings = json::parse(home.read(QStringLiteral(".claude/settings.json")).toStdString());
    EXPECT_EQ(settings.at("theme"), "dark");
    EXPECT_EQ(settings.at("env").at("KEEP_ME"), "1");
    EXPECT_TRUE(home.read(QStringLiteral(".codex/config.toml")).contains("o4-mini"));
}

// The new key reaches the agents' files and the source list on a worker: while the worker holds the edit the main
// thread keeps turning and nothing is written, nor is the source told of its new key.
TEST_P(RemintTargetTest, TheKeyIsPutInPlaceOnAWorkerWhileTheMainThreadTurns) {
    const QString type = QString::fromLatin1(GetParam().type);
    arrange();
    // Holds back the work that ConfigService hands to a worker, so the test can look at the files
    // and the callbacks while an edit is pending.
    HeldWorkers workers;
    KeyRecovery::Dependencies deps = dependencies();
    ConfigService::Dependencies configDependencies{&clock, &debugLog, {}, {}};
    configDependencies.startOnWorker = workers.starter();
    deps.config = ConfigService(home.path(), configDependencies);
    // A recovery of its own is needed because the starter has to be inside the ConfigService
    // before that is copied into the dependencies; the one in `recovery` was built without it.
    KeyRecovery heldRecovery(std::move(deps));
    const QStringList files{QStringLiteral(".claude/settings.json"), QStringLiteral(".codex/config.toml"),
                            QStringLiteral(".tarnwick/config.json")};
    std::vector<QByteArray> before;
    for (const QString &file : files) {
        before.push_back(home.read(file));
    }
    bool untouched = true;
    // Accumulates over all the holds: once a file has changed or a source was told too early,
    // `untouched` stays false, even if a later look finds nothing wrong. For Codex this includes
    // the second hold, because the first piece of work only checks the file.
    const auto whileHeld = [&] {
        for (qsizetype i = 0; i < files.size(); ++i) {
            untouched = untouched && home.read(files[i]) == before[size_t(i)];
        }
        untouched = untouched && claudeReplaced.empty() && codexReplaced.empty() && vibeReplaced.empty();
    };

    const HeldRun<bool> held = runHeld(workers, heldRecovery.remintKey(type), whileHeld);

    EXPECT_TRUE(held.result);
    // Codex's configuration is checked before its key is minted, and written after.
    const int handOvers = type == ConfigService::codexType ? 2 : 1;
    EXPECT_EQ(held.handedOver, handOvers);
    EXPECT_EQ(held.ticks, handOvers);
    EXPECT_TRUE(untouched);
    const QString newKey = QStringLiteral("tw_new1");
    // Read through the fixture's own service, not the one that made the edit, so the key has to be
    // in the files on disk.
    EXPECT_EQ(config.claudeSettingsKey(), type == ConfigService::claudeCodeType ? newKey : claudeOldKey);
    EXPECT_EQ(config.codexConfigKey(), type == ConfigService::codexType ? newKey : codexOldKey);
    EXPECT_EQ(config.configuredSourceKey(ConfigService::mistralVibeType),
              type == ConfigService::mistralVibeType ? newKey : vibeOldKey);
    EXPECT_EQ(claudeReplaced.size() + codexReplaced.size() + vibeReplaced.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Types, RemintTargetTest,
                         ::testing::Values(RemintCase{"claude-code", "ClaudeCode"}, RemintCase{"codex", "Codex"},
                                           RemintCase{"mistral-vibe", "MistralVibe"}),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(KeyRecoveryTest, AnUnknownSourceTypeMintsNothing) {
    storeTokens();
    // The source type is matched exactly, case included: "Claude-Code" is as unknown as "cursor".
    // The tokens are stored, so the type alone stops the re-mint, and it does so before even the
    // refresh is sent.
    for (const QString &type : {QStringLiteral("cursor"), QString(), QStringLiteral("Claude-Code")}) {
        EXPECT_FALSE(run(recovery->remintKey(type))) << type.toStdString();
    }
    EXPECT_TRUE(server.requests().isEmpty()) << "no key is left live on the service with nobody holding it";
    EXPECT_TRUE(lines().isEmpty());
}

TEST_F(KeyRecoveryTest, AFailedMintIsLoggedAndChangesNothing) {
    storeTokens();
    writeSourceFixtures();
    // The refresh fails here as well, by the default reply, but that leaves no line: only the
    // mint's own failure is logged, with the source's name and the request's path.
    mintReplies.push_back(FakeResponse::json(500, R"({"error":"boom"})"));
    EXPECT_FALSE(run(recovery->remintKey(ConfigService::codexType)));
    EXPECT_EQ(texts(lines()), texts({"Auth recovery remint failed for codex: 500 Server Error on /v1/api-keys"}));
    EXPECT_EQ(config.codexConfigKey(), codexOldKey);
    EXPECT_TRUE(codexReplaced.empty());
}

namespace {

// What is left after a failure depends on how far the new key had got. As soon as one place holds
// it, it must stay alive on the service; if no place does, it has to be revoked, or it would
// remain valid with nobody knowing it.
struct PlacementFailureCase {
    const char *type;
    const char *blocker; // a file where the source's folder should be
    bool apiKeyStored;   // the key went into the keyring before the failing step
    bool revoked;        // nothing held the new key, so it was revoked
};

void PrintTo(const PlacementFailureCase &c, std::ostream *out) {
    *out << c.type;
}

class PlacementFailureTest : public KeyRecoveryTest, public ::testing::WithParamInterface<PlacementFailureCase> {};

} // namespace

TEST_P(PlacementFailureTest, TheFailureIsLoggedAndTheStepsBeforeItStayDone) {
    const PlacementFailureCase &c = GetParam();
    const QString type = QString::fromLatin1(c.type);
    storeTokens();
    run(keychain.save(claudeOldKey, Account::apiKey));
    // A plain file where a folder is needed makes every write below it fail, without relying on
    // file permissions, which do not bind a privileged user.
    home.write(QString::fromLatin1(c.blocker), "not a folder");

    EXPECT_FALSE(run(recovery->remintKey(type)));
    ASSERT_EQ(lines().size(), c.revoked ? 2 : 1);
    EXPECT_TRUE(lines()[0].startsWith(QStringLiteral("Auth recovery remint failed for ") + type + QStringLiteral(": ")))
        << lines()[0].toStdString();
    if (c.revoked) {
        EXPECT_EQ(lines()[1], QStringLiteral("[Tarnwick] Revoked the unused API key key-id-1: it could not be put in "
                                             "place"));
    }
    for (const QString &line : lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("tw_new1"))) << "no key in the line";
    }
    // The revocation is sent with the new key itself, so a key can be withdrawn without touching
    // the source's old one.
    EXPECT_EQ(revokes(), c.revoked ? QStringList{QStringLiteral("key-id-1 by tw_new1")} : QStringList());
    EXPECT_EQ(stored(Account::apiKey), c.apiKeyStored ? QStringLiteral("tw_new1") : claudeOldKey);
    EXPECT_TRUE(claudeReplaced.empty());
    EXPECT_TRUE(codexReplaced.empty());
    EXPECT_TRUE(vibeReplaced.empty());
}

// Claude Code's key is saved to the keyring before the settings are written, so it is held there
// and not revoked. Codex's folder is checked before minting, so there is no key to revoke. Mistral
// Vibe's key has the source list as its only home, so when that fails the key is revoked and a
// second line is logged.
INSTANTIATE_TEST_SUITE_P(Types, PlacementFailureTest,
                         ::testing::Values(PlacementFailureCase{"claude-code", ".claude", true, false},
                                           PlacementFailureCase{"codex", ".codex", false, false},
                                           PlacementFailureCase{"mistral-vibe", ".tarnwick", false, true}),
                         [](const auto &testInfo) {
                             std::string name = testInfo.param.type;
                             // GoogleTest does not accept hyphens in test names: "claude-code"
                             // becomes "claudecode".
                             std::erase(name, '-');
                             return name;
                         });

TEST_F(KeyRecoveryTest, AKeyIdThatCannotBeStoredDoesNotLeaveTheOldOneBehind) {
    storeTokens();
    writeSourceFixtures();
    run(keychain.save(claudeOldKey, Account::apiKey));
    // The id of the key about to be replaced. Should it stay behind next to the new key, the
    // keyring would hold a pair that does not belong together.
    run(keychain.save(QStringLiteral("key-id-old"), Account::apiKeyID));
    // The keyring refuses a value holding U+0000.
    mintReplies.push_back(mintReply(QStringLiteral("bad\u0000id"), QStringLiteral("tw_new1")));

    // The steps in order: the new key is stored, storing its id fails, and the settings file is
    // not reached. The source therefore still runs on its old key and is not told of a new one.
    EXPECT_FALSE(run(recovery->remintKey(ConfigService::claudeCodeType)));
    EXPECT_EQ(stored(Account::apiKey), QStringLiteral("tw_new1"));
    EXPECT_EQ(stored(Account::apiKeyID), std::nullopt) << "sign-out must not revoke the replaced key instead";
    EXPECT_EQ(texts(lines()),
              texts({"Auth recovery remint failed for claude-code: KeychainError.saveFailed (invalid): The value "
                     "holds a NUL character, which the keyring cannot store"}));
    EXPECT_TRUE(revokes().isEmpty()) << "the keyring holds the new key";
    EXPECT_EQ(config.claudeSettingsKey(), claudeOldKey);
    EXPECT_TRUE(claudeReplaced.empty());
}

// ---- The Codex key fix ---------------------------------------------------------------------------------

TEST_F(KeyRecoveryTest, TheCodexFixMintsWritesCodexsConfigurationAndStartsNoScanner) {
    storeTokens();
    // A configuration without any export tables: the method has to add them along with the key,
    // not just replace a value.
    home.write(QStringLiteral(".codex/config.toml"), "model = \"o4-mini\"\n");
    // With rotation, so the test also shows that a refresh made on this path saves both tokens,
    // just as refreshIDToken does.
    tokenReplies.push_back(tokenReply(QStringLiteral("id-new"), QStringLiteral("refresh-rotated")));

    EXPECT_EQ(run(recovery->fixCodexKey()), std::nullopt);
    EXPECT_EQ(texts(lines()), texts({"Codex fix: token refresh succeeded", "Created and wrote new Codex API key"}));
    ASSERT_EQ(mintRequests().size(), 1);
    EXPECT_EQ(mintRequests()[0].header("Authorization"), bearer(QStringLiteral("id-new")));
    EXPECT_EQ(bodyOf(mintRequests()[0]), (json{{"label", "Tarnwick Mac App \u2014 Codex"}, {"source_type", "codex"}}));
    EXPECT_EQ(config.codexConfigKey(), QStringLiteral("tw_new1"));
    EXPECT_EQ(config.configuredSourceKey(ConfigService::codexType), QStringLiteral("tw_new1"));
    EXPECT_EQ(stored(Account::idToken), QStringLiteral("id-new"));
    EXPECT_EQ(stored(Account::refreshToken), QStringLiteral("refresh-rotated"));
    EXPECT_TRUE(codexReplaced.empty()) << "the Codex scanner is not started by the fix";
    // Codex's key goes to its configuration and the source list, not to the keyring's API key,
    // which had no value before and has none now.
    EXPECT_EQ(stored(Account::apiKey), std::nullopt);
    EXPECT_EQ(browser.opened, 0);
}

TEST_F(KeyRecoveryTest, TheCodexFixRevokesAKeyWhoseConfigurationWentDuringTheMint) {
    storeTokens();
    home.write(QStringLiteral(".codex/config.toml"), "model = \"o4-mini\"\n");
    // Replaces the fixture's mint route. It swaps the file for a folder at the one moment that
    // counts: the check before the mint has passed, and the write after it is still to come. The
    // earlier check therefore cannot spare the code from dealing with a failed write.
    server.route("POST", QStringLiteral("/v1/api-keys"), [this](const RecordedRequest &) {
        QFile::remove(home.file(QStringLiteral(".codex/config.toml")));
        home.mkdir(QStringLiteral(".codex/config.toml"));
        return mintReply(QStringLiteral("key-id-1"), QStringLiteral("tw_new1"));
    });

    const std::optional<QString> text = run(recovery->fixCodexKey());
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->startsWith(QStringLiteral("Failed to create Codex API key: "))) << text->toStdString();
    // With the write failed, neither the configuration nor the source list holds the key, so it is
    // withdrawn again.
    EXPECT_EQ(revokes(), QStringList{QStringLiteral("key-id-1 by tw_new1")});
    EXPECT_TRUE(lines().contains(
        QStringLiteral("[Tarnwick] Revoked the unused API key key-id-1: it could not be put in place")))
        << lines().join(QLatin1Char('\n')).toStdString();
    for (const QString &line : lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("tw_new1"))) << "no key in the line";
    }
    EXPECT_EQ(config.codexConfigKey(), std::nullopt);
    EXPECT_EQ(config.configuredSourceKey(ConfigService::codexType), std::nullopt);
}

TEST_F(KeyRecoveryTest, TheCodexFixFallsBackToTheStoredIdTokenAndSaysSo) {
    storeTokens();
    // No Codex configuration exists in this home at all, and the call still succeeds: a missing
    // file is created, unlike one that cannot be read or parsed, which is refused.
    EXPECT_EQ(run(recovery->fixCodexKey()), std::nullopt);
    EXPECT_EQ(texts(lines()),
              texts({"Codex fix: token refresh failed (AuthError.tokenRefreshFailed) \u2014 falling back to stored "
                     "idToken",
                     "Created and wrote new Codex API key"}));
    ASSERT_EQ(mintRequests().size(), 1);
    EXPECT_EQ(mintRequests()[0].header("Authorization"), bearer(storedIDToken));
    EXPECT_EQ(config.codexConfigKey(), QStringLiteral("tw_new1"));
}

namespace {

// The failure is worded twice, once for the user as the method's result and once for the log.
struct CodexFailureCase {
    const char *name;
    FakeResponse mint; // the first mint's answer
    QString result;
    QString lastLine; // exact, or the start of it when it ends with "…"
};

void PrintTo(const CodexFailureCase &c, std::ostream *out) {
    *out << c.name;
}

class CodexFailureTest : public KeyRecoveryTest, public ::testing::WithParamInterface<CodexFailureCase> {};

// An expected text ending in an ellipsis is compared as a prefix: chopped(1) drops the ellipsis,
// so "Could not…" matches "Could not read". Any other expected text has to match in full.
bool lineMatches(const QString &line, const QString &expected) {
    if (expected.endsWith(QChar(u'\u2026'))) {
        return line.startsWith(expected.chopped(1));
    }
    return line == expected;
}

} // namespace

TEST_P(CodexFailureTest, AnswersTheFailureText) {
    const CodexFailureCase &c = GetParam();
    storeTokens();
    tokenDefault = tokenReply(QStringLiteral("id-new"), std::nullopt);
    // Only the first mint fails. A second attempt would succeed with the default reply, so the
    // failure text also shows that none was made.
    mintReplies.push_back(c.mint);
    const std::optional<QString> result = run(recovery->fixCodexKey());
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(lineMatches(*result, c.result)) << result->toStdString();
    ASSERT_EQ(lines().size(), 2);
    EXPECT_EQ(lines()[0].toStdString(), "Codex fix: token refresh succeeded");
    EXPECT_TRUE(lineMatches(lines()[1], c.lastLine)) << lines()[1].toStdString();
    EXPECT_EQ(browser.opened, 0) << "only a 401 signs in again";
    EXPECT_EQ(mintRequests().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CodexFailureTest,
    ::testing::Values(
        CodexFailureCase{"ServerError", FakeResponse::json(500, "{}"),
                         QStringLiteral("Failed to create Codex API key: 500 Server Error on /v1/api-keys"),
                         QStringLiteral("Create Codex API key failed: 500 Server Error on /v1/api-keys")},
        CodexFailureCase{"Forbidden", FakeResponse::json(403, "{}"),
                         QStringLiteral("Failed to create Codex API key: 403 Forbidden on /v1/api-keys"),
                         QStringLiteral("Create Codex API key failed: 403 Forbidden on /v1/api-keys")}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

namespace {

// `setUp` receives the home folder as an argument because the cases are built before any fixture
// exists. The reason is compared as a prefix, since the text after it can contain a path or a
// parser's message.
struct CodexRefusalCase {
    const char *name;
    std::function<void(TempHome &)> setUp;
    const char *reason; // what the answer says after "Failed to write Codex config: "
};

void PrintTo(const CodexRefusalCase &c, std::ostream *out) {
    *out << c.name;
}

class CodexRefusalTest : public KeyRecoveryTest, public ::testing::WithParamInterface<CodexRefusalCase> {};

} // namespace

// A configuration that cannot take a new key is found before the service is asked for one: no key is left
// live on the account at every press, and the answer says what to mend.
TEST_P(CodexRefusalTest, MintsNothingAndSaysWhy) {
    const CodexRefusalCase &c = GetParam();
    storeTokens();
    tokenDefault = tokenReply(QStringLiteral("id-new"), std::nullopt);
    c.setUp(home);
    const QString path = home.file(QStringLiteral(".codex/config.toml"));
    // Two of the cases put no regular file at this path, so its content can be compared before and
    // after only where there is one.
    const QByteArray before = QFileInfo(path).isFile() ? home.read(QStringLiteral(".codex/config.toml")) : "";

    const std::optional<QString> result = run(recovery->fixCodexKey());
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->startsWith(QStringLiteral("Failed to write Codex config: ") + QString::fromUtf8(c.reason)))
        << result->toStdString();
    EXPECT_TRUE(mintRequests().isEmpty()) << "no key created for a file that cannot take it";
    // The refresh comes first and succeeds; the configuration is checked between it and the mint.
    ASSERT_EQ(lines().size(), 2);
    EXPECT_EQ(lines()[0].toStdString(), "Codex fix: token refresh succeeded");
    EXPECT_TRUE(lines()[1].startsWith(QStringLiteral("Codex fix: no key created, Codex config cannot be written: ")))
        << lines()[1].toStdString();
    EXPECT_EQ(browser.opened, 0);
    if (QFileInfo(path).isFile()) {
        EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml")), before);
    }
    // A backup is part of writing, so finding none shows that the check stopped short of any edit.
    EXPECT_FALSE(home.exists(QStringLiteral(".codex/config.toml.tarnwick-backup")));
    EXPECT_EQ(config.configuredSourceKey(ConfigService::codexType), std::nullopt);

    // The background recovery's re-mint for Codex asks first too.
    EXPECT_FALSE(run(recovery->remintKey(ConfigService::codexType)));
    EXPECT_TRUE(mintRequests().isEmpty());
    EXPECT_TRUE(lines().back().startsWith(QStringLiteral("Auth recovery remint failed for codex: ") +
                                          QString::fromUtf8(c.reason)))
        << lines().back().toStdString();
    EXPECT_TRUE(codexReplaced.empty());
}

// Two files whose content cannot be edited, one with an unclosed table header and one with a byte
// that is not valid UTF-8, and two paths that cannot be used: a folder where the file belongs, and
// a file where the folder belongs.
INSTANTIATE_TEST_SUITE_P(
    Files, CodexRefusalTest,
    ::testing::Values(
        CodexRefusalCase{
            "NotTOML",
            [](TempHome &home) { home.write(QStringLiteral(".codex/config.toml"), "model = \"o4-mini\"\n[otel\n"); },
            "Your Codex configuration ("},
        CodexRefusalCase{"NotUtf8",
                         [](TempHome &home) { home.write(QStringLiteral(".codex/config.toml"), "model = \"\xff\"\n"); },
                         "Your Codex configuration ("},
        CodexRefusalCase{"AFolderInItsPlace", [](TempHome &home) { home.mkdir(QStringLiteral(".codex/config.toml")); },
                         "Could not read "},
        CodexRefusalCase{"CodexFolderIsAFile",
                         [](TempHome &home) { home.write(QStringLiteral(".codex"), "not a folder"); },
                         "Could not create the folder "}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(KeyRecoveryTest, AConfigurationBrokenDuringTheSignInGetsNoSecondKey) {
    storeTokens();
    home.write(QStringLiteral(".codex/config.toml"), "model = \"o4-mini\"\n");
    mintReplies.push_back(FakeResponse::json(401, "{}"));
    const QByteArray broken = "model = \"o4-mini\"\n[otel\n";
    // Runs after the first check and the refused mint but before the sign-in ends. The
    // configuration has to be checked again after it, because a user may take minutes in the
    // browser and the first answer may no longer hold.
    browser.whileOpen = [&] { home.write(QStringLiteral(".codex/config.toml"), broken); };

    const std::optional<QString> result = run(recovery->fixCodexKey());
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->startsWith(QStringLiteral("Failed to write Codex config: Your Codex configuration (")))
        << result->toStdString();
    EXPECT_EQ(browser.opened, 1);
    EXPECT_EQ(mintRequests().size(), 1) << "only the refused one";
    EXPECT_TRUE(lines().back().startsWith(
        QStringLiteral("Codex fix: no key created after re-auth, Codex config cannot be written: ")))
        << lines().back().toStdString();
    EXPECT_EQ(home.read(QStringLiteral(".codex/config.toml")), broken);
}

TEST_F(KeyRecoveryTest, ARefusedIdTokenSignsInAgainAndMintsOnceMore) {
    storeTokens();
    // A token that differs from the stored one, so the second mint's Authorization header shows
    // whether the new sign-in was really used.
    browser.idToken = idTokenFor(QStringLiteral("dev@example.com"), QStringLiteral("fresh"));
    mintReplies.push_back(FakeResponse::json(401, "{}"));

    EXPECT_EQ(run(recovery->fixCodexKey()), std::nullopt);
    EXPECT_EQ(browser.opened, 1);
    EXPECT_EQ(texts(lines()),
              texts({"Codex fix: token refresh failed (AuthError.tokenRefreshFailed) \u2014 falling back to stored "
                     "idToken",
                     "Codex fix: 401 from /v1/api-keys \u2014 triggering re-auth",
                     "Codex fix: re-auth succeeded as dev@example.com",
                     "Created and wrote new Codex API key after re-auth"}));
    ASSERT_EQ(mintRequests().size(), 2);
    EXPECT_EQ(mintRequests()[0].header("Authorization"), bearer(storedIDToken));
    EXPECT_EQ(mintRequests()[1].header("Authorization"), bearer(browser.idToken));
    // The refused request was number 1, so the key from the second one is tw_new2.
    EXPECT_EQ(config.codexConfigKey(), QStringLiteral("tw_new2"));
    EXPECT_EQ(stored(Account::idToken), browser.idToken);
    EXPECT_EQ(stored(Account::refreshToken), browser.refreshToken);
    EXPECT_TRUE(codexReplaced.empty());
}

TEST_F(KeyRecoveryTest, ASecondRefusalAfterSigningInIsReportedWithoutAThirdAttempt) {
    storeTokens();
    browser.idToken = idTokenFor(std::nullopt, QStringLiteral("no-mail"));
    // Two refusals in the queue, after which minting would succeed. The failure text and the count
    // of two requests show that the retry after a sign-in happens once and does not loop.
    mintReplies.push_back(FakeResponse::json(401, "{}"));
    mintReplies.push_back(FakeResponse::json(401, "{}"));

    EXPECT_EQ(run(recovery->fixCodexKey()),
              QStringLiteral("Failed to create Codex API key: 401 Unauthorized on /v1/api-keys"));
    EXPECT_EQ(browser.opened, 1);
    EXPECT_EQ(mintRequests().size(), 2);
    const QStringList logged = lines();
    // The lines in order: the failed refresh, the 401 that starts the sign-in, the sign-in's
    // success and the second refusal.
    ASSERT_EQ(logged.size(), 4);
    EXPECT_EQ(logged[2].toStdString(), "Codex fix: re-auth succeeded as unknown");
    EXPECT_EQ(logged[3].toStdString(), "Create Codex API key failed after re-auth: 401 Unauthorized on /v1/api-keys");
    EXPECT_EQ(config.codexConfigKey(), std::nullopt);
}

namespace {

// One failed sign-in with the text the user reads and the line for the log. The user's text is a
// plain sentence, while the log names the error's kind.
struct CodexSignInFailureCase {
    const char *name;
    ScriptedBrowser::Mode mode;
    bool brokenKeyringWrites;
    QString result;
    QString line;
};

void PrintTo(const CodexSignInFailureCase &c, std::ostream *out) {
    *out << c.name;
}

class CodexSignInFailureTest : public KeyRecoveryTest, public ::testing::WithParamInterface<CodexSignInFailureCase> {};

} // namespace

TEST_P(CodexSignInFailureTest, TheSignInStepsOwnTexts) {
    const CodexSignInFailureCase &c = GetParam();
    browser.mode = c.mode;
    const auto client = std::make_shared<tarnwick::APIClient>(server.url().toString(), std::nullopt, &network);
    // Calls the sign-in step directly, without the refresh and first mint that fixCodexKey puts
    // before it. The log therefore holds the step's own line and nothing else, and any mint seen
    // here would be one made after a failed sign-in.
    KeyRecovery local{dependencies(c.brokenKeyringWrites ? KeychainService(QString()) : KeychainService())};

    EXPECT_EQ(run(local.reauthAndCreateCodexKey(client)), c.result);
    EXPECT_EQ(browser.opened, 1);
    EXPECT_EQ(texts(lines()), texts({c.line}));
    EXPECT_TRUE(mintRequests().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CodexSignInFailureTest,
    ::testing::Values(CodexSignInFailureCase{"Cancelled", ScriptedBrowser::Mode::cancel, false,
                                             QStringLiteral("Sign-in cancelled \u2014 try again"),
                                             QStringLiteral("Codex fix: re-auth cancelled by user")},
                      CodexSignInFailureCase{"ForgedCallback", ScriptedBrowser::Mode::wrongState, false,
                                             QStringLiteral("Sign in failed: The sign-in answer could not be read."),
                                             QStringLiteral("Codex fix: re-auth failed: AuthError.codeParsingFailed")},
                      CodexSignInFailureCase{"KeyringRefuses", ScriptedBrowser::Mode::signIn, true,
                                             QStringLiteral("Sign in failed: The keyring did not store the sign-in."),
                                             QStringLiteral("Codex fix: re-auth failed: KeychainError.saveFailed "
                                                            "(invalid): The service name is empty")}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(KeyRecoveryTest, ClosingTheBrowserAfterA401EndsTheCodexFix) {
    storeTokens();
    browser.mode = ScriptedBrowser::Mode::cancel;
    // The refusal is what brings the browser up. As the user cancels there, the one refused
    // request remains the only mint, and the stored session is left as it was.
    mintReplies.push_back(FakeResponse::json(401, "{}"));
    EXPECT_EQ(run(recovery->fixCodexKey()), QStringLiteral("Sign-in cancelled \u2014 try again"));
    EXPECT_EQ(KeyRecovery::signInCancelledText(), QStringLiteral("Sign-in cancelled \u2014 try again"));
    EXPECT_EQ(mintRequests().size(), 1);
    EXPECT_EQ(lines().back().toStdString(), "Codex fix: re-auth cancelled by user");
    EXPECT_EQ(stored(Account::idToken), storedIDToken);
}

// ---- The keys fix --------------------------------------------------------------------------------------

TEST_F(KeyRecoveryTest, WithoutConnectedSourcesTheKeysFixHasNothingToDo) {
    // No agent file and no source list are written, so no source has a key to check. The result
    // nullopt means that nothing is left unrecovered, and it covers this case too.
    AuthRecoveryCoordinator coordinator{recovery->makeEnvironment()};
    EXPECT_EQ(run(recovery->fixKeys(coordinator)), std::nullopt);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(KeyRecoveryTest, TheKeysFixNamesOnlyTheSourcesNotRecovered) {
    storeTokens();
    home.write(QStringLiteral(".claude/settings.json"), claudeSettingsFixture);
    home.write(QStringLiteral(".codex/config.toml"), codexConfigFixture);
    // Claude Code: refreshed and re-minted. Codex: the refresh fails and the user closes the browser.
    tokenReplies.push_back(tokenReply(QStringLiteral("id-new"), std::nullopt)); // the refresh step
    tokenReplies.push_back(tokenReply(QStringLiteral("id-new"), std::nullopt)); // the mint's id token
    // Affects only Codex: Claude Code gets by with the silent refresh, which takes both queued
    // replies, and does not need the browser.
    browser.mode = ScriptedBrowser::Mode::cancel;
    AuthRecoveryCoordinator coordinator{recovery->makeEnvironment()};

    EXPECT_EQ(run(recovery->fixKeys(coordinator)), QStringLiteral("Could not recover: Codex"));
    const QList<RecordedRequest> checks = server.requestsTo(QStringLiteral("/v1/instance/status"));
    // One re-check for each connected source. Mistral Vibe has no key in this home and is passed
    // over.
    ASSERT_EQ(checks.size(), 2);
    EXPECT_EQ(checks[0].header("x-api-key"), claudeOldKey.toUtf8()) << "in list order";
    EXPECT_EQ(checks[1].header("x-api-key"), codexOldKey.toUtf8());
    EXPECT_EQ(mintRequests().size(), 1);
    EXPECT_EQ(config.claudeSettingsKey(), QStringLiteral("tw_new1"));
    EXPECT_EQ(config.codexConfigKey(), codexOldKey);
    EXPECT_EQ(claudeReplaced, std::vector<QString>{QStringLiteral("tw_new1")});
    EXPECT_EQ(browser.opened, 1);
    EXPECT_TRUE(
        waitUntil([&] { return lines().contains(QStringLiteral("Auth recovery [codex]: re-authentication failed")); }));
}

TEST_F(KeyRecoveryTest, TheKeysFixJoinsEveryFailedSourceInListOrder) {
    writeSourceFixtures();
    browserAllowed = false; // no tokens and no browser: every source fails its sign-in
    AuthRecoveryCoordinator coordinator{recovery->makeEnvironment()};
    // The names are those shown to the user and are joined by commas, in the order of the source
    // list rather than of the failures.
    EXPECT_EQ(run(recovery->fixKeys(coordinator)),
              QStringLiteral("Could not recover: Claude Code, Codex, Mistral Vibe"));
}

TEST_F(KeyRecoveryTest, TheKeysFixHealsAKeyTheServiceAcceptsAgain) {
    home.write(QStringLiteral(".claude/settings.json"), claudeSettingsFixture);
    // The only arrangement needed: the key passes its re-check, so no session is required and the
    // absence of stored tokens does not matter.
    statusByKey[claudeOldKey.toUtf8()] = instanceStatusReply();
    AuthRecoveryCoordinator coordinator{recovery->makeEnvironment()};
    EXPECT_EQ(run(recovery->fixKeys(coordinator)), std::nullopt);
    EXPECT_TRUE(mintRequests().isEmpty());
}

TEST_F(KeyRecoveryTest, TheKeysFixNamesTheSourcesItCouldNotReachApart) {
    writeSourceFixtures();
    browserAllowed = false;
    // Claude Code: the service cannot be reached. Codex: refused, and no sign-in. Mistral Vibe: accepted.
    statusByKey[claudeOldKey.toUtf8()] = withStatus(503);
    statusByKey[vibeOldKey.toUtf8()] = instanceStatusReply();
    AuthRecoveryCoordinator coordinator{recovery->makeEnvironment()};
    // Three sources with three outcomes: the accepted one is not mentioned, and the other two
    // stand in separate parts because they ask for different things, a sign-in for one and
    // patience for the other.
    EXPECT_EQ(run(recovery->fixKeys(coordinator)),
              QStringLiteral("Could not recover: Codex; Service not reached for: Claude Code"));
    EXPECT_TRUE(mintRequests().isEmpty());

    // Not reached alone.
    statusByKey[codexOldKey.toUtf8()] = instanceStatusReply();
    // The same coordinator can try again at once: none of the earlier outcomes was a re-mint, so
    // no cap window is running.
    EXPECT_EQ(run(recovery->fixKeys(coordinator)), QStringLiteral("Service not reached for: Claude Code"));
}

TEST_F(KeyRecoveryTest, ASourceReMintedWithinTheCapWindowCountsAsRecovered) {
    storeTokens();
    home.write(QStringLiteral(".codex/config.toml"), codexConfigFixture);
    // Set as the default because a single recovery refreshes twice, once to renew the session and
    // once for the mint's id token.
    tokenDefault = tokenReply(QStringLiteral("id-new"), std::nullopt);
    AuthRecoveryCoordinator coordinator{recovery->makeEnvironment()};
    const QString codexKey = config.codexConfigKey().value_or(QString());
    EXPECT_EQ(run(coordinator.recover(ConfigService::codexType, codexKey)), RecoveryOutcome::reminted);
    server.clearRequests();

    // One second short of the 600-second window. The skipped source counts as recovered because
    // its key was replaced successfully moments ago, so the user gets no complaint about it.
    clock.advance(599s);
    EXPECT_EQ(run(recovery->fixKeys(coordinator)), std::nullopt);
    EXPECT_TRUE(server.requests().isEmpty()) << "skipped within the cap window: nothing was tried";

    // Once the window has passed the source is tried again.
    clock.advance(1s);
    // At exactly 600 s the window is over. The result is left unchecked, as only the renewed
    // question to the status endpoint matters here.
    run(recovery->fixKeys(coordinator));
    EXPECT_FALSE(server.requestsTo(QStringLiteral("/v1/instance/status")).isEmpty());
}

TEST_F(KeyRecoveryTest, AFailedRemintIsTriedAgainByTheKeysFixAtOnce) {
    storeTokens();
    home.write(QStringLiteral(".codex/config.toml"), codexConfigFixture);
    tokenDefault = tokenReply(QStringLiteral("id-new"), std::nullopt);
    // Only the first mint fails. A failed one must not start the cap window, or a user pressing
    // again would wait ten minutes for nothing; one second later the second request succeeds with
    // tw_new2.
    mintReplies.push_back(FakeResponse::json(500, "{}"));
    AuthRecoveryCoordinator coordinator{recovery->makeEnvironment()};
    const QString codexKey = config.codexConfigKey().value_or(QString());
    EXPECT_EQ(run(coordinator.recover(ConfigService::codexType, codexKey)), RecoveryOutcome::failedRemint);

    clock.advance(1s);
    EXPECT_EQ(run(recovery->fixKeys(coordinator)), std::nullopt);
    EXPECT_EQ(mintRequests().size(), 2) << "the second mint was not held back by the failed one";
    EXPECT_EQ(config.codexConfigKey(), QStringLiteral("tw_new2"));
}

TEST_F(KeyRecoveryTest, EveryRecoveryOfTheKeysFixBeginsWithTheGraceWait) {
    writeSourceFixtures();
    KeyRecovery::Dependencies deps = dependencies();
    deps.graceWait = 150ms;
    KeyRecovery patient{deps};
    // All three keys are accepted, so the recoveries end at the re-check. The wait comes before
    // that, so it is seen even where nothing needs repair.
    statusDefault = instanceStatusReply();
    AuthRecoveryCoordinator coordinator{patient.makeEnvironment()};
    EXPECT_EQ(run(patient.fixKeys(coordinator)), std::nullopt);
    EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{150ms, 150ms, 150ms}))
        << "one grace wait for each of the three sources";
    const QList<RecordedRequest> checks = server.requestsTo(QStringLiteral("/v1/instance/status"));
    EXPECT_EQ(checks.size(), 3);
}

TEST_F(KeyRecoveryTest, TheKeysFixWithTheCoordinatorGoneCountsTheRestAsNotRecovered) {
    writeSourceFixtures();
    auto coordinator = std::make_unique<AuthRecoveryCoordinator>(recovery->makeEnvironment());
    // The task starts at once and is inside the first recovery when the coordinator is destroyed.
    // It must not touch the coordinator again for the second and third source without noticing
    // that it is gone.
    QCoro::Task<std::optional<QString>> fixing = recovery->fixKeys(*coordinator);
    coordinator.reset();
    // The first recovery outlives its coordinator and heals (the default answer is a refusal, so make it
    // accepted); the two after it have no coordinator to run in.
    statusDefault = instanceStatusReply();
    EXPECT_EQ(run(std::move(fixing)), QStringLiteral("Could not recover: Codex, Mistral Vibe"));
}

// ---- A whole recovery through the coordinator ------------------------------------------------------------

TEST_F(KeyRecoveryTest, ARejectedClaudeCodeKeyIsReplacedEverywhereAndTheLinesComeInOrder) {
    storeTokens();
    writeSourceFixtures();
    run(keychain.save(claudeOldKey, Account::apiKey));
    // Both refreshes of the recovery are answered by this default, so the rotated refresh token is
    // saved even when the refresh belongs to the mint.
    tokenDefault = tokenReply(QStringLiteral("id-new"), QStringLiteral("refresh-rotated"));
    AuthRecoveryCoordinator coordinator{recovery->makeEnvironment()};

    EXPECT_EQ(run(coordinator.recover(ConfigService::claudeCodeType, claudeOldKey)), RecoveryOutcome::reminted);
    EXPECT_EQ(stored(Account::apiKey), QStringLiteral("tw_new1"));
    EXPECT_EQ(stored(Account::apiKeyID), QStringLiteral("key-id-1"));
    EXPECT_EQ(stored(Account::refreshToken), QStringLiteral("refresh-rotated"));
    EXPECT_EQ(config.claudeSettingsKey(), QStringLiteral("tw_new1"));
    EXPECT_EQ(claudeReplaced, std::vector<QString>{QStringLiteral("tw_new1")});
    EXPECT_TRUE(codexReplaced.empty());
    EXPECT_TRUE(vibeReplaced.empty());
    ASSERT_TRUE(waitUntil([&] { return lines().size() == 2; }));
    EXPECT_EQ(texts(lines()), texts({"Auth recovery [claude-code]: session refreshed, re-minting",
                                     "Auth recovery [claude-code]: re-minted key in place"}));
    // The time of a successful re-mint is what the cap window is measured from.
    EXPECT_EQ(coordinator.lastRemint(ConfigService::claudeCodeType), clock.now());

    // A second rejection right after is capped and asks the service nothing.
    server.clearRequests();
    // The refused key is the one just minted, and still nothing is sent: the cap goes by source,
    // not by key. It keeps a service that refuses every new key from causing an endless series of
    // mints.
    EXPECT_EQ(run(coordinator.recover(ConfigService::claudeCodeType, QStringLiteral("tw_new1"))),
              RecoveryOutcome::skippedCapped);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(KeyRecoveryTest, AFailedRemintIsRetriedAtTheNextRejection) {
    storeTokens();
    writeSourceFixtures();
    tokenDefault = tokenReply(QStringLiteral("id-new"), std::nullopt);
    mintReplies.push_back(FakeResponse::json(500, "{}"));
    AuthRecoveryCoordinator coordinator{recovery->makeEnvironment()};

    EXPECT_EQ(run(coordinator.recover(ConfigService::claudeCodeType, claudeOldKey)), RecoveryOutcome::failedRemint);
    EXPECT_EQ(mintRequests().size(), 1);
    // Moving on by a single second shows that the failed attempt set no cap. Two seconds after the
    // start the third call is capped, and the only thing it can be capped by is the success before
    // it.
    clock.advance(1s);
    EXPECT_EQ(run(coordinator.recover(ConfigService::claudeCodeType, claudeOldKey)), RecoveryOutcome::reminted);
    EXPECT_EQ(mintRequests().size(), 2);
    // The successful one caps the next.
    clock.advance(1s);
    EXPECT_EQ(run(coordinator.recover(ConfigService::claudeCodeType, QStringLiteral("tw_new2"))),
              RecoveryOutcome::skippedCapped);
    EXPECT_EQ(mintRequests().size(), 2);
}

// ---- The browser in recoveries nobody asked for ------------------------------------------------------------

TEST_F(KeyRecoveryTest, ABackgroundRecoveryOpensTheBrowserOncePerSourceThenWaitsForTheUser) {
    writeSourceFixtures();                        // no tokens: every refresh fails and the sign-in is the browser's
    browser.mode = ScriptedBrowser::Mode::cancel; // the user leaves it unfinished
    AuthRecoveryCoordinator coordinator{recovery->makeEnvironment()};

    // The cancelled sign-in uses up the one browser opening a background recovery has for this
    // source, and marks the source as waiting for the user.
    EXPECT_EQ(run(coordinator.recover(ConfigService::codexType, codexOldKey)), RecoveryOutcome::failedReauth);
    EXPECT_EQ(browser.opened, 1);
    EXPECT_TRUE(recovery->isWaitingForUser(ConfigService::codexType));
    EXPECT_FALSE(recovery->isWaitingForUser(ConfigService::mistralVibeType));

    // The next refusal does not open it again; one line says why.
    browser.mode = ScriptedBrowser::Mode::signIn;
    EXPECT_EQ(run(coordinator.recover(ConfigService::codexType, codexOldKey)), RecoveryOutcome::failedReauth);
    EXPECT_EQ(browser.opened, 1);
    const QString waitingLine = QStringLiteral(
        "Auth recovery [codex]: the browser sign-in was already offered once \u2014 waiting for the user");
    ASSERT_TRUE(waitUntil([&] { return lines().contains(waitingLine); }));
    EXPECT_EQ(lines().count(waitingLine), 1);

    // Another source has a browser sign-in of its own; it succeeds, so that source waits for nobody.
    EXPECT_EQ(run(coordinator.recover(ConfigService::mistralVibeType, vibeOldKey)), RecoveryOutcome::reminted);
    EXPECT_EQ(browser.opened, 2);
    EXPECT_FALSE(recovery->isWaitingForUser(ConfigService::mistralVibeType));

    // The user acting lifts the wait, not the once-per-run rule.
    recovery->userActed(ConfigService::codexType);
    // The wait is only the visible state. Which sources have already had their browser sign-in is
    // remembered separately, so the next refusal fails without opening it and sets the wait again.
    EXPECT_FALSE(recovery->isWaitingForUser(ConfigService::codexType));
    run(keychain.remove(Account::refreshToken)); // the silent refresh fails again
    EXPECT_EQ(run(coordinator.recover(ConfigService::codexType, codexOldKey)), RecoveryOutcome::failedReauth);
    EXPECT_EQ(browser.opened, 2);
    EXPECT_TRUE(recovery->isWaitingForUser(ConfigService::codexType));
}

TEST_F(KeyRecoveryTest, TheKeysFixMayOpenTheBrowserWhateverTheBackgroundRecoveriesDid) {
    home.write(QStringLiteral(".codex/config.toml"), codexConfigFixture);
    browser.mode = ScriptedBrowser::Mode::cancel;
    AuthRecoveryCoordinator coordinator{recovery->makeEnvironment()};
    EXPECT_EQ(run(coordinator.recover(ConfigService::codexType, codexOldKey)), RecoveryOutcome::failedReauth);
    // Repeated so that the once-per-source rule is already in force when fixKeys is called;
    // otherwise the later opening could be mistaken for the first one allowed.
    EXPECT_EQ(run(coordinator.recover(ConfigService::codexType, codexOldKey)), RecoveryOutcome::failedReauth);
    EXPECT_EQ(browser.opened, 1);
    ASSERT_TRUE(recovery->isWaitingForUser(ConfigService::codexType));

    browser.mode = ScriptedBrowser::Mode::signIn;
    // The same coordinator as in the background recoveries, yet the browser opens: a recovery
    // started through fixKeys counts as asked for by the user. Its success also lifts the wait.
    EXPECT_EQ(run(recovery->fixKeys(coordinator)), std::nullopt);
    EXPECT_EQ(browser.opened, 2) << "the user asked for this one";
    EXPECT_FALSE(recovery->isWaitingForUser(ConfigService::codexType));
    EXPECT_EQ(config.codexConfigKey(), QStringLiteral("tw_new1"));

    // Still only once for the background: a later refusal nobody asked for does not open it.
    run(keychain.remove(Account::refreshToken));
    // Passes the cap window opened by the re-mint above. Without it the recovery would end as
    // skippedCapped before it got as far as a sign-in, and the test would say nothing about the
    // browser.
    clock.advance(600s);
    EXPECT_EQ(run(coordinator.recover(ConfigService::codexType, QStringLiteral("tw_new1"))),
              RecoveryOutcome::failedReauth);
    EXPECT_EQ(browser.opened, 2);
}
