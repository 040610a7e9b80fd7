#include "service/ReplyOwner.h"

#include "service/NetworkError.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

namespace tarnwick {

namespace {

// Errors Qt reports for an answer that did arrive with an HTTP status (it maps statuses to these); any other
// error with a status means the transfer broke off after the status line, or a redirect was refused.
bool isHttpAnswer(QNetworkReply::NetworkError error) {
    const int code = int(error);
    return error == QNetworkReply::NoError || error == QNetworkReply::ProxyAuthenticationRequiredError ||
           (code >= 201 && code <= 299) || error == QNetworkReply::ProtocolInvalidOperationError ||
           (code >= 401 && code <= 499);
}

} // namespace

ReplyOwner::~ReplyOwner() {
    // Aborting finishes each reply at once, so its wait resumes with a NetworkError; destroying_ keeps those
    // waits from touching the list on their way out.
    destroying_ = true;
    const std::vector<QPointer<QNetworkReply>> replies = std::exchange(inFlight_, {});
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (reply) {
            reply->abort();
        }
    }
}

QCoro::Task<ReplyOwner::Answer> ReplyOwner::answer(QNetworkReply *started) {
    QPointer<ReplyOwner> self(this);
    QPointer<QNetworkReply> reply(started);
    inFlight_.push_back(reply);
    // The request's transfer time-out bounds this wait: Qt aborts a reply that moves no data for that long.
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
        Answer answered{true, status.toInt(), reply->readAll(), std::nullopt};
        if (reply->hasRawHeader("Retry-After")) {
            answered.retryAfter = reply->rawHeader("Retry-After");
        }
        co_return answered;
    }
    if (reply->error() != QNetworkReply::NoError) {
        throw NetworkError::fromReply(*reply);
    }
    co_return Answer{false, 0, reply->readAll(), std::nullopt};
}

QByteArray ReplyOwner::checkedHeaderValue(const QString &value, const char *name) {
    for (const QChar c : value) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f) {
            throw NetworkError::invalidRequest(
                QStringLiteral("the %1 header would hold a control character").arg(QString::fromLatin1(name)));
        }
    }
    return value.toUtf8();
}

} // namespace tarnwick
