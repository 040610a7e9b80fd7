/*
 * Turns the controller's count changes into calls of the inbox's hooks. Items whose count fell to
 * nothing are dropped at once, while a count change asks for fresh ones only if the popover is
 * open.
 */
#include "dashboard/InboxRow.h"

#include "app/StatusBarController.h"
#include "dashboard/InboxPopoverCard.h"

#include <QUrl>

namespace tarnwick {

InboxRow::InboxRow(StatusBarController &bar)
    : StatusBarRow(bar) {
    QObject::connect(&bar, &StatusBarController::unreadCountsReceived, this,
                     [this](bool notificationsCleared, bool messagesCleared) {
                         countsChanged(notificationsCleared, messagesCleared);
                     });
    card_ = new InboxPopoverCard(*this);
    bar.addCard({.name = QStringLiteral("inboxCard"),
                 .place = DrawnCard::Place::aboveTabs,
                 .order = cardOrder,
                 .component = QUrl(QStringLiteral("qrc:/Tarnwick/Inbox/InboxPopoverCard.qml")),
                 .model = card_});
}

void InboxRow::refresh() {
    callHook(refreshInbox, bar().backendNotificationsUnread(), bar().messagesUnread());
}

void InboxRow::countsChanged(bool notificationsCleared, bool messagesCleared) {
    StatusBarController &b = bar();
    if (b.backendNotificationsUnread() == 0 && b.messagesUnread() == 0) {
        if (notificationsCleared || messagesCleared) {
            callHook(clearInbox);
            // Emitted after the hook, since showsUnreadCounts() asks the inbox whether it still
            // holds items.
            emit b.showsCountBannerChanged();
        }
        return;
    }
    if (notificationsCleared) {
        // The arguments say what to keep and are not the counts: with the notifications gone and 4
        // messages left, the call is (0, 1).
        callHook(pruneInbox, qint64(0), messagesCleared ? qint64(0) : qint64(1));
        emit b.showsCountBannerChanged();
    } else if (messagesCleared) {
        callHook(pruneInbox, qint64(1), qint64(0));
        emit b.showsCountBannerChanged();
    }
    if (b.popoverOpen()) {
        refresh();
    }
}

} // namespace tarnwick

#include "moc_InboxRow.cpp"
