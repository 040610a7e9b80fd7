#include "quota/QuotaRow.h"

#include "app/StatusBarController.h"

namespace tarnwick {

QuotaRow::QuotaRow(StatusBarController &bar)
    : StatusBarRow(bar) {
    bar.addAction(this, {.key = QStringLiteral("claudeSignIn"),
                         .takesText = false,
                         .keepsPopoverOpen = true,
                         .run = [this](const PopoverAction &) { callHook(onClaudeSignIn); }});
}

} // namespace tarnwick

#include "moc_QuotaRow.cpp"
