/*
 * Turns changes of the two unread counts into hook calls: a clear that leaves both at zero empties
 * the inbox, any other prunes it, after which an open popover asks for fresh items.
 */
#include "app/statusbar/InboxRow.h"

#include "app/StatusBarController.h"

namespace tarnwick {

void InboxRow::refresh() {
    callHook(bar_.refreshInbox, bar_.backendNotificationsUnread(), bar_.messagesUnread());
}

void InboxRow::countsChanged(bool notificationsCleared, bool messagesCleared) {
    if (bar_.backendNotificationsUnread() == 0 && bar_.messagesUnread() == 0) {
        if (notificationsCleared || messagesCleared) {
            callHook(bar_.clearInbox);
            emit bar_.showsCountBannerChanged();
        }
        return;
    }
    if (notificationsCleared) {
        // The 1 stands for any count above zero: with 3 messages left this still calls
        // pruneInbox(0, 1).
        callHook(bar_.pruneInbox, qint64(0), messagesCleared ? qint64(0) : qint64(1));
        emit bar_.showsCountBannerChanged();
    } else if (messagesCleared) {
        callHook(bar_.pruneInbox, qint64(1), qint64(0));
        emit bar_.showsCountBannerChanged();
    }
    if (bar_.popoverOpen()) {
        refresh();
    }
}

} // namespace tarnwick
