#pragma once

#include "costs/aws/AWSAPI.h"
#include "service/ReplyOwner.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tarnwick {

// The HTTP transport of the AWS requests: POSTs over the app's shared session, the replies held here. Its
// owner stops it (or destroys it) to abort every request in flight; those requests end with
// AWSRequestCancelled, never as a transport failure. Any other failure (no connection, the transfer time-out,
// a body past ReplyOwner's limit) is thrown on as it came, which AWSAPI reports as `network`.
//
// Qt reports a transfer time-out and an abort from here with the same error, so what tells them apart is
// whether this transport was stopped while the request was in flight.
//
// Main thread only.
class AWSTransport : public QObject {
    Q_OBJECT

public:
    // The most one exchange may take from sending to its last byte, beside the request's transfer time-out
    // (which bounds only silence): a peer sending a byte now and then must not hold a request for ever.
    static constexpr std::chrono::milliseconds exchangeDeadline{std::chrono::seconds(60)};

    // `session` is the app's shared manager (sharedNetworkAccessManager()) unless another is given; it must
    // outlive the transport.
    explicit AWSTransport(QNetworkAccessManager *session = nullptr, QObject *parent = nullptr);
    ~AWSTransport() override;

    // The closure an AWSAPI sends through. It holds the transport weakly: once the transport is gone, a request
    // ends with AWSRequestCancelled without being sent.
    AWSAPI::Transport transport();

    QCoro::Task<ReplyOwner::Answer> send(QNetworkRequest request, QByteArray body);

    // Aborts every request in flight. Later requests are sent as usual.
    void stop();

    // Replaces each request's own transfer time-out (none: the request's is kept). A development and test aid
    // for a shorter wait; the app keeps the request's.
    void setTransferTimeout(std::optional<std::chrono::milliseconds> timeout) { transferTimeout_ = timeout; }

private:
    QNetworkAccessManager *session_;
    std::optional<std::chrono::milliseconds> transferTimeout_;
    quint64 stops_ = 0;
    bool destroying_ = false;
    std::unique_ptr<ReplyOwner> replies_;
};

} // namespace tarnwick
