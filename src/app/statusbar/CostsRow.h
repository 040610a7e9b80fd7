#pragma once

#include "app/statusbar/StatusBarRow.h"

namespace tarnwick {

class StatusBarController;

// The popover's Infra page: the AWS costs and the GitHub Actions runs, refreshed as the popover opens on it
// and when the user asks, through the controller's cost and Actions hooks; and the AWS sign-in and settings.
class CostsRow final : public StatusBarRow {
public:
    explicit CostsRow(StatusBarController &bar)
        : bar_(bar) {}

    void popoverOpening() override;
    bool handle(const PopoverAction &action) override;

private:
    StatusBarController &bar_;
};

} // namespace tarnwick
