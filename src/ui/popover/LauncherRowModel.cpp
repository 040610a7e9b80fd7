#include "ui/popover/LauncherRowModel.h"

namespace tarnwick {

void LauncherRowModel::setValues(LauncherRowValues values) {
    if (values == values_) {
        return;
    }
    values_ = std::move(values);
    emit changed();
}

void LauncherRowModel::open() {
    if (onOpen) {
        onOpen();
    }
}

} // namespace tarnwick
