#include "quota/AnthropicAPIClient.h"

#include "quota/AnthropicAPIError.h"
#include "service/DebugLog.h"
#include "service/DecodingError.h"
#include "service/NetworkError.h"
#include "service/NetworkSession.h"
#include "service/ReplyOwner.h"
#include "service/ServiceConfig.h"
#include "service/WireJson.h"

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
QByteArray bearerToken(const QString &accessToken) {
    return ReplyOwner::checkedHeaderValue(trimmedOfSpacesAndTabs(accessToken), "Authorization");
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

// replies_, the last member, goes first and aborts the replies in flight; their calls touch nothing of the
// client on their way out.
AnthropicAPIClient::~AnthropicAPIClient() = default;

void AnthropicAPIClient::setDebugLog(DebugLog &log) {
    log_ = &log;
}

QNetworkRequest AnthropicAPIClient::buildRequest(const QString &baseURL, const QString &accessToken) {
    const QByteArray token = bearerToken(accessToken);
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
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + token);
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

QCoro::Task<AnthropicUsageResponse> AnthropicAPIClient::fetchUsage(QString accessToken) {
    const QPointer<DebugLog> log(log_ ? log_.data() : &DebugLog::shared());
    const QString token = trimmedOfSpacesAndTabs(accessToken);
    const QNetworkRequest request = buildRequest(ServiceConfig::vendorBaseURL(), accessToken);
    // The transfer time-out and the deadline bound this wait; nothing of the client is touched after it.
    const ReplyOwner::Answer answer = co_await replies_.answer(session_->get(request), {requestDeadline_});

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

#include "moc_AnthropicAPIClient.cpp"
