#include "service/AuthService.h"

#include "service/APIClient.h"
#include "service/APIError.h"
#include "service/AuthError.h"
#include "service/NetworkError.h"
#include "service/ReplyOwner.h"
#include "service/ServiceConfig.h"
#include "service/WireJson.h"

#include <QCoroTimer>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <array>
#include <cctype>
#include <memory>
#include <stdexcept>

namespace tarnwick {

namespace {

// Base64 made URL-safe: "+" becomes "-", "/" becomes "_", and the "=" padding goes.
QString urlSafeBase64(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// `base`'s path with `path` appended, its query and fragment dropped.
QUrl withPath(const QUrl &base, const QString &path) {
    QUrl url = base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/'))) {
        basePath.chop(1);
    }
    url.setPath(basePath + path);
    return url;
}

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space becomes "+", every other
// byte of the UTF-8 form is percent-encoded.
QByteArray formEncode(const QString &value) {
    QByteArray encoded = value.toUtf8().toPercentEncoding("* ", "~");
    encoded.replace(' ', '+');
    return encoded;
}

QByteArray formBody(const std::initializer_list<std::pair<const char *, QString>> fields) {
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty()) {
            body += '&';
        }
        body += name;
        body += '=';
        body += formEncode(value);
    }
    return body;
}

// A query value: percent-encoded where a query needs it; letters, digits, "-._~", ":" and "/" stay.
QByteArray queryValue(const QString &value) {
    return QUrl::toPercentEncoding(value, ":/");
}

// Percent-decoding that refuses a "%" not followed by two hex digits, and bytes that are not UTF-8.
std::optional<QString> strictPercentDecode(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) != '%') {
            continue;
        }
        if (i + 2 >= bytes.size() || !isxdigit(static_cast<unsigned char>(bytes.at(i + 1))) ||
            !isxdigit(static_cast<unsigned char>(bytes.at(i + 2)))) {
            return std::nullopt;
        }
        i += 2;
    }
    const QByteArray decoded = QByteArray::fromPercentEncoding(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = decoder(decoded);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return result;
}

// One query item as a URL builder reads it: the name and, when the piece has an "=", the value, both
// percent-decoded.
struct QueryItem {
    QString name;
    std::optional<QString> value;
};

QList<QueryItem> queryItems(const QUrl &url) {
    QList<QueryItem> items;
    if (!url.hasQuery()) {
        return items;
    }
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString &piece : query.split(QLatin1Char('&'))) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        const QString rawName = equals < 0 ? piece : piece.left(equals);
        QueryItem item;
        item.name = strictPercentDecode(rawName).value_or(rawName);
        if (equals >= 0) {
            const QString rawValue = piece.mid(equals + 1);
            item.value = strictPercentDecode(rawValue).value_or(rawValue);
        }
        items.append(item);
    }
    return items;
}

std::optional<QString> firstValue(const QList<QueryItem> &items, const QString &name) {
    for (const QueryItem &item : items) {
        if (item.name == name && item.value) {
            return item.value;
        }
    }
    return std::nullopt;
}

// The fragment's name=value pieces; pieces without both a name and a value are left out, and a later
// piece replaces an earlier one of the same name.
QMap<QString, QString> fragmentItems(const QString &fragment) {
    QMap<QString, QString> items;
    for (const QString &piece : fragment.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals <= 0 || equals == piece.size() - 1) {
            continue;
        }
        const QString name = piece.left(equals);
        const QString rawValue = piece.mid(equals + 1);
        items.insert(name, strictPercentDecode(rawValue).value_or(rawValue));
    }
    return items;
}

// POSTs a token request. A 2xx HTTP answer gives its body; another answer gives AuthError(`failure`) with its
// status (0 for an answer that is not HTTP), without its body being read; no whole answer (a body cut short included)
// gives the transport error.
QCoro::Task<QByteArray> postTokenRequest(QPointer<QNetworkAccessManager> network, QUrl endpoint, QByteArray body,
                                         AuthError::Kind failure, std::chrono::milliseconds deadline) {
    if (!network) {
        throw NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("The network session is gone."));
    }
    QNetworkRequest request(endpoint);
    // The one header the app sets; the network layer adds only the transport's own.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(static_cast<int>(AuthService::tokenRequestTimeout.count()));
    // A redirect is an answer outside 200 to 299, never followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Owned by this call, not by the service: a sign-in goes on when the service that started it is gone.
    ReplyOwner replies;
    const ReplyOwner::Answer answer = co_await replies.answer(network->post(request, body), {deadline});
    if (!answer.http || answer.status < 200 || answer.status > 299) {
        throw AuthError(failure, answer.http ? answer.status : 0);
    }
    co_return answer.body;
}

QCoro::Task<AuthService::TokenResponse> requestTokens(QPointer<QNetworkAccessManager> network, QUrl endpoint,
                                                      QByteArray body, AuthError::Kind failure,
                                                      std::chrono::milliseconds deadline) {
    const QByteArray reply = co_await postTokenRequest(network, endpoint, body, failure, deadline);
    co_return AuthService::TokenResponse::decode(reply);
}

} // namespace

void from_json(const nlohmann::json &json, AuthService::TokenResponse &response) {
    wire::expectObject(json);
    response.idToken = wire::required(json, "id_token", wire::text);
    response.accessToken = wire::required(json, "access_token", wire::text);
    response.refreshToken = wire::optional(json, "refresh_token", wire::text);
    // An empty token is no token: kept, it would replace the stored one that works.
    if (response.refreshToken && response.refreshToken->isEmpty()) {
        response.refreshToken.reset();
    }
    response.expiresIn = wire::required(json, "expires_in", wire::integer);
    response.tokenType = wire::required(json, "token_type", wire::text);
}

AuthService::TokenResponse AuthService::TokenResponse::decode(const QByteArray &bytes) {
    return wire::decodeReply<TokenResponse>(bytes);
}

AuthService::Endpoints AuthService::Endpoints::fromServiceConfig() {
    return Endpoints{withPath(QUrl(ServiceConfig::webBaseURL()), QStringLiteral("/auth/login")),
                     withPath(QUrl(ServiceConfig::authBaseURL()), QStringLiteral("/oauth2/token")),
                     ServiceConfig::clientID()};
}

QString AuthService::redirectURI() {
    return QStringLiteral("tarnwick://auth/callback");
}

QString AuthService::callbackScheme() {
    return QStringLiteral("tarnwick");
}

AuthService::AuthService(QNetworkAccessManager &network, WebAuthSession &session, Endpoints endpoints, QObject *parent)
    : QObject(parent)
    , network_(&network)
    , session_(session)
    , endpoints_(std::move(endpoints)) {}

QString AuthService::randomURLSafeString() {
    std::array<unsigned char, 32> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("the system's secure random source failed");
    }
    return urlSafeBase64(QByteArray(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

QString AuthService::codeChallenge(const QString &verifier) {
    return urlSafeBase64(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QUrl AuthService::loginURL(const QString &challenge, const QString &state) const {
    const std::array<std::pair<const char *, QString>, 5> items{{
        {"desktop", QStringLiteral("1")},
        {"client_id", endpoints_.clientID},
        {"redirect_uri", redirectURI()},
        {"state", state},
        {"code_challenge", challenge},
    }};
    QByteArray query;
    for (const auto &[name, value] : items) {
        if (!query.isEmpty()) {
            query += '&';
        }
        query += name;
        query += '=';
        query += queryValue(value);
    }
    QUrl url = endpoints_.loginPage;
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

std::optional<CallbackResult> AuthService::parseCallback(const QUrl &url) {
    if (!url.isValid() || url.scheme() != callbackScheme() || url.host() != QLatin1String("auth") ||
        url.path() != QLatin1String("/callback")) {
        return std::nullopt;
    }
    const QList<QueryItem> query = queryItems(url);
    const std::optional<QString> code = firstValue(query, QStringLiteral("code"));
    const std::optional<QString> state = firstValue(query, QStringLiteral("state"));
    if (code && state) {
        return CallbackResult::code(*code, *state);
    }
    if (!url.hasFragment()) {
        return std::nullopt;
    }
    const QMap<QString, QString> fragment = fragmentItems(url.fragment(QUrl::FullyEncoded));
    const auto idToken = fragment.constFind(QStringLiteral("id_token"));
    const auto refreshToken = fragment.constFind(QStringLiteral("refresh_token"));
    const auto fragmentState = fragment.constFind(QStringLiteral("state"));
    if (idToken == fragment.cend() || refreshToken == fragment.cend() || fragmentState == fragment.cend()) {
        return std::nullopt;
    }
    return CallbackResult::tokens(*idToken, *refreshToken, *fragmentState);
}

QCoro::Task<QUrl> AuthService::performWebAuth(QUrl url) {
    return session_.authenticate(std::move(url), callbackScheme());
}

QCoro::Task<AuthService::TokenResponse> AuthService::exchangeCode(QString code, QString verifier) {
    return requestTokens(network_, endpoints_.tokenEndpoint, exchangeBody(endpoints_.clientID, code, verifier),
                         AuthError::Kind::tokenExchangeFailed, tokenRequestDeadline_);
}

QCoro::Task<AuthService::TokenResponse> AuthService::refresh(QString refreshToken) {
    return requestTokens(network_, endpoints_.tokenEndpoint, refreshBody(endpoints_.clientID, refreshToken),
                         AuthError::Kind::tokenRefreshFailed, tokenRequestDeadline_);
}

QByteArray AuthService::exchangeBody(const QString &clientID, const QString &code, const QString &verifier) {
    return formBody({{"grant_type", QStringLiteral("authorization_code")},
                     {"client_id", clientID},
                     {"code", code},
                     {"redirect_uri", redirectURI()},
                     {"code_verifier", verifier}});
}

QByteArray AuthService::refreshBody(const QString &clientID, const QString &refreshToken) {
    return formBody(
        {{"grant_type", QStringLiteral("refresh_token")}, {"client_id", clientID}, {"refresh_token", refreshToken}});
}

QCoro::Task<AuthService::SignInResult> AuthService::signIn() {
    const QString verifier = randomURLSafeString();
    const QString challenge = codeChallenge(verifier);
    const QString state = randomURLSafeString();
    // Everything the rest needs is taken now: the service may be gone once the browser comes back.
    const QPointer<QNetworkAccessManager> network = network_;
    const QUrl tokenEndpoint = endpoints_.tokenEndpoint;
    const QString clientID = endpoints_.clientID;
    const std::chrono::milliseconds deadline = tokenRequestDeadline_;

    const QUrl callback = co_await performWebAuth(loginURL(challenge, state));
    if (callback.isEmpty()) {
        throw AuthError(AuthError::Kind::cancelled);
    }
    const std::optional<CallbackResult> result = parseCallback(callback);
    if (!result || result->state() != state) {
        throw AuthError(AuthError::Kind::codeParsingFailed);
    }
    if (result->isTokens()) {
        const CallbackResult::Tokens &tokens = result->asTokens();
        co_return SignInResult{tokens.idToken, tokens.refreshToken, email(tokens.idToken)};
    }
    const TokenResponse reply =
        co_await requestTokens(network, tokenEndpoint, exchangeBody(clientID, result->asCode().code, verifier),
                               AuthError::Kind::tokenExchangeFailed, deadline);
    if (!reply.refreshToken) {
        throw AuthError(AuthError::Kind::tokenExchangeFailed);
    }
    co_return SignInResult{reply.idToken, *reply.refreshToken, email(reply.idToken)};
}

std::optional<QString> AuthService::email(const QString &idToken) {
    const QStringList pieces = idToken.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() < 2) {
        return std::nullopt;
    }
    QByteArray payload = pieces.at(1).toLatin1();
    payload.replace('-', '+').replace('_', '/');
    while (payload.size() % 4 != 0) {
        payload += '=';
    }
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    nlohmann::json claims;
    try {
        claims = wire::parse(decoded.decoded);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
    if (!claims.is_object()) {
        return std::nullopt;
    }
    const auto found = claims.find("email");
    if (found == claims.end() || !found->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

QCoro::Task<void> AuthService::waitFor(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

QCoro::Task<CreateAPIKeyResponse> AuthService::mintAPIKey(APIClient &client, QString idToken, QString label,
                                                          std::optional<QString> sourceType, Wait wait) {
    const QPointer<APIClient> service(&client);
    const auto create = [service, idToken, label, sourceType]() -> QCoro::Task<CreateAPIKeyResponse> {
        if (!service) {
            throw NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("The service client is gone."));
        }
        return service->createAPIKey(label, idToken, sourceType);
    };
    return mintWithRetries(create, wait ? std::move(wait) : Wait(&AuthService::waitFor));
}

QCoro::Task<CreateAPIKeyResponse>
AuthService::mintWithRetries(std::function<QCoro::Task<CreateAPIKeyResponse>()> create, Wait wait) {
    // A freshly signed-up user may not be known to the service for a moment: after its "User not found" the
    // same request is tried again after 1 s, then after 2 s, then at once.
    static constexpr std::array<std::chrono::milliseconds, 4> pauses{
        std::chrono::milliseconds(0), std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::milliseconds(0)};
    for (std::size_t attempt = 0; attempt < pauses.size(); ++attempt) {
        if (pauses[attempt].count() > 0) {
            co_await wait(pauses[attempt]);
        }
        const bool last = attempt + 1 == pauses.size();
        try {
            co_return co_await create();
        } catch (const APIError &error) {
            // Any other failure ends it at once; the last call's failure, whatever it is, is the answer (a
            // server error or a lost connection there must not read as "User not found").
            if (error.kind() != APIError::Kind::userNotFound || last) {
                throw;
            }
        }
    }
    throw APIError::userNotFound(); // not reached: the last attempt returns or throws
}

} // namespace tarnwick

#include "moc_AuthService.cpp"
