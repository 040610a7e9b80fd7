#include "awake/AwakeRow.h"

#include "app/StatusBarController.h"
#include "awake/AwakeModel.h"

namespace tarnwick {

bool AwakeRow::handle(const PopoverAction &action) {
    if (action.kind() != PopoverAction::Kind::awake) {
        return false;
    }
    callHook(bar().showShellPlace, PopoverAction::awakePlace(AwakeView::Page::overview));
    return true;
}

AwakeModel *AwakeRow::model() const {
    return model_.data();
}

void AwakeRow::setModel(AwakeModel *model) {
    if (model_ == model) {
        return;
    }
    model_ = model;
    emit modelChanged();
}

} // namespace tarnwick
