#include "service/ReplyOwner.h"

#include "service/DecodingError.h"
#include "service/NetworkError.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>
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

// Whether a finished reply holds less than its Content-Length promised. Qt may finish a reply without an
// error when the peer closes the connection while the body is still coming (it takes the close for the end
// of a body of unknown length). A reply Qt decompressed has no Content-Length left to compare with.
bool isCutShort(const QNetworkReply &reply) {
    const QVariant declared = reply.header(QNetworkRequest::ContentLengthHeader);
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // These answers have no body, whatever length they name.
    const bool bodiless =
        status < 200 || status == 204 || status == 304 || reply.operation() == QNetworkAccessManager::HeadOperation;
    return declared.isValid() && !bodiless && reply.bytesAvailable() < declared.toLongLong();
}

// Whether the reply has finished or is about to: Qt sets an error (an HTTP failure status, say) just before
// it finishes a reply, and aborting it then would set a second one, which Qt refuses with a warning.
bool isFinishing(const QNetworkReply &reply) {
    return reply.isFinished() || reply.error() != QNetworkReply::NoError;
}

// Why a reply was aborted from here, if it was.
struct Stopped {
    bool deadline = false;
    bool tooLarge = false;
};

[[noreturn]] void throwCancelled() {
    throw NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("The request was cancelled."));
}

QString secondsText(std::chrono::milliseconds duration) {
    return QString::number(double(duration.count()) / 1000.0);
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

QCoro::Task<ReplyOwner::Answer> ReplyOwner::answer(QNetworkReply *started, Limits limits) {
    QPointer<ReplyOwner> self(this);
    QPointer<QNetworkReply> reply(started);
    inFlight_.push_back(reply);
    // Both watchers live as long as the reply: nothing is left behind once it is gone.
    const auto stopped = std::make_shared<Stopped>();
    auto *deadline = new QTimer(started);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, started, [started, stopped] {
        if (!isFinishing(*started)) {
            stopped->deadline = true;
            started->abort();
        }
    });
    deadline->start(limits.deadline);
    // The body waits unread in the reply until it has finished, so what it holds is what has come.
    const qint64 maxBodyBytes = limits.maxBodyBytes;
    QObject::connect(started, &QNetworkReply::readyRead, started, [started, stopped, maxBodyBytes] {
        if (!stopped->tooLarge && started->bytesAvailable() > maxBodyBytes) {
            stopped->tooLarge = true;
            // Not from inside the reply's own signal; whatever comes meanwhile is dropped with the reply.
            QMetaObject::invokeMethod(
                started,
                [started] {
                    if (!isFinishing(*started)) {
                        started->abort();
                    }
                },
                Qt::QueuedConnection);
        }
    });
    co_await reply.data();
    const bool ownerGone = !self || self->destroying_;
    if (!ownerGone) {
        std::erase_if(self->inFlight_, [&](const QPointer<QNetworkReply> &held) { return !held || held == reply; });
    }
    if (!reply) {
        throwCancelled();
    }
    // Resumed from inside the reply's finished signal: it is deleted only once that has returned.
    reply->deleteLater();
    deadline->stop();
    if (stopped->tooLarge || reply->bytesAvailable() > maxBodyBytes) {
        throw DecodingError(DecodingError::Kind::tooLarge, {},
                            QStringLiteral("more than %1 bytes").arg(QString::number(maxBodyBytes)));
    }
    if (stopped->deadline) {
        throw NetworkError(QNetworkReply::TimeoutError,
                           QStringLiteral("The request did not finish within %1 s.").arg(secondsText(limits.deadline)));
    }
    // Aborted as its owner went, or by its caller: closed, whatever status Qt had set just before (a reply that was
    // finishing with an error status when the owner went), so nothing of it is read.
    if (ownerGone || !reply->isOpen()) {
        throwCancelled();
    }
    // A status with an error outside the ones Qt maps statuses to is a transfer that broke off (a body cut
    // short included): that is no answer, however it began.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && isHttpAnswer(reply->error()) && isCutShort(*reply)) {
        throw NetworkError(QNetworkReply::RemoteHostClosedError,
                           QStringLiteral("The connection closed before the whole reply arrived."));
    }
    if (status.isValid() && isHttpAnswer(reply->error())) {
        Answer answered{true, status.toInt(), reply->readAll(), std::nullopt, {}};
        if (reply->hasRawHeader("Retry-After")) {
            answered.retryAfter = reply->rawHeader("Retry-After");
        }
        for (const QNetworkReply::RawHeaderPair &header : reply->rawHeaderPairs()) {
            answered.headers.append(header);
        }
        co_return answered;
    }
    if (reply->error() != QNetworkReply::NoError) {
        throw NetworkError::fromReply(*reply);
    }
    co_return Answer{false, 0, reply->readAll(), std::nullopt, {}};
}

std::optional<QByteArray> ReplyOwner::Answer::header(const QByteArray &name) const {
    for (const auto &[headerName, value] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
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
