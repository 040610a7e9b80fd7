#pragma once

#include "app/statusbar/StatusBarRow.h"
#include "inbox/InboxItem.h"

#include <functional>
#include <vector>

#include <QString>
#include <QtGlobal>

namespace tarnwick {

class StatusBarController;

// The status bar's hooks into the inbox: refresh with the counts, whether it holds items, drop items by kind (1
// keeps that kind, 0 drops it), empty it with its last counts at 0 and 0; and the notifications having been seen.
struct InboxHooks {
    std::function<void(qint64 notifications, qint64 messages)> refreshInbox;
    std::function<bool()> inboxHasItems;
    // How many items the inbox holds; inboxItemsChanged() tells of changes.
    std::function<qint64()> inboxItemCount;
    std::function<void(qint64 notifications, qint64 messages)> pruneInbox;
    std::function<void()> clearInbox;
    // The inbox's items, for the popover's card.
    std::function<std::vector<InboxItem>()> inboxItems;
    std::function<void()> onNotificationsViewed;
};

// The popover's inbox card, through the controller's inbox hooks: asked for fresh items as the popover opens
// and whenever the counts change while it is open, and emptied of what the service no longer counts as unread.
class InboxRow final : public StatusBarRow {
public:
    // Follows the controller's notification and message counts.
    explicit InboxRow(StatusBarController &bar);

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
