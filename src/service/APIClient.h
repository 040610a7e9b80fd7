#pragma once

#include "service/APNsDeviceRequest.h"
#include "service/CreateAPIKeyResponse.h"
#include "service/Instance.h"
#include "service/InstanceStatusResponse.h"
#include "service/NotificationCountResponse.h"
#include "service/QuotaResponse.h"
#include "service/RealtimeResponse.h"
#include "service/ReplyOwner.h"
#include "service/StatusResponse.h"
#include "service/WireJson.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkRequest;

namespace tarnwick {

class DebugLog;

namespace platform {
class Preferences;
}

// The client of the service's REST API: one asynchronous call per endpoint, each building one request, sending
// it through the app's shared HTTP session, checking the status and decoding the JSON reply. Owners make one
// whenever they need it, with the service API base URL (ServiceConfig::apiBaseURL()) and an optional API key,
// and keep it as long as they need it. The client holds no state beyond its replaceable key: no cache, no
// retries (the callers decide on those).
//
// Every request has a 60 s transfer time-out (silence), a 60 s deadline (the whole exchange, however slowly the
// bytes come) and a reply body of at most ReplyOwner::defaultMaxBodyBytes. Its headers are "Content-Type:
// application/json", the app's "User-Agent" and then its authentication header, in that order:
// - client key: "x-api-key" with apiKey() when there is one, otherwise no key header at all;
// - given key: "x-api-key" with the key the caller passes;
// - bearer: "Authorization: Bearer " and the id token the caller passes.
//
// What a call throws:
// - NetworkError, unchanged and without a log line, when no whole answer came (no connection, lost connection,
//   a body cut short whatever the status, time-out, deadline, the client destroyed meanwhile), or when the
//   request was refused before sending because an id, header value or method would have changed what it asks for;
// - APIError::httpError for an answer outside 200 to 299 (status 0 when the answer was not an HTTP answer),
//   APIError::userNotFound for a 404 of key creation; CommunityAPIError from the community calls;
// - DecodingError, unchanged, for a reply that is not the record it should be, or a body past the size limit
//   (tooLarge, the transfer aborted then).
//
// Key ids, target ids, instance ids and submission ids are percent-encoded (encodePathComponent()) where they
// enter a path or a query, so an id holding "/", "?" or "#" cannot change the request; an id that is empty,
// "." or ".." is refused for a path.
//
// Main thread only. The client owns its replies in flight: destroying it aborts them, and their calls end with
// a NetworkError (OperationCanceledError). The session must outlive the client.
class APIClient : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds requestTimeout{std::chrono::seconds(60)};
    static constexpr std::chrono::milliseconds defaultRequestDeadline{std::chrono::seconds(60)};

    // The value of the status call's "X-Tarnwick-Screensaver" header, or none to send no such header.
    using ScreensaverProbe = std::function<std::optional<QString>()>;

    // `baseURL` without a trailing slash (one is dropped if given); `session` is the app's shared manager
    // (sharedNetworkAccessManager()) unless another is given. The instance status goes to
    // ServiceConfig::ingestBaseURL() as it reads when the client is made.
    explicit APIClient(QString baseURL, std::optional<QString> apiKey = std::nullopt,
                       QNetworkAccessManager *session = nullptr, QObject *parent = nullptr);
    ~APIClient() override;

    const QString &baseURL() const { return baseURL_; }
    const QString &ingestBaseURL() const { return ingestBaseURL_; }
    QNetworkAccessManager *session() const { return session_; }

    // The key of the client-key calls; read by each request as it is built.
    const std::optional<QString> &apiKey() const { return apiKey_; }
    void setApiKey(std::optional<QString> apiKey) { apiKey_ = std::move(apiKey); }

    // The overall bound of each request (defaultRequestDeadline unless set); read as a request is sent.
    std::chrono::milliseconds requestDeadline() const { return requestDeadline_; }
    void setRequestDeadline(std::chrono::milliseconds deadline) { requestDeadline_ = deadline; }

    // Where the log lines go: DebugLog::shared() unless set. The log must outlive the client's calls.
    void setDebugLog(DebugLog &log);
    // How the status call learns its saver header: defaultScreensaverHeader() unless set.
    void setScreensaverProbe(ScreensaverProbe probe);

    // POST /v1/usage/quota with the given key. `payload` is the Claude quota snapshot, encoded whole by its own
    // to_json (the record converts to JSON implicitly). Logs "Failed POST /v1/usage/quota: HTTP <status>".
    QCoro::Task<void> postQuotaSnapshot(nlohmann::json payload, QString apiKey);
    // POST /v1/usage/claude-login with the given key and the Claude sign-in report. No log lines.
    QCoro::Task<void> postClaudeLogin(nlohmann::json payload, QString apiKey);
    // GET /v1/usage/quota with the client key.
    QCoro::Task<QuotaResponse> fetchQuota();
    // GET /v1/usage/realtime with the client key.
    QCoro::Task<RealtimeResponse> fetchRealtime();
    // GET /v1/usage/status with the client key and the saver header.
    QCoro::Task<StatusResponse> fetchStatus();
    // POST /v1/api-keys with a bearer id token; a 404 throws APIError::userNotFound. No log lines.
    QCoro::Task<CreateAPIKeyResponse> createAPIKey(QString label, QString idToken,
                                                   std::optional<QString> sourceType = std::nullopt);
    // GET /v1/api-keys with a bearer id token: the account's keys.
    QCoro::Task<std::vector<Instance>> listAPIKeys(QString idToken);
    // PATCH /v1/api-keys/<id> with {"label": label} and a bearer id token.
    QCoro::Task<void> updateAPIKey(QString id, QString label, QString idToken);
    // POST /v1/api-keys/<id>/merge with {"target_id": targetID} and a bearer id token.
    QCoro::Task<void> mergeAPIKey(QString id, QString targetID, QString idToken);
    // DELETE /v1/api-keys/<id> with the client key.
    QCoro::Task<void> deleteAPIKey(QString id);
    // GET /v1/usage/quota?instance_id=<id> with the given key: the quota of one instance. Its error path is
    // "/v1/usage/quota", without the query.
    QCoro::Task<QuotaResponse> fetchQuota(QString apiKey, QString instanceID);
    // POST /v1/usage/quota with the given key and the Codex quota snapshot. Logs
    // "Failed POST /v1/usage/quota (codex): HTTP <status>".
    QCoro::Task<void> postCodexQuotaSnapshot(nlohmann::json payload, QString apiKey);
    // GET /v1/notifications/count with the client key.
    QCoro::Task<NotificationCountResponse> fetchNotificationCount();
    // PUT /v1/notifications/read-all with the client key and no body.
    QCoro::Task<void> markAllNotificationsRead();
    // `method` ("PUT" registers, "DELETE" unregisters) on /v1/devices/apns with the client key. The log names
    // the push environment, never the device token.
    QCoro::Task<void> sendDevice(APNsDeviceRequest request, QByteArray method);
    // GET /v1/instance/status on the ingest base URL with the given key.
    QCoro::Task<InstanceStatusResponse> fetchInstanceStatus(QString apiKey);

    // The community calls. `path` begins with "/" and is appended to the base URL; the client key
    // authenticates; `body` is sent as it is. Returns the reply body for a status from 200 to 299 (logging
    // "OK <method> <path>"); any other status, or an answer that is not HTTP (status 0), logs
    // "Failed <method> <path>: HTTP <status>" and throws CommunityAPIError with the refusal body's "error" and
    // "field" (both absent when the body is not such a JSON object).
    QCoro::Task<QByteArray> send(QString path, QByteArray method, std::optional<QByteArray> body = std::nullopt);

    // The community library's own records travel through these: their bodies convert to JSON by their own
    // to_json, and the reply types are named by the caller and decoded by their own from_json
    // (e.g. submitAgent<AgentSubmissionReceipt>(body)).
    // POST /v1/agents/submissions.
    template <typename Receipt> QCoro::Task<Receipt> submitAgent(nlohmann::json body);
    // PUT /v1/agents/submissions/<id>, the id percent-encoded.
    template <typename Receipt> QCoro::Task<Receipt> updateSubmission(QString id, nlohmann::json body);
    // GET /v1/agents/submissions: a JSON array of submissions.
    template <typename Submission> QCoro::Task<std::vector<Submission>> listSubmissions();
    // POST /v1/agents/requests with {"text": text}.
    template <typename Receipt> QCoro::Task<Receipt> requestAgent(QString text);

    // Percent-encodes every character but the Unicode letters, marks and digits and "-" and "_", as the
    // upper-case %XX of its UTF-8 bytes. The empty text when `text` is not valid UTF-16 (a lone surrogate).
    static QString encodePathComponent(const QString &text);

    // The saver header for a saver installed at `installedSaver` and the app's own copy at `bundledSaver`
    // (either path empty: no such copy): "installed; style=" and the style stored under "screensaverStyle"
    // when the installed one exists (a file or a folder), "not-installed" when only the app's copy exists,
    // none when neither does. The style is sent only when it is one of "matrix", "den", "dashboard" and
    // "leaderboard"; no stored text, another type or any other text sends "matrix".
    static std::optional<QString> screensaverHeader(const QString &installedSaver, const QString &bundledSaver,
                                                    const platform::Preferences &defaults);
    // screensaverHeader() for platform::Paths::installedSaver(), platform::Paths::bundledSaver() and the app's
    // preferences.
    static std::optional<QString> defaultScreensaverHeader();

private:
    struct Call;

    Call serviceCall(const QString &path, const QByteArray &method) const;
    Call keyedCall(const QString &path, const QByteArray &method, QString apiKey) const;
    Call bearerCall(const QString &path, const QByteArray &method, QString idToken) const;
    Call loggedCall(const QString &path, const QByteArray &method) const;
    QCoro::Task<QByteArray> typed(Call call);
    QNetworkRequest buildRequest(const Call &call) const;
    QString updateSubmissionPath(const QString &id) const;

    QString baseURL_;
    std::optional<QString> apiKey_;
    QNetworkAccessManager *session_;
    QString ingestBaseURL_;
    QPointer<DebugLog> log_;
    ScreensaverProbe screensaverProbe_;
    std::chrono::milliseconds requestDeadline_ = defaultRequestDeadline;
    ReplyOwner replies_; // last: destroyed first, it aborts the replies in flight
};

template <typename Receipt> QCoro::Task<Receipt> APIClient::submitAgent(nlohmann::json body) {
    const QByteArray bytes =
        co_await send(QStringLiteral("/v1/agents/submissions"), QByteArrayLiteral("POST"), wire::encode(body));
    co_return wire::decodeReply<Receipt>(bytes);
}

template <typename Receipt> QCoro::Task<Receipt> APIClient::updateSubmission(QString id, nlohmann::json body) {
    const QByteArray encoded = wire::encode(body);
    const QByteArray bytes = co_await send(updateSubmissionPath(id), QByteArrayLiteral("PUT"), encoded);
    co_return wire::decodeReply<Receipt>(bytes);
}

template <typename Submission> QCoro::Task<std::vector<Submission>> APIClient::listSubmissions() {
    const QByteArray bytes = co_await send(QStringLiteral("/v1/agents/submissions"), QByteArrayLiteral("GET"));
    co_return wire::listOf<Submission>(wire::parse(bytes));
}

template <typename Receipt> QCoro::Task<Receipt> APIClient::requestAgent(QString text) {
    const QByteArray body = wire::encode(nlohmann::json{{"text", text.toStdString()}});
    const QByteArray bytes = co_await send(QStringLiteral("/v1/agents/requests"), QByteArrayLiteral("POST"), body);
    co_return wire::decodeReply<Receipt>(bytes);
}

} // namespace tarnwick
