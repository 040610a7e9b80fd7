#include "disk/DiskRow.h"

#include "app/StatusBarController.h"

namespace tarnwick {

void DiskRow::statusItemCreated() {
    callHook(bar_.refreshDisk, 0);
}

void DiskRow::popoverOpening() {
    callHook(bar_.refreshDisk, 600);
}

bool DiskRow::handle(const PopoverAction &action) {
    if (action.kind() != PopoverAction::Kind::disk) {
        return false;
    }
    callHook(bar_.showShellPlace, PopoverAction::cleanUpPlace(DiskView::Page::overview()));
    return true;
}

} // namespace tarnwick
