#include "platform/SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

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

SleepInhibitor::SleepInhibitor(QDBusConnection systemBus, QDBusConnection sessionBus, QString who, QString why,
                               QObject *parent)
    : QObject(parent)
    , systemBus_(std::move(systemBus))
    , sessionBus_(std::move(sessionBus))
    , who_(std::move(who))
    , why_(std::move(why)) {}

SleepInhibitor::~SleepInhibitor() {
    setHeld(false);
}

void SleepInhibitor::setHeld(bool held) {
    if (held == wanted_)
        return;
    wanted_ = held;
    if (held) {
        askLogind();
        askPortal();
    } else {
        lock_.reset(); // closes the descriptor: logind drops the lock
        releasePortal();
    }
}

void SleepInhibitor::askLogind() {
    if (logindPending_ || lock_ || !systemBus_.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(logindService, logindPath, logindManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << who_ << why_ << QStringLiteral("block");
    logindPending_ = true;
    auto *watcher = new QDBusPendingCallWatcher(systemBus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        logindPending_ = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
        if (!reply.isError() && reply.value().isValid() && wanted_)
            lock_ = reply.value();
        // Released meanwhile: the reply's descriptor closes with it.
        emit settled();
    });
}

void SleepInhibitor::askPortal() {
    if (portalPending_ || !portalRequest_.isEmpty() || !sessionBus_.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, portalInhibit, QStringLiteral("Inhibit"));
    call << QString() << portalSuspendFlag << QVariantMap{{QStringLiteral("reason"), why_}};
    portalPending_ = true;
    auto *watcher = new QDBusPendingCallWatcher(sessionBus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        portalPending_ = false;
        const QDBusPendingReply<QDBusObjectPath> reply = *done;
        if (reply.isError())
            return;
        portalRequest_ = reply.value().path();
        if (!wanted_)
            releasePortal();
    });
}

void SleepInhibitor::releasePortal() {
    if (portalRequest_.isEmpty())
        return;
    const QDBusMessage close = QDBusMessage::createMethodCall(
        portalService, portalRequest_, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close"));
    sessionBus_.asyncCall(close);
    portalRequest_.clear();
}

} // namespace tarnwick::platform
