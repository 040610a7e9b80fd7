#include "costs/aws/AWSTransport.h"

#include "costs/aws/AWSClientError.h"
#include "service/NetworkSession.h"

#include <QNetworkAccessManager>
#include <QPointer>

#include <utility>

namespace tarnwick {

namespace {

QCoro::Task<ReplyOwner::Answer> cancelledBeforeSending() {
    throw AWSRequestCancelled();
    co_return {};
}

} // namespace

AWSTransport::AWSTransport(QNetworkAccessManager *session, QObject *parent)
    : QObject(parent)
    , session_(session != nullptr ? session : sharedNetworkAccessManager())
    , replies_(std::make_unique<ReplyOwner>()) {}

// The requests waiting on replies resume while the replies are aborted here; destroying_ tells them that the
// transport went away.
AWSTransport::~AWSTransport() {
    destroying_ = true;
    replies_.reset();
}

AWSAPI::Transport AWSTransport::transport() {
    return [self = QPointer<AWSTransport>(this)](QNetworkRequest request, QByteArray body) {
        if (!self || self->destroying_) {
            return cancelledBeforeSending();
        }
        return self->send(std::move(request), std::move(body));
    };
}

QCoro::Task<ReplyOwner::Answer> AWSTransport::send(QNetworkRequest request, QByteArray body) {
    const QPointer<AWSTransport> self(this);
    const quint64 stops = stops_;
    if (transferTimeout_) {
        request.setTransferTimeout(int(transferTimeout_->count()));
    }
    QNetworkReply *reply = session_->post(request, body);
    bool stopped = false;
    try {
        // Nothing of the transport is touched after this wait but through `self`.
        co_return co_await replies_->answer(reply, {exchangeDeadline});
    } catch (...) {
        stopped = !self || self->destroying_ || self->stops_ != stops;
        if (!stopped) {
            throw;
        }
    }
    throw AWSRequestCancelled();
}

void AWSTransport::stop() {
    // Counted first: the aborted requests resume while the old owner goes away, and look at the count.
    ++stops_;
    std::unique_ptr<ReplyOwner> old = std::exchange(replies_, std::make_unique<ReplyOwner>());
    old.reset();
}

} // namespace tarnwick

#include "moc_AWSTransport.cpp"
