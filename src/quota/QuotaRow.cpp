#include "quota/QuotaRow.h"

namespace tarnwick {

bool QuotaRow::handle(const PopoverAction &action) {
    if (action.kind() != PopoverAction::Kind::claudeSignIn) {
        return false;
    }
    callHook(onClaudeSignIn);
    return true;
}

} // namespace tarnwick
