#pragma once

#include "usage/ActivityEvent.h"

#include <QDBusConnection>
#include <QObject>

namespace tarnwick {

// Announces activity events to other processes (the screen saver, the keep-awake engine) as the
// session-bus signal ai.tarnwick.Activity.Activity on /ai/tarnwick/activity, with the arguments tokens
// (int64), source ("claude" or "codex") and kind ("answer", "tool" or "edit"). Nothing is retried when
// a signal cannot be sent.
class ActivityBroadcaster : public QObject {
    Q_OBJECT
public:
    static constexpr const char *objectPath = "/ai/tarnwick/activity";
    static constexpr const char *interfaceName = "ai.tarnwick.Activity";
    static constexpr const char *signalName = "Activity";

    // Sends on the session bus (QDBusConnection::sessionBus()).
    explicit ActivityBroadcaster(QObject *parent = nullptr);
    // Sends on `bus`.
    explicit ActivityBroadcaster(QDBusConnection bus, QObject *parent = nullptr);

public slots:
    // False when the signal could not be sent (no bus).
    bool broadcast(const tarnwick::ActivityEvent &event);

private:
    QDBusConnection bus_;
};

} // namespace tarnwick
