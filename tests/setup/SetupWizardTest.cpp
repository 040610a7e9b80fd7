// The wizard's roads against a fake auth server and service on 127.0.0.1, the real keyring on the test's
// private session bus, and a temporary home folder.
#include "setup/SetupWizard.h"

#include "agents/ConfigService.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "service/APIClient.h"
#include "service/APIError.h"
#include "service/AuthError.h"
#include "service/AuthService.h"
#include "service/BrowserAuthSession.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/KeychainService.h"
#include "service/SourceNames.h"
#include "service/WebAuthSession.h"
#include "setup/SetupGuide.h"

#include "DBusHarness.h"
#include "FakeGuideEnvironment.h"
#include "FakeHttpServer.h"
#include "HeldWorkers.h"
#include "KeyRevocations.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <nlohmann/json.hpp>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

using tarnwick::APIClient;
using tarnwick::APIError;
using tarnwick::AuthError;
using tarnwick::AuthService;
using tarnwick::ConfigService;
using tarnwick::DebugLog;
using tarnwick::KeychainService;
using tarnwick::SetupGuide;
using tarnwick::SetupStep;
using tarnwick::SetupWizard;
using tarnwick::ShellPlace;
using tarnwick::SourceNames;
using tarnwick::WebAuthSession;
using tarnwick::platform::Preferences;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

using Kind = SetupStep::Kind;
using Account = KeychainService::Account;

// The "browser": answers the login page at once with a code for the page's state, or fails.
class ScriptedSession : public WebAuthSession {
public:
    // Left null, the session answers with a code. When set, it is rethrown inside the coroutine,
    // so it reaches the caller through the awaited task rather than through the call itself.
    std::exception_ptr error;
    // Counted before the error check, so a failed attempt counts as an opened login page too.
    // Tests use 0 to prove that the browser step was not reached.
    int opened = 0;

    QCoro::Task<QUrl> authenticate(QUrl url, QString callbackScheme) override {
        ++opened;
        if (error) {
            std::rethrow_exception(error);
        }
        // The page's own state has to come back in the callback, because that is how a sign-in
        // recognises its answer. It is read fully decoded so that percent-escapes in the login URL
        // don't survive into the comparison.
        const QString state = QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        co_return QUrl(callbackScheme + QStringLiteral("://auth/callback?code=code-1&state=") + state);
    }
    void cancel() override {}
};

// Records the login page instead of starting a browser, or refuses to open it.
class RecordingWorkspace : public tarnwick::platform::Workspace {
public:
    // Mutable because open() is const in the interface. Refused pages are recorded as well, so the
    // last entry belongs to the latest attempt whether or not it succeeded.
    mutable QList<QUrl> opened;
    bool refuse = false;

    OpenResult open(const QUrl &url, OpenPolicy) const override {
        opened.append(url);
        return refuse ? OpenResult{false, QStringLiteral("no browser")} : OpenResult{true, {}};
    }
};

// Builds a three-part token in which just the middle part varies. The payload is base64url without
// padding, the form a JWT uses, so the wizard can read the email claim from it; the first and last
// parts are fixed text.
QString idTokenWith(const QByteArray &payload) {
    return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") +
           QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".c2lnbmF0dXJl");
}

// The keys the fake service hands out. The key_prefix values in its answers, tw_newkey0 and
// tw_codexke, are the first ten characters of these two; change a key and its prefix together,
// since a test expects the Codex prefix in a log line.
const QString newKey = QStringLiteral("tw_newkey0123456789abcdef");
const QString codexKey = QStringLiteral("tw_codexkey0123456789abcd");

QByteArray keyJson(const QString &id, const QString &prefix, const QString &label, const QString &key) {
    return QByteArray::fromStdString(nlohmann::json{
        {"id", id.toStdString()},
        {"key_prefix", prefix.toStdString()},
        {"label", label.toStdString()},
        {"created_at", "2026-12-27T07:00:00Z"},
        {"key", key.toStdString()}}.dump());
}

// The plan_tier here, max_5x, is the plan the tests expect on the complete screen.
const QByteArray quotaJson = R"({"plan_tier": "max_5x", "plan_tier_source": "oauth", "window_hours": 5,
  "limit_requests": 900, "used_requests": 12, "used_tokens": 34567, "percent_used": 12.5,
  "burn_rate": {"requests_per_minute": 0.5, "tokens_per_minute": 120}})";

// Throws on a body that is not JSON. The mint route calls it as well, so a key request without a
// JSON body breaks the route and not just a check.
nlohmann::json bodyOf(const RecordedRequest &request) {
    return nlohmann::json::parse(request.body.toStdString());
}

// The shared fixture. The constructor sets up the fake service's routes, a test then changes the
// answers or the home folder, make() builds a wizard over it all, and the helpers read back what
// ended up in the keyring, the files, the log and the request list.
class SetupWizardTest : public ::testing::Test {
public:
    // Declaration order matters from here on: auth and api take the server's URL while they are
    // being constructed, and defaults takes a path in the home folder. Destruction runs backwards,
    // so the wizard goes before the guide, the client and the auth service it was given by
    // reference.
    TempHome home;
    std::optional<SessionKeyring> keyring; // started by the constructor unless a test runs without one
    FakeHttpServer server;
    QNetworkAccessManager network;
    ScriptedSession session;
    AuthService auth{network, session,
                     AuthService::Endpoints{QUrl(server.url().toString() + QStringLiteral("/auth/login")),
                                            QUrl(server.url().toString() + QStringLiteral("/oauth2/token")),
                                            QStringLiteral("client-1")}};
    // Starts without a key. After a completed road the first test expects the client to hold the
    // newly made one.
    APIClient api{server.url().toString(), std::nullopt, &network};
    Preferences defaults{home.file(QStringLiteral(".config/Tarnwick/preferences.json"))};
    // Kept apart from apiLog so that a test can demand an empty wizard log even though requests
    // were made. Neither has a log file; the tests read the entries back from the object.
    DebugLog log{std::unique_ptr<tarnwick::DebugLogFile>()};    // the wizard's lines
    DebugLog apiLog{std::unique_ptr<tarnwick::DebugLogFile>()}; // the client's own request lines
    FakeGuideEnvironment fake;
    std::unique_ptr<SetupGuide> guide;
    std::unique_ptr<SetupWizard> wizard;
    KeychainService keychain;
    // How often the wizard reported a completed sign-in. It is not reset by make(), so a test that
    // runs several wizards sees the sum.
    int signedIn = 0;
    // One entry for each time the wizard finished: true when it named a place for the shell to
    // open, false when it named none.
    QList<bool> finished;

    // What the servers answer; each test changes what it needs.
    QString idToken = idTokenWith(R"({"sub":"u-1","email":"ada@example.com"})");
    // This and the values below are read by the route handlers when a request arrives, not when
    // the routes are set up, so a test can change them at any point before the request.
    QString refreshToken = QStringLiteral("refresh-1");
    FakeResponse listing = FakeResponse::json(200, "[]");
    int mintStatus = 200;
    int codexMintStatus = 200;
    int mergeStatus = 200;
    int quotaStatus = 200;
    // What happens on the computer while the service makes Codex's key.
    std::function<void()> duringCodexMint;

    // Without a keyring nothing is emplaced, and the session bus has no Secret Service for the
    // wizard to find.
    explicit SetupWizardTest(bool withKeyring = true) {
        if (withKeyring) {
            keyring.emplace();
        }
        api.setDebugLog(apiLog);
        // The guide's environment shares the preferences object that the tests read and change.
        // That is why setupGuideSeen can be checked after a road, and removed to have the guide
        // offered again.
        fake.defaults = &defaults;
        fake.home = home.path();
        server.route("POST", QStringLiteral("/oauth2/token"), [this](const RecordedRequest &) {
            return FakeResponse::json(200, QByteArray::fromStdString(nlohmann::json{
                                               {"id_token", idToken.toStdString()},
                                               {"access_token", "access-1"},
                                               {"refresh_token", refreshToken.toStdString()},
                                               {"expires_in", 3600},
                                               {"token_type", "Bearer"}}.dump()));
        });
        server.route("POST", QStringLiteral("/v1/api-keys"), [this](const RecordedRequest &request) {
            // Both keys are made by a POST to the same path. The one for Codex carries a
            // source_type; the request for this machine's key has none, and the empty default
            // sends it to the second answer.
            if (bodyOf(request).value("source_type", "") == "codex") {
                // Runs before the answer is returned, so whatever it changes on disk is in place
                // before the wizard receives the key.
                if (duringCodexMint) {
                    duringCodexMint();
                }
                return codexMintStatus != 200
                           ? FakeResponse::json(codexMintStatus, "{}")
                           : FakeResponse::json(200,
                                                keyJson("key-codex", "tw_codexke",
                                                        SourceNames::keyLabel(ConfigService::codexType), codexKey));
            }
            return mintStatus != 200
                       ? FakeResponse::json(mintStatus, "{}")
                       : FakeResponse::json(200, keyJson("key-new", "tw_newkey0", SourceNames::appKeyLabel(), newKey));
        });
        server.route("GET", QStringLiteral("/v1/api-keys"), [this](const RecordedRequest &) { return listing; });
        // The prefix ends in a slash, so this answers requests under a key's id, such as
        // /v1/api-keys/old-1/merge, and leaves the plain path to the mint route above.
        server.routePrefix("POST", QStringLiteral("/v1/api-keys/"),
                           [this](const RecordedRequest &) { return FakeResponse::json(mergeStatus, "{}"); });
        server.route("PATCH", QStringLiteral("/v1/api-keys/key-new"), FakeResponse::json(200, "{}"));
        // Revoking works for whichever key is named. The calls are read back through revokes().
        server.routePrefix("DELETE", QStringLiteral("/v1/api-keys/"),
                           [](const RecordedRequest &) { return FakeResponse::text(204, {}); });
        server.route("GET", QStringLiteral("/v1/usage/quota"), [this](const RecordedRequest &) {
            return quotaStatus == 200 ? FakeResponse::json(200, quotaJson) : FakeResponse::json(quotaStatus, "{}");
        });
    }

    // Where the wizard's edits of the agents' files run; empty: the global pool.
    std::function<void(std::function<void()>)> startOnWorker;

    SetupWizard &make() { return make(auth); }
    // Builds a fresh wizard and guide over the same preferences, keyring, home folder, server and
    // counters. A test that calls this twice therefore models a second launch on the same
    // computer, and its request and callback counts add up.
    SetupWizard &make(AuthService &signIn) {
        // The old wizard was given a reference to the old guide, so it has to go before the guide
        // is replaced.
        wizard.reset();
        guide = std::make_unique<SetupGuide>(fake.make(), SetupGuide::Step::signIn);
        SetupWizard::Dependencies dependencies;
        dependencies.homeDirectory = home.path();
        dependencies.log = &log;
        dependencies.config.log = &log;
        // Codex counts as installed by its folder only: the machine's own commands are never looked at.
        dependencies.config.commandLookup = [](QString) -> QCoro::Task<bool> { co_return false; };
        // Copied at this point: a test that wants its own worker must set startOnWorker before
        // calling make().
        dependencies.config.startOnWorker = startOnWorker;
        // The two callbacks turn what the owner of the wizard would do into plain records: a count
        // of sign-ins, and for each finish whether a place came with it.
        wizard = std::make_unique<SetupWizard>(
            *guide, signIn, api, [this] { ++signedIn; },
            [this](std::optional<ShellPlace> place) { finished.append(place.has_value()); }, dependencies);
        return *wizard;
    }

    // Presses a button that starts a road and waits for the road to end.
    template <typename Press> void road(Press press) {
        // The press must leave the road running when it returns, since otherwise the wait below
        // ends at once. The wizard has to survive the road as well, because the wait looks at it
        // until the end. A timeout ends this helper but not the calling test.
        press();
        ASSERT_TRUE(waitUntil([&] { return !wizard->isRunning(); }));
    }

    std::optional<QString> stored(Account account) { return runTask(keychain.read(account)); }
    // Lists the accounts that hold a value, in the order of KeychainService::allAccounts. Expected
    // lists must use the same order: api-key, api-key-id, id-token, refresh-token.
    QStringList storedAccounts() {
        QStringList accounts;
        for (const Account account : KeychainService::allAccounts) {
            if (stored(account)) {
                accounts.append(KeychainService::accountText(account));
            }
        }
        return accounts;
    }
    QStringList logLines() const {
        QStringList lines;
        for (const DebugLog::Entry &entry : log.entries()) {
            lines.append(entry.message);
        }
        return lines;
    }
    // A new service on each call, so a check doesn't depend on the state of the object used for an
    // earlier one.
    ConfigService config() const { return ConfigService(home.path()); }
    // Listing the keys goes to the same path with GET, so the method has to be filtered. Refused
    // mints count too, and the order is that of arrival: with Codex installed, this machine's key
    // is at 0 and the Codex key at 1.
    QList<RecordedRequest> mints() const {
        QList<RecordedRequest> posts;
        for (const RecordedRequest &request : server.requestsTo(QStringLiteral("/v1/api-keys"))) {
            if (request.method == "POST") {
                posts.append(request);
            }
        }
        return posts;
    }
    QStringList revokes() const { return keyRevocations(server); }
    int requestsWith(const QByteArray &method, const QString &path) const {
        int count = 0;
        for (const RecordedRequest &request : server.requests()) {
            count += request.method == method && request.path == path ? 1 : 0;
        }
        return count;
    }
    // A stored setting marks someone who has used the app before, even though the value written is
    // false. The tests that call this expect the complete screen instead of the guide.
    void markReturningUser() { defaults.setValue(QStringLiteral("dictationEnabled"), false); }
};

} // namespace

TEST_F(SetupWizardTest, AFirstSignInStoresEverythingAndHandsOverToTheGuide) {
    // The one listed key is the one just made. It is left out of the instances to pick from, so
    // the list is empty and the road goes on to storing without a question.
    listing = FakeResponse::json(200, R"([{"id": "key-new", "label": "Tarnwick Mac App"}])");
    SetupWizard &made = make();
    EXPECT_EQ(made.step().kind, Kind::welcome);
    EXPECT_TRUE(made.showsStepCount());
    made.beginSignIn();
    // Checked straight after the press: the road continues in the background, and the button
    // handler returns while it is still under way.
    EXPECT_TRUE(made.isRunning());
    ASSERT_TRUE(waitUntil([&] { return !made.isRunning(); }));

    ASSERT_EQ(requestsWith("POST", QStringLiteral("/v1/api-keys")), 1) << "no Codex key without Codex";
    const RecordedRequest mint = mints().front();
    // The whole body is compared, so an extra field such as source_type would fail the check.
    EXPECT_EQ(bodyOf(mint), (nlohmann::json{{"label", "Tarnwick Mac App"}})) << "no source type";
    // Making the key is authorised by the id token, since no key exists yet. The quota call
    // further down uses the new key, which also proves that the key works.
    EXPECT_EQ(mint.header("Authorization"), "Bearer " + idToken.toUtf8());
    EXPECT_EQ(stored(Account::apiKey), newKey);
    EXPECT_EQ(stored(Account::apiKeyID), QStringLiteral("key-new"));
    EXPECT_EQ(stored(Account::idToken), idToken);
    EXPECT_EQ(stored(Account::refreshToken), refreshToken);
    EXPECT_EQ(config().claudeSettingsKey(), newKey);
    EXPECT_EQ(config().configuredSourceKey(QStringLiteral("claude-code")), newKey);
    const QList<RecordedRequest> quota = server.requestsTo(QStringLiteral("/v1/usage/quota"));
    ASSERT_EQ(quota.size(), 1);
    EXPECT_EQ(quota.front().header("x-api-key"), newKey.toUtf8());
    EXPECT_EQ(api.apiKey(), newKey);
    EXPECT_EQ(signedIn, 1);

    EXPECT_EQ(defaults.boolValue(QStringLiteral("setupGuideSeen")), true);
    EXPECT_EQ(guide->step(), SetupGuide::Step::tools);
    EXPECT_EQ(fake.count("detectTools"), 1);
    // The road has ended, yet the step stays at signingIn: for a first sign-in the guide takes
    // over the display, and its own step tells how far the user is.
    EXPECT_EQ(made.step().kind, Kind::signingIn) << "the wizard's own phase is left as it was";
    EXPECT_TRUE(made.showsStepCount());
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(SetupWizardTest, AReturningUserEndsOnTheCompleteScreenWithTheEmailOrUnknown) {
    // The second payload has no email claim, which is where the text Unknown comes from.
    const std::pair<QByteArray, QString> cases[] = {
        {R"({"sub":"u-1","email":"ada@example.com"})", QStringLiteral("ada@example.com")},
        {R"({"sub":"u-1"})", QStringLiteral("Unknown")},
    };
    for (const auto &[payload, email] : cases) {
        SCOPED_TRACE(email.toStdString());
        markReturningUser();
        idToken = idTokenWith(payload);
        SetupWizard &made = make();
        EXPECT_FALSE(made.showsStepCount()) << "a returning user is not offered the guide";
        road([&] { made.beginSignIn(); });
        EXPECT_EQ(made.step(), SetupStep::complete(email, QStringLiteral("max_5x")));
        EXPECT_FALSE(made.showsStepCount());
        EXPECT_EQ(guide->step(), SetupGuide::Step::signIn);
        EXPECT_FALSE(defaults.contains(QStringLiteral("setupGuideSeen")));
        made.startMonitoring();
        // Takes the entry out again, so each pass looks at the finish it caused itself. False
        // means that no place was asked for.
        EXPECT_EQ(finished.takeLast(), false);
    }
    // One completed sign-in for each of the two passes, since the counter outlives the wizard.
    EXPECT_EQ(signedIn, 2);
}

TEST_F(SetupWizardTest, EarlierInstancesArePickedFromWithNothingPreselectedAndLinkingMergesIntoTheNewKey) {
    listing = FakeResponse::json(200, R"([
        {"id": "old-1", "label": "Desk", "revoked_at": "2026-01-01T00:00:00Z"},
        {"id": "key-new", "label": "Tarnwick Mac App"},
        {"id": "old-2", "orphaned": true}])");
    markReturningUser();
    SetupWizard &made = make();
    // A choice made before there is a list must not carry over. The check on linkTo() below would
    // fail if this id were still selected when the instances appear.
    made.choose(QStringLiteral("stale"));
    road([&] { made.beginSignIn(); });
    ASSERT_EQ(made.step().kind, Kind::pickInstance);
    // Three keys are listed and two remain: old-1 although it is revoked, and old-2 although it is
    // orphaned and has no label. Only the id of the new key takes an entry out.
    ASSERT_EQ(made.step().instances.size(), 2u) << "the new key is left out, revoked and orphaned ones stay";
    EXPECT_EQ(made.step().instances[0].id, QStringLiteral("old-1"));
    EXPECT_EQ(made.step().instances[1].id, QStringLiteral("old-2"));
    EXPECT_EQ(made.step().newKeyResponse->id, QStringLiteral("key-new"));
    EXPECT_EQ(made.step().idToken, idToken);
    EXPECT_EQ(made.step().refreshToken, refreshToken);
    EXPECT_EQ(made.step().email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(made.linkTo(), std::nullopt);
    EXPECT_FALSE(made.canLinkThisMac());
    // The new key already exists at the service here. It is carried in the step together with the
    // tokens, and reaches the keyring only after the user has linked or started fresh.
    EXPECT_TRUE(storedAccounts().isEmpty()) << "nothing is stored before the choice";

    made.linkThisMac();
    EXPECT_EQ(made.step().kind, Kind::pickInstance) << "nothing chosen: nothing happens";
    // An id that is not among the offered instances doesn't enable linking.
    made.choose(QStringLiteral("old-9"));
    EXPECT_FALSE(made.canLinkThisMac());
    made.choose(QStringLiteral("old-1"));
    ASSERT_TRUE(made.canLinkThisMac());
    road([&] {
        made.linkThisMac();
        // The step changes within the press itself, before any answer arrives, so the instance
        // list is gone at once.
        EXPECT_EQ(made.step().kind, Kind::signingIn);
    });

    const QList<RecordedRequest> merges = server.requestsTo(QStringLiteral("/v1/api-keys/old-1/merge"));
    ASSERT_EQ(merges.size(), 1);
    EXPECT_EQ(merges.front().method, "POST");
    // The old key is named in the path and the new one in the body: old-1 is merged into key-new,
    // which stays the key in use.
    EXPECT_EQ(bodyOf(merges.front()), (nlohmann::json{{"target_id", "key-new"}}));
    EXPECT_EQ(merges.front().header("Authorization"), "Bearer " + idToken.toUtf8());
    const QList<RecordedRequest> renames = server.requestsTo(QStringLiteral("/v1/api-keys/key-new"));
    ASSERT_EQ(renames.size(), 1);
    EXPECT_EQ(renames.front().method, "PATCH");
    // After the merge the new key takes over the old label, so the instance keeps the name Desk.
    EXPECT_EQ(bodyOf(renames.front()), (nlohmann::json{{"label", "Desk"}}));
    EXPECT_EQ(stored(Account::apiKey), newKey);
    EXPECT_EQ(made.step(), SetupStep::complete(QStringLiteral("ada@example.com"), QStringLiteral("max_5x")));
    EXPECT_EQ(signedIn, 1);
}

TEST_F(SetupWizardTest, AnUnlabelledInstanceIsNotRenamedAndAFailedMergeIsLoggedAndPassedOver) {
    listing = FakeResponse::json(200, R"([{"id": "old-2"}, {"id": "key-new"}])");
    for (const int status : {200, 500}) {
        SCOPED_TRACE(status);
        mergeStatus = status;
        // The log is shared by both passes, so the lines of this pass are those added after this
        // point.
        const qsizetype linesBefore = log.entries().size();
        SetupWizard &made = make();
        road([&] { made.beginSignIn(); });
        made.choose(QStringLiteral("old-2"));
        road([&] { made.linkThisMac(); });
        // The count covers both passes. Without a label there is nothing to carry over, so no
        // rename is sent even when the merge succeeds.
        EXPECT_EQ(requestsWith("PATCH", QStringLiteral("/v1/api-keys/key-new")), 0);
        EXPECT_EQ(stored(Account::apiKey), newKey);
        EXPECT_EQ(guide->step(), SetupGuide::Step::tools) << "the road still ends in the guide";
        const QStringList lines = logLines().mid(linesBefore);
        if (status == 200) {
            EXPECT_TRUE(lines.isEmpty());
        } else {
            EXPECT_EQ(lines,
                      QStringList{QStringLiteral("Instance merge failed: ") +
                                  APIError::httpError(500, QStringLiteral("/v1/api-keys/old-2/merge")).userText() +
                                  QStringLiteral(". Continuing without merge.")});
        }
        // The finished road marked the guide as seen. Without removing that mark the second pass
        // would end on the complete screen, and the check for the guide's tools step would fail.
        defaults.remove(QStringLiteral("setupGuideSeen"));
    }
}

TEST_F(SetupWizardTest, AFailedRenameIsPassedOverSilently) {
    listing = FakeResponse::json(200, R"([{"id": "old-1", "label": "Desk"}])");
    // Replaces the successful answer set up by the constructor; the test depends on the later
    // route for the same method and path winning.
    server.route("PATCH", QStringLiteral("/v1/api-keys/key-new"), FakeResponse::json(500, "{}"));
    SetupWizard &made = make();
    road([&] { made.beginSignIn(); });
    made.choose(QStringLiteral("old-1"));
    road([&] { made.linkThisMac(); });
    EXPECT_EQ(requestsWith("PATCH", QStringLiteral("/v1/api-keys/key-new")), 1);
    EXPECT_EQ(stored(Account::apiKey), newKey);
    EXPECT_EQ(guide->step(), SetupGuide::Step::tools);
    EXPECT_EQ(signedIn, 1);
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(SetupWizardTest, StartFreshRunsOneRoadAtATime) {
    // With Codex present, a second road that got through would show up as additional mints below.
    home.mkdir(QStringLiteral(".codex"));
    listing = FakeResponse::json(200, R"([{"id": "old-1", "label": "Desk"}])");
    SetupWizard &made = make();
    road([&] { made.beginSignIn(); });
    ASSERT_EQ(made.step().kind, Kind::pickInstance);
    // The choice is made and then not used: starting fresh must ignore it, which the count of zero
    // merges confirms.
    made.choose(QStringLiteral("old-1"));
    made.startFresh();
    EXPECT_EQ(made.step().kind, Kind::signingIn);
    EXPECT_TRUE(made.isRunning());
    // These three presses come while a road is running and must do nothing. A second sign-in would
    // open the login page again, and a link would send a merge.
    made.startFresh();
    made.linkThisMac();
    made.beginSignIn();
    ASSERT_TRUE(waitUntil([&] { return !made.isRunning(); }));
    EXPECT_EQ(session.opened, 1);
    // This machine's key was made before the instance list was shown. Starting fresh reuses it and
    // adds the Codex key, which makes two.
    EXPECT_EQ(requestsWith("POST", QStringLiteral("/v1/api-keys")), 2) << "this machine's key and one Codex key";
    EXPECT_EQ(requestsWith("POST", QStringLiteral("/v1/api-keys/old-1/merge")), 0);
    EXPECT_EQ(signedIn, 1);
    EXPECT_EQ(guide->step(), SetupGuide::Step::tools);
}

TEST_F(SetupWizardTest, ACancelledSignInGoesBackToWelcomeAndOtherFailuresShowTheirText) {
    // The expected step separates the one quiet outcome, a cancelled sign-in that returns to
    // welcome, from the failures whose text is shown. In the last row the session succeeds and the
    // service refuses to make a key.
    struct Case {
        const char *name;
        std::exception_ptr sessionError;
        int mintStatus;
        SetupStep expected;
    };
    const Case cases[] = {
        {"cancelled", std::make_exception_ptr(AuthError(AuthError::Kind::cancelled)), 200, SetupStep::welcome()},
        {"the browser could not open",
         std::make_exception_ptr(std::runtime_error("The login page could not be opened: no browser")), 200,
         SetupStep::error(QStringLiteral("The login page could not be opened: no browser"))},
        {"the code exchange was refused", std::make_exception_ptr(AuthError(AuthError::Kind::tokenExchangeFailed)), 200,
         SetupStep::error(QStringLiteral("The sign-in could not be completed."))},
        {"the mint failed", nullptr, 503,
         SetupStep::error(APIError::httpError(503, QStringLiteral("/v1/api-keys")).userText())},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        session.error = row.sessionError;
        mintStatus = row.mintStatus;
        SetupWizard &made = make();
        road([&] { made.beginSignIn(); });
        EXPECT_EQ(made.step(), row.expected);
        EXPECT_TRUE(storedAccounts().isEmpty());
        EXPECT_FALSE(home.exists(QStringLiteral(".claude/settings.json")));
        // The listing comes after the mint, so none of these failures gets as far as asking for
        // it. The count covers all passes so far.
        EXPECT_EQ(requestsWith("GET", QStringLiteral("/v1/api-keys")), 0);
        EXPECT_EQ(signedIn, 0);
        made.restart();
        EXPECT_EQ(made.step().kind, Kind::welcome);
    }
}

TEST_F(SetupWizardTest, AFailedListingGoesStraightToStoring) {
    listing = FakeResponse::json(500, "{}");
    SetupWizard &made = make();
    road([&] { made.beginSignIn(); });
    // When the earlier instances can't be listed, the road behaves as if there were none, and the
    // sign-in is still completed.
    EXPECT_EQ(stored(Account::apiKey), newKey);
    EXPECT_EQ(guide->step(), SetupGuide::Step::tools);
    EXPECT_EQ(signedIn, 1);
    EXPECT_TRUE(logLines().isEmpty()) << "a failed listing is not reported";
}

TEST_F(SetupWizardTest, CodexGetsItsOwnKeyOnlyWhenInstalledWithoutOne) {
    home.mkdir(QStringLiteral(".codex"));
    SetupWizard &made = make();
    road([&] { made.beginSignIn(); });
    ASSERT_EQ(mints().size(), 2);
    // The Codex key is told apart by its label as well as its source type, and again the whole
    // body is compared.
    EXPECT_EQ(bodyOf(mints().at(1)), (nlohmann::json{{"label", "Tarnwick Mac App — Codex"}, {"source_type", "codex"}}));
    EXPECT_EQ(config().codexConfigKey(), codexKey);
    EXPECT_EQ(config().configuredSourceKey(QStringLiteral("codex")), codexKey);
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("Codex detected — configured telemetry with key tw_codexke...")});
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/usage/quota")).front().header("x-api-key"), newKey.toUtf8())
        << "the quota is asked with this machine's key";
    EXPECT_EQ(stored(Account::apiKey), newKey);

    // Again, now that Codex carries a key: no second key, no line.
    defaults.remove(QStringLiteral("setupGuideSeen"));
    SetupWizard &again = make();
    road([&] { again.beginSignIn(); });
    // Two mints from the first road and one from the second: this machine's key is made anew at
    // each sign-in, while the key already in Codex's configuration is kept.
    EXPECT_EQ(mints().size(), 3);
    EXPECT_EQ(logLines().size(), 1);
    EXPECT_EQ(config().codexConfigKey(), codexKey);
}

// One row of the failure table: what is broken, the error screen's text (empty: any text) and what stays.
struct StoringFailure {
    const char *name;
    // A plain function pointer, so rows use lambdas without captures and reach the fixture through
    // the argument. It runs before the wizard is built.
    void (*arrange)(SetupWizardTest &);
    QString message;
    QStringList accounts;
    bool claudeConfigured; // Claude Code's settings carry the key
    bool sourceRecorded;   // the source list names Claude Code
    // Requests to make a key, including refused ones. The row with the refused Codex key therefore
    // has 2.
    int mints;
    // The default lets a row leave out the last fields; the test then demands that no key was
    // revoked.
    QStringList revokes = {}; // the keys revoked, as revokes() names them: each one minted and held by nothing
    QString logged = {};      // a line the wizard logs (empty: none asked for)
};

// GoogleTest finds this by the type of its argument and prints the row's name for a failed test,
// instead of the bytes of the struct.
void PrintTo(const StoringFailure &row, std::ostream *out) {
    *out << row.name;
}

class SetupWizardStoringFailureTest : public SetupWizardTest, public ::testing::WithParamInterface<StoringFailure> {};

// Defined ahead of the table because the rows copy it: objects in one source file are initialised
// from top to bottom. The order matches what storedAccounts() returns.
const QStringList allAccounts{"api-key", "api-key-id", "id-token", "refresh-token"};

// The rows follow the road from early to late failures. If the keyring refuses the refresh token,
// the API key is held nowhere, so it is revoked. If Claude Code's settings can't be read, the key
// is already in the keyring and stays valid. Later rows keep the Claude Code setup, because it is
// done before Codex and the quota call.
const StoringFailure storingFailures[] = {
    {"keyringRefusesTheRefreshToken",
     [](SetupWizardTest &t) { t.refreshToken = QStringLiteral("refresh") + QChar(u'\0') + QStringLiteral("token"); },
     QStringLiteral("The keyring did not store the sign-in."),
     {"api-key-id", "id-token"},
     false,
     false,
     1,
     {QStringLiteral("key-new by ") + newKey},
     QStringLiteral("Storing the sign-in in the keyring failed: KeychainError.saveFailed (invalid): The value holds "
                    "a NUL character, which the keyring cannot store")},
    {"claudeSettingsAreNotJson",
     [](SetupWizardTest &t) { t.home.write(QStringLiteral(".claude/settings.json"), "{not json"); },
     ConfigService::ConfigError(ConfigService::ConfigError::Kind::unreadableClaudeSettings).userText(), allAccounts,
     false, false, 1},
    {"codexKeyRefused",
     [](SetupWizardTest &t) {
         t.home.mkdir(QStringLiteral(".codex"));
         // Claude Code is already configured when this refusal arrives, so its settings and source
         // entry stay, and the second mint is counted although it yielded no key.
         t.codexMintStatus = 500;
     },
     APIError::httpError(500, QStringLiteral("/v1/api-keys")).userText(), allAccounts, true, true, 2},
    // Codex's configuration became a folder while the service made its key: that key is revoked, this machine's
    // key (in the keyring and Claude Code's settings by then) is not.
    {"codexConfigurationGoesDuringItsMint",
     [](SetupWizardTest &t) {
         t.home.mkdir(QStringLiteral(".codex"));
         // A folder now stands where the file should go, so the write fails after the earlier
         // check had passed. With the folder there from the start, as in the next row, the check
         // stops the road before a second key is made.
         t.duringCodexMint = [&t] { t.home.mkdir(QStringLiteral(".codex/config.toml")); };
     },
     QString(),
     allAccounts,
     true,
     true,
     2,
     {QStringLiteral("key-codex by ") + codexKey},
     QStringLiteral("[Tarnwick] Revoked the unused API key key-codex: it could not be put in place")},
    // No key is made for a Codex configuration it cannot write: only Claude Code's.
    {"codexConfigurationCannotBeWritten",
     [](SetupWizardTest &t) { t.home.mkdir(QStringLiteral(".codex/config.toml")); }, QString(), allAccounts, true, true,
     1},
    {"codexConfigurationIsNotToml",
     [](SetupWizardTest &t) { t.home.write(QStringLiteral(".codex/config.toml"), "[otel\nx = "); }, QString(),
     allAccounts, true, true, 1},
    {"quotaCallFails", [](SetupWizardTest &t) { t.quotaStatus = 503; },
     APIError::httpError(503, QStringLiteral("/v1/usage/quota")).userText(), allAccounts, true, true, 1},
    {"sourceListCannotBeWritten",
     [](SetupWizardTest &t) { t.home.write(QStringLiteral(".tarnwick"), "a file where the folder goes"); }, QString(),
     allAccounts, true, false, 1},
};

TEST_P(SetupWizardStoringFailureTest, LeavesExactlyWhatWasDoneBeforeIt) {
    const StoringFailure &row = GetParam();
    // Has to come before make() and the sign-in, so that the broken state is there when the road
    // reaches it.
    row.arrange(*this);
    SetupWizard &made = make();
    road([&] { made.beginSignIn(); });
    ASSERT_EQ(made.step().kind, Kind::error);
    if (!row.message.isEmpty()) {
        EXPECT_EQ(made.step().message, row.message);
    } else {
        EXPECT_FALSE(made.step().message.isEmpty());
    }
    EXPECT_EQ(storedAccounts(), row.accounts);
    EXPECT_EQ(config().claudeSettingsKey().has_value(), row.claudeConfigured);
    EXPECT_EQ(config().configuredSourceKey(QStringLiteral("claude-code")).has_value(), row.sourceRecorded);
    // No row gets as far as recording Codex as a source, not even the one in which its key was
    // made.
    EXPECT_EQ(config().configuredSourceKey(QStringLiteral("codex")), std::nullopt);
    EXPECT_EQ(mints().size(), row.mints);
    EXPECT_EQ(revokes(), row.revokes);
    if (!row.logged.isEmpty()) {
        // Looks for the line among the others rather than comparing the whole log, so further
        // lines are allowed.
        EXPECT_TRUE(logLines().contains(row.logged)) << logLines().join(QLatin1Char('\n')).toStdString();
    }
    // A key's prefix or id may be logged, but never the whole key. This holds for each row,
    // including those that expect no particular line.
    for (const QString &line : logLines()) {
        EXPECT_FALSE(line.contains(newKey) || line.contains(codexKey)) << "a key in the log: " << line.toStdString();
    }
    // A failure while storing must not count as a sign-in or move the guide on, even when most of
    // the work was done.
    EXPECT_EQ(signedIn, 0);
    EXPECT_EQ(guide->step(), SetupGuide::Step::signIn);
    EXPECT_FALSE(made.isRunning());
    made.restart();
    EXPECT_EQ(made.step().kind, Kind::welcome);
}

INSTANTIATE_TEST_SUITE_P(Rows, SetupWizardStoringFailureTest, ::testing::ValuesIn(storingFailures),
                         [](const ::testing::TestParamInfo<StoringFailure> &row) {
                             // GoogleTest makes the name part of the test's name, so row names
                             // must be unique and consist of letters, digits and underscores.
                             return std::string(row.param.name);
                         });

namespace {

// No Secret Service on the test's session bus: nothing owns its name.
class SetupWizardWithoutKeyringTest : public SetupWizardTest {
public:
    // Passes false so that the base constructor starts no keyring; the rest of the fixture is the
    // same.
    SetupWizardWithoutKeyringTest()
        : SetupWizardTest(false) {}
};

} // namespace

TEST_F(SetupWizardWithoutKeyringTest, NoBrowserOpensAndNoKeyIsMadeAndTryAgainDoesNotMintEither) {
    SetupWizard &made = make();
    // The same wizard is used twice, to show that trying again repeats the keyring check instead
    // of skipping past it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        road([&] { made.beginSignIn(); });
        ASSERT_EQ(made.step().kind, Kind::error);
        EXPECT_EQ(made.step().message, SetupWizard::noKeyringText());
        EXPECT_TRUE(made.step().message.contains(QStringLiteral("Secret Service")));
        EXPECT_EQ(session.opened, 0) << "the browser sign-in started";
        // An empty request list covers the token exchange as well as the mint: a key that couldn't
        // be stored is never asked for.
        EXPECT_TRUE(server.requests().isEmpty()) << "the service was asked";
        made.restart(); // "Try again"
        EXPECT_EQ(made.step().kind, Kind::welcome);
    }
    // Two equal lines, one for each attempt.
    EXPECT_EQ(logLines(), QStringList(2, QStringLiteral("Keyring check: no Secret Service answers on the session bus; "
                                                        "the browser sign-in was not started")));
    EXPECT_EQ(signedIn, 0);
    EXPECT_FALSE(home.exists(QStringLiteral(".claude/settings.json")));
}

TEST_F(SetupWizardTest, TheKeyringCheckLeavesNothingInTheKeyring) {
    SetupWizard &made = make();
    road([&] { made.beginSignIn(); });
    // Asks the keyring for whatever is stored under the service name. storedAccounts() would miss
    // a leftover entry from the check, because it asks only for the accounts it knows.
    EXPECT_EQ(runTask(tarnwick::platform::Keychain().accounts(KeychainService::defaultServiceName())).accounts,
              allAccounts);
    EXPECT_TRUE(revokes().isEmpty());
}

TEST_F(SetupWizardTest, TheHeaderCountsStepsOnlyWhileTheGuideIsOfferedOrRunning) {
    SetupWizard &made = make();
    EXPECT_TRUE(made.showsStepCount());
    // Once the guide has been seen it is not offered again, so the header stops counting steps
    // although the wizard is still on its welcome screen.
    defaults.setValue(QStringLiteral("setupGuideSeen"), true);
    EXPECT_FALSE(made.showsStepCount());
    wizard.reset();
    // A guide past its sign-in step counts as running. The step count is shown again although
    // setupGuideSeen is still true.
    guide = std::make_unique<SetupGuide>(fake.make(), SetupGuide::Step::tools);
    wizard = std::make_unique<SetupWizard>(
        *guide, auth, api, [] {}, [this](std::optional<ShellPlace> place) { finished.append(place.has_value()); });
    EXPECT_TRUE(wizard->showsStepCount());
    // Skips through to the end, so that no step leaves anything that should open a place in the
    // shell. The first finish is therefore false.
    while (guide->step() != SetupGuide::Step::done) {
        guide->complete(SetupGuide::Outcome::skipped());
    }
    wizard->finishGuide();
    EXPECT_EQ(finished, QList<bool>{false});
    // Returns from the done step to the one before it, whose primary action is what makes the
    // second finish carry a place.
    guide->back();
    runTask(guide->primary()); // AWS without a login: Settings should open on it
    wizard->finishGuide();
    EXPECT_EQ(finished, (QList<bool>{false, true}));
}

TEST_F(SetupWizardTest, AWizardGoneMidRoadEndsTheRoadQuietly) {
    // The window's owner lets go of the wizard while the quota call is on its way.
    server.route("GET", QStringLiteral("/v1/usage/quota"), [this](const RecordedRequest &) {
        // Destroys the wizard from inside the server's handler, while its road is waiting for this
        // very answer. The road must then end without touching the wizard again.
        wizard.reset();
        return FakeResponse::json(200, quotaJson);
    });
    // Waiting for four replies makes sure the quota answer was delivered to the abandoned road
    // before anything is checked. Waiting just for the wizard to be gone would check too early.
    int replies = 0;
    QObject::connect(&network, &QNetworkAccessManager::finished, [&replies] { ++replies; });
    // road() can't be used here, because it looks at the wizard until the road ends and this
    // wizard disappears on the way.
    make().beginSignIn();
    ASSERT_TRUE(waitUntil([&] { return !wizard && replies == 4; })) << "token, mint, listing and quota";
    EXPECT_EQ(signedIn, 0);
    EXPECT_EQ(guide->step(), SetupGuide::Step::signIn);
    EXPECT_EQ(stored(Account::apiKey), newKey) << "what was stored before stays";
}

TEST_F(SetupWizardTest, OverTheBrowserSessionTheWindowCancelsOrTheCallbackLinkFinishesTheSignIn) {
    RecordingWorkspace workspace;
    tarnwick::BrowserAuthSession browser(workspace);
    AuthService viaBrowser(network, browser,
                           AuthService::Endpoints{QUrl(server.url().toString() + QStringLiteral("/auth/login")),
                                                  QUrl(server.url().toString() + QStringLiteral("/oauth2/token")),
                                                  QStringLiteral("client-1")});

    // The setup window cancels the sign-in it is waiting for: back on the welcome screen.
    SetupWizard &cancelled = make(viaBrowser);
    cancelled.beginSignIn();
    // Cancelling has to wait until the session is really waiting for its callback; the press alone
    // doesn't guarantee that.
    ASSERT_TRUE(waitUntil([&] { return browser.isWaiting(); }));
    browser.cancel();
    ASSERT_TRUE(waitUntil([&] { return !cancelled.isRunning(); }));
    EXPECT_EQ(cancelled.step().kind, Kind::welcome);
    // The cancellation comes before the code exchange, so no key was made that would have to be
    // revoked.
    EXPECT_TRUE(mints().isEmpty());

    // The browser could not be opened: the session's own text.
    workspace.refuse = true;
    SetupWizard &refused = make(viaBrowser);
    road([&] { refused.beginSignIn(); });
    ASSERT_EQ(refused.step().kind, Kind::error);
    EXPECT_TRUE(refused.step().message.startsWith(QStringLiteral("The login page could not be opened")))
        << refused.step().message.toStdString();

    // The "tarnwick://" link comes back: the road runs to the guide.
    workspace.refuse = false;
    SetupWizard &linked = make(viaBrowser);
    linked.beginSignIn();
    ASSERT_TRUE(waitUntil([&] { return browser.isWaiting(); }));
    // Three login pages have been recorded by now, the refused one included. The state must come
    // from the last of them, since the callback is meant for the sign-in now waiting.
    const QString state =
        QUrlQuery(workspace.opened.back()).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    ASSERT_TRUE(browser.deliverCallback(QUrl(QStringLiteral("tarnwick://auth/callback?code=code-2&state=") + state)));
    ASSERT_TRUE(waitUntil([&] { return !linked.isRunning(); }));
    EXPECT_EQ(stored(Account::apiKey), newKey);
    EXPECT_EQ(guide->step(), SetupGuide::Step::tools);
    // Of the three wizards in this test only the last completed its sign-in.
    EXPECT_EQ(signedIn, 1);
}

// Each edit of the agents' files waits on a worker, never on the main thread: while the worker holds it the wizard
// is still on its way, the main thread keeps handling events, and nothing is written; Codex's configuration is
// checked before its key is minted and written after.
TEST_F(SetupWizardTest, TheAgentsFilesAreEditedOnAWorkerWhileTheMainThreadTurns) {
    home.mkdir(QStringLiteral(".codex"));
    HeldWorkers workers;
    // Set before make(), which copies it into the wizard's dependencies.
    startOnWorker = workers.starter();
    SetupWizard &made = make();
    made.beginSignIn();
    QStringList whileHeld;
    // The three hand-overs are the edit of Claude Code's settings, the check of Codex's
    // configuration, and the write to it. Each pass takes a snapshot while the work is held and
    // only then lets it run.
    for (int handOver = 1; handOver <= 3; ++handOver) {
        ASSERT_TRUE(waitUntil([&] { return workers.held() > 0; })) << "hand-over " << handOver;
        int ticks = 0;
        // A zero timer fires only when the event loop turns, so a tick proves that the main thread
        // isn't blocked by the held work.
        QTimer::singleShot(0, &made, [&ticks] { ++ticks; });
        ASSERT_TRUE(waitUntil([&] { return ticks > 0; }));
        whileHeld.append(QStringLiteral("%1 running=%2 settings=%3 codex=%4 mints=%5")
                             .arg(handOver)
                             .arg(made.isRunning())
                             .arg(home.exists(QStringLiteral(".claude/settings.json")))
                             .arg(home.exists(QStringLiteral(".codex/config.toml")))
                             .arg(mints().size()));
        workers.release();
    }
    ASSERT_TRUE(waitUntil([&] { return !made.isRunning(); }));

    // The differences between the lines show the order. Settings goes from 0 to 1 once the first
    // edit is released; mints goes from 1 to 2 after the second, so the Codex key is made only
    // after its check; codex is still 0 while the third is held, so nothing is written early.
    EXPECT_EQ(whileHeld, (QStringList{QStringLiteral("1 running=1 settings=0 codex=0 mints=1"),
                                      QStringLiteral("2 running=1 settings=1 codex=0 mints=1"),
                                      QStringLiteral("3 running=1 settings=1 codex=0 mints=2")}));
    // Exactly three, so no further edit went to the worker after the last snapshot.
    EXPECT_EQ(workers.handedOver(), 3);
    EXPECT_EQ(config().claudeSettingsKey(), newKey);
    EXPECT_TRUE(config().codexConfigKey().has_value());
    EXPECT_EQ(signedIn, 1);
}
