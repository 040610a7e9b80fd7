#include "service/SignedInClient.h"

#include "app/AppIdentity.h"
#include "service/NetworkSession.h"
#include "service/ReplyOwner.h"
#include "service/ServiceConfig.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <utility>

namespace tarnwick {

SignedInClient::Failure::Failure(Kind kind, int status)
    : kind_(kind)
    , status_(status)
    , what_(userText().toStdString()) {}

QString SignedInClient::Failure::userText() const {
    return kind_ == Kind::unauthorized ? QStringLiteral("unauthorized")
                                       : QStringLiteral("HTTP ") + QString::number(status_);
}

SignedInClient::SignedInClient(QNetworkAccessManager *session, QString baseURL, std::chrono::milliseconds timeout)
    : session_(session != nullptr ? session : sharedNetworkAccessManager())
    , baseURL_(baseURL.isEmpty() ? ServiceConfig::apiBaseURL() : std::move(baseURL))
    , timeout_(timeout)
    , replies_(std::make_unique<ReplyOwner>()) {
    while (baseURL_.endsWith(QLatin1Char('/'))) {
        baseURL_.chop(1);
    }
}

SignedInClient::~SignedInClient() {
    close();
}

// The operations waiting on replies resume while the replies are aborted here; closing_ tells them to stop without
// touching anything.
void SignedInClient::close() {
    closing_ = true;
    replies_.reset();
}

QCoro::Task<QByteArray> SignedInClient::get(QString path, QString idToken) {
    return request(QByteArrayLiteral("GET"), std::move(path), std::nullopt, std::move(idToken));
}

QCoro::Task<QByteArray> SignedInClient::request(QByteArray method, QString path, std::optional<QByteArray> body,
                                                QString idToken) {
    const QUrl url(baseURL_ + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty() || !session_ || !replies_) {
        throw Failure::http(0);
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout_.count()));
    // The id token travels as a header: a redirect may only stay on the service's own origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setRawHeader("Authorization",
                         QByteArrayLiteral("Bearer ") + ReplyOwner::checkedHeaderValue(idToken, "Authorization"));
    request.setRawHeader("User-Agent", AppIdentity::userAgent().toUtf8());
    QNetworkReply *reply = nullptr;
    if (body) {
        request.setRawHeader("Content-Type", "application/json");
        reply = session_->sendCustomRequest(request, method, *body);
    } else {
        reply = session_->get(request);
    }
    const ReplyOwner::Answer answer = co_await replies_->answer(reply, {timeout_});
    if (!answer.http) {
        throw Failure::http(0);
    }
    if (answer.status == 401 || answer.status == 403) {
        throw Failure::unauthorized();
    }
    if (answer.status < 200 || answer.status > 299) {
        throw Failure::http(answer.status);
    }
    co_return answer.body;
}

} // namespace tarnwick
