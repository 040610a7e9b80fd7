#include "dashboard/InboxRow.h"

#include "app/StatusBarController.h"
#include "dashboard/DashboardWeb.h"
#include "service/DebugLog.h"

namespace tarnwick {

InboxRow::InboxRow(StatusBarController &bar)
    : bar_(bar) {
    // The controller owns its rows, so the connection cannot outlive this one.
    QObject::connect(&bar_, &StatusBarController::inboxCountsChanged, &bar_,
                     [this](bool notificationsCleared, bool messagesCleared) {
                         countsChanged(notificationsCleared, messagesCleared);
                     });
}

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

bool InboxRow::handle(const PopoverAction &action) {
    switch (action.kind()) {
    case PopoverAction::Kind::banner:
        // The banner tells of a newer version while the service asks for one, else of the unread notifications.
        if (bar_.clientPolicy().level == ClientPolicyLevel::soft) {
            callHook(bar_.onCheckForUpdates);
            return true;
        }
        [[fallthrough]];
    case PopoverAction::Kind::openNotifications:
        openWebAppPage(QStringLiteral("/notifications"));
        callHook(bar_.onNotificationsViewed);
        return true;
    case PopoverAction::Kind::openMessages:
        openWebAppPage(QStringLiteral("/messages"));
        return true;
    default:
        return false;
    }
}

void InboxRow::openWebAppPage(const QString &path) {
    const platform::Workspace::OpenResult result = openWeb(bar_.workspace(), path);
    if (!result) {
        bar_.log().log(QStringLiteral("Popover: web page not opened: ") + result.reason);
    }
}

} // namespace tarnwick
