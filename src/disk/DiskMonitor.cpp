#include "disk/DiskMonitor.h"

namespace tarnwick {

DiskMonitor::DiskMonitor(QObject *parent)
    : QObject(parent) {}

DiskMonitor::~DiskMonitor() = default;

QCoro::Task<> DiskMonitor::refresh(double maxAge) {
    Q_UNUSED(maxAge);
    co_return;
}

void DiskMonitor::setScannedAt(std::optional<QDateTime> date) {
    if (date == scannedAt_) {
        return;
    }
    scannedAt_ = std::move(date);
    emit scannedAtChanged();
}

void DiskMonitor::setBusy(bool busy) {
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    emit busyChanged();
}

void DiskMonitor::setStatusLine(std::optional<QString> line) {
    if (line == statusLine_) {
        return;
    }
    statusLine_ = std::move(line);
    emit statusLineChanged();
}

} // namespace tarnwick
