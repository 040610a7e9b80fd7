#pragma once

#include "service/WebAuthSession.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>
#include <memory>

namespace tarnwick::devservice {

// Opens the login page as a browser would, without following its redirect, and hands back where it sends
// the browser: the app's callback link.
class LoginPageSession : public WebAuthSession {
public:
    explicit LoginPageSession(QNetworkAccessManager &network)
        : network_(network) {}

    QCoro::Task<QUrl> authenticate(QUrl url, QString) override {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(10'000);
        std::unique_ptr<QNetworkReply> reply(network_.get(request));
        co_await qCoro(reply.get()).waitForFinished(std::chrono::seconds(10));
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        page = reply->readAll();
        co_return QUrl::fromEncoded(reply->rawHeader("Location"));
    }
    void cancel() override {}

    int status = 0;
    QByteArray page;

private:
    QNetworkAccessManager &network_;
};

} // namespace tarnwick::devservice
