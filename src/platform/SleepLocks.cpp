/*
 * Reads logind's list of inhibitor locks in one asynchronous call and filters it for those that
 * keep the machine awake. Each reply replaces the whole list before updated() is emitted.
 */
#include "platform/SleepLocks.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace tarnwick::platform {

SleepLocks::SleepLocks(QDBusConnection systemBus, QObject *parent)
    : QObject(parent)
    , bus_(std::move(systemBus)) {}

void SleepLocks::refresh() {
    if (pending_ || !bus_.isConnected())
        return;
    pending_ = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        // Cleared on failure too, or no later refresh() would ask again.
        pending_ = false;
        QList<Lock> read;
        const QDBusMessage reply = done->reply();
        // The fields are read by position below, so the type must match first. An error or another
        // type leaves the list empty.
        if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("a(ssssuu)")) {
            // Being const selects the overloads of QDBusArgument that read; the non-const
            // beginStructure() would write.
            const QDBusArgument array = reply.arguments().value(0).value<QDBusArgument>();
            array.beginArray();
            while (!array.atEnd()) {
                Lock lock;
                array.beginStructure();
                array >> lock.what >> lock.who >> lock.why >> lock.mode >> lock.uid >> lock.pid;
                array.endStructure();
                read.append(lock);
            }
            array.endArray();
        }
        locks_ = std::move(read);
        emit updated();
    });
}

// Keeps locks of the user `uid` from other processes, in "block" mode: a "delay" lock only
// postpones sleep.
QList<SleepLocks::Lock> SleepLocks::blockingSleep(const QList<Lock> &locks, uint uid, uint ownPid) {
    QList<Lock> result;
    for (const Lock &lock : locks) {
        if (lock.mode != QLatin1String("block") || lock.uid != uid || lock.pid == ownPid)
            continue;
        // Whole entries are compared: "shutdown:idle" splits into "shutdown" and "idle" and is
        // kept, "handle-lid-switch" alone is not.
        const QStringList what = lock.what.split(QLatin1Char(':'));
        if (what.contains(QLatin1String("idle")) || what.contains(QLatin1String("sleep")))
            result.append(lock);
    }
    return result;
}

} // namespace tarnwick::platform

#include "moc_SleepLocks.cpp"
