#include "costs/CostsRow.h"

#include "app/StatusBarController.h"

namespace tarnwick {

void CostsRow::popoverOpening() {
    if (bar_.popoverPage() != QStringLiteral("aws")) {
        return;
    }
    if (bar_.awsConnected() && bar_.refreshCosts) {
        bar_.refreshCosts(3600);
        callHook(bar_.onAWSPageOpened);
    }
    if (bar_.actionsEnabled()) {
        callHook(bar_.refreshActions, 900);
    }
}

bool CostsRow::handle(const PopoverAction &action) {
    switch (action.kind()) {
    case PopoverAction::Kind::refreshCosts:
        callHook(bar_.refreshCosts, 300);
        callHook(bar_.refreshActions, 60);
        return true;
    case PopoverAction::Kind::awsSettings:
        callHook(bar_.onShowAWSSettings);
        return true;
    case PopoverAction::Kind::awsSignIn:
        callHook(bar_.onAWSSignIn);
        return true;
    case PopoverAction::Kind::awsCancelSignIn:
        callHook(bar_.onAWSCancelSignIn);
        return true;
    default:
        return false;
    }
}

} // namespace tarnwick
