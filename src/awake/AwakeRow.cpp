#include "awake/AwakeRow.h"

#include "app/StatusBarController.h"

namespace tarnwick {

bool AwakeRow::handle(const PopoverAction &action) {
    if (action.kind() != PopoverAction::Kind::awake) {
        return false;
    }
    callHook(bar_.showShellPlace, PopoverAction::awakePlace(AwakeView::Page::overview));
    return true;
}

} // namespace tarnwick
