/*
 * Runs the local service inside the test process and talks to it over HTTP, partly through the
 * app's own clients and partly with hand-made requests for calls the app would not send. A base
 * fixture starts a service on a free port with its clock held at noon and points the clients at
 * it. Derived fixtures add an id token for the signed-in pages, or a state file that outlives a
 * restart. Calls build on one another: a sign-in yields an id token, the token mints a key, and
 * the key opens the usage calls. Starting again replaces the service and clients, so tokens and
 * keys carry over only through a state file.
 */
#include "DevService.h"

#include "community/AgentSubmissionBody.h"
#include "community/CommunitySubmissions.h"
#include "dashboard/DashboardDecode.h"
#include "inbox/DirectMessageAlert.h"
#include "inbox/InboxItem.h"
#include "inbox/InboxRecords.h"
#include "platform/Preferences.h"
#include "saver-app/ScreensaverLeaderboard.h"
#include "service/APIClient.h"
#include "service/APIError.h"
#include "service/AuthError.h"
#include "service/AuthService.h"
#include "service/ClientPolicyService.h"
#include "service/CommunityAPIError.h"
#include "service/DebugLog.h"
#include "service/WebAuthSession.h"
#include "usage/IngestClient.h"
#include "usage/SessionImportItem.h"
#include "usage/VibeMetricDelta.h"
#include "usage/VibeMetricsBody.h"

#include "LoginPageSession.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"
#include "VibeDeltas.h"

#include <gtest/gtest.h>

#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace tarnwick::devservice {
namespace {

using Json = nlohmann::json;
using test::runTask;
using test::ScopedEnvironment;
using test::TempHome;

// Local noon, because no zone is given. Expected timestamps are converted with toUTC() before they
// are compared with what the service writes, so the tests hold in any time zone.
const QDateTime noon(QDate(2025, 6, 10), QTime(12, 0));

// A copy of the parts the tests look at, so they can be read after the network reply is destroyed.
// `location` is empty when the response had no such header.
struct Reply {
    int status = 0;
    QByteArray body;
    QByteArray location;
};

// Members are destroyed in reverse order, so what the service and clients refer to (`network`,
// `browser`, `log`, `logLines`) must be declared above them.
class DevServiceTest : public ::testing::Test {
protected:
    TempHome home;
    DebugLog log{home.file(QStringLiteral("logs"))};
    QNetworkAccessManager network;
    LoginPageSession browser{network};
    // Filled by the log sink, which captures `this`. It is not cleared by start(), so lines from
    // an earlier service in the same test stay in it.
    QStringList logLines;
    std::unique_ptr<DevService> service;
    std::optional<ScopedEnvironment> ingestOverride;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<AuthService> auth;

    void SetUp() override { start({}); }

    // Can be called again within a test to swap in a service with other options. The new service
    // is constructed before the assignment destroys the old one, so both exist for a moment; the
    // forced port 0 keeps them off each other's port.
    void start(DevServiceOptions options) {
        // This client is bound to the address of the service about to go, so it is dropped first
        // and rebuilt below once the new address is known.
        api.reset();
        options.port = 0;
        service = std::make_unique<DevService>(options);
        // A fixed clock makes ages and dates exact: a snapshot posted and read back in one test is
        // 0 seconds old.
        service->setClock([] { return noon; });
        service->setLogSink([this](const QString &line) { logLines << line; });
        ingestOverride.reset();
        // Each start may land on another port, so the variable has to be set again from the new
        // base().
        ingestOverride.emplace("TARNWICK_INGEST_URL", base().toUtf8());
        api = std::make_unique<APIClient>(base(), std::nullopt, &network);
        api->setDebugLog(log);
        // The probe reports nothing, which keeps the requests independent of any screensaver on
        // the machine running the tests.
        api->setScreensaverProbe([] { return std::nullopt; });
        auth = std::make_unique<AuthService>(network, browser,
                                             AuthService::Endpoints{QUrl(base() + QStringLiteral("/auth/login")),
                                                                    QUrl(base() + QStringLiteral("/oauth2/token")),
                                                                    QStringLiteral("localclient")});
    }

    // Dereferences `service`, so it may be called only while one exists; start() therefore creates
    // the service before anything that needs an address.
    QString base() const { return service->url().toString(); }

    // Sends one raw request and waits for its end. Tests use it where the app's client would add a
    // valid header itself, or would turn the status into an exception.
    Reply send(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = {},
               const std::vector<std::pair<QByteArray, QByteArray>> &headers = {}) {
        QNetworkRequest request(QUrl(base() + pathAndQuery));
        // The login page answers with a redirect to a `tarnwick:` address, which the network
        // manager cannot fetch. Manual handling leaves the 302 and its Location for the test to
        // read.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // In milliseconds: a request that stalls for ten seconds is ended, so the wait below does
        // finish.
        request.setTransferTimeout(10'000);
        for (const auto &[name, value] : headers) {
            request.setRawHeader(name, value);
        }
        std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, body));
        EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        // When no HTTP response arrived the attribute is empty and toInt() gives 0, so a broken
        // connection shows as status 0 and matches no expected code.
        return Reply{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                     reply->rawHeader("Location")};
    }

    // A full round trip through the login page and the token endpoint on every call, with nothing
    // cached, so a second call in a test is a second sign-in.
    AuthService::SignInResult signIn() { return runTask(auth->signIn()); }

    // Signs in anew for each key. The label goes in twice, and the tests read it back once as the
    // key's label and once as the sourceType of the listed instance.
    CreateAPIKeyResponse mint(const QString &label = QStringLiteral("claude-code")) {
        return runTask(api->createAPIKey(label, signIn().idToken, label));
    }

    // The code the login page hands over for `challenge`.
    QString codeFor(const QString &challenge) {
        const QUrl callback = runTask(auth->performWebAuth(auth->loginURL(challenge, QStringLiteral("st"))));
        const std::optional<CallbackResult> result = AuthService::parseCallback(callback);
        EXPECT_TRUE(result && result->isCode());
        // After a failed expectation the test still runs on, so an empty code is returned rather
        // than reading a result that is not there.
        return result && result->isCode() ? result->asCode().code : QString();
    }

    // Turns a status call into a number that can be compared. Any success counts as 200, an
    // APIError gives its own code, and other exceptions pass through and fail the test.
    int statusOf(QCoro::Task<StatusResponse> task) {
        try {
            runTask(std::move(task));
            return 200;
        } catch (const APIError &error) {
            return error.statusCode();
        }
    }
};

// The login page is checked for both ways back to the app: the 302 that a browser follows by
// itself, and a link in the page body carrying the same callback address.
TEST_F(DevServiceTest, TheAppsSignInGoesThroughTheLoginPageAndTheTokenEndpoint) {
    const AuthService::SignInResult result = signIn();

    EXPECT_EQ(browser.status, 302);
    EXPECT_TRUE(browser.page.contains("tarnwick://auth/callback?code=")) << "the page links back for desktops";
    EXPECT_EQ(result.email, QStringLiteral("developer@example.com"));
    EXPECT_FALSE(result.idToken.isEmpty());
    EXPECT_FALSE(result.refreshToken.isEmpty());
}

TEST_F(DevServiceTest, TheCallbackCarriesTheStateBackUnchanged) {
    // Each character is one that careless URL handling would damage: unescaped, the `&` would end
    // the value after `a b`, a space could come back as a plus sign, and the last letter takes two
    // bytes in UTF-8.
    const QString state = QStringLiteral("a b&c=d/é");
    const QUrl callback = runTask(auth->performWebAuth(auth->loginURL(AuthService::codeChallenge("v"), state)));
    const std::optional<CallbackResult> result = AuthService::parseCallback(callback);
    ASSERT_TRUE(result && result->isCode());
    EXPECT_EQ(result->state(), state);
}

// The key is listed under a second sign-in's token, so keys belong to the user and not to the
// token that made them.
TEST_F(DevServiceTest, MintedKeysHaveTheAppsPrefixAndAreListed) {
    const CreateAPIKeyResponse created = mint(QStringLiteral("codex"));

    EXPECT_TRUE(QRegularExpression(QStringLiteral("^tw_[A-Za-z0-9]{32}$")).match(created.key).hasMatch())
        << created.key.toStdString();
    // Eleven characters are the three of `tw_` and the first eight of the random part; a whole key
    // has 35.
    EXPECT_EQ(created.keyPrefix, created.key.left(11));
    EXPECT_EQ(created.label, QStringLiteral("codex"));

    const std::vector<Instance> listed = runTask(api->listAPIKeys(signIn().idToken));
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].id, created.id);
    EXPECT_EQ(listed[0].sourceType, QStringLiteral("codex"));
    EXPECT_FALSE(listed[0].revokedAt);
}

TEST_F(DevServiceTest, KeyCallsWithoutAValidIdTokenAreUnauthorized) {
    // Three ways to have no valid token: no header at all, the scheme with nothing after it, and a
    // token of plausible form that the service did not issue.
    for (const QByteArray &header : {QByteArray(), QByteArray("Bearer"), QByteArray("Bearer made.up.")}) {
        SCOPED_TRACE(header.toStdString());
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        if (!header.isEmpty()) {
            headers.emplace_back("Authorization", header);
        }
        EXPECT_EQ(send("POST", QStringLiteral("/v1/api-keys"), R"({"label":"x"})", headers).status, 401);
        EXPECT_EQ(send("GET", QStringLiteral("/v1/api-keys"), {}, headers).status, 401);
    }
}

// Follows one upload through each call that reports usage, so that status, realtime, quota and
// instance figures have to agree. The session starts at 11:50, ten minutes before the service's
// clock, and so falls on its day.
TEST_F(DevServiceTest, UploadedSessionsShowInTheStatus) {
    const CreateAPIKeyResponse key = mint();
    platform::Preferences defaults{home.file(QStringLiteral(".config/Tarnwick/preferences.json"))};
    ClientPolicyService policy{defaults, ClientPolicyService::defaultStorageKey()};
    IngestClient ingest(network, policy, base());
    SessionImportItem item;
    item.sessionId = "session-1";
    item.startedAt = noon.addSecs(-600).toUTC().toString(Qt::ISODateWithMs).toStdString();
    item.inputTokens = 1200;
    item.outputTokens = 300;
    item.cacheReadTokens = 5000;
    // The 6 is the model's message count. It comes back below as usedRequests, so requests are
    // counted from messages and not from sessions, of which there is one.
    item.modelUsage.push_back(ModelUsageImportItem{"claude-sonnet", 1200, 300, 5000, 0, 6, 0});
    const IngestReply reply =
        runTask(ingest.post(QStringLiteral("/v1/import/sessions"), key.key, SessionImportPayload::encode({&item, 1})));
    ASSERT_TRUE(reply.isSuccess()) << reply.status;
    EXPECT_EQ(Json::parse(reply.body.toStdString()), Json({{"imported_sessions", 1}}));

    api->setApiKey(key.key);
    const StatusResponse status = runTask(api->fetchStatus());
    EXPECT_EQ(status.realtime.tokens.input, 1200);
    EXPECT_EQ(status.realtime.tokens.cacheRead, 5000);
    EXPECT_EQ(status.realtime.tokens.total, 1500) << "input plus output: cached input is not in the total";
    EXPECT_EQ(status.realtime.sessions, 1);
    ASSERT_TRUE(status.realtime.seven_day);
    ASSERT_EQ(status.realtime.seven_day->size(), 7U);
    // The seven days run from oldest to newest, so the last one is the service's today.
    EXPECT_EQ(status.realtime.seven_day->back().date, QStringLiteral("2025-06-10"));
    EXPECT_EQ(status.realtime.seven_day->back().inputTokens, 1200);
    EXPECT_EQ(status.quota.usedTokens, 1500);
    EXPECT_EQ(status.quota.usedRequests, 6);
    EXPECT_EQ(status.quota.limitRequests, 1000);
    // Without a quota snapshot the percentage comes from requests: 6 of 1000 is 0.6 percent. The
    // figure is in percent and not a fraction of 1.
    EXPECT_DOUBLE_EQ(status.quota.percentUsed, 0.6);
    EXPECT_EQ(runTask(api->fetchRealtime()), status.realtime);
    EXPECT_EQ(runTask(api->fetchQuota(key.key, key.id)).usedTokens, 1500);

    const InstanceStatusResponse instance = runTask(api->fetchInstanceStatus(key.key));
    EXPECT_EQ(instance.instanceId, key.id);
    EXPECT_EQ(instance.status, QStringLiteral("active"));
    EXPECT_EQ(instance.today.totalTokens, 1500);
    // The time seen is the service's own clock at the upload, noon, and not the session's start at
    // 11:50.
    EXPECT_EQ(instance.lastSeenAt, noon.toUTC().toString(Qt::ISODateWithMs));
    EXPECT_EQ(instance.hasOtelData, false);

    // A reset forgets what came with the key.
    EXPECT_TRUE(runTask(ingest.post(QStringLiteral("/v1/instance/reset"), key.key, std::nullopt)).isSuccess());
    // The client still uses the same key, so this also shows that a reset clears the usage and
    // leaves the key valid.
    EXPECT_EQ(runTask(api->fetchStatus()).realtime.tokens.total, 0);
}

// The counterpart of an uploaded key's `active`: a fresh key is already connected, but has its own
// status, zero totals and no time seen, rather than a made-up date.
TEST_F(DevServiceTest, AKeyWithoutUploadsIsConnectedWithoutData) {
    const CreateAPIKeyResponse key = mint();
    const InstanceStatusResponse instance = runTask(api->fetchInstanceStatus(key.key));
    EXPECT_EQ(instance.status, QStringLiteral("connected_no_data"));
    EXPECT_EQ(instance.today.totalTokens, 0);
    EXPECT_FALSE(instance.lastSeenAt);
}

TEST_F(DevServiceTest, ABadUploadIsRefusedWith400) {
    const CreateAPIKeyResponse key = mint();
    for (const QString &path : {QStringLiteral("/v1/import/sessions"), QStringLiteral("/v1/metrics")}) {
        // The JSON breaks off after the colon. The key is a valid one, so the 400 can come only
        // from the body and not from the check of the key, which would answer 401.
        EXPECT_EQ(send("POST", path, "{\"sessions\":", {{"x-api-key", key.key.toUtf8()}}).status, 400);
    }
}

// Once a snapshot is posted, the percentage comes from its five-hour figure and no longer from
// counted requests: nothing was uploaded here, yet 42.5 is reported.
TEST_F(DevServiceTest, TheQuotaFollowsThePostedSnapshot) {
    const CreateAPIKeyResponse key = mint();
    runTask(api->postQuotaSnapshot(Json{{"five_hour_pct", 42.5},
                                        {"five_hour_resets_at", "2025-06-10T15:00:00Z"},
                                        {"seven_day_pct", 10},
                                        {"subscription_type", "max"}},
                                   key.key));
    // A Codex snapshot is kept apart and leaves the Claude one alone.
    runTask(api->postCodexQuotaSnapshot(Json{{"provider", "codex"}, {"codex_primary_pct", 99}}, key.key));

    api->setApiKey(key.key);
    const QuotaResponse quota = runTask(api->fetchQuota());
    // The Codex snapshot was posted later and says 99, so reading 42.5 here shows that the two are
    // stored separately.
    EXPECT_DOUBLE_EQ(quota.percentUsed, 42.5);
    EXPECT_EQ(quota.planTier, QStringLiteral("max"));
    EXPECT_EQ(quota.nextRecoveryAt, QStringLiteral("2025-06-10T15:00:00Z"));
    ASSERT_TRUE(quota.anthropicQuota);
    EXPECT_EQ(quota.anthropicQuota->fiveHourPct, 42.5);
    EXPECT_EQ(quota.anthropicQuota->sevenDayPct, 10);
    EXPECT_EQ(quota.anthropicQuota->snapshotAgeSeconds, 0);
    // The status reply carries a quota of its own, which must equal the one from the quota call,
    // field by field.
    EXPECT_EQ(runTask(api->fetchStatus()).quota, quota);
}

// The first count comes from the service's starting data, so no setup is needed beyond a key.
// Marking everything read clears notifications and messages together.
TEST_F(DevServiceTest, NotificationsAreReadOnce) {
    api->setApiKey(mint().key);
    EXPECT_EQ(runTask(api->fetchNotificationCount()).unread, 2);
    runTask(api->markAllNotificationsRead());
    const NotificationCountResponse counts = runTask(api->fetchNotificationCount());
    EXPECT_EQ(counts.unread, 0);
    EXPECT_EQ(counts.messagesUnread, 0);
}

TEST_F(DevServiceTest, AWrongVerifierIsRefusedAndUsesUpTheCode) {
    const QString verifier = AuthService::randomURLSafeString();
    const QString code = codeFor(AuthService::codeChallenge(verifier));
    // Sends the same code each time and varies only the verifier, so the second refusal cannot be
    // blamed on a different code.
    const auto token = [&](const QString &withVerifier) {
        return send("POST", QStringLiteral("/oauth2/token"),
                    AuthService::exchangeBody(QStringLiteral("localclient"), code, withVerifier),
                    {{"Content-Type", "application/x-www-form-urlencoded"}});
    };

    const Reply wrong = token(AuthService::randomURLSafeString());
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(Json::parse(wrong.body.toStdString()).value("error", ""), "invalid_grant");
    // This is the right verifier, and it is refused all the same because the wrong attempt before
    // it used up the code. Codes are therefore spent on the attempt and not on success.
    EXPECT_EQ(token(verifier).status, 400) << "a code is good for one attempt";

    const QString fresh = codeFor(AuthService::codeChallenge(verifier));
    // The app's own exchange succeeds with a fresh code and then throws on the second use, so a
    // successful exchange spends the code as well.
    EXPECT_EQ(runTask(auth->exchangeCode(fresh, verifier)).tokenType, QStringLiteral("Bearer"));
    EXPECT_THROW(runTask(auth->exchangeCode(fresh, verifier)), AuthError);
    // The service and the app each compute the challenge from a verifier; if the two differed, no
    // sign-in could succeed.
    EXPECT_EQ(DevService::challengeFor(verifier), AuthService::codeChallenge(verifier));
}

TEST_F(DevServiceTest, TheCodeBelongsToTheClientAndRedirectItWasIssuedFor) {
    const QString verifier = AuthService::randomURLSafeString();
    const QString code = codeFor(AuthService::codeChallenge(verifier));
    QByteArray body = AuthService::exchangeBody(QStringLiteral("otherclient"), code, verifier);
    EXPECT_EQ(send("POST", QStringLiteral("/oauth2/token"), body).status, 400);

    // A refused exchange uses up its code, so the second case needs a new one. With the old code
    // it would be refused for that reason and say nothing about the redirect.
    const QString again = codeFor(AuthService::codeChallenge(verifier));
    // The replacement works on the form-encoded text. Were the address encoded differently,
    // nothing would be replaced, the exchange would succeed and the expected 400 would fail, so
    // the case cannot pass by accident.
    body = AuthService::exchangeBody(QStringLiteral("localclient"), again, verifier)
               .replace("tarnwick%3A%2F%2Fauth%2Fcallback", "https%3A%2F%2Fevil.example");
    EXPECT_EQ(send("POST", QStringLiteral("/oauth2/token"), body).status, 400);
}

TEST_F(DevServiceTest, TheLoginPageRefusesWhatIsNotTheAppsRequest) {
    const QString challenge = AuthService::codeChallenge(QStringLiteral("verifier"));
    // A complete request with every required parameter. Cases below either append to it or spell
    // out a copy with one thing changed, so each refusal has a single cause.
    const QString good = QStringLiteral("client_id=c&redirect_uri=tarnwick%3A%2F%2Fauth%2Fcallback&state=s&"
                                        "code_challenge=") +
                         challenge;
    // Parameters the service does not need are tolerated, and the challenge method may be left out
    // or named as S256.
    EXPECT_EQ(send("GET", QStringLiteral("/auth/login?desktop=1&") + good).status, 302);
    EXPECT_EQ(send("GET", QStringLiteral("/auth/login?") + good + QStringLiteral("&code_challenge_method=S256")).status,
              302);

    // In order: no client, a foreign redirect, no redirect, no state, a challenge that is too
    // short, no challenge, another challenge method, a state given twice, and a client id
    // containing a space.
    const std::vector<QString> refused = {
        QStringLiteral("redirect_uri=tarnwick%3A%2F%2Fauth%2Fcallback&state=s&code_challenge=") + challenge,
        QStringLiteral("client_id=c&redirect_uri=https%3A%2F%2Fevil.example&state=s&code_challenge=") + challenge,
        QStringLiteral("client_id=c&state=s&code_challenge=") + challenge,
        QStringLiteral("client_id=c&redirect_uri=tarnwick%3A%2F%2Fauth%2Fcallback&code_challenge=") + challenge,
        QStringLiteral("client_id=c&redirect_uri=tarnwick%3A%2F%2Fauth%2Fcallback&state=s&code_challenge=short"),
        QStringLiteral("client_id=c&redirect_uri=tarnwick%3A%2F%2Fauth%2Fcallback&state=s"),
        good + QStringLiteral("&code_challenge_method=plain"),
        good + QStringLiteral("&state=second"),
        QStringLiteral("client_id=c%20d&redirect_uri=tarnwick%3A%2F%2Fauth%2Fcallback&state=s&code_challenge=") +
            challenge,
    };
    for (const QString &query : refused) {
        SCOPED_TRACE(query.toStdString());
        const Reply reply = send("GET", QStringLiteral("/auth/login?") + query);
        EXPECT_EQ(reply.status, 400);
        // A refusal must not redirect: with an untrusted or missing address there is nowhere the
        // browser should be sent, so the error stays on the page.
        EXPECT_TRUE(reply.location.isEmpty());
    }
}

// By default a refresh returns no new refresh token, and the old one keeps working: it is used a
// second time further down. The new id token is tried on a real call, not just decoded.
TEST_F(DevServiceTest, ARefreshGivesAWorkingIdToken) {
    const AuthService::SignInResult signedIn = signIn();
    const AuthService::TokenResponse refreshed = runTask(auth->refresh(signedIn.refreshToken));
    EXPECT_FALSE(refreshed.refreshToken) << "refresh tokens are not rotated unless asked";
    EXPECT_EQ(AuthService::email(refreshed.idToken), QStringLiteral("developer@example.com"));
    EXPECT_NO_THROW(runTask(api->createAPIKey(QStringLiteral("x"), refreshed.idToken)));
    EXPECT_NO_THROW(runTask(auth->refresh(signedIn.refreshToken)));
    EXPECT_THROW(runTask(auth->refresh(QStringLiteral("unknown"))), AuthError);
}

TEST_F(DevServiceTest, RotatedRefreshTokensRetireTheOldOne) {
    DevServiceOptions options;
    options.rotateRefreshTokens = true;
    // Replaces the service that SetUp started. The sign-in has to come after this line, since the
    // new service does not know tokens issued by the old one.
    start(options);
    const AuthService::SignInResult signedIn = signIn();
    const AuthService::TokenResponse refreshed = runTask(auth->refresh(signedIn.refreshToken));
    ASSERT_TRUE(refreshed.refreshToken);
    EXPECT_NE(*refreshed.refreshToken, signedIn.refreshToken);
    // The old token is tried before the new one, so the last line also shows that presenting a
    // retired token does not cancel its successor.
    EXPECT_THROW(runTask(auth->refresh(signedIn.refreshToken)), AuthError);
    EXPECT_NO_THROW(runTask(auth->refresh(*refreshed.refreshToken)));
}

TEST_F(DevServiceTest, EveryKeyedCallRefusesAnUnknownOrMissingKey) {
    // With a valid key on record, a refusal is about the key that was sent and not about a service
    // that has no keys at all.
    mint();
    const std::vector<std::pair<QByteArray, QString>> calls = {
        {"GET", QStringLiteral("/v1/usage/status")},
        {"GET", QStringLiteral("/v1/usage/quota")},
        {"POST", QStringLiteral("/v1/usage/quota")},
        {"GET", QStringLiteral("/v1/usage/realtime")},
        {"POST", QStringLiteral("/v1/usage/claude-login")},
        {"GET", QStringLiteral("/v1/notifications/count")},
        {"PUT", QStringLiteral("/v1/notifications/read-all")},
        {"POST", QStringLiteral("/v1/import/sessions")},
        {"POST", QStringLiteral("/v1/metrics")},
        {"GET", QStringLiteral("/v1/instance/status")},
        {"POST", QStringLiteral("/v1/instance/reset")},
        {"DELETE", QStringLiteral("/v1/api-keys/some-id")},
        {"GET", QStringLiteral("/v1/agents/submissions")},
        {"POST", QStringLiteral("/v1/agents/submissions")},
        {"PUT", QStringLiteral("/v1/agents/submissions/local-submission-1")},
        {"POST", QStringLiteral("/v1/agents/requests")},
    };
    for (const auto &[method, path] : calls) {
        SCOPED_TRACE((method + ' ' + path.toUtf8()).toStdString());
        EXPECT_EQ(send(method, path, "{}").status, 401);
        // This key has the shape of a real one, so it is refused for being unknown and not for its
        // form. The `{}` body shows that the key is checked ahead of the content: the answer is
        // 401 and not 400.
        EXPECT_EQ(send(method, path, "{}", {{"x-api-key", "tw_AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}}).status, 401);
    }
}

// A revoked key answers 401, the same as an unknown one, yet it stays in the user's list with its
// revocation time set. The list is read with a sign-in, which revoking a key does not affect.
TEST_F(DevServiceTest, ARevokedKeyIsUnauthorized) {
    const CreateAPIKeyResponse key = mint();
    api->setApiKey(key.key);
    runTask(api->deleteAPIKey(key.id));
    EXPECT_EQ(statusOf(api->fetchStatus()), 401);
    const std::vector<Instance> listed = runTask(api->listAPIKeys(signIn().idToken));
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_TRUE(listed[0].revokedAt);
}

// Rejection is a switch on a known key: it answers 403 instead of the 401 of an unknown or revoked
// key, and it can be turned back.
TEST_F(DevServiceTest, TheControlCallsSwitchKeysToForbidden) {
    const CreateAPIKeyResponse key = mint();
    api->setApiKey(key.key);
    ASSERT_EQ(statusOf(api->fetchStatus()), 200);

    EXPECT_EQ(send("POST", QStringLiteral("/dev/keys/reject"), {}, {{"x-api-key", key.key.toUtf8()}}).status, 204);
    EXPECT_EQ(statusOf(api->fetchStatus()), 403);
    EXPECT_THROW(runTask(api->fetchInstanceStatus(key.key)), APIError);
    EXPECT_EQ(send("POST", QStringLiteral("/dev/keys/accept"), {}, {{"x-api-key", key.key.toUtf8()}}).status, 204);
    EXPECT_EQ(statusOf(api->fetchStatus()), 200);

    // Applies to the keys that exist at this moment. A key minted afterwards is accepted, which is
    // what lets the app's recovery be tried locally.
    EXPECT_EQ(send("POST", QStringLiteral("/dev/keys/reject-all")).status, 204);
    EXPECT_EQ(statusOf(api->fetchStatus()), 403);
    // What recovery does next: a key minted now works.
    api->setApiKey(mint().key);
    EXPECT_EQ(statusOf(api->fetchStatus()), 200);

    EXPECT_EQ(send("POST", QStringLiteral("/dev/keys/reject"), {}, {{"x-api-key", "tw_unknown"}}).status, 404);
}

TEST_F(DevServiceTest, EveryRequestIsLoggedWithoutKeysOrTokens) {
    const AuthService::SignInResult signedIn = signIn();
    const CreateAPIKeyResponse key = runTask(api->createAPIKey(QStringLiteral("claude-code"), signedIn.idToken));
    api->setApiKey(key.key);
    runTask(api->fetchStatus());
    // The key is in the query and not in the header, so the call answers 401. Its log line must
    // show the path alone, since the query would give the key away.
    send("GET", QStringLiteral("/v1/usage/status?secret=") + key.key);
    // The path holds an escape character that could control a terminal showing the log. In the
    // expected line the `?` stands in for that character; it does not begin a query.
    send("GET", QStringLiteral("/dashboard\x1b[2J"));

    EXPECT_TRUE(logLines.contains(QStringLiteral("GET /auth/login 302")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("POST /oauth2/token 200")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("POST /v1/api-keys 201")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("GET /v1/usage/status 200")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("GET /v1/usage/status 401")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("GET /dashboard?[2J 404")));
    // Checks every line gathered, and the last test for the bare `tw_` prefix also catches a key
    // that was shortened or was not the one minted here.
    for (const QString &line : logLines) {
        EXPECT_FALSE(line.contains(key.key)) << line.toStdString();
        EXPECT_FALSE(line.contains(signedIn.refreshToken)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("tw_"))) << line.toStdString();
    }
}

// The calls behind the Dashboard, the Leaderboard, the saver's board and the inbox take the id token, as the
// app sends it; each reply is read back through the app's own decoding, so a reply the app could not show fails.
class DevServicePagesTest : public DevServiceTest {
protected:
    // The whole header value, including the scheme. It is valid for the service that was running
    // when it was made, so a test that calls start() again has to sign in again and set it anew.
    QByteArray bearer;

    void SetUp() override {
        // The base SetUp must run first, because signing in needs a running service.
        DevServiceTest::SetUp();
        bearer = "Bearer " + signIn().idToken.toUtf8();
    }

    // For calls that should succeed. A wrong status is recorded together with the service's
    // answer, and the body is still returned; tests that expect a refusal use send() instead.
    QByteArray get(const QString &pathAndQuery) {
        const Reply reply = send("GET", pathAndQuery, {}, {{"Authorization", bearer}});
        EXPECT_EQ(reply.status, 200) << pathAndQuery.toStdString() << ": " << reply.body.toStdString();
        return reply.body;
    }

    // The method decides the meaning: PUT gives a reaction and DELETE takes it back. Only the
    // status is returned, so callers read the board again to see the effect.
    int react(const QByteArray &method, const Json &body) {
        return send(method, QStringLiteral("/v1/social/kudos/leaderboard"), QByteArray::fromStdString(body.dump()),
                    {{"Authorization", bearer}, {"Content-Type", "application/json"}})
            .status;
    }

    // 800 lines today, and a day of work yesterday without lines.
    void uploadTwoDays() {
        // 900 lines added and 100 removed give the net 800 that the boards are checked against.
        const VibeMetricDelta today = firstVibeDelta("v1", noon.addSecs(-3600), 900, 100);
        // Zero lines still make a day of work. The streak of two rests on this entry, while the
        // line totals stay those of today.
        const VibeMetricDelta yesterday = firstVibeDelta("v0", noon.addDays(-1), 0, 0);
        const CreateAPIKeyResponse key = mint(QStringLiteral("vibe"));
        const Reply uploaded = send("POST", QStringLiteral("/v1/metrics"),
                                    QByteArray::fromStdString(makeVibeOTLPPayload({today, yesterday}).dump()),
                                    {{"x-api-key", key.key.toUtf8()}, {"Content-Type", "application/json"}});
        // In a helper, a failed ASSERT leaves the helper and not the test, so the calling test
        // would go on without the uploads and fail again further down.
        ASSERT_EQ(uploaded.status, 200) << uploaded.body.toStdString();
    }
};

TEST_F(DevServicePagesTest, TheBoardsPlaceTheUserByTheirUploads) {
    uploadTwoDays();
    // Picks the net-lines rank from a list. If it is absent the failure is recorded and an empty
    // rank returned, so the end iterator is not dereferenced.
    const auto lines = [](const std::vector<DashboardRank> &ranks) {
        const auto found = std::find_if(ranks.begin(), ranks.end(),
                                        [](const DashboardRank &rank) { return rank.metric == "lines_net"; });
        EXPECT_NE(found, ranks.end());
        return found == ranks.end() ? DashboardRank{} : *found;
    };

    const std::vector<DashboardRank> today =
        DashboardDecode::todayRanks(get(QStringLiteral("/v1/leaderboard/global/today-ranks")));
    ASSERT_EQ(today.size(), std::size_t(DashboardDecode::metricOrder().size())) << "a rank on every board";
    EXPECT_DOUBLE_EQ(lines(today).value, 800);
    EXPECT_EQ(lines(today).rank, 3);
    EXPECT_EQ(lines(today).totalUsers, 7);
    // The share of users placed below: with rank 3 of 7 there are four, and 4/7 is about 0.571.
    EXPECT_NEAR(lines(today).percentile, 4.0 / 7, 0.001);
    for (const DashboardRank &rank : today) {
        SCOPED_TRACE(rank.metric.toStdString());
        EXPECT_TRUE(DashboardDecode::metricOrder().contains(rank.metric));
        EXPECT_GE(rank.rank, 1);
        EXPECT_LE(rank.rank, rank.totalUsers);
    }

    const std::vector<DashboardRank> week =
        DashboardDecode::weekRanks(get(QStringLiteral("/v1/leaderboard/global?period=7d")));
    ASSERT_EQ(week.size(), today.size());
    EXPECT_DOUBLE_EQ(lines(week).value, 800) << "the week's lines are the week's uploads";
    // The same 800 lines that rank third today rank sixth for the week, since the builders' weekly
    // totals are larger. One user is below, hence 1/7 as the percentile.
    EXPECT_EQ(lines(week).rank, 6) << "against the builders' weeks";
    EXPECT_NEAR(lines(week).percentile, 1.0 / 7, 0.001) << "the week's percentile is out of 1";

    // Runs through every metric the app knows, so a board the service left out would fail here. On
    // each, the row marked as the user's must agree with the rank stated for the user.
    for (const QString &metric : DashboardDecode::metricOrder()) {
        SCOPED_TRACE(metric.toStdString());
        const QByteArray body = get(QStringLiteral("/v1/leaderboard/daily?metric=") + metric);
        const DashboardRace race = DashboardDecode::race(body);
        ASSERT_EQ(race.rows.size(), 7U);
        ASSERT_TRUE(race.yourRank);
        const auto you = std::find_if(race.rows.begin(), race.rows.end(), [](const auto &row) { return row.isYou; });
        ASSERT_NE(you, race.rows.end());
        EXPECT_EQ(you->rank, *race.yourRank);
        EXPECT_EQ(you->name, QStringLiteral("developer"));
        // The comparison is strict, so equal neighbours count as sorted; it is a larger value
        // after a smaller one that fails.
        EXPECT_TRUE(std::is_sorted(race.rows.begin(), race.rows.end(),
                                   [](const auto &a, const auto &b) { return a.value > b.value; }));
        for (const DashboardRace::Row &row : race.rows) {
            EXPECT_FALSE(row.userId.isEmpty()) << "every row can be given kudos";
        }
        // The short board shows the first five rows and adds the user's own when it is further
        // down: rank 3 gives five rows, rank 7 gives six.
        EXPECT_EQ(DashboardDecode::topRace(body).rows.size(), *race.yourRank <= 5 ? 5U : 6U);
        EXPECT_EQ(DashboardDecode::nearYouRace(body).rows.size(), 7U);
    }
    const DashboardRace race = DashboardDecode::topRace(get(QStringLiteral("/v1/leaderboard/daily?metric=lines_net")));
    EXPECT_EQ(race.yourRank, 3);
    // Index 2 is the third row, matching the user's rank of 3.
    EXPECT_DOUBLE_EQ(race.rows[2].value, 800);

    // The saver reads the same board more strictly.
    const ScreensaverSnapshot::Leaderboard saver =
        ScreensaverLeaderboard::decode(get(QStringLiteral("/v1/leaderboard/daily?metric=lines_net")), noon);
    EXPECT_EQ(saver.yourRank, 3);
    EXPECT_EQ(saver.totalUsers, 7);
    EXPECT_EQ(saver.entries.size(), 7U);
    EXPECT_EQ(saver.yourValue, 800);

    const DashboardPersonal personal = DashboardDecode::personal(get(QStringLiteral("/v1/leaderboard/personal")));
    // Yesterday had no lines but does count as a day, which makes the streak two long.
    EXPECT_EQ(personal.currentStreak, 2);
    EXPECT_EQ(personal.longestStreak, 2);
    EXPECT_DOUBLE_EQ(personal.bestLines, 800);

    // An unknown metric or period is refused rather than answered with a default board. The id
    // token is valid, so the 400 concerns the query.
    EXPECT_EQ(send("GET", QStringLiteral("/v1/leaderboard/daily?metric=bogus"), {}, {{"Authorization", bearer}}).status,
              400);
    EXPECT_EQ(send("GET", QStringLiteral("/v1/leaderboard/global?period=1y"), {}, {{"Authorization", bearer}}).status,
              400);
}

// With nothing uploaded the user still has a place, seventh of seven, so the app has a row to
// mark. The personal figures equal a default-constructed value: no streak and no best day.
TEST_F(DevServicePagesTest, AUserWithoutUploadsStandsLastWithoutAStreak) {
    const DashboardRace race = DashboardDecode::topRace(get(QStringLiteral("/v1/leaderboard/daily?metric=lines_net")));
    EXPECT_EQ(race.yourRank, 7);
    ASSERT_EQ(race.rows.size(), 6U) << "the first five, and the user after them";
    EXPECT_TRUE(race.rows.back().isYou);
    const DashboardPersonal personal = DashboardDecode::personal(get(QStringLiteral("/v1/leaderboard/personal")));
    EXPECT_EQ(personal, DashboardPersonal{});
}

TEST_F(DevServicePagesTest, AReactionIsCountedOnItsBoardAndTakenBack) {
    const QString path = QStringLiteral("/v1/social/kudos/leaderboard?scope=global&period=today&metric=");
    const BoardReactions before = DashboardDecode::reactions(get(path + QStringLiteral("lines_net")));
    EXPECT_FALSE(before.counts.isEmpty()) << "the builders reacted already";
    // The user has reacted to nothing yet, so whatever appears under `mine` later comes from this
    // test.
    EXPECT_TRUE(before.mine.isEmpty());

    const Json reaction{{"to_user_id", "local-builder-2"},
                        {"scope", "global"},
                        {"period", "today"},
                        {"metric", "lines_net"},
                        {"emoji", "🔥"}};
    EXPECT_EQ(react("PUT", reaction), 204);
    const BoardReactions given = DashboardDecode::reactions(get(path + QStringLiteral("lines_net")));
    // toggling() is the change the app makes on screen before the service has answered. Comparing
    // whole values shows that the counts and the user's own mark both agree with it.
    EXPECT_EQ(given, before.toggling(QStringLiteral("🔥"), QStringLiteral("local-builder-2")))
        << "what the app shows at once is what the service answers";
    EXPECT_EQ(DashboardDecode::reactions(get(path + QStringLiteral("prs"))), before) << "another board's own";

    // Taking back names the row and the board but no emoji, so one user can hold one reaction per
    // row and board.
    Json takeBack = reaction;
    takeBack.erase("emoji");
    EXPECT_EQ(react("DELETE", takeBack), 204);
    // Equal to the state at the start, so the builders' reactions survived and no count was left
    // behind at zero.
    EXPECT_EQ(DashboardDecode::reactions(get(path + QStringLiteral("lines_net"))), before);

    Json noEmoji = takeBack;
    Json otherBoard = reaction;
    otherBoard["metric"] = "bogus";
    Json noRow = reaction;
    noRow.erase("to_user_id");
    // The body without an emoji was accepted for DELETE and is refused for PUT. The others name an
    // unknown board, lack the row, or are valid JSON of the wrong kind.
    for (const Json &refused : {noEmoji, otherBoard, noRow, Json::array()}) {
        SCOPED_TRACE(refused.dump());
        EXPECT_EQ(react("PUT", refused), 400);
    }
    EXPECT_EQ(send("GET", path + QStringLiteral("bogus"), {}, {{"Authorization", bearer}}).status, 400);
}

TEST_F(DevServicePagesTest, TheInboxHoldsTheUnreadNotificationsAndTheNewestThread) {
    // The count is fetched with an API key and the lists with the id token; both have to describe
    // the same inbox.
    api->setApiKey(mint().key);
    const NotificationCountResponse counts = runTask(api->fetchNotificationCount());
    EXPECT_EQ(counts.unread, 2);
    EXPECT_EQ(counts.messagesUnread, 1);

    const std::vector<InboxItem> notifications = InboxItem::items(
        NotificationListResponse::decode(get(QStringLiteral("/v1/notifications?unread=true&limit=4"))));
    ASSERT_EQ(notifications.size(), 2U) << "as many as the count says";
    EXPECT_EQ(notifications[0].kind, InboxItem::Kind::of(InboxItem::Kind::Type::reaction));
    EXPECT_EQ(notifications[0].person, QStringLiteral("Morgan Reyes"));
    // Six minutes before noon is 11:54. The fixed clock makes an exact comparison possible.
    EXPECT_EQ(notifications[0].at, noon.addSecs(-6 * 60)) << "dated back from the service's clock";
    EXPECT_EQ(notifications[1].kind, InboxItem::Kind::of(InboxItem::Kind::Type::follower));

    const std::vector<InboxItem> threads =
        InboxItem::threadItems(MessageThreadsResponse::decode(get(QStringLiteral("/v1/messages/threads"))));
    ASSERT_EQ(threads.size(), 1U) << "only a thread with something unread";
    EXPECT_TRUE(threads[0].kind.isMessage());
    EXPECT_EQ(threads[0].action, QStringLiteral("sent you a message"));
    EXPECT_TRUE(DirectMessageAlert::threadURL(threads[0].kind.threadId));
    // One thread and two notifications come to three, under the limit of four, so merging drops
    // nothing.
    const std::vector<InboxItem> inbox = InboxItem::merge(threads, notifications, 4);
    EXPECT_EQ(inbox.size(), 3U);

    // Marking notifications read empties the thread list too, because threads are listed only
    // while something in them is unread.
    runTask(api->markAllNotificationsRead());
    EXPECT_EQ(runTask(api->fetchNotificationCount()).messagesUnread, 0);
    EXPECT_TRUE(
        InboxItem::threadItems(MessageThreadsResponse::decode(get(QStringLiteral("/v1/messages/threads")))).empty());
    EXPECT_TRUE(
        InboxItem::items(NotificationListResponse::decode(get(QStringLiteral("/v1/notifications?unread=true&limit=4"))))
            .empty());
}

TEST_F(DevServicePagesTest, TheNotificationListFollowsTheUnreadCountAndTheLimit) {
    struct Case {
        qint64 unread;
        QString query;
        std::size_t shown;
    };
    // The service has five notifications in all. The unread setting decides how many of them pass
    // the filter: 3 gives 3, and 9 is capped at the five there are. The limit then cuts the
    // result, 9 unread with limit 4 giving 4. Without the filter, read ones count as well, so 1
    // unread still lists five.
    const Case cases[] = {
        {0, QStringLiteral("unread=true&limit=4"), 0},
        {3, QStringLiteral("unread=true&limit=4"), 3},
        {9, QStringLiteral("unread=true&limit=4"), 4},
        {9, QStringLiteral("unread=true&limit=9"), 5},
        {1, QStringLiteral("limit=9"), 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::number(c.unread).toStdString() + " " + c.query.toStdString());
        DevServiceOptions options;
        options.unreadNotifications = c.unread;
        start(options);
        // start() has replaced the service, so the token from SetUp is unknown to it and each case
        // needs a new sign-in.
        bearer = "Bearer " + signIn().idToken.toUtf8();
        const NotificationListResponse list =
            NotificationListResponse::decode(get(QStringLiteral("/v1/notifications?") + c.query));
        EXPECT_EQ(list.notifications.size(), c.shown);
        EXPECT_EQ(InboxItem::items(list).size(), c.shown) << "each one an item of the inbox";
    }
}

TEST_F(DevServicePagesTest, TheSignedInCallsRefuseAMissingOrUnknownIdToken) {
    const QString calls[][2] = {
        {QStringLiteral("GET"), QStringLiteral("/v1/leaderboard/global/today-ranks")},
        {QStringLiteral("GET"), QStringLiteral("/v1/leaderboard/global?period=7d")},
        {QStringLiteral("GET"), QStringLiteral("/v1/leaderboard/daily?metric=lines_net")},
        {QStringLiteral("GET"), QStringLiteral("/v1/leaderboard/personal")},
        {QStringLiteral("GET"), QStringLiteral("/v1/social/kudos/leaderboard?metric=lines_net")},
        {QStringLiteral("PUT"), QStringLiteral("/v1/social/kudos/leaderboard")},
        {QStringLiteral("DELETE"), QStringLiteral("/v1/social/kudos/leaderboard")},
        {QStringLiteral("GET"), QStringLiteral("/v1/notifications?unread=true&limit=4")},
        {QStringLiteral("GET"), QStringLiteral("/v1/messages/threads")},
    };
    // A valid key, sent below in its usual header: it opens the usage calls but must not stand in
    // for a signed-in user on these.
    const QByteArray key = mint().key.toUtf8();
    for (const auto &[method, path] : calls) {
        SCOPED_TRACE((method + u' ' + path).toStdString());
        EXPECT_EQ(send(method.toLatin1(), path).status, 401);
        EXPECT_EQ(send(method.toLatin1(), path, {}, {{"Authorization", "Bearer made.up."}}).status, 401);
        EXPECT_EQ(send(method.toLatin1(), path, {}, {{"x-api-key", key}}).status, 401) << "a key is no sign-in";
    }
}

// A submission that is complete apart from the name given, so a refusal in a test can be traced to
// the name.
AgentSubmissionBody submissionBody(const QString &name) {
    AgentSubmissionBody body;
    body.name = name;
    body.job = QStringLiteral("Keeps the changelog");
    body.instructions = QStringLiteral("Read the diff and write one line per change.");
    body.tools = {QStringLiteral("Read"), QStringLiteral("Grep")};
    body.licence = QStringLiteral("Apache-2.0");
    return body;
}

TEST_F(DevServicePagesTest, CommunitySubmissionsAreListedAndAnsweredAgain) {
    api->setApiKey(mint().key);
    const AgentSubmissionReceipt receipt =
        runTask(api->submitAgent<AgentSubmissionReceipt>(Json(submissionBody(QStringLiteral("Quill")))));
    EXPECT_EQ(receipt.status, QStringLiteral("pending"));

    std::vector<AgentSubmission> listed = runTask(api->listSubmissions<AgentSubmission>());
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].id, receipt.id);
    EXPECT_EQ(listed[0].name, QStringLiteral("Quill"));
    EXPECT_EQ(listed[0].status, QStringLiteral("pending"));
    EXPECT_EQ(listed[0].createdAt, noon.toUTC().toString(Qt::ISODateWithMs));

    // Updating keeps the id and replaces the entry, so the list still holds one submission, now
    // under the new name.
    const AgentSubmissionReceipt again = runTask(
        api->updateSubmission<AgentSubmissionReceipt>(receipt.id, Json(submissionBody(QStringLiteral("Quill II")))));
    EXPECT_EQ(again.id, receipt.id);
    listed = runTask(api->listSubmissions<AgentSubmission>());
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].name, QStringLiteral("Quill II"));

    EXPECT_FALSE(
        runTask(api->requestAgent<AgentRequestReceipt>(QStringLiteral("A role that reviews SQL"))).id.isEmpty());

    // Runs a task that should be refused and hands back the error for inspection. A
    // CommunityAPIError is the only exception caught; any other one leaves the helper and fails
    // the test.
    const auto refusal = [&](auto task) {
        try {
            runTask(std::move(task));
        } catch (const CommunityAPIError &error) {
            return error;
        }
        ADD_FAILURE() << "the service took it";
        // Reached when the call succeeded. Status 0 matches none of the expected codes, so the
        // checks after it fail as well.
        return CommunityAPIError(0);
    };
    // The name is a single space, which the service must treat as no name. The reply says which
    // field is at fault, so the form can show the message beside it.
    const CommunityAPIError unnamed =
        refusal(api->submitAgent<AgentSubmissionReceipt>(Json(submissionBody(QStringLiteral(" ")))));
    EXPECT_EQ(unnamed.status(), 422);
    EXPECT_EQ(unnamed.field(), QStringLiteral("name"));
    EXPECT_EQ(unnamed.userText(), QStringLiteral("Give the role a name.")) << "the service's words reach the form";
    EXPECT_EQ(refusal(api->updateSubmission<AgentSubmissionReceipt>(QStringLiteral("unknown"),
                                                                    Json(submissionBody(QStringLiteral("Quill")))))
                  .status(),
              404);
    EXPECT_EQ(refusal(api->requestAgent<AgentRequestReceipt>(QString())).field(), QStringLiteral("text"));
    EXPECT_EQ(runTask(api->listSubmissions<AgentSubmission>()).size(), 1U) << "a refused one is not kept";
}

// A restarted service with a state file knows what the one before it was told.
class DevServiceStateTest : public DevServiceTest {
protected:
    // Initialized from `home`, which belongs to the base fixture and is therefore already
    // constructed.
    QString stateFile = home.file(QStringLiteral("build/dev-service-state.json"));

    // Does not call the base SetUp, which would start a service without a state file. The folder
    // is made first because the service writes its file as soon as it starts.
    void SetUp() override {
        home.mkdir(QStringLiteral("build"));
        restart();
    }

    // Starts a new service on the same file; only `fresh` tells it to disregard the contents. The
    // old service still exists while the new one is constructed, so what a test expects to survive
    // must have been written when it happened and not at shutdown.
    void restart(bool fresh = false) {
        DevServiceOptions options;
        options.stateFile = stateFile;
        options.fresh = fresh;
        start(options);
    }

    // The mask keeps the permission bits and drops the file type. `info` starts as zeros, so a
    // failed stat gives 0, which equals no expected mode.
    mode_t stateMode() const {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(stateFile).constData(), &info), 0);
        return info.st_mode & 0777;
    }

    // A session started an hour before noon, so it counts on the clock's day in any time zone.
    QByteArray uploadSession(const CreateAPIKeyResponse &key) {
        // 1200 in and 300 out make the total of 1500 that is checked after the restart, and the
        // message count of 6 becomes the used requests.
        const Json body{
            {"sessions", Json::array({{{"session_id", "s-1"},
                                       {"started_at", noon.addSecs(-3600).toUTC().toString(Qt::ISODate).toStdString()},
                                       {"input_tokens", 1200},
                                       {"output_tokens", 300},
                                       {"model_usage", Json::array({{{"model", "m"}, {"message_count", 6}}})}}})}};
        return send("POST", QStringLiteral("/v1/import/sessions"), QByteArray::fromStdString(body.dump()),
                    {{"x-api-key", key.key.toUtf8()}, {"Content-Type", "application/json"}})
            .body;
    }
};

// Covers each kind of state: two keys, one of them rejected, a session, a quota snapshot, and both
// tokens of a sign-in. The tokens and keys used after the restart are those obtained before it.
TEST_F(DevServiceStateTest, SignInsKeysAndUploadsOutliveARestart) {
    EXPECT_EQ(stateMode(), 0600u) << "written at the start, for this user only";
    const AuthService::SignInResult signedIn = signIn();
    const CreateAPIKeyResponse key = runTask(api->createAPIKey(QStringLiteral("claude-code"), signedIn.idToken));
    const CreateAPIKeyResponse rejected = mint(QStringLiteral("codex"));
    EXPECT_EQ(send("POST", QStringLiteral("/dev/keys/reject"), {}, {{"x-api-key", rejected.key.toUtf8()}}).status, 204);
    ASSERT_FALSE(uploadSession(key).isEmpty());
    runTask(api->postQuotaSnapshot(Json{{"five_hour_pct", 42.5}}, key.key));
    // Read while the service is still running, so the key was saved at the time it was minted.
    const QByteArray saved = home.read(QStringLiteral("build/dev-service-state.json"));
    EXPECT_TRUE(saved.contains(key.key.toUtf8()));

    restart();
    // The app's stored key and sign-in still work: no key recovery, no browser.
    api->setApiKey(key.key);
    const StatusResponse status = runTask(api->fetchStatus());
    EXPECT_EQ(status.realtime.tokens.total, 1500);
    EXPECT_EQ(status.quota.usedRequests, 6);
    EXPECT_DOUBLE_EQ(status.quota.percentUsed, 42.5);
    EXPECT_EQ(runTask(api->fetchInstanceStatus(key.key)).lastSeenAt, noon.toUTC().toString(Qt::ISODateWithMs));
    api->setApiKey(rejected.key);
    EXPECT_EQ(statusOf(api->fetchStatus()), 403) << "a key switched to rejection stays so";
    const std::vector<Instance> listed = runTask(api->listAPIKeys(signedIn.idToken));
    ASSERT_EQ(listed.size(), 2U);
    // Keys come back in the order they were minted, the first one ahead of the rejected `codex`
    // key.
    EXPECT_EQ(listed[0].id, key.id);
    EXPECT_EQ(listed[1].sourceType, QStringLiteral("codex"));
    const AuthService::TokenResponse refreshed = runTask(auth->refresh(signedIn.refreshToken));
    // Mints a third key with the refreshed token, which is why three are listed after the next
    // restarts.
    EXPECT_NO_THROW(runTask(api->createAPIKey(QStringLiteral("x"), refreshed.idToken)));

    // Reading it back and writing it again loses nothing.
    restart();
    // The second restart reads a file written by a service that had itself loaded its state, so
    // anything lost in loading or saving would show here.
    restart();
    EXPECT_EQ(runTask(api->listAPIKeys(signedIn.idToken)).size(), 3U);
    EXPECT_EQ(stateMode(), 0600u);
}

TEST_F(DevServiceStateTest, SubmissionsOutliveARestartAndAnOlderFileStillStarts) {
    const QString key = mint().key;
    api->setApiKey(key);
    const AgentSubmissionReceipt receipt =
        runTask(api->submitAgent<AgentSubmissionReceipt>(Json(submissionBody(QStringLiteral("Quill")))));
    restart();
    api->setApiKey(key);
    std::vector<AgentSubmission> listed = runTask(api->listSubmissions<AgentSubmission>());
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].id, receipt.id);
    // The restarted service must not hand out an id again; a second submission with the first
    // one's id would make updates ambiguous.
    EXPECT_NE(runTask(api->submitAgent<AgentSubmissionReceipt>(Json(submissionBody(QStringLiteral("Ink"))))).id,
              receipt.id);

    // A file written before the service kept submissions.
    Json older = Json::parse(home.read(QStringLiteral("build/dev-service-state.json")).toStdString());
    // Takes out just the one entry, so the file is otherwise valid. Its absence has to be read as
    // an empty list and not as damage; the stored key goes on working.
    older.erase("submissions");
    home.write(QStringLiteral("build/dev-service-state.json"), QByteArray::fromStdString(older.dump()), 0600);
    restart();
    api->setApiKey(key);
    EXPECT_TRUE(runTask(api->listSubmissions<AgentSubmission>()).empty());
}

TEST_F(DevServiceStateTest, AFreshStartForgetsEverythingAndReplacesTheFile) {
    const CreateAPIKeyResponse key = mint();
    ASSERT_FALSE(uploadSession(key).isEmpty());
    ::chmod(QFile::encodeName(stateFile).constData(), 0644);

    restart(/*fresh=*/true);
    // The file had been opened to 0644 beforehand, so replacing it must also restore the narrow
    // mode and not inherit the old one.
    EXPECT_EQ(stateMode(), 0600u);
    EXPECT_FALSE(home.read(QStringLiteral("build/dev-service-state.json")).contains(key.key.toUtf8()));
    api->setApiKey(key.key);
    // The answer is 401 and not 403: the key is unknown now, not merely rejected.
    EXPECT_EQ(statusOf(api->fetchStatus()), 401);
    // A restart without `fresh` reads what the fresh start left behind. If the old file had only
    // been ignored, the key would work again here.
    restart();
    api->setApiKey(key.key);
    EXPECT_EQ(statusOf(api->fetchStatus()), 401) << "the fresh start was written down";
}

TEST_F(DevServiceStateTest, AStateFileThatCannotBeReadStopsTheStartAndIsLeftAlone) {
    // Stops the fixture's service first, so nothing but the test and the service being refused can
    // touch the file.
    service.reset();
    // The damage goes from coarse to fine: text that does not parse, a wrong outer type, an
    // unknown format number, a wrong field type, and finally a file correct in form whose `day`
    // cannot be read as a date.
    const QByteArray cases[] = {
        "{\"format\": 1, \"keys\": [",                                                                // cut short
        "[1, 2]",                                                                                     // not an object
        "{\"format\": 2}",                                                                            // another format
        R"({"format": 1, "keys": [{"id": 3}], "refresh_tokens": {}, "id_tokens": {}, "ledger": {}})", // wrong types
        R"({"format": 1, "keys": [], "refresh_tokens": {}, "id_tokens": {},
            "ledger": {"sessions": [{"session_id": "s", "key_id": "k", "day": "someday", "messages": 0,
                                     "is_subagent": false, "tokens": {"input": 0, "output": 0, "cache_read": 0,
                                                                      "cache_creation": 0}}],
                       "metrics": []}})", // a day that is not a date
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        home.write(QStringLiteral("build/dev-service-state.json"), bytes, 0600);
        DevServiceOptions options;
        options.port = 0;
        options.stateFile = stateFile;
        try {
            // The refusal comes from the constructor, so there is no half-started service to stop.
            // The message has to name the file, so that the developer knows which one to mend or
            // remove.
            DevService refused(options);
            ADD_FAILURE() << "started on a damaged state file";
        } catch (const StateFileError &failure) {
            EXPECT_TRUE(QString::fromUtf8(failure.what()).contains(stateFile)) << failure.what();
        }
        // Compared byte for byte: a start that fails must not overwrite the file with an empty
        // state, since its contents may still be recoverable.
        EXPECT_EQ(home.read(QStringLiteral("build/dev-service-state.json")), bytes);
    }
    // A folder where the file should be can be neither read nor written.
    ASSERT_TRUE(QFile::remove(stateFile));
    home.mkdir(QStringLiteral("build/dev-service-state.json"));
    DevServiceOptions options;
    options.port = 0;
    options.stateFile = stateFile;
    // Even a fresh start, which has no use for the old contents, has to fail here, because it
    // could not save what it is told later.
    options.fresh = true;
    EXPECT_THROW(DevService{options}, StateFileError);
}

} // namespace
} // namespace tarnwick::devservice
