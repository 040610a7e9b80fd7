#pragma once

#include "app/statusbar/StatusBarRow.h"
#include <functional>

namespace tarnwick {

class StatusBarController;

// The status bar's hook into the boards service: refresh(force).
struct DashboardHooks {
    std::function<void(bool force)> refreshDashboard;
};

// The popover's board row: the boards service, refreshed once the popover has opened, and its page.
class DashboardRow final : public StatusBarRow {
public:
    explicit DashboardRow(StatusBarController &bar)
        : bar_(bar) {}

    void popoverOpened() override;
    bool handle(const PopoverAction &action) override;

private:
    StatusBarController &bar_;
};

} // namespace tarnwick
