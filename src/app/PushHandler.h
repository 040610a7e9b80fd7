#pragma once

#include "service/TownInvite.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace tarnwick {

class DebugLog;
class PushRegistration;

// Where a push is handed on. The application core fills these with closures that hold it weakly; an unset
// closure is skipped.
struct PushTargets {
    // Whether the app may touch its banners. Always so on Linux, where the app can post them from anywhere.
    bool hasBundleIdentifier = true;
    // Removes the delivered banners "town-" + id of each invite.
    std::function<void(QStringList inviteIds)> removeTownBanners;
    // Drops those invites from the status bar's list in place (see PushHandler::removeInvites()).
    std::function<void(QStringList inviteIds)> removeShownInvites;
    // Removes the message banners of one thread; started later, on the event loop.
    std::function<void(QString threadId)> removeMessageBanners;
    std::function<void(qint64)> setMessagesUnread;
    // Mark-all-read requests not yet answered; none in flight when unset.
    std::function<qint64()> markReadsInFlight;
    std::function<void(qint64)> setUnreadNotificationCount;
    // Lets the invite pacing decide on a pushed invite; the answer is not used.
    std::function<bool(QString inviteId)> admitPushed;
    // Fetches and publishes the notification counts; started later, on the event loop.
    std::function<void()> refreshNotificationCounts;
    // When set, the later calls are dropped if it is gone by then.
    QPointer<QObject> context;
};

// The application's side of remote notifications: the two registration outcomes and the sorting of every
// push that arrives while the app runs. Main thread only.
class PushHandler {
public:
    PushHandler() = delete;

    // Sorts `payload` into one kind, tested in this order, and hands it on:
    // 1. "town_clear" holds a list (also an empty one): remove those invites' banners and drop them from the
    //    shown invites.
    // 2. "type" is "dm_read" or "dm_count": a "dm_read" with a thread id removes that thread's message
    //    banners (later, and only with a bundle identifier); an unread count goes to setMessagesUnread.
    // 3. "type" is "bell" or "reaction": an unread count goes to setUnreadNotificationCount when it is 0 or no
    //    mark-all-read request is in flight; a positive count while one is in flight is dropped.
    // 4. "invite_id" is a non-empty text: admitPushed decides on it.
    // 5. Whatever the kind, even none: refreshNotificationCounts is started later, on the event loop.
    static void handlePush(const QVariantMap &payload, const PushTargets &targets);

    // Removes every invite whose inviteId is in `inviteIds`, keeping the order of the rest; gives whether
    // any was removed (so the caller publishes only a real change, and only once).
    static bool removeInvites(std::vector<TownInvite> &invites, const QStringList &inviteIds);

    // The platform delivered a device token: hands it to the registration.
    static void didRegisterForRemoteNotifications(PushRegistration &registration, QByteArray token);
    // The platform could not register: logs "Push registration failed: " + `description`. Nothing else;
    // invites and messages keep arriving by the poll.
    static void didFailToRegister(const QString &description, DebugLog &log);
};

} // namespace tarnwick
