/*
 * Holds a launcher row's values and visibility, storing before `changed` is emitted so that
 * bindings rereading the properties on the signal get the new state.
 */
#include "app/statusbar/LauncherRowModel.h"

namespace tarnwick {

void LauncherRowModel::setValues(LauncherRowValues values) {
    if (values == values_) {
        return;
    }
    values_ = std::move(values);
    emit changed();
}

void LauncherRowModel::setShown(bool shown) {
    if (shown == shown_) {
        return;
    }
    shown_ = shown;
    emit changed();
}

void LauncherRowModel::recompute() {
    if (onRecompute) {
        onRecompute();
    }
}

void LauncherRowModel::open() {
    if (onOpen) {
        onOpen();
    }
}

} // namespace tarnwick

#include "moc_LauncherRowModel.cpp"
