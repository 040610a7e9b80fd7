/*
 * Runs one browser sign-in as a coroutine: authenticate() opens the login page, parks on a
 * PendingCallback signal and turns the way the wait ends into a URL or an exception.
 * deliverCallback() and cancel() end that wait from outside, reaching it through pending_, which
 * is set only while a wait is open.
 */
#include "service/BrowserAuthSession.h"

#include "service/AuthError.h"

#include <QCoroSignal>

#include <memory>

namespace tarnwick {

namespace detail {

// One session's wait. It lives in the waiting coroutine's frame, not in the session, so the wait ends
// properly even when the session object goes away meanwhile.
class PendingCallback : public QObject {
    Q_OBJECT
public:
    enum Outcome { delivered, cancelled };

    explicit PendingCallback(QString scheme)
        : scheme_(std::move(scheme)) {}

    const QString &scheme() const { return scheme_; }

    // The first end counts; later ones are ignored.
    void finish(const QUrl &url, int outcome) {
        if (done_) {
            return;
        }
        done_ = true;
        emit finished(url, outcome);
    }

signals:
    void finished(QUrl url, int outcome);

private:
    QString scheme_;
    bool done_ = false;
};

} // namespace detail

using detail::PendingCallback;

BrowserAuthSession::Error::Error(Kind kind, QString detail)
    : kind_(kind)
    , detail_(std::move(detail))
    , what_((kind == Kind::openFailed ? std::string("The login page could not be opened: ")
                                      : std::string("The sign-in timed out: ")) +
            detail_.toStdString()) {}

BrowserAuthSession::BrowserAuthSession(const platform::Workspace &workspace, std::chrono::milliseconds timeout,
                                       QObject *parent)
    : QObject(parent)
    , workspace_(workspace)
    , timeout_(timeout) {}

BrowserAuthSession::~BrowserAuthSession() {
    // Ends a wait still open, so its coroutine finishes as cancelled instead of sitting until the
    // time-out.
    cancel();
}

QCoro::Task<QUrl> BrowserAuthSession::authenticate(QUrl url, QString callbackScheme) {
    cancel();
    // The login page is the app's own address (a loopback http server in development and tests).
    const platform::Workspace::OpenResult opened = workspace_.open(url, platform::Workspace::OpenPolicy::Trusted);
    if (!opened) {
        throw Error(Error::Kind::openFailed, opened.reason);
    }
    // Lowercased here to match the comparison in deliverCallback(): a scheme given as "Tarnwick"
    // is kept as "tarnwick".
    const auto pending = std::make_unique<PendingCallback>(callbackScheme.toLower());
    pending_ = pending.get();
    const QPointer<BrowserAuthSession> self(this);
    const auto outcome = co_await qCoro(pending.get(), &PendingCallback::finished, timeout_);
    // The session may have been destroyed during the wait, so members are reached only through
    // self. The pointer comparison keeps a newer wait, begun meanwhile, from being cleared by this
    // older one.
    if (self && self->pending_ == pending.get()) {
        self->pending_ = nullptr;
    }
    // An empty result means that timeout_ passed before the signal came.
    if (!outcome) {
        throw Error(Error::Kind::timedOut, QStringLiteral("no callback arrived"));
    }
    if (std::get<1>(*outcome) != PendingCallback::delivered) {
        throw AuthError(AuthError::Kind::cancelled);
    }
    co_return std::get<0>(*outcome);
}

void BrowserAuthSession::cancel() {
    if (PendingCallback *pending = pending_) {
        // Cleared before finish(), because the signal can resume the coroutine, and code running
        // from there must find no open wait.
        pending_ = nullptr;
        pending->finish({}, PendingCallback::cancelled);
    }
}

bool BrowserAuthSession::isWaiting() const {
    return !pending_.isNull();
}

bool BrowserAuthSession::deliverCallback(const QUrl &url) {
    PendingCallback *pending = pending_;
    // A refused URL leaves the wait open, so the right callback can still arrive later.
    if (pending == nullptr || !url.isValid() || url.scheme().toLower() != pending->scheme()) {
        return false;
    }
    pending_ = nullptr;
    pending->finish(url, PendingCallback::delivered);
    return true;
}

} // namespace tarnwick

#include "BrowserAuthSession.moc"

#include "moc_BrowserAuthSession.cpp"
