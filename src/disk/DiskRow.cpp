#include "disk/DiskRow.h"

#include "app/StatusBarController.h"
#include "app/statusbar/LauncherRowModel.h"
#include "disk/DiskMonitor.h"
#include "disk/DiskPlace.h"
#include "disk/LauncherCleanUpRow.h"

namespace tarnwick {

DiskRow::DiskRow(StatusBarController &bar)
    : StatusBarRow(bar)
    , launcherRow_(new LauncherRowModel(this)) {
    launcherRow_->onOpen = [this] { this->bar().handleAction(QStringLiteral("disk")); };
    launcherRow_->onRecompute = [this] { recomputeLauncherRow(); };
    recomputeLauncherRow();
    bar.addAction(this, {.key = QStringLiteral("disk"),
                         .takesText = false,
                         .keepsPopoverOpen = false,
                         .run = [this](const PopoverAction &) {
                             callHook(this->bar().showShellPlace, DiskPlace::of(DiskView::Page::overview()));
                         }});
    bar.addDrawnRow({.name = QStringLiteral("cleanUpRow"),
                     .order = drawnOrder,
                     .glyph = LauncherCleanUpRow::glyph(),
                     .component = QUrl(QStringLiteral("qrc:/Tarnwick/Popover/LauncherModelRow.qml")),
                     .model = launcherRow_});
}

DiskRow::~DiskRow() = default;

QObject *DiskRow::launcherRow() const {
    return launcherRow_;
}

void DiskRow::statusItemCreated() {
    callHook(refreshDisk, 0);
}

void DiskRow::popoverOpening() {
    callHook(refreshDisk, 600);
}

DiskMonitor *DiskRow::monitor() const {
    return monitor_.data();
}

void DiskRow::setMonitor(DiskMonitor *monitor) {
    if (monitor_ == monitor) {
        return;
    }
    monitor_ = monitor;
    for (const QMetaObject::Connection &connection : std::as_const(monitorConnections_)) {
        disconnect(connection);
    }
    monitorConnections_.clear();
    if (monitor_) {
        const auto again = [this] { recomputeLauncherRow(); };
        monitorConnections_ << connect(monitor_, &DiskMonitor::changed, this, again);
        monitorConnections_ << connect(monitor_, &QObject::destroyed, this, again);
    }
    recomputeLauncherRow();
    emit monitorChanged();
}

void DiskRow::recomputeLauncherRow() {
    launcherRow_->setValues(
        LauncherCleanUpRow::values(monitor_ ? LauncherCleanUpRow::inputs(*monitor_) : LauncherCleanUpRow::Inputs{}));
}

} // namespace tarnwick

#include "moc_DiskRow.cpp"
