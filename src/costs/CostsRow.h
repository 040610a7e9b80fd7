#pragma once

#include "app/statusbar/StatusBarRow.h"
#include <functional>

namespace tarnwick {

class StatusBarController;

// The status bar's hooks into the cost and Actions monitors ("set" means the monitor exists): refresh(maxAge
// seconds); and the AWS side's settings, sign-in and its cancelling, and the Infra page's opening.
struct CostsHooks {
    std::function<void(int maxAgeSeconds)> refreshCosts;
    std::function<void(int maxAgeSeconds)> refreshActions;
    std::function<void()> onShowAWSSettings;
    std::function<void()> onAWSSignIn;
    std::function<void()> onAWSCancelSignIn;
    std::function<void()> onAWSPageOpened;
};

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
