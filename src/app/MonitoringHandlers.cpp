/*
 * Connects the services' change signals to handlers that read the service's value again and pass
 * it to the status bar, the boards, the notifiers and the shown-state follower. Optional features
 * are looked up in the delegate's links at the time of use, so a null result is an ordinary case.
 * A quota change takes the longest path: it updates the bar, evaluates the pace and starts one
 * source-status fetch, which installs the popover content when it ends. Code that can run after a
 * wait or from a push holds guarded pointers, because the delegate may be gone by then.
 */
#include "app/MonitoringHandlers.h"

#include "app/AppDelegate.h"
#include "app/AppLinks.h"
#include "app/PushHandler.h"
#include "dashboard/DashboardService.h"
#include "inbox/PushRegistration.h"
#include "inbox/TownInviteNotifier.h"
#include "platform/Clock.h"
#include "platform/IdleTime.h"
#include "platform/Workspace.h"
#include "quota/AnthropicQuotaService.h"
#include "quota/ClaudeSignIn.h"
#include "quota/ClaudeSignInNotifier.h"
#include "quota/PaceNotifier.h"
#include "quota/PollingService.h"
#include "quota/SessionPace.h"
#include "service/ClientPolicyService.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"
#include "usage/ActivityMonitor.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace tarnwick {

// Only keeps the reference. Nothing is connected until the two subscribe methods run, and by then
// the delegate's services must exist.
MonitoringHandlers::MonitoringHandlers(AppDelegate &app)
    : app_(app) {}

MonitoringHandlers::~MonitoringHandlers() = default;

// `this` is the context of both the connection and the timer, so neither calls a handler once this
// object is destroyed; the handlers capture `this` and depend on that.
template <typename Sender, typename Signal, typename Handler>
void MonitoringHandlers::subscribe(const Sender *sender, Signal signal, Handler handler, bool deliverCurrent) {
    if (!deliverCurrent) {
        connect(sender, signal, this, handler);
        return;
    }
    // A subscription first delivers the value the publisher holds, on a later turn; a change announced
    // before that turn has delivered a newer value already, and the first delivery is dropped (a handler
    // that acts on a value, like the rejected-key one, must not act twice on one change).
    auto delivered = std::make_shared<bool>(false);
    // The flag is shared because both lambdas outlive this call. If a signal comes before the
    // timer, the handler runs here and the timer finds the flag set; if none comes, the timer
    // makes the first call. Later signals run the handler each time.
    connect(sender, signal, this, [handler, delivered] {
        *delivered = true;
        handler();
    });
    QTimer::singleShot(0, this, [handler, delivered] {
        if (!*delivered) {
            *delivered = true;
            handler();
        }
    });
}

ClaudeQuotaLink *MonitoringHandlers::claudeQuota() const {
    return app_.links_.find<ClaudeQuotaLink>();
}

BoardsLink *MonitoringHandlers::boards() const {
    return app_.links_.find<BoardsLink>();
}

// Merges afresh from the polled state on each call, so a new Claude reading is never merged on top
// of an earlier merge.
QuotaState MonitoringHandlers::mergedQuota() const {
    ClaudeQuotaLink *const claude = claudeQuota();
    const QuotaState &polled = app_.pollingService_->quotaState();
    return claude != nullptr ? polled.merging(claude->service().state()) : polled;
}

// The quota is read back from the status bar, so a caller with a new quota must set it there
// first. The burn is passed in, as it may come from the bar or straight from the polling service.
void MonitoringHandlers::showQuota(const std::optional<SevenDayBurn> &burn) {
    if (ShownStateFollower *const follower = app_.links_.find<ShownStateFollower>()) {
        follower->quotaShown(app_.statusBar_->quotaState(), burn);
    }
}

void MonitoringHandlers::subscribeSignInState() {
    ClaudeQuotaLink *const quota = claudeQuota();
    if (quota == nullptr) {
        return;
    }
    // The link's feature outlives the handlers' subscriptions, which end as the delegate's features do.
    ClaudeSignIn *const signIn = &quota->signIn();
    subscribe(
        signIn, &ClaudeSignIn::isWaitingChanged,
        [this, signIn] { app_.statusBar_->setClaudeSigningIn(signIn->isWaiting()); }, true);
    // A plain connection, without a first delivery: a request is an event and has no current value
    // to catch up on.
    connect(&quota->signInNotifier(), &ClaudeSignInNotifier::signInRequested, this, [signIn] { signIn->signIn(); });
    subscribe(
        &quota->service(), &AnthropicQuotaService::signInStateChanged, [this] { claudeSignInStateChanged(); }, true);
}

void MonitoringHandlers::subscribeServices() {
    PollingService *polling = app_.pollingService_.get();
    subscribe(
        polling, &PollingService::quotaStateChanged, [this] { quotaStateChanged(); }, true);
    // The Claude quota's current value is skipped: the service quota's first delivery merges it already.
    if (ClaudeQuotaLink *const quota = claudeQuota()) {
        subscribe(
            &quota->service(), &AnthropicQuotaService::stateChanged, [this] { claudeQuotaChanged(); }, false);
    }
    subscribe(
        polling, &PollingService::sevenDayBurnChanged, [this] { sevenDayBurnChanged(); }, true);
    subscribe(
        polling, &PollingService::awaitingFirstAnswerChanged, [this] { awaitingFirstAnswerChanged(); }, true);
    subscribe(
        polling, &PollingService::todayChanged, [this] { todayChanged(); }, true);
    subscribe(
        polling, &PollingService::unreadNotificationCountChanged, [this] { notificationCountChanged(); }, true);
    subscribe(
        polling, &PollingService::messagesUnreadChanged, [this] { messagesUnreadChanged(); }, true);
    subscribe(
        polling, &PollingService::townInvitesChanged, [this] { townInvitesChanged(); }, true);
    subscribe(
        polling, &PollingService::authFailedChanged,
        [this] {
            // Only a failure acts; a change back to false does nothing here. A failure that came
            // before the subscription still arrives through the first delivery.
            if (app_.pollingService_->authFailed()) {
                app_.authFailed();
            }
        },
        true);
    subscribe(
        app_.clientPolicyService_.get(), &ClientPolicyService::currentChanged, [this] { clientPolicyChanged(); }, true);
}

void MonitoringHandlers::quotaStateChanged() {
    StatusBarController &bar = *app_.statusBar_;
    bar.setQuotaState(mergedQuota());
    bar.updateStatusItem();
    // The pace is evaluated only for a vendor reading, and from the Claude service's own state,
    // not the merged one. Both limits are measured against the same `now`.
    if (ClaudeQuotaLink *const quota = claudeQuota(); quota != nullptr && quota->service().state().isVendorReading()) {
        const AnthropicQuotaState &claude = quota->service().state();
        const QDateTime now = app_.environment_.clock->now();
        PaceNotifier &pace = *app_.paceNotifier_;
        pace.evaluate(SessionPace::Limit::session, claude.fiveHourPct, claude.fiveHourResetsAt, now);
        pace.evaluate(SessionPace::Limit::week, claude.sevenDayPct, claude.sevenDayResetsAt, now);
    }
    showQuota(bar.sevenDayBurn());
    // While a fetch runs, the popover gets the new quota at once, beside the source statuses
    // already held, and no second fetch starts. Otherwise the fetch installs the content when it
    // ends.
    if (statusFetchRunning_) {
        bar.installPopoverContent();
        return;
    }
    // Set before the call because the coroutine starts running at once. Were it to finish without
    // suspending, setting the flag afterwards would leave it true and block later fetches.
    statusFetchRunning_ = true;
    fireAndForget(fetchSourceStatuses());
}

// statusFetchRunning_ stays set across both waits, so quota changes that arrive while the follower
// is still busy don't start another fetch either.
QCoro::Task<void> MonitoringHandlers::fetchSourceStatuses() {
    const QPointer<MonitoringHandlers> self(this);
    const QPointer<AppDelegate> app(&app_);
    const QList<SourceStatus> statuses = co_await app->loadSourceStatuses();
    // Either object may have been destroyed during the wait, and the reference app_ can't show
    // that. Each co_await therefore needs this check before a member is touched.
    if (!self || !app) {
        co_return;
    }
    app_.statusBar_->setSourceStatuses(std::vector<SourceStatus>(statuses.begin(), statuses.end()));
    // The saver's sources, then its board (only while it is installed and shows the leaderboard).
    if (ShownStateFollower *const follower = app_.links_.find<ShownStateFollower>()) {
        co_await follower->sourcesFetched(app_.statusBar_->sourceStatuses());
        if (!self || !app) {
            co_return;
        }
    }
    app_.statusBar_->updateStatusItem();
    app_.statusBar_->installPopoverContent();
    // Cleared before the signal, so a listener that causes another quota change can start a new
    // fetch.
    statusFetchRunning_ = false;
    emit app_.sourceStatusesFetched();
}

// Shows the merged quota like quotaStateChanged(), but evaluates no pace and fetches no source
// statuses, so the popover content is installed here directly.
void MonitoringHandlers::claudeQuotaChanged() {
    StatusBarController &bar = *app_.statusBar_;
    bar.setQuotaState(mergedQuota());
    bar.updateStatusItem();
    bar.installPopoverContent();
    showQuota(bar.sevenDayBurn());
}

void MonitoringHandlers::sevenDayBurnChanged() {
    StatusBarController &bar = *app_.statusBar_;
    const PollingService &polling = *app_.pollingService_;
    bar.setSevenDayBurn(polling.sevenDayBurn());
    bar.installPopoverContent();
    if (BoardsLink *const board = boards()) {
        board->dashboard().setBurn(polling.sevenDayBurn());
    }
    // The follower gets the new burn together with the quota the bar already shows, since this
    // change brings no quota of its own.
    showQuota(polling.sevenDayBurn());
}

void MonitoringHandlers::awaitingFirstAnswerChanged() {
    app_.statusBar_->setAwaitingFirstPoll(app_.pollingService_->awaitingFirstAnswer());
    if (BoardsLink *const board = boards()) {
        board->dashboard().setAwaitingFirstPoll(app_.pollingService_->awaitingFirstAnswer());
    }
}

// The dashboard is the only receiver here, so without the boards the value is not even read.
void MonitoringHandlers::todayChanged() {
    if (BoardsLink *const board = boards()) {
        board->dashboard().setToday(app_.pollingService_->today());
    }
}

void MonitoringHandlers::notificationCountChanged() {
    const qint64 count = app_.pollingService_->unreadNotificationCount();
    // Reaction banners come down only at zero: a drop from 5 to 2 leaves them. The first delivery
    // counts too, so a current value of 0 removes them right after subscribing.
    if (BoardsLink *const board = boards(); board != nullptr && count == 0) {
        fireAndForget(board->town().removeReactionBanners(), app_.environment_.log);
    }
    StatusBarController &bar = *app_.statusBar_;
    bar.setNotificationCount(count);
    bar.updateStatusItem();
    bar.installPopoverContent();
}

void MonitoringHandlers::messagesUnreadChanged() {
    const qint64 count = app_.pollingService_->messagesUnread();
    // The remembered count starts empty, so the first value passes even when it is 0. For 0, 0, 4
    // the first and third are handled and the second returns here.
    if (lastMessagesUnread_ == count) {
        return;
    }
    lastMessagesUnread_ = count;
    if (BoardsLink *const board = boards(); board != nullptr && count == 0) {
        // No thread is named here, unlike in handlePush(), which passes one thread's id.
        fireAndForget(board->town().removeMessageBanners(std::nullopt), app_.environment_.log);
    }
    app_.statusBar_->setMessagesUnread(count);
    app_.statusBar_->updateStatusItem();
}

void MonitoringHandlers::townInvitesChanged() {
    const std::optional<std::vector<TownInvite>> &invites = app_.pollingService_->townInvites();
    // No list is different from an empty one: without a list the shown invites stay, while an
    // empty list goes on and replaces them.
    if (!invites) {
        return;
    }
    app_.statusBar_->setTownInvites(*invites);
    if (BoardsLink *const board = boards()) {
        board->town().show(*invites);
    }
}

void MonitoringHandlers::townInvitesChanged(bool on) {
    // The service sends town-invite pushes only while the registration says they are wanted.
    BoardsLink *const board = boards();
    if (board != nullptr) {
        board->push().updateRegistration();
    }
    // Fetching the counts works without the boards, because the invites also go to the status bar.
    // Removing banners needs them.
    if (on) {
        fireAndForget(app_.pollingService_->refreshNotificationCounts(), app_.environment_.log);
    } else if (board != nullptr) {
        fireAndForget(board->town().removeAllInviteBanners(), app_.environment_.log);
    }
}

void MonitoringHandlers::clientPolicyChanged() {
    app_.statusBar_->setClientPolicy(app_.clientPolicyService_->current());
    app_.statusBar_->updateStatusItem();
}

void MonitoringHandlers::claudeSignInStateChanged() {
    ClaudeQuotaLink *const quota = claudeQuota();
    if (quota == nullptr) {
        return;
    }
    const ClaudeSignInState &state = quota->service().signInState();
    // An equal state is not set on the bar again, but the notifier below is still evaluated, as
    // presence and time may have changed.
    if (!(state == app_.statusBar_->claudeSignIn())) {
        app_.statusBar_->setClaudeSignIn(state);
    }
    const std::optional<double> idle = app_.environment_.idleTime->secondsSinceLastInput();
    // Present means awake with input in the last 600 seconds: 599 counts, 600 does not. An unknown
    // idle time counts as absent.
    const bool present = !app_.activityMonitor_->isSleeping() && idle.has_value() && *idle < 600;
    quota->signInNotifier().evaluate(state, present, app_.environment_.clock->now());
}

// The cache is emptied before the refresh, so nothing the refresh sets off is answered from
// credentials cached before the sign-in.
void MonitoringHandlers::claudeSignInFinished() {
    if (ClaudeQuotaLink *const quota = claudeQuota()) {
        quota->service().credentialService().clearCachedCredentials();
    }
    app_.pollingService_->refreshNow();
}

// The count drops to zero without waiting for the request. Both counters go up before it starts,
// so a push handled meanwhile can see through markReadsInFlight() that a mark-read is under way.
void MonitoringHandlers::notificationsViewed() {
    PollingService &polling = *app_.pollingService_;
    polling.setUnreadNotificationCount(0);
    polling.setMarkReadsStarted(polling.markReadsStarted() + 1);
    polling.setMarkReadsInFlight(polling.markReadsInFlight() + 1);
    fireAndForget(polling.markAllNotificationsRead());
}

void MonitoringHandlers::popoverOpened() {
    app_.pollingService_->popoverOpened(app_.environment_.clock->now());
}

// The invite's banner is removed even when no join address can be formed from the id. Opening
// needs both that address and an open callback that has been set.
void MonitoringHandlers::joinTown(const QString &inviteId) {
    if (inviteId.isEmpty()) {
        return;
    }
    BoardsLink *const board = boards();
    if (board == nullptr) {
        return;
    }
    TownInviteNotifier &town = board->town();
    fireAndForget(town.removeBanners({inviteId}), app_.environment_.log);
    if (const std::optional<QUrl> url = TownInvite::joinURL(inviteId); url && town.onOpen()) {
        town.onOpen()(*url);
    }
}

// Strict parsing leaves a malformed address invalid, where QUrl's default mode would try to repair
// it.
void MonitoringHandlers::openPolicyDownload(const QString &text) {
    // The address comes from the service: only what outside data may open (https). Anything else is
    // logged by its reason, never by the address, and ignored.
    const platform::Workspace::OpenResult result =
        app_.environment_.workspace->open(QUrl(text, QUrl::StrictMode), platform::Workspace::OpenPolicy::OutsideData);
    if (!result) {
        app_.environment_.log->log(QStringLiteral("Download link not opened: ") + result.reason);
    }
}

// The callbacks capture a guarded pointer to the delegate, not `this`, and look the boards up when
// called. With the delegate gone they do nothing, or answer false or 0.
void MonitoringHandlers::handlePush(const QVariantMap &payload) {
    const QPointer<AppDelegate> weak(&app_);
    PushTargets targets;
    targets.context = this;
    targets.removeTownBanners = [weak](QStringList inviteIds) {
        if (BoardsLink *const board = weak ? weak->links_.find<BoardsLink>() : nullptr) {
            fireAndForget(board->town().removeBanners(std::move(inviteIds)), weak->environment_.log);
        }
    };
    targets.removeMessageBanners = [weak](QString threadId) {
        if (BoardsLink *const board = weak ? weak->links_.find<BoardsLink>() : nullptr) {
            fireAndForget(board->town().removeMessageBanners(std::move(threadId)), weak->environment_.log);
        }
    };
    targets.admitPushed = [weak](QString inviteId) {
        BoardsLink *const board = weak ? weak->links_.find<BoardsLink>() : nullptr;
        return board != nullptr && board->town().admitPushed(inviteId);
    };
    targets.removeShownInvites = [weak](QStringList inviteIds) {
        if (!weak) {
            return;
        }
        std::vector<TownInvite> invites = weak->statusBar_->townInvites();
        // Works on a copy and writes it back only when something was removed. With A and B shown,
        // removing B sets a list of A alone; removing an unknown C leaves the bar untouched.
        if (PushHandler::removeInvites(invites, inviteIds)) {
            weak->statusBar_->setTownInvites(std::move(invites));
        }
    };
    // Counts go to the polling service, not the bar; the bar follows through the service's change
    // signals, as it does for polled values.
    targets.setMessagesUnread = [weak](qint64 count) {
        if (weak) {
            weak->pollingService_->setMessagesUnread(count);
        }
    };
    targets.markReadsInFlight = [weak]() -> qint64 { return weak ? weak->pollingService_->markReadsInFlight() : 0; };
    targets.setUnreadNotificationCount = [weak](qint64 count) {
        if (weak) {
            weak->pollingService_->setUnreadNotificationCount(count);
        }
    };
    targets.refreshNotificationCounts = [weak] {
        if (weak) {
            fireAndForget(weak->pollingService_->refreshNotificationCounts());
        }
    };
    PushHandler::handlePush(payload, targets);
}

void MonitoringHandlers::didRegisterForRemoteNotifications(QByteArray token) {
    // Without the boards there is no push registration to receive the token, so it is dropped.
    if (BoardsLink *const board = boards()) {
        PushHandler::didRegisterForRemoteNotifications(board->push(), std::move(token));
    }
}

void MonitoringHandlers::didFailToRegisterForRemoteNotifications(const QString &description) {
    PushHandler::didFailToRegister(description, *app_.environment_.log);
}

} // namespace tarnwick

#include "moc_MonitoringHandlers.cpp"
