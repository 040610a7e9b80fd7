#pragma once

#include "app/statusbar/StatusBarRow.h"

namespace tarnwick {

class StatusBarController;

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
