#include "service/APIClient.h"

#include "app/AppIdentity.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "service/APIError.h"
#include "service/CommunityAPIError.h"
#include "service/CreateAPIKeyRequest.h"
#include "service/DebugLog.h"
#include "service/NetworkError.h"
#include "service/NetworkSession.h"
#include "service/ServiceConfig.h"

#include <QCoroNetworkReply>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace tarnwick {

namespace {

enum class Auth {
    clientKey, // "x-api-key" with the client's key, when it has one
    givenKey,  // "x-api-key" with the key the caller passed
    bearer,    // "Authorization: Bearer <id token>"
};

// The refusal body of a community call: {"error": text, "field": text}, both optional. A body that is not such
// an object leaves both absent.
struct Refusal {
    std::optional<QString> error;
    std::optional<QString> field;

    static Refusal decode(const QByteArray &bytes) {
        try {
            const wire::Json json = wire::parse(bytes);
            wire::expectObject(json);
            return Refusal{wire::optional(json, "error", wire::text), wire::optional(json, "field", wire::text)};
        } catch (const DecodingError &) {
            return {};
        }
    }
};

QString describedFailure(const QString &prefix, const APIError &error) {
    return prefix + error.userText();
}

// Header values come from the keychain, the sign-in server and the preferences; one holding a line break could
// add headers of its own, so such a value stops the request. The value never appears in the error.
QByteArray headerValue(const QString &value, const char *name) {
    for (const QChar c : value) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f) {
            throw NetworkError::invalidRequest(
                QStringLiteral("the %1 header would hold a control character").arg(QString::fromLatin1(name)));
        }
    }
    return value.toUtf8();
}

bool isMethodToken(const QByteArray &method) {
    return !method.isEmpty() && std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// An id that becomes one path segment. Percent-encoding keeps "/", "?" and "#" from changing the request, but
// a URL parser still reads "%2E%2E" as "..", and an empty id would name the collection itself.
QString pathSegment(const QString &id, const QString &what) {
    const QString encoded = APIClient::encodePathComponent(id);
    if (encoded.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..")) {
        throw NetworkError::invalidRequest(what + QStringLiteral(" is not a usable path segment"));
    }
    return encoded;
}

// Errors Qt reports for an answer that did arrive with an HTTP status (it maps statuses to these); any other
// error with a status means the transfer broke off after the status line.
bool isHttpAnswer(QNetworkReply::NetworkError error) {
    const int code = int(error);
    return error == QNetworkReply::NoError || error == QNetworkReply::ProxyAuthenticationRequiredError ||
           (code >= 201 && code <= 299) || error == QNetworkReply::ProtocolInvalidOperationError ||
           (code >= 401 && code <= 499);
}

QNetworkReply *dispatch(QNetworkAccessManager *session, const QNetworkRequest &request, const QByteArray &method,
                        const std::optional<QByteArray> &body) {
    if (method == "GET" && !body) {
        return session->get(request);
    }
    if (method == "DELETE" && !body) {
        return session->deleteResource(request);
    }
    if (method == "POST") {
        return session->post(request, body.value_or(QByteArray()));
    }
    if (method == "PUT") {
        return session->put(request, body.value_or(QByteArray()));
    }
    return body ? session->sendCustomRequest(request, method, *body) : session->sendCustomRequest(request, method);
}

} // namespace

// One typed call: where it goes, how it authenticates, what it sends and which log lines it writes.
struct APIClient::Call {
    QString base;
    QString path;  // as sent, and as errors and log lines name it; no query
    QString query; // empty, or "?" and the query
    QByteArray method;
    Auth auth = Auth::clientKey;
    QString credential; // the given key or the id token
    std::optional<QByteArray> body;
    std::optional<QString> screensaver;
    std::optional<QString> beforeLine;
    std::optional<QString> successLine;
    std::function<QString(const APIError &)> failureLine; // empty: no line
    bool userNotFoundOn404 = false;
};

// What came back: an HTTP answer with its status, or an answer of another protocol (status 0).
struct APIClient::Exchange {
    bool http = false;
    int status = 0;
    QByteArray body;
};

APIClient::APIClient(QString baseURL, std::optional<QString> apiKey, QNetworkAccessManager *session, QObject *parent)
    : QObject(parent)
    , baseURL_(std::move(baseURL))
    , apiKey_(std::move(apiKey))
    , session_(session != nullptr ? session : sharedNetworkAccessManager())
    , ingestBaseURL_(ServiceConfig::ingestBaseURL()) {
    while (baseURL_.endsWith(QLatin1Char('/'))) {
        baseURL_.chop(1);
    }
}

APIClient::~APIClient() {
    // Aborting finishes each reply at once, so its call resumes with a NetworkError; destroying_ keeps those
    // calls from touching the client on their way out.
    destroying_ = true;
    const std::vector<QPointer<QNetworkReply>> replies = std::exchange(inFlight_, {});
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (reply) {
            reply->abort();
        }
    }
}

void APIClient::setDebugLog(DebugLog &log) {
    log_ = &log;
}

void APIClient::setScreensaverProbe(ScreensaverProbe probe) {
    screensaverProbe_ = std::move(probe);
}

QNetworkRequest APIClient::buildRequest(const Call &call) const {
    if (!isMethodToken(call.method)) {
        throw NetworkError::invalidRequest(QStringLiteral("the method is not an HTTP method name"));
    }
    const QUrl url(call.base + call.path + call.query);
    if (!call.path.startsWith(QLatin1Char('/')) || !url.isValid()) {
        throw NetworkError::invalidRequest(QStringLiteral("no valid URL for ") + call.path);
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(int(requestTimeout.count()));
    // The key and the id token travel as headers: a redirect may only stay on the service's own origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("User-Agent", AppIdentity::userAgent().toUtf8());
    switch (call.auth) {
    case Auth::clientKey:
        if (apiKey_) {
            request.setRawHeader("x-api-key", headerValue(*apiKey_, "x-api-key"));
        }
        break;
    case Auth::givenKey:
        request.setRawHeader("x-api-key", headerValue(call.credential, "x-api-key"));
        break;
    case Auth::bearer:
        request.setRawHeader("Authorization",
                             QByteArrayLiteral("Bearer ") + headerValue(call.credential, "Authorization"));
        break;
    }
    if (call.screensaver) {
        request.setRawHeader("X-Tarnwick-Screensaver", headerValue(*call.screensaver, "X-Tarnwick-Screensaver"));
    }
    return request;
}

QCoro::Task<APIClient::Exchange> APIClient::exchange(QNetworkRequest request, QByteArray method,
                                                     std::optional<QByteArray> body) {
    QPointer<APIClient> self(this);
    QPointer<QNetworkReply> reply(dispatch(session_, request, method, body));
    inFlight_.push_back(reply);
    // The request's transfer time-out bounds this wait: Qt aborts a reply that moves no data for 60 s.
    co_await reply.data();
    if (self && !self->destroying_) {
        std::erase_if(self->inFlight_, [&](const QPointer<QNetworkReply> &held) { return !held || held == reply; });
    }
    if (!reply) {
        throw NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("The request was cancelled."));
    }
    // Resumed from inside the reply's finished signal: it is deleted only once that has returned.
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && isHttpAnswer(reply->error())) {
        co_return Exchange{true, status.toInt(), reply->readAll()};
    }
    if (reply->error() != QNetworkReply::NoError) {
        throw NetworkError::fromReply(*reply);
    }
    co_return Exchange{false, 0, reply->readAll()};
}

QCoro::Task<QByteArray> APIClient::typed(Call call) {
    const QPointer<DebugLog> log(log_ ? log_.data() : &DebugLog::shared());
    const QNetworkRequest request = buildRequest(call);
    if (call.beforeLine && log) {
        log->log(*call.beforeLine);
    }
    const Exchange exchanged = co_await exchange(request, call.method, call.body);
    const int status = exchanged.http ? exchanged.status : 0;
    if (exchanged.http && status >= 200 && status <= 299) {
        if (call.successLine && log) {
            log->log(*call.successLine);
        }
        co_return exchanged.body;
    }
    if (call.userNotFoundOn404 && status == 404) {
        throw APIError::userNotFound();
    }
    const APIError error = APIError::httpError(status, call.path);
    if (call.failureLine && log) {
        log->log(call.failureLine(error));
    }
    throw error;
}

QCoro::Task<void> APIClient::postQuotaSnapshot(nlohmann::json payload, QString apiKey) {
    Call call;
    call.base = baseURL_;
    call.path = QStringLiteral("/v1/usage/quota");
    call.method = "POST";
    call.auth = Auth::givenKey;
    call.credential = std::move(apiKey);
    call.body = wire::encode(payload);
    call.failureLine = [](const APIError &error) {
        return QStringLiteral("Failed POST /v1/usage/quota: HTTP ") + QString::number(error.statusCode());
    };
    co_await typed(std::move(call));
}

// Most calls log "OK <path>" when they succeed and "Failed <path>: " with the error when they fail.
APIClient::Call APIClient::loggedCall(const QString &path, const QByteArray &method) const {
    Call call;
    call.base = baseURL_;
    call.path = path;
    call.method = method;
    call.successLine = QStringLiteral("OK ") + path;
    call.failureLine = [path](const APIError &error) {
        return describedFailure(QStringLiteral("Failed ") + path + QStringLiteral(": "), error);
    };
    return call;
}

QCoro::Task<void> APIClient::postClaudeLogin(nlohmann::json payload, QString apiKey) {
    Call call;
    call.base = baseURL_;
    call.path = QStringLiteral("/v1/usage/claude-login");
    call.method = "POST";
    call.auth = Auth::givenKey;
    call.credential = std::move(apiKey);
    call.body = wire::encode(payload);
    co_await typed(std::move(call));
}

QCoro::Task<QuotaResponse> APIClient::fetchQuota() {
    Call call = loggedCall(QStringLiteral("/v1/usage/quota"), "GET");
    const QByteArray body = co_await typed(std::move(call));
    co_return QuotaResponse::decode(body);
}

QCoro::Task<RealtimeResponse> APIClient::fetchRealtime() {
    Call call = loggedCall(QStringLiteral("/v1/usage/realtime"), "GET");
    const QByteArray body = co_await typed(std::move(call));
    co_return RealtimeResponse::decode(body);
}

QCoro::Task<StatusResponse> APIClient::fetchStatus() {
    Call call = loggedCall(QStringLiteral("/v1/usage/status"), "GET");
    call.screensaver = screensaverProbe_ ? screensaverProbe_() : defaultScreensaverHeader();
    const QByteArray body = co_await typed(std::move(call));
    co_return StatusResponse::decode(body);
}

QCoro::Task<CreateAPIKeyResponse> APIClient::createAPIKey(QString label, QString idToken,
                                                          std::optional<QString> sourceType) {
    Call call;
    call.base = baseURL_;
    call.path = QStringLiteral("/v1/api-keys");
    call.method = "POST";
    call.auth = Auth::bearer;
    call.credential = std::move(idToken);
    call.body = CreateAPIKeyRequest{std::move(label), std::move(sourceType)}.encode();
    call.userNotFoundOn404 = true;
    const QByteArray body = co_await typed(std::move(call));
    co_return CreateAPIKeyResponse::decode(body);
}

QCoro::Task<std::vector<Instance>> APIClient::listAPIKeys(QString idToken) {
    Call call;
    call.base = baseURL_;
    call.path = QStringLiteral("/v1/api-keys");
    call.method = "GET";
    call.auth = Auth::bearer;
    call.credential = std::move(idToken);
    const QByteArray body = co_await typed(std::move(call));
    co_return Instance::decodeList(body);
}

QCoro::Task<void> APIClient::updateAPIKey(QString id, QString label, QString idToken) {
    Call call;
    call.base = baseURL_;
    call.path = QStringLiteral("/v1/api-keys/") + pathSegment(id, QStringLiteral("the key id"));
    call.method = "PATCH";
    call.auth = Auth::bearer;
    call.credential = std::move(idToken);
    call.body = wire::encode(nlohmann::json{{"label", label.toStdString()}});
    co_await typed(std::move(call));
}

QCoro::Task<void> APIClient::mergeAPIKey(QString id, QString targetID, QString idToken) {
    Call call;
    call.base = baseURL_;
    call.path =
        QStringLiteral("/v1/api-keys/") + pathSegment(id, QStringLiteral("the key id")) + QStringLiteral("/merge");
    call.method = "POST";
    call.auth = Auth::bearer;
    call.credential = std::move(idToken);
    call.body = wire::encode(nlohmann::json{{"target_id", targetID.toStdString()}});
    co_await typed(std::move(call));
}

QCoro::Task<void> APIClient::deleteAPIKey(QString id) {
    Call call;
    call.base = baseURL_;
    call.path = QStringLiteral("/v1/api-keys/") + pathSegment(id, QStringLiteral("the key id"));
    call.method = "DELETE";
    co_await typed(std::move(call));
}

QCoro::Task<QuotaResponse> APIClient::fetchQuota(QString apiKey, QString instanceID) {
    const QString encoded = encodePathComponent(instanceID);
    if (encoded.isEmpty() && !instanceID.isEmpty()) {
        throw NetworkError::invalidRequest(QStringLiteral("the instance id is not valid text"));
    }
    Call call;
    call.base = baseURL_;
    call.path = QStringLiteral("/v1/usage/quota");
    call.query = QStringLiteral("?instance_id=") + encoded;
    call.method = "GET";
    call.auth = Auth::givenKey;
    call.credential = std::move(apiKey);
    const QByteArray body = co_await typed(std::move(call));
    co_return QuotaResponse::decode(body);
}

QCoro::Task<void> APIClient::postCodexQuotaSnapshot(nlohmann::json payload, QString apiKey) {
    Call call;
    call.base = baseURL_;
    call.path = QStringLiteral("/v1/usage/quota");
    call.method = "POST";
    call.auth = Auth::givenKey;
    call.credential = std::move(apiKey);
    call.body = wire::encode(payload);
    call.failureLine = [](const APIError &error) {
        return QStringLiteral("Failed POST /v1/usage/quota (codex): HTTP ") + QString::number(error.statusCode());
    };
    co_await typed(std::move(call));
}

QCoro::Task<NotificationCountResponse> APIClient::fetchNotificationCount() {
    Call call = loggedCall(QStringLiteral("/v1/notifications/count"), "GET");
    const QByteArray body = co_await typed(std::move(call));
    co_return NotificationCountResponse::decode(body);
}

QCoro::Task<void> APIClient::markAllNotificationsRead() {
    Call call = loggedCall(QStringLiteral("/v1/notifications/read-all"), "PUT");
    call.beforeLine = QStringLiteral("Marking all notifications read");
    co_await typed(std::move(call));
}

QCoro::Task<void> APIClient::sendDevice(APNsDeviceRequest request, QByteArray method) {
    const QString verb = QString::fromLatin1(method);
    const QString path = QStringLiteral("/v1/devices/apns");
    Call call;
    call.base = baseURL_;
    call.path = path;
    call.method = method;
    call.body = request.encode();
    call.beforeLine = verb + QLatin1Char(' ') + path + QStringLiteral(" (") + request.environment + QLatin1Char(')');
    call.successLine = QStringLiteral("OK ") + verb + QLatin1Char(' ') + path;
    call.failureLine = [prefix = QStringLiteral("Failed ") + verb + QLatin1Char(' ') + path + QStringLiteral(": ")](
                           const APIError &error) { return describedFailure(prefix, error); };
    co_await typed(std::move(call));
}

QCoro::Task<InstanceStatusResponse> APIClient::fetchInstanceStatus(QString apiKey) {
    Call call;
    call.base = ingestBaseURL_;
    call.path = QStringLiteral("/v1/instance/status");
    call.method = "GET";
    call.auth = Auth::givenKey;
    call.credential = std::move(apiKey);
    const QByteArray body = co_await typed(std::move(call));
    co_return InstanceStatusResponse::decode(body);
}

QCoro::Task<QByteArray> APIClient::send(QString path, QByteArray method, std::optional<QByteArray> body) {
    const QPointer<DebugLog> log(log_ ? log_.data() : &DebugLog::shared());
    Call call;
    call.base = baseURL_;
    call.path = path;
    call.method = method;
    const QNetworkRequest request = buildRequest(call);
    const Exchange exchanged = co_await exchange(request, method, std::move(body));
    const int status = exchanged.http ? exchanged.status : 0;
    const QString verb = QString::fromLatin1(method);
    if (exchanged.http && status >= 200 && status <= 299) {
        if (log) {
            log->log(QStringLiteral("OK ") + verb + QLatin1Char(' ') + path);
        }
        co_return exchanged.body;
    }
    const Refusal refusal = Refusal::decode(exchanged.body);
    if (log) {
        log->log(QStringLiteral("Failed ") + verb + QLatin1Char(' ') + path + QStringLiteral(": HTTP ") +
                 QString::number(status));
    }
    throw CommunityAPIError(status, refusal.error, refusal.field);
}

QString APIClient::updateSubmissionPath(const QString &id) const {
    return QStringLiteral("/v1/agents/submissions/") + pathSegment(id, QStringLiteral("the submission id"));
}

QString APIClient::encodePathComponent(const QString &text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    QString encoded;
    encoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar unit = text.at(i);
        char32_t codePoint = unit.unicode();
        if (unit.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()) {
                return {};
            }
            codePoint = QChar::surrogateToUcs4(unit, text.at(i + 1));
            i += 2;
        } else if (unit.isLowSurrogate()) {
            return {};
        } else {
            ++i;
        }
        const QString character = QString::fromUcs4(&codePoint, 1);
        bool allowed = codePoint == U'-' || codePoint == U'_';
        switch (QChar::category(codePoint)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            allowed = true;
            break;
        default:
            break;
        }
        if (allowed) {
            encoded += character;
            continue;
        }
        for (const char byte : character.toUtf8()) {
            const auto value = static_cast<unsigned char>(byte);
            encoded += QLatin1Char('%');
            encoded += QLatin1Char(hex[value >> 4]);
            encoded += QLatin1Char(hex[value & 0x0f]);
        }
    }
    return encoded;
}

std::optional<QString> APIClient::screensaverHeader(const QString &installedSaver, const QString &bundledSaver,
                                                    const platform::Preferences &defaults) {
    if (!installedSaver.isEmpty() && QFileInfo::exists(installedSaver)) {
        static const QStringList designs = {QStringLiteral("matrix"), QStringLiteral("den"),
                                            QStringLiteral("dashboard"), QStringLiteral("leaderboard")};
        const std::optional<QString> stored = defaults.stringValue(QStringLiteral("screensaverStyle"));
        const QString style = stored && designs.contains(*stored) ? *stored : QStringLiteral("matrix");
        return QStringLiteral("installed; style=") + style;
    }
    if (!bundledSaver.isEmpty() && QFileInfo::exists(bundledSaver)) {
        return QStringLiteral("not-installed");
    }
    return std::nullopt;
}

std::optional<QString> APIClient::defaultScreensaverHeader() {
    return screensaverHeader(platform::Paths::installedSaver(), platform::Paths::bundledSaver(),
                             platform::Preferences::shared());
}

} // namespace tarnwick
