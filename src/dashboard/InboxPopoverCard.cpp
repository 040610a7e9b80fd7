/*
 * Gathers the inbox's items, the unread counts and the popover's clock into the card's model. A
 * change to any of them ends in recompute(), which reads the items and counts again through the
 * row's hooks and its controller, so no partial update has to be kept in step.
 */
#include "dashboard/InboxPopoverCard.h"

#include "app/StatusBarController.h"
#include "dashboard/InboxRow.h"
#include "inbox/DirectMessageAlert.h"

#include <algorithm>
#include <limits>

namespace tarnwick {

qint64 InboxPopoverCard::total(qint64 notificationsUnread, qint64 messagesUnread, qint64 itemCount) {
    // The counts come from the service: their sum must not wrap.
    qint64 sum = 0;
    // A negative count is taken as 0 and an overflowing sum becomes the largest qint64. Unread
    // counts of -3 and 5 with 7 items give 7.
    if (__builtin_add_overflow(std::max<qint64>(0, notificationsUnread), std::max<qint64>(0, messagesUnread), &sum)) {
        sum = std::numeric_limits<qint64>::max();
    }
    return std::max(sum, itemCount);
}

InboxPopoverCard::InboxPopoverCard(InboxRow &row)
    : PopoverCardModel(&row)
    , row_(row)
    , card_(new InboxCardModel(this)) {
    const auto again = [this] { recompute(); };
    connect(&row, &InboxRow::itemsChanged, this, again);
    StatusBarController &bar = row.bar();
    connect(&bar, &StatusBarController::backendNotificationsUnreadChanged, this, again);
    connect(&bar, &StatusBarController::messagesUnreadChanged, this, again);
    recompute();
}

void InboxPopoverCard::setNow(const QDateTime &now) {
    now_ = now;
    recompute();
}

void InboxPopoverCard::recompute() {
    const StatusBarController &bar = row_.bar();
    // InboxRow makes this card in its own constructor, before its hooks can be set, so an unset
    // hook must read as an empty inbox.
    const qint64 itemCount = row_.inboxItemCount ? row_.inboxItemCount() : 0;
    card_->setInputs(row_.inboxItems ? row_.inboxItems() : std::vector<InboxItem>{},
                     total(bar.backendNotificationsUnread(), bar.messagesUnread(), itemCount), now_);
    setShown(row_.inboxHasItems && row_.inboxHasItems());
}

void InboxPopoverCard::openThread(const QString &threadId) {
    StatusBarController &bar = row_.bar();
    if (const std::optional<QUrl> url = DirectMessageAlert::threadURL(threadId)) {
        bar.handle(PopoverAction::openURL(*url));
        return;
    }
    bar.handle(*PopoverAction::plain(PopoverAction::Kind::openMessages));
}

} // namespace tarnwick

#include "moc_InboxPopoverCard.cpp"
