#pragma once

#include "quota/AnthropicUsageResponse.h"
#include "service/ReplyOwner.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace tarnwick {

class DebugLog;

// Reads the Claude plan's usage from the vendor's OAuth usage endpoint (GET /api/oauth/usage on
// ServiceConfig::vendorBaseURL()) with the user's own Claude Code access token as bearer.
//
// fetchUsage() gives the decoded reply for a status from 200 to 299, and otherwise throws:
// - NetworkError, unchanged and without a log line, when no whole answer came (no connection, a body cut short,
//   the 10 s time-out of silence, the 10 s deadline of the whole exchange, cancellation, a redirect to another
//   origin), or when the token would have changed the request (a control character in it) and nothing was sent;
// - DecodingError, unchanged, for a 2xx body that is not a usage reply, after one "Anthropic API decode failed"
//   line; and without a line for a body past ReplyOwner::defaultMaxBodyBytes (tooLarge, the transfer aborted);
// - AnthropicAPIError::rateLimited for a 429 and AnthropicAPIError::httpError for any other status (0 for a
//   reply that is not HTTP), after one "Anthropic API HTTP" line.
// No log line holds the token.
//
// Main thread only. The client keeps nothing between calls; it owns its replies in flight, and destroying it
// aborts them (their calls end with a NetworkError). The session must outlive the client.
class AnthropicAPIClient : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds requestTimeout{std::chrono::seconds(10)};
    // One refresh at a time: a reply trickling in must not hold up every later one.
    static constexpr std::chrono::milliseconds defaultRequestDeadline{std::chrono::seconds(10)};
    // How much of a reply body a log line shows.
    static constexpr qsizetype bodyPreviewBytes = 300;

    static QString usagePath();     // "/api/oauth/usage"
    static QByteArray betaHeader(); // the "anthropic-beta" value, "oauth-2025-04-20"
    static QByteArray userAgent();  // Claude Code's own user agent, not the app's

    // `session` is the app's shared manager (sharedNetworkAccessManager()) unless another is given.
    explicit AnthropicAPIClient(QNetworkAccessManager *session = nullptr, QObject *parent = nullptr);
    ~AnthropicAPIClient() override;

    QNetworkAccessManager *session() const { return session_; }
    // The overall bound of each request (defaultRequestDeadline unless set); read as a request is sent.
    std::chrono::milliseconds requestDeadline() const { return requestDeadline_; }
    void setRequestDeadline(std::chrono::milliseconds deadline) { requestDeadline_ = deadline; }

    // Where the log lines go: DebugLog::shared() unless set. The log must outlive the client's calls.
    void setDebugLog(DebugLog &log);

    QCoro::Task<AnthropicUsageResponse> fetchUsage(QString accessToken);

    // The request fetchUsage() sends to `baseURL` (no trailing slash). The token is trimmed of spaces and tabs
    // at both ends; a token holding any other control character throws NetworkError (invalid request).
    static QNetworkRequest buildRequest(const QString &baseURL, const QString &accessToken);
    // A "Retry-After" value as seconds: a finite decimal number after trimming spaces and tabs; none for anything
    // else (an HTTP date included).
    static std::optional<double> parseRetryAfter(const QByteArray &value);
    // The first bodyPreviewBytes of `body` as UTF-8 text; none when those bytes are not valid UTF-8 (also when
    // the cut falls inside a character).
    static std::optional<QString> bodyPreview(const QByteArray &body);

private:
    QNetworkAccessManager *session_;
    QPointer<DebugLog> log_;
    std::chrono::milliseconds requestDeadline_ = defaultRequestDeadline;
    ReplyOwner replies_; // last: destroyed first, it aborts the replies in flight
};

} // namespace tarnwick
