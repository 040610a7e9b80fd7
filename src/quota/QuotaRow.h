#pragma once

#include "app/statusbar/StatusBarRow.h"

#include <functional>

namespace tarnwick {

// The popover's Claude page beyond the figures: signing in to Claude.
class QuotaRow final : public StatusBarRow {
    Q_OBJECT

public:
    // Signing in is the "claudeSignIn" action, which leaves the popover open on the note that tells of it.
    explicit QuotaRow(StatusBarController &bar);

    std::function<void()> onClaudeSignIn;
};

} // namespace tarnwick
