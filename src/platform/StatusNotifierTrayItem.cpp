/*
 * Puts the tray item on the bus and keeps it announced to whichever watcher is running. show()
 * exports the object, takes the name, starts watching the watcher's name and sends the first
 * registration; after that each new owner of that name triggers another. Registration is
 * asynchronous, and a counter ties each answer to its attempt so that a late one cannot change the
 * current state. Later changes of the item reach hosts through the adaptor's signals.
 */
#include "platform/StatusNotifierTrayItem.h"

#include "platform/StatusNotifierItemAdaptor.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

#include <algorithm>
#include <atomic>
#include <climits>

#include <unistd.h>

namespace tarnwick::platform {

namespace {

// The number of an item among those this process made; part of the item's name on the bus.
int nextItemNumber() {
    // Counts from 1, so the first item of process 4242 is org.kde.StatusNotifierItem-4242-1, and a
    // second one gets a name of its own.
    static std::atomic<int> count{0};
    return ++count;
}

// Keeps the timeout within what QtDBus takes as an int: 0 or less becomes 1, since -1 would mean
// the library's default timeout.
int milliseconds(std::chrono::milliseconds timeout) {
    return static_cast<int>(std::clamp<qint64>(timeout.count(), 1, INT_MAX));
}

// The errors of a call to a name nobody owns: no watcher runs yet, which is no failure.
bool noWatcher(const QDBusMessage &reply) {
    // QDBusError has no type for NameHasNoOwner, so that one is told by its name.
    return QDBusError(reply).type() == QDBusError::ServiceUnknown ||
           reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

} // namespace

StatusNotifierTrayItem::StatusNotifierTrayItem(QObject *parent)
    : StatusNotifierTrayItem(QDBusConnection::sessionBus(), defaultId, QString(), defaultCallTimeout, parent) {}

StatusNotifierTrayItem::StatusNotifierTrayItem(QDBusConnection bus, QString id, QString name,
                                               std::chrono::milliseconds callTimeout, QObject *parent)
    : TrayItem(parent)
    , bus_(std::move(bus))
    , id_(std::move(id))
    , name_(name.isEmpty() ? QCoreApplication::applicationName() : std::move(name))
    , callTimeout_(callTimeout)
    , serviceName_(QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(nextItemNumber())) {
    // ExportAdaptors finds adaptors among the object's children, so being a child of the item is
    // what exports it; the item also deletes it as its parent.
    adaptor_ = new StatusNotifierItemAdaptor(this);
}

StatusNotifierTrayItem::~StatusNotifierTrayItem() {
    if (exported_) {
        // The watcher drops the item when its name goes away.
        bus_.unregisterService(serviceName_);
        bus_.unregisterObject(itemPath);
    }
}

// Does nothing once exported. After a failure exported_ is still false, so it can be called again.
void StatusNotifierTrayItem::show() {
    if (exported_) {
        return;
    }
    if (!bus_.isConnected()) {
        emit exportFailed(QStringLiteral("There is no session bus"));
        return;
    }
    // The object comes before the name, so whoever sees the name appear finds the object already
    // there.
    if (!bus_.registerObject(itemPath, this, QDBusConnection::ExportAdaptors)) {
        emit exportFailed(QStringLiteral("The object path %1 is taken").arg(itemPath));
        return;
    }
    if (!bus_.registerService(serviceName_)) {
        const QString reason = bus_.lastError().message();
        // Undone so that a later show() does not find the path taken by this attempt.
        bus_.unregisterObject(itemPath);
        emit exportFailed(QStringLiteral("The name %1 could not be taken: %2").arg(serviceName_, reason));
        return;
    }
    exported_ = true;
    // Set up before the first registration, so a watcher starting in between is not missed.
    watcher_ = new QDBusServiceWatcher(watcherService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { watcherOwnerChanged(newOwner); });
    registerWithWatcher();
}

void StatusNotifierTrayItem::registerWithWatcher() {
    registered_ = false;
    // If attempt 1 is unanswered when the watcher goes (2) and a new one starts (3), its answer
    // finds 1 != 3 and is dropped.
    const quint64 attempt = ++registration_;
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherInterface,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << serviceName_;
    auto *pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, milliseconds(callTimeout_)), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, attempt](QDBusPendingCallWatcher *answer) {
        // Ahead of the returns below, so every outcome frees the call; deferred because the object
        // is still emitting.
        answer->deleteLater();
        if (attempt != registration_) {
            return;
        }
        const QDBusMessage reply = answer->reply();
        if (reply.type() == QDBusMessage::ReplyMessage) {
            registered_ = true;
            emit registeredWithWatcher();
            return;
        }
        if (noWatcher(reply)) {
            return;
        }
        emit registrationFailed(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    });
}

// An empty owner means the watcher has gone. The counter is raised here too, since no new
// registration follows then to outdate a pending answer.
void StatusNotifierTrayItem::watcherOwnerChanged(const QString &newOwner) {
    registered_ = false;
    ++registration_;
    if (!newOwner.isEmpty()) {
        registerWithWatcher();
    }
}

void StatusNotifierTrayItem::iconChanged() {
    emit adaptor_->NewIcon();
}

// Unlike the other two, this signal carries the new values itself.
void StatusNotifierTrayItem::titleChanged() {
    emit adaptor_->XAyatanaNewLabel(adaptor_->label(), adaptor_->labelGuide());
}

void StatusNotifierTrayItem::toolTipChanged() {
    emit adaptor_->NewToolTip();
}

} // namespace tarnwick::platform

#include "moc_StatusNotifierTrayItem.cpp"
