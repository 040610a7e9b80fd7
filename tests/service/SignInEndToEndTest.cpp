// The whole sign-in as the user meets it: this process is the running app (the callback listener, the
// web session, the sign-in), a small test browser stands in for the desktop's URL opener, and the real
// tarnwick executable, started by that browser with the callback link, hands the link over. Then the
// code is exchanged, a key is minted and the four credentials land in a real keyring.
#include "app/SingleInstance.h"
#include "platform/Workspace.h"
#include "service/APIClient.h"
#include "service/AuthService.h"
#include "service/BrowserAuthSession.h"
#include "service/CreateAPIKeyResponse.h"
#include "service/KeychainService.h"

#include "DBusHarness.h"
#include "FakeHttpServer.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QFile>
#include <QNetworkAccessManager>
#include <QUrlQuery>

#include <optional>

using tarnwick::APIClient;
using tarnwick::AuthService;
using tarnwick::BrowserAuthSession;
using tarnwick::KeychainService;
using tarnwick::SingleInstance;
using tarnwick::platform::Keychain;
using tarnwick::platform::Workspace;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

const QString clientID = QStringLiteral("e2etestclient0000000000000");

class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : name_(name)
        , old_(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (old_) {
            qputenv(name_, *old_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    std::optional<QByteArray> old_;
};

QString idTokenFor(const QByteArray &claims) {
    return QStringLiteral("eyJhbGciOiJub25lIn0.") +
           QString::fromLatin1(claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".c2ln");
}

// The test browser, copied into the home and made executable there (the opener is run directly).
QString installBrowser(const TempHome &home) {
    QFile fixture(QStringLiteral(TARNWICK_SOURCE_DIR "/tests/service/fixtures/fake-browser.py"));
    if (!fixture.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no fake browser fixture";
        return {};
    }
    return home.write(QStringLiteral("bin/fake-browser"), fixture.readAll(), 0755);
}

} // namespace

TEST(SignInEndToEnd, TheBrowserCallbackReachesTheAppAndTheFourCredentialsAreSaved) {
    TempHome home;
    SessionKeyring keyring;
    FakeHttpServer server;
    const QString idToken = idTokenFor(R"({"sub":"user-1","email":"ada@example.com"})");

    // The web app: a signed-in browser is sent straight on to the app with a code.
    std::optional<QUrlQuery> loginQuery;
    server.route("GET", QStringLiteral("/auth/login"), [&](const RecordedRequest &request) {
        loginQuery = request.query;
        FakeResponse redirect;
        redirect.status = 302;
        const QByteArray state = request.query.queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded).toUtf8();
        redirect.headers = {{"Location", "tarnwick://auth/callback?code=code-77&state=" + state}};
        return redirect;
    });
    // The token endpoint checks the PKCE pair before it answers.
    server.route("POST", QStringLiteral("/oauth2/token"), [&](const RecordedRequest &request) {
        const QUrlQuery form(QString::fromUtf8(request.body));
        const bool good = loginQuery &&
                          form.queryItemValue(QStringLiteral("grant_type")) == QStringLiteral("authorization_code") &&
                          form.queryItemValue(QStringLiteral("code")) == QStringLiteral("code-77") &&
                          form.queryItemValue(QStringLiteral("client_id")) == clientID &&
                          AuthService::codeChallenge(form.queryItemValue(QStringLiteral("code_verifier"))) ==
                              loginQuery->queryItemValue(QStringLiteral("code_challenge"));
        if (!good) {
            return FakeResponse::json(400, R"({"error":"invalid_grant"})");
        }
        return FakeResponse::json(200, "{\"id_token\":\"" + idToken.toUtf8() +
                                           "\",\"access_token\":\"at\",\"refresh_token\":\"refresh-77\","
                                           "\"expires_in\":3600,\"token_type\":\"Bearer\"}");
    });
    // The service mints the key for the bearer of that id token.
    server.route("POST", QStringLiteral("/v1/api-keys"), [&](const RecordedRequest &request) {
        if (request.header("Authorization") != "Bearer " + idToken.toUtf8()) {
            return FakeResponse::json(401, R"({"error":"unauthorized"})");
        }
        return FakeResponse::json(201, R"({"id":"key-id-77","key_prefix":"tw_abcd","label":"Tarnwick Mac App",)"
                                       R"("created_at":"2026-12-21T10:00:00Z","key":"tw_abcdefghijklmnopqrstuvwx"})");
    });

    const QByteArray base = server.url().toString().toUtf8();
    ScopedEnv web("TARNWICK_WEB_URL", base);
    ScopedEnv auth("TARNWICK_AUTH_URL", base);
    ScopedEnv client("TARNWICK_CLIENT_ID", clientID.toUtf8());
    ScopedEnv opener("TARNWICK_URL_OPENER", QFile::encodeName(installBrowser(home)));
    ScopedEnv handler("TARNWICK_TEST_EXECUTABLE", TARNWICK_EXECUTABLE);
    const QString browserLog = home.file(QStringLiteral("browser.log"));
    ScopedEnv log("TARNWICK_TEST_BROWSER_LOG", QFile::encodeName(browserLog));

    // The running app: the link listener feeds the web session.
    SingleInstance instance;
    QString listenError;
    ASSERT_EQ(instance.listen(&listenError), SingleInstance::ListenResult::listening) << listenError.toStdString();
    const Workspace workspace;
    BrowserAuthSession session(workspace, 60s);
    QObject::connect(&instance, &SingleInstance::urlReceived, &session, &BrowserAuthSession::deliverCallback);
    QNetworkAccessManager network;
    AuthService signIn(network, session);

    AuthService::SignInResult result;
    try {
        result = runTask(signIn.signIn(), 60s);
    } catch (const std::exception &error) {
        QFile steps(browserLog);
        steps.open(QIODevice::ReadOnly);
        FAIL() << "sign-in failed: " << error.what() << "\nbrowser: " << steps.readAll().toStdString();
    }
    EXPECT_EQ(result.idToken, idToken);
    EXPECT_EQ(result.refreshToken, QStringLiteral("refresh-77"));
    EXPECT_EQ(result.email, QStringLiteral("ada@example.com"));
    ASSERT_TRUE(loginQuery.has_value());
    EXPECT_EQ(loginQuery->queryItemValue(QStringLiteral("redirect_uri")), QStringLiteral("tarnwick://auth/callback"));
    EXPECT_EQ(loginQuery->queryItemValue(QStringLiteral("desktop")), QStringLiteral("1"));

    APIClient service(server.url().toString(), std::nullopt, &network);
    const tarnwick::CreateAPIKeyResponse key = runTask(
        AuthService::mintAPIKey(service, result.idToken, QStringLiteral("Tarnwick Mac App"), std::nullopt), 30s);
    EXPECT_EQ(key.key, QStringLiteral("tw_abcdefghijklmnopqrstuvwx"));
    ASSERT_EQ(server.requestsTo(QStringLiteral("/v1/api-keys")).size(), 1);
    EXPECT_EQ(nlohmann::json::parse(server.requestsTo(QStringLiteral("/v1/api-keys")).constFirst().body.toStdString()),
              nlohmann::json::parse(R"({"label":"Tarnwick Mac App"})"));

    const KeychainService store;
    runTask(store.saveCredentials({key.key, key.id, result.idToken, result.refreshToken}));

    // Read back by a fresh store, and seen by the keyring itself under the app's service.
    const KeychainService reader;
    using Account = KeychainService::Account;
    EXPECT_EQ(runTask(reader.read(Account::apiKey)), QStringLiteral("tw_abcdefghijklmnopqrstuvwx"));
    EXPECT_EQ(runTask(reader.read(Account::apiKeyID)), QStringLiteral("key-id-77"));
    EXPECT_EQ(runTask(reader.read(Account::idToken)), idToken);
    EXPECT_EQ(runTask(reader.read(Account::refreshToken)), QStringLiteral("refresh-77"));
    const Keychain::ListResult listed = runTask(Keychain().accounts(QStringLiteral("com.tarnwick.mac")));
    ASSERT_TRUE(listed.ok()) << listed.errorText.toStdString();
    EXPECT_EQ(listed.accounts, (QStringList{QStringLiteral("api-key"), QStringLiteral("api-key-id"),
                                            QStringLiteral("id-token"), QStringLiteral("refresh-token")}));
}
