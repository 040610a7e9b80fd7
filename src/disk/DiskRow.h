#pragma once

#include "app/statusbar/StatusBarRow.h"

#include <QList>
#include <QPointer>

#include <functional>

namespace tarnwick {

class DiskMonitor;
class LauncherRowModel;

// The popover's clean-up row: the disk monitor, scanned once at launch and again as the popover opens, and the
// launcher card's clean-up row over it, which opens the clean-up overview.
class DiskRow final : public StatusBarRow {
    Q_OBJECT

public:
    // Draws its launcher row in the popover's card, after Awake's.
    explicit DiskRow(StatusBarController &bar);
    ~DiskRow() override;
    static constexpr int drawnOrder = 30;

    void statusItemCreated() override;
    void popoverOpening() override;

    // The disk monitor's refresh(maxAge seconds).
    std::function<void(int maxAgeSeconds)> refreshDisk;

    // The app's one clean-up monitor; held weakly.
    DiskMonitor *monitor() const;
    void setMonitor(DiskMonitor *monitor);
    // The launcher row's model (a LauncherRowModel).
    QObject *launcherRow() const;

signals:
    void monitorChanged();

private:
    void recomputeLauncherRow();

    QPointer<DiskMonitor> monitor_;
    QList<QMetaObject::Connection> monitorConnections_;
    LauncherRowModel *launcherRow_;
};

} // namespace tarnwick
