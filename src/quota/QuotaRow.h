#pragma once

#include "app/statusbar/StatusBarRow.h"
#include <functional>

namespace tarnwick {

class StatusBarController;

// The status bar's hooks into the Claude sign-in and the usage bands.
struct QuotaHooks {
    std::function<void()> onAddClaudeCodeBand;
    std::function<void()> onClaudeSignIn;
};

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
