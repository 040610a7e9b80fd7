#pragma once

#include "app/statusbar/StatusBarRow.h"

#include <QPointer>

#include <functional>

namespace tarnwick {

class DiskMonitor;

// The popover's clean-up row: the disk monitor, scanned once at launch and again as the popover opens, and drawn
// by the Code page's clean-up row.
class DiskRow final : public StatusBarRow {
    Q_OBJECT

public:
    explicit DiskRow(StatusBarController &bar)
        : StatusBarRow(bar) {}

    void statusItemCreated() override;
    void popoverOpening() override;
    bool handle(const PopoverAction &action) override;

    // The disk monitor's refresh(maxAge seconds).
    std::function<void(int maxAgeSeconds)> refreshDisk;

    // The app's one clean-up monitor; held weakly.
    DiskMonitor *monitor() const;
    void setMonitor(DiskMonitor *monitor);

signals:
    void monitorChanged();

private:
    QPointer<DiskMonitor> monitor_;
};

} // namespace tarnwick
