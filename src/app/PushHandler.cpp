#include "app/PushHandler.h"

#include "inbox/BellBadge.h"
#include "inbox/DirectMessageAlert.h"
#include "inbox/PushRegistration.h"
#include "service/DebugLog.h"

#include <QMetaType>
#include <QSet>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace tarnwick {

namespace {

// Runs `work` on the event loop after the current handling, unless the context has gone meanwhile.
void later(const PushTargets &targets, std::function<void()> work) {
    if (targets.context) {
        QTimer::singleShot(0, targets.context.data(), std::move(work));
    } else {
        QTimer::singleShot(0, std::move(work));
    }
}

void handleKind(const QVariantMap &payload, const PushTargets &targets) {
    if (const std::optional<QStringList> cleared = PushRegistration::townClearIDs(payload)) {
        if (!cleared->isEmpty()) {
            if (targets.hasBundleIdentifier && targets.removeTownBanners) {
                targets.removeTownBanners(*cleared);
            }
            if (targets.removeShownInvites) {
                targets.removeShownInvites(*cleared);
            }
        }
        return;
    }

    if (const std::optional<DirectMessageAlert::Sync> sync = DirectMessageAlert::Sync::from(payload)) {
        if (sync->kind == DirectMessageAlert::Sync::Kind::read && sync->threadId && targets.hasBundleIdentifier &&
            targets.removeMessageBanners) {
            later(targets, [remove = targets.removeMessageBanners, threadId = *sync->threadId] { remove(threadId); });
        }
        if (sync->unread && targets.setMessagesUnread) {
            targets.setMessagesUnread(*sync->unread);
        }
        return;
    }

    if (const std::optional<BellBadge::Update> bell = BellBadge::update(payload)) {
        if (bell->unread && targets.setUnreadNotificationCount) {
            const qint64 inFlight = targets.markReadsInFlight ? targets.markReadsInFlight() : 0;
            // A positive count read before a mark-all-read request was answered would bring back what the
            // user has just cleared.
            if (*bell->unread == 0 || inFlight <= 0) {
                targets.setUnreadNotificationCount(*bell->unread);
            }
        }
        return;
    }

    const QVariant invite = payload.value(QStringLiteral("invite_id"));
    if (invite.typeId() == QMetaType::QString && !invite.toString().isEmpty() && targets.admitPushed) {
        targets.admitPushed(invite.toString());
    }
}

} // namespace

void PushHandler::handlePush(const QVariantMap &payload, const PushTargets &targets) {
    handleKind(payload, targets);
    if (targets.refreshNotificationCounts) {
        later(targets, targets.refreshNotificationCounts);
    }
}

bool PushHandler::removeInvites(std::vector<TownInvite> &invites, const QStringList &inviteIds) {
    if (inviteIds.isEmpty()) {
        return false;
    }
    const QSet<QString> gone(inviteIds.cbegin(), inviteIds.cend());
    const auto removed = std::remove_if(invites.begin(), invites.end(),
                                        [&gone](const TownInvite &invite) { return gone.contains(invite.inviteId); });
    if (removed == invites.end()) {
        return false;
    }
    invites.erase(removed, invites.end());
    return true;
}

void PushHandler::didRegisterForRemoteNotifications(PushRegistration &registration, QByteArray token) {
    registration.didRegister(std::move(token));
}

void PushHandler::didFailToRegister(const QString &description, DebugLog &log) {
    log.log(QStringLiteral("Push registration failed: ") + description);
}

} // namespace tarnwick
