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
#include "service/PreferenceKeys.h"
#include "service/ReplyOwner.h"
#include "service/ServiceConfig.h"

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

// A failure line of the error's own text after `prefix`: "Failed /v1/usage/status: 404 Not Found on ...".
std::function<QString(const APIError &)> describedFailure(QString prefix) {
    return [prefix = std::move(prefix)](const APIError &error) { return prefix + error.userText(); };
}

// A failure line of the status alone after `prefix`: "Failed POST /v1/usage/quota: HTTP 500".
std::function<QString(const APIError &)> statusFailure(QString prefix) {
    return [prefix = std::move(prefix)](const APIError &error) { return prefix + QString::number(error.statusCode()); };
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

// One call: where it goes, how it authenticates, what it sends, which log lines it writes and what a failed
// answer throws.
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
    // The community calls: a failed answer throws CommunityAPIError with the refusal body instead of APIError.
    bool communityRefusal = false;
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

// replies_, the last member, goes first and aborts the replies in flight; their calls touch nothing of the
// client on their way out.
APIClient::~APIClient() = default;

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
            request.setRawHeader("x-api-key", ReplyOwner::checkedHeaderValue(*apiKey_, "x-api-key"));
        }
        break;
    case Auth::givenKey:
        request.setRawHeader("x-api-key", ReplyOwner::checkedHeaderValue(call.credential, "x-api-key"));
        break;
    case Auth::bearer:
        request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") +
                                                  ReplyOwner::checkedHeaderValue(call.credential, "Authorization"));
        break;
    }
    if (call.screensaver) {
        request.setRawHeader("X-Tarnwick-Screensaver",
                             ReplyOwner::checkedHeaderValue(*call.screensaver, "X-Tarnwick-Screensaver"));
    }
    return request;
}

QCoro::Task<QByteArray> APIClient::typed(Call call) {
    const QPointer<DebugLog> log(log_ ? log_.data() : &DebugLog::shared());
    const QNetworkRequest request = buildRequest(call);
    if (call.beforeLine && log) {
        log->log(*call.beforeLine);
    }
    // Nothing of the client is touched after this wait: destroying it ends the wait.
    const ReplyOwner::Answer answer =
        co_await replies_.answer(dispatch(session_, request, call.method, call.body), {requestDeadline_});
    const int status = answer.http ? answer.status : 0;
    if (answer.http && status >= 200 && status <= 299) {
        if (call.successLine && log) {
            log->log(*call.successLine);
        }
        co_return answer.body;
    }
    if (call.userNotFoundOn404 && status == 404) {
        throw APIError::userNotFound();
    }
    const APIError error = APIError::httpError(status, call.path);
    if (call.failureLine && log) {
        log->log(call.failureLine(error));
    }
    if (call.communityRefusal) {
        const Refusal refusal = Refusal::decode(answer.body);
        throw CommunityAPIError(status, refusal.error, refusal.field);
    }
    throw error;
}

// A call to the API base URL with the client key and no log lines.
APIClient::Call APIClient::serviceCall(const QString &path, const QByteArray &method) const {
    Call call;
    call.base = baseURL_;
    call.path = path;
    call.method = method;
    return call;
}

// A call with the key the caller passed, and no log lines.
APIClient::Call APIClient::keyedCall(const QString &path, const QByteArray &method, QString apiKey) const {
    Call call = serviceCall(path, method);
    call.auth = Auth::givenKey;
    call.credential = std::move(apiKey);
    return call;
}

// A call with the id token the caller passed as bearer, and no log lines.
APIClient::Call APIClient::bearerCall(const QString &path, const QByteArray &method, QString idToken) const {
    Call call = serviceCall(path, method);
    call.auth = Auth::bearer;
    call.credential = std::move(idToken);
    return call;
}

// Most calls log "OK <path>" when they succeed and "Failed <path>: " with the error when they fail.
APIClient::Call APIClient::loggedCall(const QString &path, const QByteArray &method) const {
    Call call = serviceCall(path, method);
    call.successLine = QStringLiteral("OK ") + path;
    call.failureLine = describedFailure(QStringLiteral("Failed ") + path + QStringLiteral(": "));
    return call;
}

QCoro::Task<void> APIClient::postQuotaSnapshot(nlohmann::json payload, QString apiKey) {
    Call call = keyedCall(QStringLiteral("/v1/usage/quota"), "POST", std::move(apiKey));
    call.body = wire::encode(payload);
    call.failureLine = statusFailure(QStringLiteral("Failed POST /v1/usage/quota: HTTP "));
    co_await typed(std::move(call));
}

QCoro::Task<void> APIClient::postClaudeLogin(nlohmann::json payload, QString apiKey) {
    Call call = keyedCall(QStringLiteral("/v1/usage/claude-login"), "POST", std::move(apiKey));
    call.body = wire::encode(payload);
    co_await typed(std::move(call));
}

QCoro::Task<QuotaResponse> APIClient::fetchQuota() {
    co_return QuotaResponse::decode(co_await typed(loggedCall(QStringLiteral("/v1/usage/quota"), "GET")));
}

QCoro::Task<RealtimeResponse> APIClient::fetchRealtime() {
    co_return RealtimeResponse::decode(co_await typed(loggedCall(QStringLiteral("/v1/usage/realtime"), "GET")));
}

QCoro::Task<StatusResponse> APIClient::fetchStatus() {
    Call call = loggedCall(QStringLiteral("/v1/usage/status"), "GET");
    call.screensaver = screensaverProbe_ ? screensaverProbe_() : defaultScreensaverHeader();
    const QByteArray body = co_await typed(std::move(call));
    co_return StatusResponse::decode(body);
}

QCoro::Task<CreateAPIKeyResponse> APIClient::createAPIKey(QString label, QString idToken,
                                                          std::optional<QString> sourceType) {
    Call call = bearerCall(QStringLiteral("/v1/api-keys"), "POST", std::move(idToken));
    call.body = CreateAPIKeyRequest{std::move(label), std::move(sourceType)}.encode();
    call.userNotFoundOn404 = true;
    const QByteArray body = co_await typed(std::move(call));
    co_return CreateAPIKeyResponse::decode(body);
}

QCoro::Task<std::vector<Instance>> APIClient::listAPIKeys(QString idToken) {
    co_return Instance::decodeList(
        co_await typed(bearerCall(QStringLiteral("/v1/api-keys"), "GET", std::move(idToken))));
}

QCoro::Task<void> APIClient::updateAPIKey(QString id, QString label, QString idToken) {
    Call call = bearerCall(QStringLiteral("/v1/api-keys/") + pathSegment(id, QStringLiteral("the key id")), "PATCH",
                           std::move(idToken));
    call.body = wire::encode(nlohmann::json{{"label", label.toStdString()}});
    co_await typed(std::move(call));
}

QCoro::Task<void> APIClient::mergeAPIKey(QString id, QString targetID, QString idToken) {
    Call call = bearerCall(QStringLiteral("/v1/api-keys/") + pathSegment(id, QStringLiteral("the key id")) +
                               QStringLiteral("/merge"),
                           "POST", std::move(idToken));
    call.body = wire::encode(nlohmann::json{{"target_id", targetID.toStdString()}});
    co_await typed(std::move(call));
}

QCoro::Task<void> APIClient::deleteAPIKey(QString id) {
    Call call = serviceCall(QStringLiteral("/v1/api-keys/") + pathSegment(id, QStringLiteral("the key id")), "DELETE");
    co_await typed(std::move(call));
}

QCoro::Task<QuotaResponse> APIClient::fetchQuota(QString apiKey, QString instanceID) {
    const QString encoded = encodePathComponent(instanceID);
    if (encoded.isEmpty() && !instanceID.isEmpty()) {
        throw NetworkError::invalidRequest(QStringLiteral("the instance id is not valid text"));
    }
    Call call = keyedCall(QStringLiteral("/v1/usage/quota"), "GET", std::move(apiKey));
    call.query = QStringLiteral("?instance_id=") + encoded;
    const QByteArray body = co_await typed(std::move(call));
    co_return QuotaResponse::decode(body);
}

QCoro::Task<void> APIClient::postCodexQuotaSnapshot(nlohmann::json payload, QString apiKey) {
    Call call = keyedCall(QStringLiteral("/v1/usage/quota"), "POST", std::move(apiKey));
    call.body = wire::encode(payload);
    call.failureLine = statusFailure(QStringLiteral("Failed POST /v1/usage/quota (codex): HTTP "));
    co_await typed(std::move(call));
}

QCoro::Task<NotificationCountResponse> APIClient::fetchNotificationCount() {
    co_return NotificationCountResponse::decode(
        co_await typed(loggedCall(QStringLiteral("/v1/notifications/count"), "GET")));
}

QCoro::Task<void> APIClient::markAllNotificationsRead() {
    Call call = loggedCall(QStringLiteral("/v1/notifications/read-all"), "PUT");
    call.beforeLine = QStringLiteral("Marking all notifications read");
    co_await typed(std::move(call));
}

QCoro::Task<void> APIClient::sendDevice(APNsDeviceRequest request, QByteArray method) {
    const QString named = QString::fromLatin1(method) + QStringLiteral(" /v1/devices/apns");
    Call call = serviceCall(QStringLiteral("/v1/devices/apns"), method);
    call.body = request.encode();
    call.beforeLine = named + QStringLiteral(" (") + request.environment + QLatin1Char(')');
    call.successLine = QStringLiteral("OK ") + named;
    call.failureLine = describedFailure(QStringLiteral("Failed ") + named + QStringLiteral(": "));
    co_await typed(std::move(call));
}

QCoro::Task<InstanceStatusResponse> APIClient::fetchInstanceStatus(QString apiKey) {
    Call call = keyedCall(QStringLiteral("/v1/instance/status"), "GET", std::move(apiKey));
    call.base = ingestBaseURL_;
    const QByteArray body = co_await typed(std::move(call));
    co_return InstanceStatusResponse::decode(body);
}

QCoro::Task<QByteArray> APIClient::send(QString path, QByteArray method, std::optional<QByteArray> body) {
    const QString named = QString::fromLatin1(method) + QLatin1Char(' ') + path;
    Call call = serviceCall(path, method);
    call.body = std::move(body);
    call.successLine = QStringLiteral("OK ") + named;
    call.failureLine = statusFailure(QStringLiteral("Failed ") + named + QStringLiteral(": HTTP "));
    call.communityRefusal = true;
    co_return co_await typed(std::move(call));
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
        return QStringLiteral("installed; style=") + PreferenceKeys::screensaverStyle.choice(defaults);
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

#include "moc_APIClient.cpp"
