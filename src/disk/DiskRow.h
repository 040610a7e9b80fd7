#pragma once

#include "app/statusbar/StatusBarRow.h"
#include <functional>

namespace tarnwick {

class StatusBarController;

// The status bar's hook into the disk monitor: refresh(maxAge seconds).
struct DiskHooks {
    std::function<void(int maxAgeSeconds)> refreshDisk;
};

// The popover's clean-up row: the disk monitor, scanned once at launch and again as the popover opens.
class DiskRow final : public StatusBarRow {
public:
    explicit DiskRow(StatusBarController &bar)
        : bar_(bar) {}

    void statusItemCreated() override;
    void popoverOpening() override;
    bool handle(const PopoverAction &action) override;

private:
    StatusBarController &bar_;
};

} // namespace tarnwick
