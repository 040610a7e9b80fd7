#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>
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
        // Every header of an HTTP answer, in the order they came, for clients whose peers say more in them.
        QList<std::pair<QByteArray, QByteArray>> headers;

        // The first header of that name (compared without regard to case); none when absent.
        std::optional<QByteArray> header(const QByteArray &name) const;
    };

    // The most of a reply body a client reads: far above any record the service or the vendor sends, and a
    // bound on what a broken or hostile peer can make the app hold.
    static constexpr qint64 defaultMaxBodyBytes = 16 * 1024 * 1024;

    // What bounds one exchange besides the request's transfer time-out, which only bounds silence: a peer
    // sending a byte now and then would keep a reply going for ever.
    struct Limits {
        std::chrono::milliseconds deadline;        // from sending to the last byte of the answer
        qint64 maxBodyBytes = defaultMaxBodyBytes; // more than this is no reply the client takes
    };

    ReplyOwner() = default;
    ~ReplyOwner() override;

    // Takes `reply` in and waits for it to finish. Throws NetworkError, unchanged, when no whole answer came
    // (no connection, a connection lost before or during the body, the transfer time-out, a redirect refused,
    // the owner destroyed meanwhile), with TimeoutError when the deadline passed first; and DecodingError
    // (tooLarge) as soon as the body grows past the limit, the reply then aborted.
    QCoro::Task<Answer> answer(QNetworkReply *reply, Limits limits);

    // `value` as a header value. Header values come from the keychain, sign-in servers and the preferences; one
    // holding a control character (a line break, say) could add headers of its own, so it throws NetworkError
    // (invalid request) naming the header `name`, never the value.
    static QByteArray checkedHeaderValue(const QString &value, const char *name);

private:
    std::vector<QPointer<QNetworkReply>> inFlight_;
    bool destroying_ = false;
};

} // namespace tarnwick
