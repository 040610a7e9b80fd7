#include "quota/AnthropicAPIClient.h"

#include "quota/AnthropicAPIError.h"
#include "service/DebugLog.h"
#include "service/DecodingError.h"
#include "service/NetworkError.h"
#include "service/NetworkSession.h"
#include "service/ServiceConfig.h"
#include "service/WireJson.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

#include <cmath>
#include <utility>

namespace tarnwick {

namespace {

const QChar emDash(0x2014);

bool isSpaceOrTab(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimmedOfSpacesAndTabs(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isSpaceOrTab(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// The token as sent: trimmed of spaces and tabs only. Any control character left (a line break, say) could add
// headers of its own, so it stops the request; the error never holds the token.
QString bearerToken(const QString &accessToken) {
    const QString token = trimmedOfSpacesAndTabs(accessToken);
    for (const QChar c : token) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f) {
            throw NetworkError::invalidRequest(
                QStringLiteral("the Authorization header would hold a control character"));
        }
    }
    return token;
}

// Errors Qt reports for an answer that did arrive with an HTTP status (it maps statuses to these); any other
// error with a status means the transfer broke off, or a redirect was refused.
bool isHttpAnswer(QNetworkReply::NetworkError error) {
    const int code = int(error);
    return error == QNetworkReply::NoError || error == QNetworkReply::ProxyAuthenticationRequiredError ||
           (code >= 201 && code <= 299) || error == QNetworkReply::ProtocolInvalidOperationError ||
           (code >= 401 && code <= 499);
}

// A log line without the token, should a reply ever echo it back.
QString withoutToken(QString line, const QString &token) {
    if (!token.isEmpty()) {
        line.replace(token, QStringLiteral("[redacted]"));
    }
    return line;
}

QString decodeFailureLine(const QByteArray &body, const DecodingError &error) {
    try {
        const wire::Json json = wire::parse(body);
        if (json.is_object()) {
            QStringList keys;
            for (const auto &item : json.items()) {
                keys.append(QString::fromStdString(item.key()));
            }
            keys.sort(); // nlohmann's objects are already in order; sorted here so the line never depends on it
            return QStringLiteral("Anthropic API decode failed ") + emDash + QStringLiteral(" response keys: [") +
                   keys.join(QStringLiteral(", ")) + QStringLiteral("], error: ") + error.userText();
        }
    } catch (const DecodingError &) {
        // Not JSON at all: the preview below.
    }
    return QStringLiteral("Anthropic API decode failed ") + emDash + QStringLiteral(" preview: ") +
           AnthropicAPIClient::bodyPreview(body).value_or(QStringLiteral("(binary)"));
}

QString httpFailureLine(int status, const std::optional<QByteArray> &retryAfter, const QByteArray &body) {
    QString line = QStringLiteral("Anthropic API HTTP ") + QString::number(status);
    if (retryAfter) {
        line += QStringLiteral(", retry-after=") + QString::fromLatin1(*retryAfter) + QLatin1Char('s');
    }
    return line + QLatin1Char(' ') + emDash + QStringLiteral(" body: ") +
           AnthropicAPIClient::bodyPreview(body).value_or(QStringLiteral("(empty)"));
}

} // namespace

// What came back: an HTTP answer with its status and Retry-After, or an answer of another protocol (status 0).
struct AnthropicAPIClient::Exchange {
    bool http = false;
    int status = 0;
    QByteArray body;
    std::optional<QByteArray> retryAfter;
};

QString AnthropicAPIClient::usagePath() {
    return QStringLiteral("/api/oauth/usage");
}

QByteArray AnthropicAPIClient::betaHeader() {
    return QByteArrayLiteral("oauth-2025-04-20");
}

QByteArray AnthropicAPIClient::userAgent() {
    return QByteArrayLiteral("claude-code/2.1.69");
}

AnthropicAPIClient::AnthropicAPIClient(QNetworkAccessManager *session, QObject *parent)
    : QObject(parent)
    , session_(session != nullptr ? session : sharedNetworkAccessManager()) {}

AnthropicAPIClient::~AnthropicAPIClient() {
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

void AnthropicAPIClient::setDebugLog(DebugLog &log) {
    log_ = &log;
}

QNetworkRequest AnthropicAPIClient::buildRequest(const QString &baseURL, const QString &accessToken) {
    const QString token = bearerToken(accessToken);
    QString base = baseURL;
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    const QUrl url(base + usagePath());
    if (!url.isValid() || url.host().isEmpty()) {
        throw NetworkError::invalidRequest(QStringLiteral("no valid URL for ") + usagePath());
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(int(requestTimeout.count()));
    // The token travels in a header: a redirect may only stay on the vendor's own origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + token.toUtf8());
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("anthropic-beta", betaHeader());
    request.setRawHeader("User-Agent", userAgent());
    return request;
}

std::optional<double> AnthropicAPIClient::parseRetryAfter(const QByteArray &value) {
    static const QRegularExpression decimal(
        QStringLiteral(R"(\A[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?\z)"));
    const QString text = trimmedOfSpacesAndTabs(QString::fromLatin1(value));
    if (!decimal.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds)) {
        return std::nullopt;
    }
    return seconds;
}

std::optional<QString> AnthropicAPIClient::bodyPreview(const QByteArray &body) {
    const QByteArray head = body.left(bodyPreviewBytes);
    // Stateless: a sequence cut off at the end counts as an error instead of waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(head);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

QCoro::Task<AnthropicAPIClient::Exchange> AnthropicAPIClient::exchange(QNetworkRequest request) {
    QPointer<AnthropicAPIClient> self(this);
    QPointer<QNetworkReply> reply(session_->get(request));
    inFlight_.push_back(reply);
    // The request's transfer time-out bounds this wait: Qt aborts a reply that moves no data for 10 s.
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
        Exchange answer{true, status.toInt(), reply->readAll(), std::nullopt};
        if (reply->hasRawHeader("Retry-After")) {
            answer.retryAfter = reply->rawHeader("Retry-After");
        }
        co_return answer;
    }
    if (reply->error() != QNetworkReply::NoError) {
        throw NetworkError::fromReply(*reply);
    }
    co_return Exchange{false, 0, reply->readAll(), std::nullopt};
}

QCoro::Task<AnthropicUsageResponse> AnthropicAPIClient::fetchUsage(QString accessToken) {
    const QPointer<DebugLog> log(log_ ? log_.data() : &DebugLog::shared());
    const QString token = trimmedOfSpacesAndTabs(accessToken);
    const QNetworkRequest request = buildRequest(ServiceConfig::vendorBaseURL(), accessToken);
    const Exchange answer = co_await exchange(request);

    if (answer.http && answer.status >= 200 && answer.status <= 299) {
        try {
            co_return AnthropicUsageResponse::decode(answer.body);
        } catch (const DecodingError &error) {
            if (log) {
                log->log(withoutToken(decodeFailureLine(answer.body, error), token));
            }
            throw;
        }
    }

    const int status = answer.http ? answer.status : 0;
    if (log) {
        log->log(withoutToken(httpFailureLine(status, answer.retryAfter, answer.body), token));
    }
    if (status == 429) {
        throw AnthropicAPIError::rateLimited(answer.retryAfter ? parseRetryAfter(*answer.retryAfter) : std::nullopt);
    }
    throw AnthropicAPIError::httpError(status);
}

} // namespace tarnwick
