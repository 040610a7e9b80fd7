#pragma once

#include <QNetworkReply>
#include <QString>

#include <exception>
#include <string>

namespace tarnwick {

// A request that never got an answer from the service: the connection failed or was lost, the transfer timed
// out or was cancelled, or the request could not be formed at all. Service clients pass it on to their callers
// unchanged; an answer with an HTTP status, whatever the status, is never a NetworkError.
class NetworkError : public std::exception {
public:
    NetworkError(QNetworkReply::NetworkError code, QString text);

    // The failure of a finished reply, with the network layer's own description.
    static NetworkError fromReply(const QNetworkReply &reply);
    // A request refused before anything was sent, because a URL, method or header value would have changed
    // what it asks for. `text` names what was wrong (never a secret).
    static NetworkError invalidRequest(const QString &text);

    QNetworkReply::NetworkError code() const { return code_; }
    bool isInvalidRequest() const { return invalidRequest_; }
    QString userText() const { return text_; }
    const char *what() const noexcept override { return what_.c_str(); }

    bool operator==(const NetworkError &other) const {
        return code_ == other.code_ && text_ == other.text_ && invalidRequest_ == other.invalidRequest_;
    }

private:
    QNetworkReply::NetworkError code_;
    QString text_;
    bool invalidRequest_ = false;
    std::string what_;
};

} // namespace tarnwick
