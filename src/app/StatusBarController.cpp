#include "app/StatusBarController.h"

#include <QTimer>

#include <algorithm>

namespace tarnwick {

namespace {

// Stores `value` in `field` and reports whether that changed it.
template <typename T> bool assign(T &field, T value) {
    if (field == value) {
        return false;
    }
    field = std::move(value);
    return true;
}

} // namespace

StatusBarController::StatusBarController(QObject *parent) : QObject(parent) {}

StatusBarController::~StatusBarController() = default;

void StatusBarController::setQuotaState(QuotaState state) {
    if (assign(quotaState_, std::move(state))) {
        emit quotaStateChanged();
    }
}

void StatusBarController::setSourceStatuses(std::vector<SourceStatus> statuses) {
    if (assign(sourceStatuses_, std::move(statuses))) {
        emit sourceStatusesChanged();
    }
}

void StatusBarController::setClientPolicy(ClientPolicy policy) {
    if (assign(clientPolicy_, std::move(policy))) {
        emit clientPolicyChanged();
    }
}

void StatusBarController::setSevenDayBurn(std::optional<SevenDayBurn> burn) {
    if (assign(sevenDayBurn_, std::move(burn))) {
        emit sevenDayBurnChanged();
    }
}

void StatusBarController::setAwaitingFirstPoll(bool awaiting) {
    if (assign(awaitingFirstPoll_, awaiting)) {
        emit awaitingFirstPollChanged();
    }
}

void StatusBarController::setTownInvites(std::vector<TownInvite> invites) {
    if (assign(townInvites_, std::move(invites))) {
        emit townInvitesChanged();
    }
}

void StatusBarController::setClaudeSignIn(ClaudeSignInState state) {
    if (assign(claudeSignIn_, std::move(state))) {
        emit claudeSignInChanged();
    }
}

void StatusBarController::setClaudeSigningIn(bool signingIn) {
    if (assign(claudeSigningIn_, signingIn)) {
        emit claudeSigningInChanged();
    }
}

void StatusBarController::setUnreadNotificationCountValue(qint64 count) {
    if (assign(unreadNotificationCount_, count)) {
        emit unreadNotificationCountChanged();
    }
}

void StatusBarController::setBannerUnreadCount(qint64 count) {
    if (assign(bannerUnreadCount_, count)) {
        emit bannerUnreadCountChanged();
    }
}

void StatusBarController::setPopoverOpen(bool open) {
    if (assign(popoverOpen_, open)) {
        emit popoverOpenChanged();
    }
}

void StatusBarController::setNotificationCount(qint64 count) {
    const qint64 unread = count < 1 ? 0 : count;
    const qint64 seen = bell_.seen;
    bell_.unread = unread;
    bell_.seen = std::min(unread, seen);
    setUnreadNotificationCountValue(seen < unread ? unread : 0);
    backendNotificationsUnread_ = unread;
}

void StatusBarController::setMessagesUnread(qint64 count) {
    if (assign(messagesUnread_, count)) {
        emit messagesUnreadChanged();
    }
}

void StatusBarController::updateStatusItem() {
    ++statusItemUpdates_;
    emit statusItemUpdateRequested();
}

void StatusBarController::installPopoverContent() {
    if (!statusItemCreated_) {
        return;
    }
    ++popoverContentInstalls_;
    emit popoverContentInstallRequested();
}

void StatusBarController::setupStatusItem() {
    if (statusItemCreated_) {
        return;
    }
    statusItemCreated_ = true;
    updateStatusItem();
    installPopoverContent();
}

void StatusBarController::openPopover() {
    if (!statusItemCreated_ || popoverOpen_) {
        return;
    }
    installPopoverContent();
    setPopoverOpen(true);
    setBannerUnreadCount(unreadNotificationCount_);
    bell_.seen = bell_.unread;
    if (unreadNotificationCount_ > 0) {
        setUnreadNotificationCountValue(0);
        updateStatusItem();
    }
    if (onPopoverOpened) {
        onPopoverOpened();
    }
}

void StatusBarController::popoverDidClose() {
    // Applied after the closing has been reported, as the window system's own close handlers expect.
    QTimer::singleShot(0, this, [this] {
        setBannerUnreadCount(0);
        setPopoverOpen(false);
    });
}

} // namespace tarnwick
