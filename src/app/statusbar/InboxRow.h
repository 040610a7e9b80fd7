#pragma once

#include "app/statusbar/StatusBarRow.h"

#include <QString>
#include <QtGlobal>

namespace tarnwick {

class StatusBarController;

// The popover's inbox card, through the controller's inbox hooks: asked for fresh items as the popover opens
// and whenever the counts change while it is open, and emptied of what the service no longer counts as unread.
class InboxRow final : public StatusBarRow {
public:
    explicit InboxRow(StatusBarController &bar)
        : bar_(bar) {}

    void popoverOpening() override { refresh(); }
    // Asks the inbox for fresh items with the current counts (the inbox skips unchanged counts within 15 s).
    void refresh();
    // The counts changed; `notificationsCleared` / `messagesCleared`: that count just fell to nothing.
    void countsChanged(bool notificationsCleared, bool messagesCleared);
    // The banner, the notifications and the messages: pages of the web app.
    bool handle(const PopoverAction &action) override;

private:
    void openWebAppPage(const QString &path);

    StatusBarController &bar_;
};

} // namespace tarnwick
