#pragma once

#include "app/statusbar/StatusBarRow.h"

#include <functional>

namespace tarnwick {

// The popover's Claude page beyond the figures: signing in to Claude.
class QuotaRow final : public StatusBarRow {
    Q_OBJECT

public:
    explicit QuotaRow(StatusBarController &bar)
        : StatusBarRow(bar) {}

    bool handle(const PopoverAction &action) override;

    std::function<void()> onClaudeSignIn;
};

} // namespace tarnwick
