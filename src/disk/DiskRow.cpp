#include "disk/DiskRow.h"

#include "app/StatusBarController.h"
#include "disk/DiskMonitor.h"

namespace tarnwick {

void DiskRow::statusItemCreated() {
    callHook(refreshDisk, 0);
}

void DiskRow::popoverOpening() {
    callHook(refreshDisk, 600);
}

bool DiskRow::handle(const PopoverAction &action) {
    if (action.kind() != PopoverAction::Kind::disk) {
        return false;
    }
    callHook(bar().showShellPlace, PopoverAction::cleanUpPlace(DiskView::Page::overview()));
    return true;
}

DiskMonitor *DiskRow::monitor() const {
    return monitor_.data();
}

void DiskRow::setMonitor(DiskMonitor *monitor) {
    if (monitor_ == monitor) {
        return;
    }
    monitor_ = monitor;
    emit monitorChanged();
}

} // namespace tarnwick
