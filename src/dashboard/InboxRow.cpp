#include "dashboard/InboxRow.h"

#include "app/StatusBarController.h"
#include "dashboard/DashboardWeb.h"
#include "service/DebugLog.h"

namespace tarnwick {

InboxRow::InboxRow(StatusBarController &bar)
    : StatusBarRow(bar) {
    QObject::connect(&bar, &StatusBarController::unreadCountsReceived, this,
                     [this](bool notificationsCleared, bool messagesCleared) {
                         countsChanged(notificationsCleared, messagesCleared);
                     });
}

void InboxRow::refresh() {
    callHook(refreshInbox, bar().backendNotificationsUnread(), bar().messagesUnread());
}

void InboxRow::countsChanged(bool notificationsCleared, bool messagesCleared) {
    StatusBarController &b = bar();
    if (b.backendNotificationsUnread() == 0 && b.messagesUnread() == 0) {
        if (notificationsCleared || messagesCleared) {
            callHook(clearInbox);
            emit b.showsCountBannerChanged();
        }
        return;
    }
    if (notificationsCleared) {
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

bool InboxRow::handle(const PopoverAction &action) {
    switch (action.kind()) {
    case PopoverAction::Kind::banner:
        // The banner tells of a newer version while the service asks for one, else of the unread notifications.
        if (bar().clientPolicy().level == ClientPolicyLevel::soft) {
            callHook(bar().onCheckForUpdates);
            return true;
        }
        [[fallthrough]];
    case PopoverAction::Kind::openNotifications:
        openWebAppPage(QStringLiteral("/notifications"));
        callHook(bar().onNotificationsViewed);
        return true;
    case PopoverAction::Kind::openMessages:
        openWebAppPage(QStringLiteral("/messages"));
        return true;
    default:
        return false;
    }
}

void InboxRow::openWebAppPage(const QString &path) {
    const platform::Workspace::OpenResult result = openWeb(bar().workspace(), path);
    if (!result) {
        bar().log().log(QStringLiteral("Popover: web page not opened: ") + result.reason);
    }
}

} // namespace tarnwick
