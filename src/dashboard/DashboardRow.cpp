#include "dashboard/DashboardRow.h"

#include "app/StatusBarController.h"
#include "dashboard/DashboardService.h"

namespace tarnwick {

void DashboardRow::popoverOpened() {
    callHook(refreshDashboard, false);
}

DashboardRow::DashboardRow(StatusBarController &bar)
    : StatusBarRow(bar) {
    bar.addAction(this, {QStringLiteral("dashboard"), false, false, [this](const PopoverAction &) {
                             callHook(this->bar().showShellPlace, PopoverAction::dashboardPlace());
                         }});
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
