#include "quota/QuotaRow.h"

#include "app/StatusBarController.h"

namespace tarnwick {

bool QuotaRow::handle(const PopoverAction &action) {
    switch (action.kind()) {
    case PopoverAction::Kind::claudeSignIn:
        callHook(bar_.onClaudeSignIn);
        return true;
    case PopoverAction::Kind::addClaudeCodeBand:
        callHook(bar_.onAddClaudeCodeBand);
        return true;
    default:
        return false;
    }
}

} // namespace tarnwick
