/*
 * Turns an activity event into a D-Bus signal and hands it to the connection chosen at
 * construction.
 */
#include "usage/ActivityBroadcaster.h"

#include <QDBusMessage>

#include <utility>

namespace tarnwick {

ActivityBroadcaster::ActivityBroadcaster(QObject *parent)
    : ActivityBroadcaster(QDBusConnection::sessionBus(), parent) {}

ActivityBroadcaster::ActivityBroadcaster(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , bus_(std::move(bus)) {}

bool ActivityBroadcaster::broadcast(const ActivityEvent &event) {
    if (!bus_.isConnected()) {
        return false;
    }
    QDBusMessage message = QDBusMessage::createSignal(
        QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName), QString::fromLatin1(signalName));
    // Order and types make up the D-Bus signature, here "xss".
    message << event.tokens << ActivityEvent::text(event.source) << ActivityEvent::text(event.kind);
    // True means the message was queued, not that a listener received it.
    return bus_.send(message);
}

} // namespace tarnwick

#include "moc_ActivityBroadcaster.cpp"
