#pragma once

#include "app/statusbar/StatusBarRow.h"

namespace tarnwick {

class StatusBarController;

// The popover's Claude page beyond the figures: signing in to Claude, and adding the Claude Code band.
class QuotaRow final : public StatusBarRow {
public:
    explicit QuotaRow(StatusBarController &bar)
        : bar_(bar) {}

    bool handle(const PopoverAction &action) override;

private:
    StatusBarController &bar_;
};

} // namespace tarnwick
