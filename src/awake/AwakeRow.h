#pragma once

#include "app/statusbar/StatusBarRow.h"

namespace tarnwick {

class StatusBarController;

// The popover's Awake row: its button opens the Awake pages of the shell window.
class AwakeRow final : public StatusBarRow {
public:
    explicit AwakeRow(StatusBarController &bar)
        : bar_(bar) {}

    bool handle(const PopoverAction &action) override;

private:
    StatusBarController &bar_;
};

} // namespace tarnwick
