#include "dashboard/DashboardRow.h"

#include "app/StatusBarController.h"
#include "dashboard/DashboardService.h"

namespace tarnwick {

void DashboardRow::popoverOpened() {
    callHook(refreshDashboard, false);
}

bool DashboardRow::handle(const PopoverAction &action) {
    if (action.kind() != PopoverAction::Kind::dashboard) {
        return false;
    }
    callHook(bar().showShellPlace, PopoverAction::dashboardPlace());
    return true;
}

DashboardService *DashboardRow::service() const {
    return service_.data();
}

void DashboardRow::setService(DashboardService *service) {
    if (service_ == service) {
        return;
    }
    service_ = service;
    emit serviceChanged();
}

} // namespace tarnwick
