/*
 * Passes popover openings and the user's refresh action on to the controller's cost and Actions
 * hooks, with smaller arguments when the user asks.
 */
#include "app/statusbar/CostsRow.h"

#include "app/StatusBarController.h"

namespace tarnwick {

void CostsRow::popoverOpening() {
    if (bar_.popoverPage() != QStringLiteral("aws")) {
        return;
    }
    if (bar_.awsConnected() && bar_.refreshCosts) {
        // Called directly because the condition has already ruled out an empty hook.
        bar_.refreshCosts(3600);
        callHook(bar_.onAWSPageOpened);
    }
    if (bar_.actionsEnabled()) {
        callHook(bar_.refreshActions, 900);
    }
}

bool CostsRow::handle(const PopoverAction &action) {
    if (action.kind() != PopoverAction::Kind::refreshCosts) {
        return false;
    }
    callHook(bar_.refreshCosts, 300);
    callHook(bar_.refreshActions, 60);
    return true;
}

} // namespace tarnwick
