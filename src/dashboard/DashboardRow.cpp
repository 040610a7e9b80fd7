#include "dashboard/DashboardRow.h"

#include "app/StatusBarController.h"

namespace tarnwick {

void DashboardRow::popoverOpened() {
    callHook(bar_.refreshDashboard, false);
}

bool DashboardRow::handle(const PopoverAction &action) {
    if (action.kind() != PopoverAction::Kind::dashboard) {
        return false;
    }
    callHook(bar_.showShellPlace, PopoverAction::dashboardPlace());
    return true;
}

} // namespace tarnwick
