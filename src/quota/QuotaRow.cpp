#include "quota/QuotaRow.h"

#include "app/StatusBarController.h"

namespace tarnwick {

QuotaRow::QuotaRow(StatusBarController &bar)
    : StatusBarRow(bar) {
    bar.addAction(this, {QStringLiteral("claudeSignIn"), false, true,
                         [this](const PopoverAction &) { callHook(onClaudeSignIn); }});
}

} // namespace tarnwick
