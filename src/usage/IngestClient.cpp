#include "usage/IngestClient.h"

#include "service/ClientPolicyService.h"
#include "service/DebugLog.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

#include <algorithm>
#include <utility>

namespace tarnwick {

namespace {

// A backstop above the transfer time-out: a server that trickles bytes forever still lets go.
constexpr std::chrono::milliseconds replyCeiling{10 * 60'000};

} // namespace

IngestClient::IngestClient(QNetworkAccessManager &network, ClientPolicyService &policy, QString baseUrl,
                           QObject *parent)
    : QObject(parent)
    , network_(network)
    , policy_(policy)
    , baseUrl_(std::move(baseUrl)) {}

IngestClient::~IngestClient() {
    abortAll();
}

bool IngestClient::policyAllowsSend(const QString &skipLine) const {
    if (policy_.isBlocked()) {
        DebugLog::shared().log(skipLine);
        return false;
    }
    return true;
}

std::optional<QUrl> IngestClient::urlFor(const QString &path) const {
    const QUrl url(baseUrl_ + path, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        return std::nullopt;
    }
    return url;
}

QCoro::Task<IngestReply> IngestClient::post(QString path, QString apiKey, std::optional<QByteArray> body) {
    IngestReply result;
    const std::optional<QUrl> url = urlFor(path);
    if (!url) {
        co_return result;
    }

    QNetworkRequest request(*url);
    request.setTransferTimeout(static_cast<int>(requestTimeout.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    // The key travels in a header: a redirect may not carry it to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    }
    request.setRawHeader(QByteArrayLiteral("x-api-key"), apiKey.toUtf8());

    QNetworkReply *reply = network_.post(request, body.value_or(QByteArray()));
    inFlight_.push_back(reply);
    QPointer<IngestClient> self(this);

    const bool finished = co_await qCoro(reply).waitForFinished(replyCeiling);
    if (!finished && !reply->isFinished()) {
        reply->abort();
    }

    if (self) {
        std::erase(self->inFlight_, reply);
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        result.outcome = IngestReply::Outcome::replied;
        result.status = status.toInt();
        // A reply aborted here (past the ceiling, or all of them as the app quits) is closed: nothing to read.
        if (reply->isOpen()) {
            result.body = reply->readAll();
        }
    } else if (reply->error() != QNetworkReply::NoError) {
        result.outcome = IngestReply::Outcome::noReply;
        result.errorText = reply->errorString();
    } else {
        // An answer that is not HTTP.
        result.outcome = IngestReply::Outcome::replied;
        result.body = reply->readAll();
    }
    reply->deleteLater();
    co_return result;
}

void IngestClient::abortAll() {
    // Taken out first: an aborted reply can resume its coroutine right here, and that must find nothing
    // left to remove.
    const std::vector<QNetworkReply *> replies = std::exchange(inFlight_, {});
    for (QNetworkReply *reply : replies) {
        reply->abort();
    }
}

} // namespace tarnwick

#include "moc_IngestClient.cpp"
