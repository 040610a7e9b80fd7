/*
 * Keeps idle sleep off through two independent holds, logind's descriptor and the portal's request
 * object, both driven by the one wish in wanted_. Each side has a pending flag, a retry flag and a
 * round number, and the two run the same steps: ask, take the answer if it is still current, ask
 * again when the service appears. Replies and owner changes arrive in any order, so each handler
 * checks the wish and the round before acting.
 */
#include "platform/SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include <utility>

namespace tarnwick::platform {

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInhibit = QStringLiteral("org.freedesktop.portal.Inhibit");
constexpr uint portalSuspendFlag = 4;

} // namespace

// The watchers are built from the members systemBus_ and sessionBus_, since the parameters have
// been moved from by then. This relies on the buses being declared before the watchers in the
// class.
SleepInhibitor::SleepInhibitor(QDBusConnection systemBus, QDBusConnection sessionBus, QString who, QString why,
                               QObject *parent)
    : QObject(parent)
    , systemBus_(std::move(systemBus))
    , sessionBus_(std::move(sessionBus))
    , who_(std::move(who))
    , why_(std::move(why))
    , logindWatcher_(logindService, systemBus_, QDBusServiceWatcher::WatchForOwnerChange)
    , portalWatcher_(portalService, sessionBus_, QDBusServiceWatcher::WatchForOwnerChange) {
    connect(&logindWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &oldOwner, const QString &newOwner) {
                logindOwnerChanged(oldOwner, newOwner);
            });
    connect(&portalWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &oldOwner, const QString &newOwner) {
                portalOwnerChanged(oldOwner, newOwner);
            });
}

// Lets go of what is in hand. The call watchers are children of this object, so no reply reaches
// it afterwards.
SleepInhibitor::~SleepInhibitor() {
    setHeld(false);
}

void SleepInhibitor::setHeld(bool held) {
    // Only a repeated release stops here. A repeated hold goes on, which is how a service that
    // refused earlier gets asked again.
    if (!held && !wanted_)
        return;
    wanted_ = held;
    if (held) {
        // Each asks only when it has neither a lock nor a request in flight.
        askLogind();
        askPortal();
    } else {
        lock_.reset(); // closes the descriptor: logind drops the lock
        releasePortal();
    }
}

// An empty old owner means the service appeared, an empty new one that it left, and with both set
// it changed hands: the first block then drops the old state and the rest asks the new owner.
void SleepInhibitor::logindOwnerChanged(const QString &oldOwner, const QString &newOwner) {
    if (!oldOwner.isEmpty()) {
        // The logind that held the lock (or was asked for it) is gone, and so is the lock.
        lock_.reset();
        logindPending_ = false;
        logindRetry_ = false;
        // A request sent in round 0 whose logind leaves finds round 1 when its reply comes, and is
        // ignored. Otherwise that late reply would clear the pending flag of the request made to
        // the next logind.
        ++logindRound_;
    }
    if (newOwner.isEmpty() || !wanted_)
        return;
    // Still pending here means no owner left, so the request went out before the service appeared
    // and may yet fail or succeed. Asking now could bring two locks, so the reply decides.
    if (logindPending_)
        logindRetry_ = true;
    else
        askLogind();
}

// The request's path is forgotten without a Close: the portal that knew it has gone.
void SleepInhibitor::portalOwnerChanged(const QString &oldOwner, const QString &newOwner) {
    if (!oldOwner.isEmpty()) {
        portalRequest_.clear();
        portalPending_ = false;
        portalRetry_ = false;
        ++portalRound_;
    }
    if (newOwner.isEmpty() || !wanted_)
        return;
    if (portalPending_)
        portalRetry_ = true;
    else
        askPortal();
}

void SleepInhibitor::askLogind() {
    if (logindPending_ || lock_ || !systemBus_.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(logindService, logindPath, logindManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << who_ << why_ << QStringLiteral("block");
    logindPending_ = true;
    auto *watcher = new QDBusPendingCallWatcher(systemBus_.asyncCall(call), this);
    // The round is copied when the request is sent, to be compared with the member when the reply
    // comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, round = logindRound_](QDBusPendingCallWatcher *done) {
                done->deleteLater();
                if (round != logindRound_)
                    return; // from a logind that has gone: its descriptor closes with the reply
                logindPending_ = false;
                // Taking the flag down as it is read allows one more question per appearance, so a
                // service that keeps refusing is not asked in a loop.
                const bool retry = std::exchange(logindRetry_, false);
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
                if (!reply.isError() && reply.value().isValid()) {
                    if (wanted_)
                        lock_ = reply.value();
                    // Released meanwhile: the reply's descriptor closes with it.
                } else if (retry && wanted_) {
                    // Returns without settled(), which then follows the answer to the second
                    // question.
                    askLogind();
                    return;
                }
                emit settled();
            });
}

// A path in hand blocks a second request just as one in flight does, since only one path can be
// remembered for closing.
void SleepInhibitor::askPortal() {
    if (portalPending_ || !portalRequest_.isEmpty() || !sessionBus_.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, portalInhibit, QStringLiteral("Inhibit"));
    call << QString() << portalSuspendFlag << QVariantMap{{QStringLiteral("reason"), why_}};
    portalPending_ = true;
    auto *watcher = new QDBusPendingCallWatcher(sessionBus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, round = portalRound_](QDBusPendingCallWatcher *done) {
                done->deleteLater();
                if (round != portalRound_)
                    return; // the portal that answered has gone, and its request with it
                portalPending_ = false;
                const bool retry = std::exchange(portalRetry_, false);
                const QDBusPendingReply<QDBusObjectPath> reply = *done;
                if (reply.isError()) {
                    if (retry && wanted_) {
                        askPortal();
                        return;
                    }
                } else {
                    // The path is stored even when the hold was released meanwhile, because
                    // releasePortal() reads it from there. Unlike logind's descriptor, the request
                    // does not end when the reply is destroyed and has to be closed by a call.
                    portalRequest_ = reply.value().path();
                    if (!wanted_)
                        releasePortal();
                }
                emit portalSettled();
            });
}

void SleepInhibitor::releasePortal() {
    if (portalRequest_.isEmpty())
        return;
    const QDBusMessage close = QDBusMessage::createMethodCall(
        portalService, portalRequest_, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close"));
    // The answer is not awaited. The path is forgotten at once, so a setHeld(true) right after
    // this makes a fresh request.
    sessionBus_.asyncCall(close);
    portalRequest_.clear();
}

} // namespace tarnwick::platform

#include "moc_SleepInhibitor.cpp"
