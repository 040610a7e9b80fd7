#pragma once

#include <QNetworkReply>
#include <QString>

#include <exception>
#include <string>

namespace tarnwick {

// A request that got no HTTP answer: the host could not be reached, the connection broke, TLS failed,
// or the time-out passed. Components hand it to their callers unchanged.
class TransportError : public std::exception {
public:
    TransportError(QNetworkReply::NetworkError code, QString detail);

    QNetworkReply::NetworkError code() const { return code_; }
    bool timedOut() const {
        return code_ == QNetworkReply::TimeoutError || code_ == QNetworkReply::OperationCanceledError;
    }
    // The network layer's reason, for the log. It may name the host, never a request's body.
    QString detail() const { return detail_; }
    QString userText() const;
    const char *what() const noexcept override { return what_.c_str(); }

private:
    QNetworkReply::NetworkError code_;
    QString detail_;
    std::string what_;
};

} // namespace tarnwick
