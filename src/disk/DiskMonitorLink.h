#pragma once

#include "disk/DiskMonitor.h"
#include "platform/Preferences.h"
#include "worktrees/WorktreeMonitoring.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace tarnwick {

// A clean-up page's hold on the monitor it shows: the monitor QML hands it, and the connections that read it
// again each time it publishes or one of the preferences it keeps changes (the pages' switches live there, so
// every page that shows one stays in step).
class DiskMonitorLink {
public:
    DiskMonitor *monitor() const { return monitor_.data(); }

    // Holds `monitor` (none unless it is a DiskMonitor) in place of the one held, reading it once at once and
    // again on each change through `read`, called on `receiver`. False when it is the one already held.
    bool hold(QObject *monitor, QObject *receiver, const std::function<void()> &read) {
        auto *disk = qobject_cast<DiskMonitor *>(monitor);
        if (disk == monitor_.data()) {
            return false;
        }
        QObject::disconnect(changed_);
        QObject::disconnect(preferences_);
        monitor_ = disk;
        if (disk != nullptr) {
            changed_ = QObject::connect(disk, &DiskMonitor::changed, receiver, read);
            preferences_ =
                QObject::connect(&disk->worktrees().defaults(), &platform::Preferences::valueChanged, receiver, read);
            read();
        }
        return true;
    }

private:
    QPointer<DiskMonitor> monitor_;
    QMetaObject::Connection changed_;
    QMetaObject::Connection preferences_;
};

} // namespace tarnwick
