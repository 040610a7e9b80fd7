#pragma once

#include "service/CallbackResult.h"
#include "service/CreateAPIKeyResponse.h"
#include "service/WebAuthSession.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace tarnwick {

class APIClient;

// Signs the user in to the service through its web app (OAuth 2.0 authorization code with PKCE, S256),
// refreshes id tokens, and reads the e-mail claim of an id token. It stores nothing: callers keep the
// tokens in the keyring (KeychainService::saveTokens keeps a rotated refresh token too). Nothing here
// logs; tokens, codes and verifiers never leave it except in the token requests themselves.
//
// Lives on the main thread. Each sign-in makes its own verifier and state and forgets them when it ends.
class AuthService : public QObject {
    Q_OBJECT
public:
    // The reply of the token endpoint. Unknown keys are ignored; a missing required key, or one of
    // another type, fails the decoding with a DecodingError.
    struct TokenResponse {
        QString idToken;                     // "id_token"
        QString accessToken;                 // "access_token", not used
        std::optional<QString> refreshToken; // "refresh_token": sent when the endpoint issues (or rotates) one;
                                             // an empty one counts as none
        qint64 expiresIn = 0;                // "expires_in", not used
        QString tokenType;                   // "token_type", not used

        bool operator==(const TokenResponse &) const = default;
        static TokenResponse decode(const QByteArray &bytes);
    };

    // What a finished sign-in gives.
    struct SignInResult {
        QString idToken;
        QString refreshToken;
        std::optional<QString> email; // the id token's "email" claim, when it has a readable one

        bool operator==(const SignInResult &) const = default;
    };

    // Where the sign-in goes and who it says it is.
    struct Endpoints {
        QUrl loginPage;     // the web app's "/auth/login"
        QUrl tokenEndpoint; // the auth host's "/oauth2/token"
        QString clientID;

        // From the build settings and their run-time overrides (ServiceConfig).
        static Endpoints fromServiceConfig();
    };

    // The token requests end after 60 s of silence, and after 60 s in all however the bytes trickle in.
    static constexpr std::chrono::milliseconds tokenRequestTimeout{std::chrono::seconds(60)};
    static constexpr std::chrono::milliseconds defaultTokenRequestDeadline{std::chrono::seconds(60)};

    // "tarnwick://auth/callback" and its scheme "tarnwick".
    static QString redirectURI();
    static QString callbackScheme();

    // `network` is the process's shared network access manager and `session` shows the login page; both
    // must outlive every operation started here.
    AuthService(QNetworkAccessManager &network, WebAuthSession &session,
                Endpoints endpoints = Endpoints::fromServiceConfig(), QObject *parent = nullptr);

    const Endpoints &endpoints() const { return endpoints_; }

    // The overall bound of a token request (defaultTokenRequestDeadline unless set); read as a request starts.
    std::chrono::milliseconds tokenRequestDeadline() const { return tokenRequestDeadline_; }
    void setTokenRequestDeadline(std::chrono::milliseconds deadline) { tokenRequestDeadline_ = deadline; }

    // Runs the web sign-in. Throws AuthError, the web session's own errors, NetworkError of the token
    // request (also for a reply cut short, whatever its status), or the DecodingError of its reply (which
    // names where it failed, never the reply's bytes).
    QCoro::Task<SignInResult> signIn();
    // A new id token (and perhaps a rotated refresh token) for `refreshToken`. Throws
    // AuthError (tokenRefreshFailed), NetworkError or DecodingError.
    QCoro::Task<TokenResponse> refresh(QString refreshToken);

    // How a pause between minting attempts is waited out (a timer unless a test gives another).
    using Wait = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    // Creates a service API key with the id token through `client` (which must outlive the call), under
    // the caller's label and optional source type. While the service answers "User not found" (a user
    // signed up a moment ago), the same request is made again after 1 s, after 2 s, then at once; a fourth
    // failure, of any kind, is thrown as it is. Any other failure of an earlier call is thrown at once.
    // Throws APIError, NetworkError or DecodingError, as the client does.
    static QCoro::Task<CreateAPIKeyResponse> mintAPIKey(APIClient &client, QString idToken, QString label,
                                                        std::optional<QString> sourceType, Wait wait = {});
    // The retry rule of mintAPIKey over any create call.
    static QCoro::Task<CreateAPIKeyResponse> mintWithRetries(std::function<QCoro::Task<CreateAPIKeyResponse>()> create,
                                                             Wait wait);

    // The "email" claim of an id token, unverified (for display and log lines only).
    static std::optional<QString> email(const QString &idToken);

    // The steps of the sign-in, open for tests.
    // 43 characters of A-Z a-z 0-9 "-" "_" from 32 secure random bytes; throws when the system's secure
    // random source fails (never falls back to predictable values).
    static QString randomURLSafeString();
    // The S256 code challenge of a verifier (RFC 7636): base64url of its SHA-256, without padding.
    static QString codeChallenge(const QString &verifier);
    QUrl loginURL(const QString &challenge, const QString &state) const;
    static std::optional<CallbackResult> parseCallback(const QUrl &url);
    QCoro::Task<QUrl> performWebAuth(QUrl url);
    QCoro::Task<TokenResponse> exchangeCode(QString code, QString verifier);

    // The bodies of the two token requests, application/x-www-form-urlencoded, fields in their order.
    static QByteArray exchangeBody(const QString &clientID, const QString &code, const QString &verifier);
    static QByteArray refreshBody(const QString &clientID, const QString &refreshToken);

private:
    static QCoro::Task<void> waitFor(std::chrono::milliseconds duration);

    QPointer<QNetworkAccessManager> network_;
    WebAuthSession &session_;
    Endpoints endpoints_;
    std::chrono::milliseconds tokenRequestDeadline_ = defaultTokenRequestDeadline;
};

void from_json(const nlohmann::json &json, AuthService::TokenResponse &response);

} // namespace tarnwick
