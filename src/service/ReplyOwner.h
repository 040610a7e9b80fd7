#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QNetworkReply;

namespace tarnwick {

// The replies an HTTP client has in flight, and the one wait for their answers. A client keeps one as a member:
// destroying it aborts every reply still in flight, and their waits end with a NetworkError
// (OperationCanceledError).
//
// Main thread only, like the clients that hold it.
class ReplyOwner : public QObject {
public:
    // What came back: an HTTP answer with its status, or an answer of another protocol (status 0).
    struct Answer {
        bool http = false;
        int status = 0;
        QByteArray body;
        std::optional<QByteArray> retryAfter; // the "Retry-After" header of an HTTP answer that has one
    };

    ReplyOwner() = default;
    ~ReplyOwner() override;

    // Takes `reply` in and waits for it to finish; the request's transfer time-out bounds the wait. Throws
    // NetworkError, unchanged, when no answer came (no connection, lost connection, time-out, a redirect
    // refused, the owner destroyed meanwhile).
    QCoro::Task<Answer> answer(QNetworkReply *reply);

    // `value` as a header value. Header values come from the keychain, sign-in servers and the preferences; one
    // holding a control character (a line break, say) could add headers of its own, so it throws NetworkError
    // (invalid request) naming the header `name`, never the value.
    static QByteArray checkedHeaderValue(const QString &value, const char *name);

private:
    std::vector<QPointer<QNetworkReply>> inFlight_;
    bool destroying_ = false;
};

} // namespace tarnwick
