#pragma once

#include "disk/MacSpeedMonitor.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace tarnwick {

// A speed page's hold on the monitor it shows: the monitor QML hands it, and the one connection that reads the
// monitor again each time it publishes.
class SpeedMonitorLink {
public:
    MacSpeedMonitor *monitor() const { return monitor_.data(); }

    // Holds `monitor` (none unless it is a MacSpeedMonitor) in place of the one held, reading it once at once and
    // again on each change through `read`, called on `receiver`. False when it is the one already held.
    bool hold(QObject *monitor, QObject *receiver, const std::function<void()> &read) {
        auto *speed = qobject_cast<MacSpeedMonitor *>(monitor);
        if (speed == monitor_.data()) {
            return false;
        }
        QObject::disconnect(connection_);
        monitor_ = speed;
        if (speed != nullptr) {
            connection_ = QObject::connect(speed, &MacSpeedMonitor::changed, receiver, read);
            read();
        }
        return true;
    }

private:
    QPointer<MacSpeedMonitor> monitor_;
    QMetaObject::Connection connection_;
};

} // namespace tarnwick
