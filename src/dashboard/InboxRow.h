#pragma once

#include "app/statusbar/StatusBarRow.h"
#include "inbox/InboxItem.h"

#include <functional>
#include <vector>

#include <QString>
#include <QtGlobal>

namespace tarnwick {

class InboxPopoverCard;

// The popover's inbox card: asked for fresh items as the popover opens and whenever the counts change while it
// is open, and emptied of what the service no longer counts as unread. While it holds items it shows the counts
// itself, so the popover's count banner stands aside.
class InboxRow final : public StatusBarRow {
    Q_OBJECT

public:
    // Follows the controller's notification and message counts, and adds its card above the popover's page
    // switch.
    explicit InboxRow(StatusBarController &bar);
    static constexpr int cardOrder = 10;

    void popoverOpening() override { refresh(); }
    // Asks the inbox for fresh items with the current counts (the inbox skips unchanged counts within 15 s).
    void refresh();
    // The counts changed; `notificationsCleared` / `messagesCleared`: that count just fell to nothing.
    void countsChanged(bool notificationsCleared, bool messagesCleared);
    bool showsUnreadCounts() const override { return inboxHasItems && inboxHasItems(); }

    // The inbox: refresh with the counts, whether it holds items, drop items by kind (1 keeps that kind, 0 drops
    // it), empty it with its last counts at 0 and 0.
    std::function<void(qint64 notifications, qint64 messages)> refreshInbox;
    std::function<bool()> inboxHasItems;
    // How many items the inbox holds; itemsChanged() tells of changes.
    std::function<qint64()> inboxItemCount;
    std::function<void(qint64 notifications, qint64 messages)> pruneInbox;
    std::function<void()> clearInbox;
    // The inbox's items, for the popover's card.
    std::function<std::vector<InboxItem>()> inboxItems;

    // The popover's inbox card.
    InboxPopoverCard *card() const { return card_; }

signals:
    // Emitted by whoever feeds the hooks above when the items change.
    void itemsChanged();

private:
    InboxPopoverCard *card_ = nullptr;
};

} // namespace tarnwick
