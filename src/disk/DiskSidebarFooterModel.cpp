#include "disk/DiskSidebarFooterModel.h"

#include "crew/team/RelativeAge.h"
#include "disk/DiskMonitor.h"
#include "platform/Clock.h"
#include "service/FireAndForget.h"

namespace tarnwick {

DiskSidebarFooterModel::DiskSidebarFooterModel(QObject *parent)
    : QObject(parent)
    , clock_(&platform::Clock::system())
    , zone_(QTimeZone::systemTimeZone()) {}

QObject *DiskSidebarFooterModel::monitorObject() const {
    return monitor_.data();
}

void DiskSidebarFooterModel::setMonitorObject(QObject *monitor) {
    auto *disk = qobject_cast<DiskMonitor *>(monitor);
    if (disk == monitor_) {
        return;
    }
    for (const QMetaObject::Connection &connection : std::as_const(connections_)) {
        disconnect(connection);
    }
    connections_.clear();
    monitor_ = disk;
    if (disk != nullptr) {
        connections_ << connect(disk, &DiskMonitor::scannedAtChanged, this, &DiskSidebarFooterModel::changed)
                     << connect(disk, &DiskMonitor::busyChanged, this, &DiskSidebarFooterModel::changed)
                     << connect(disk, &DiskMonitor::statusLineChanged, this, &DiskSidebarFooterModel::changed);
    }
    emit changed();
}

void DiskSidebarFooterModel::setClock(const platform::Clock *clock) {
    clock_ = clock != nullptr ? clock : &platform::Clock::system();
    emit changed();
}

void DiskSidebarFooterModel::setTimeZone(const QTimeZone &zone) {
    zone_ = zone;
    emit changed();
}

bool DiskSidebarFooterModel::showsDots() const {
    return monitor_ != nullptr && monitor_->statusLine().has_value();
}

QString DiskSidebarFooterModel::statusText() const {
    if (monitor_ == nullptr) {
        return {};
    }
    if (const auto line = monitor_->statusLine()) {
        return *line;
    }
    if (const auto scanned = monitor_->scannedAt()) {
        return QStringLiteral("Checked ") + relativeAge(*scanned, clock_->now(), zone_);
    }
    return {};
}

bool DiskSidebarFooterModel::busy() const {
    return monitor_ != nullptr && monitor_->isBusy();
}

void DiskSidebarFooterModel::checkAgain() {
    if (monitor_ == nullptr || monitor_->isBusy()) {
        return;
    }
    // The outcome shows through the monitor's published state.
    fireAndForget(monitor_->refresh(0));
}

} // namespace tarnwick

#include "moc_DiskSidebarFooterModel.cpp"
