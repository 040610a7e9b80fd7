/*
 * Fetches usage, quota and notification counts in repeated cycles and publishes them through Qt
 * signals. A single-shot timer, a wake, the screensaver or a manual refresh asks for a cycle; one
 * runs at a time, and requests made meanwhile merge into one follow-up. A cycle tries the combined
 * status call, falls back to two separate calls, publishes, fetches the counts and arms the timer
 * again. start() and stop() raise generation_, which makes replies to older cycles count as
 * overtaken. The service can be destroyed while a coroutine is suspended, so coroutines check
 * isGone before touching members again.
 */
#include "quota/PollingService.h"
#include "service/ErrorText.h"

#include "platform/Clock.h"
#include "platform/IdleTime.h"
#include "platform/Preferences.h"
#include "saver-app/ScreensaverWatch.h"
#include "service/APIClient.h"
#include "service/APIError.h"
#include "service/ClientPolicy.h"
#include "service/ClientPolicyService.h"
#include "service/DebugLog.h"
#include "service/DecodingError.h"
#include "service/FireAndForget.h"
#include "service/NetworkError.h"
#include "service/StatusResponse.h"
#include "usage/ActivityMonitor.h"

#include <QLocale>

#include <nlohmann/json.hpp>

#include <cmath>
#include <utility>

namespace tarnwick {

namespace {

// The status call's refusal of the key: a 403.
bool isForbidden(const std::exception_ptr &error) {
    return APIError::isHTTPStatus(error, {403});
}

const QString rejectedKeyLine = QStringLiteral("Poll failed: API key rejected (403). Triggering re-authentication.");

// A percentage in its shortest decimal form that reads back as the same double, always with a fraction or an
// exponent: 42.5, 100.0, 0.1, 1e-05.
QString percentText(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // A finite whole number prints without either mark, so 42 comes out as "42" and becomes
    // "42.0"; infinity and NaN must not gain a fraction.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

} // namespace

double PollingService::intervalFor(bool blocked, bool screensaverShowing, double idleSeconds) {
    // Tested before the idle time, so a machine idle beyond the threshold still gets
    // attentionInterval while the saver shows or the client is blocked.
    if (blocked || screensaverShowing) {
        return attentionInterval;
    }
    // A NaN fails this comparison and so counts as active.
    if (idleSeconds >= idleThreshold) {
        return idleInterval;
    }
    return activeInterval;
}

// Without a policy service from the caller, the constructor makes and owns one; a passed one is
// only pointed to and must outlive this object. clientPolicy_ is initialized from
// ownClientPolicy_, so the class must declare ownClientPolicy_ first.
PollingService::PollingService(std::unique_ptr<APIClient> apiClient, ActivityMonitor &activityMonitor,
                               platform::IdleTime &idleTime, ClientPolicyService *clientPolicy, platform::Clock &clock,
                               QObject *parent)
    : QObject(parent)
    , apiClient_(std::move(apiClient))
    , activityMonitor_(activityMonitor)
    , idleTime_(idleTime)
    , ownClientPolicy_(clientPolicy ? nullptr
                                    : std::make_unique<ClientPolicyService>(platform::Preferences::shared(),
                                                                            ClientPolicyService::defaultStorageKey()))
    , clientPolicy_(clientPolicy ? clientPolicy : ownClientPolicy_.get())
    , clock_(clock)
    , quotaState_(QuotaState::initial())
    , screensaver_(std::make_unique<ScreensaverWatch>()) {
    timer_.setParent(this);
    // Single shot because scheduleNext chooses each wait afresh at the end of a cycle; a repeating
    // timer would keep the old interval and fire during a slow cycle.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (running_) {
            requestCycle();
        }
    });
}

PollingService::PollingService(std::unique_ptr<APIClient> apiClient, ActivityMonitor &activityMonitor,
                               platform::IdleTime &idleTime, ClientPolicyService *clientPolicy, QObject *parent)
    : PollingService(std::move(apiClient), activityMonitor, idleTime, clientPolicy, platform::Clock::system(), parent) {
}

PollingService::~PollingService() {
    // Destroying the client finishes its calls at once; destroying_ keeps the cycles they resume from touching
    // the rest of the service on their way out.
    destroying_ = true;
    timer_.stop();
    disconnect(sleepConnection_);
    screensaver_.reset();
    apiClient_.reset();
}

// A null watch is ignored, which keeps screensaver_ valid for pollInterval. The callback is
// installed in start(), so a watch set after that gets none until the next start().
void PollingService::setScreensaverWatch(std::unique_ptr<ScreensaverWatch> watch) {
    if (watch) {
        screensaver_ = std::move(watch);
    }
}

// Only the address is kept, so the log must outlive the service or be replaced before it goes.
void PollingService::setDebugLog(DebugLog &log) {
    log_ = &log;
}

void PollingService::log(const QString &line) const {
    (log_ ? *log_ : DebugLog::shared()).log(line);
}

// A QPointer is cleared only once QObject's own destructor runs, so during ~PollingService it
// still points here; destroying_ covers that span.
bool PollingService::isGone(const QPointer<PollingService> &self) {
    return !self || self->destroying_;
}

// Compares the number a cycle took at its start with the present one: a cycle begun at 4 is no
// longer current once stop() has made it 5. isGone comes first because generation_ is a member.
bool PollingService::isCurrent(const QPointer<PollingService> &self, quint64 generation) const {
    return !isGone(self) && generation == generation_;
}

// The full length in seconds of the wait now armed, not the time left. There is none while the
// timer is off, as during sleep, after stop() or while a cycle is fetching.
std::optional<double> PollingService::nextInterval() const {
    if (!timer_.isActive()) {
        return std::nullopt;
    }
    return armedInterval_;
}

double PollingService::pollInterval(double idleSeconds) const {
    return intervalFor(clientPolicy_->isBlocked(), screensaver_->isShowing(), idleSeconds);
}

// May be called again while running, for example with a new key: a cycle still waiting for its
// reply is then overtaken, and with FirstCycle::now a follow-up is run after it.
void PollingService::start(QString apiKey, FirstCycle first) {
    apiClient_->setApiKey(std::move(apiKey));
    // hasAnswered_ survives stop(), so a restart after an answered cycle doesn't bring the waiting
    // state back.
    if (!hasAnswered_) {
        awaitingFirstAnswer_ = true;
        emit awaitingFirstAnswerChanged();
    }
    // Only the changes from now on matter: the monitor announces each new value, not the one it holds.
    disconnect(sleepConnection_);
    // The earlier connection was dropped just above; otherwise a second start() would leave two,
    // and each wake would ask for two cycles.
    sleepConnection_ =
        connect(&activityMonitor_, &ActivityMonitor::isSleepingChanged, this, &PollingService::sleepChanged);
    // The saver starting: poll at once, so the saver shows fresh figures and the 60 s interval begins.
    const QPointer<PollingService> self(this);
    screensaver_->setOnStart([self] {
        if (!isGone(self)) {
            self->refreshNow();
        }
    });
    screensaver_->start();
    running_ = true;
    // Raised before the first cycle is requested, because poll() reads the number as it begins.
    ++generation_;
    if (first == FirstCycle::now) {
        requestCycle();
        return;
    }
    // A running cycle (overtaken now) arms the timer when it ends; no follow-up.
    followUpWanted_ = false;
    if (!cycleRunning_) {
        scheduleNext();
    }
}

// A call on its way is not cancelled. Its cycle ends as overtaken, and poll() then clears
// cycleRunning_ and, unless start() has run meanwhile, arms nothing.
void PollingService::stop() {
    awaitingFirstAnswer_ = false;
    emit awaitingFirstAnswerChanged();
    screensaver_->stop();
    timer_.stop();
    disconnect(sleepConnection_);
    sleepConnection_ = {};
    running_ = false;
    ++generation_;
    followUpWanted_ = false;
}

// Does nothing before start() or after stop(). If a cycle is already running, the request becomes
// its follow-up.
void PollingService::refreshNow() {
    if (!running_) {
        return;
    }
    timer_.stop();
    log(QStringLiteral("Manual refresh triggered"));
    requestCycle();
}

// Going to sleep only stops the timer; a cycle under way may finish but doesn't arm it again.
// Waking polls at once instead of waiting out the rest of the interval.
void PollingService::sleepChanged(bool sleeping) {
    if (sleeping) {
        timer_.stop();
        return;
    }
    if (running_) {
        requestCycle();
    }
}

// The single gate to poll(). Three requests during one cycle set the same flag three times and so
// cause one further cycle.
void PollingService::requestCycle() {
    if (cycleRunning_) {
        followUpWanted_ = true;
        return;
    }
    fireAndForget(poll());
}

QCoro::Task<void> PollingService::poll() {
    const QPointer<PollingService> self(this);
    // Both flags are set before the start hook runs, so a refresh requested by the hook is kept as
    // a follow-up instead of starting a second cycle inside this one.
    cycleRunning_ = true;
    followUpWanted_ = false;
    timer_.stop();
    // Taken before the hook as well: if the hook calls stop() or start(), this cycle's reply
    // counts as overtaken.
    const quint64 generation = generation_;
    if (onPollCycleStarted_) {
        try {
            onPollCycleStarted_();
        } catch (const std::exception &error) {
            log(QStringLiteral("Poll cycle start hook failed: ") + QString::fromUtf8(error.what()));
        }
        // The hook is outside code and may have deleted the service.
        if (isGone(self)) {
            co_return;
        }
    }

    const CycleEnd end = co_await pollCycle(generation);
    if (end == CycleEnd::destroyed || isGone(self)) {
        co_return;
    }
    // An offline result or a rejected key counts as an answer too; only an overtaken cycle leaves
    // the first answer still awaited.
    if (end != CycleEnd::overtaken) {
        hasAnswered_ = true;
        if (awaitingFirstAnswer_) {
            awaitingFirstAnswer_ = false;
            emit awaitingFirstAnswerChanged();
        }
        // Taken after this cycle's own stop on a rejected key, so the counts still follow it; a stop or restart
        // from outside while they are fetched drops them.
        co_await fetchCounts(generation_);
        if (isGone(self)) {
            co_return;
        }
    }

    // Cleared before the signal, so a slot that asks for a refresh starts a cycle directly instead
    // of leaving a follow-up.
    cycleRunning_ = false;
    emit pollCycleFinished();
    if (isGone(self)) {
        co_return;
    }
    // Stopped (a sign-out, or this cycle's own rejected key): nothing more until the next start(). Asleep: the
    // wake runs the next cycle.
    if (!running_ || activityMonitor_.isSleeping()) {
        followUpWanted_ = false;
        co_return;
    }
    // The new cycle arms the timer when it ends, so this one returns without doing so.
    if (followUpWanted_) {
        followUpWanted_ = false;
        requestCycle();
        co_return;
    }
    scheduleNext();
}

// Returns how the cycle ended, and poll() decides from that what follows. A failed status call
// other than a 403 leads to the separate calls within the same cycle.
QCoro::Task<PollingService::CycleEnd> PollingService::pollCycle(quint64 generation) {
    const QPointer<PollingService> self(this);
    log(QStringLiteral("Poll starting"));
    if (useStatusEndpoint_) {
        std::optional<StatusResponse> status;
        std::optional<ClientPolicy> policy;
        std::exception_ptr error;
        try {
            status = co_await apiClient_->fetchStatus();
            // The conversion stays inside the try block: a policy that can't be read throws, and
            // the status call then counts as failed.
            if (status->clientPolicy) {
                policy = status->clientPolicy->get<ClientPolicy>();
            }
        } catch (...) {
            // The reply is already stored when the policy conversion throws; without this reset
            // the cycle would go on as a success with no policy.
            status.reset();
            error = std::current_exception();
        }
        if (isGone(self)) {
            co_return CycleEnd::destroyed;
        }
        // Checked before the error is looked at, so a 403 for an old key can't reject the key of a
        // later start().
        if (!isCurrent(self, generation)) {
            co_return CycleEnd::overtaken;
        }
        if (status) {
            clientPolicy_->apply(policy);
            log(QStringLiteral("Poll OK (status): %1 tokens, %2%")
                    .arg(status->realtime.tokens.total)
                    .arg(percentText(status->quota.percentUsed)));
            publishUsage(status->realtime, status->quota);
            co_return CycleEnd::answered;
        }
        if (isForbidden(error)) {
            rejectKey();
            co_return CycleEnd::rejected;
        }
        bool notFound = false;
        try {
            // An exception_ptr reveals its type only when rethrown. Anything but an APIError
            // leaves notFound false.
            std::rethrow_exception(error);
        } catch (const APIError &apiError) {
            notFound = apiError.kind() == APIError::Kind::httpError && apiError.statusCode() == 404;
        } catch (...) {
        }
        if (notFound) {
            log(QStringLiteral("Status endpoint returned 404, falling back to separate calls"));
            // A 404 sends later cycles straight to the separate calls, while other failures leave
            // the status call to be tried again next time.
            useStatusEndpoint_ = false;
        } else {
            log(QStringLiteral("Status endpoint failed: ") + errorText(error) +
                QStringLiteral(", falling back to separate calls"));
        }
    }
    co_return co_await separateCalls(generation);
}

// Puts a failure into the slot instead of throwing, so separateCalls can await both calls and
// weigh both errors. It uses only the client it is given and its own slot, never the service's
// members.
QCoro::Task<PollingService::Slot<RealtimeResponse>> PollingService::fetchRealtimeChild(APIClient *client) {
    Slot<RealtimeResponse> slot;
    try {
        slot.reply = co_await client->fetchRealtime();
    } catch (...) {
        slot.error = std::current_exception();
    }
    co_return slot;
}

QCoro::Task<PollingService::Slot<QuotaResponse>> PollingService::fetchQuotaChild(APIClient *client) {
    Slot<QuotaResponse> slot;
    try {
        slot.reply = co_await client->fetchQuota();
    } catch (...) {
        slot.error = std::current_exception();
    }
    co_return slot;
}

QCoro::Task<PollingService::CycleEnd> PollingService::separateCalls(quint64 generation) {
    const QPointer<PollingService> self(this);
    // Both requests are on their way before either is awaited.
    QCoro::Task<Slot<RealtimeResponse>> realtimeCall = fetchRealtimeChild(apiClient_.get());
    QCoro::Task<Slot<QuotaResponse>> quotaCall = fetchQuotaChild(apiClient_.get());
    // Awaited one after the other, yet the total wait is that of the slower call, since both are
    // already running.
    const Slot<RealtimeResponse> realtime = co_await realtimeCall;
    const Slot<QuotaResponse> quota = co_await quotaCall;
    if (isGone(self)) {
        co_return CycleEnd::destroyed;
    }
    if (!isCurrent(self, generation)) {
        co_return CycleEnd::overtaken;
    }

    // The realtime call decides. Without its reply, a 403 from either call rejects the key: a
    // realtime timeout with a quota 403 ends as rejected, while a timeout with a good quota reply
    // is published as offline.
    if (!realtime.reply) {
        if (isForbidden(realtime.error) || isForbidden(quota.error)) {
            rejectKey();
            co_return CycleEnd::rejected;
        }
        const QString reason = realtime.error ? errorText(realtime.error) : QStringLiteral("Unknown");
        log(QStringLiteral("Poll failed: ") + reason);
        publishOffline(reason);
        co_return CycleEnd::answered;
    }
    if (!quota.reply) {
        // A 403 of the quota call alone is not taken for a rejected key: the realtime call was accepted.
        const QString reason = quota.error ? errorText(quota.error) : QStringLiteral("Unknown");
        log(QStringLiteral("Poll partial: realtime OK, quota failed (") + reason + QStringLiteral(")"));
        publishPartial(*realtime.reply, reason);
        co_return CycleEnd::answered;
    }
    log(QStringLiteral("Poll OK: %1 tokens, %2%")
            .arg(realtime.reply->tokens.total)
            .arg(percentText(quota.reply->percentUsed)));
    publishUsage(*realtime.reply, *quota.reply);
    co_return CycleEnd::answered;
}

// stop() raises generation_ and clears running_, so poll() schedules nothing more;
// authFailedChanged goes out before that.
void PollingService::rejectKey() {
    log(rejectedKeyLine);
    setAuthFailed(true);
    stop();
}

void PollingService::publishRealtimeFigures(const RealtimeResponse &realtime) {
    // A reply without the seven-day part clears the old value, so no figure from an earlier poll
    // stays on show.
    if (realtime.seven_day) {
        sevenDayBurn_ = SevenDayBurn::from(*realtime.seven_day);
    } else {
        sevenDayBurn_.reset();
    }
    emit sevenDayBurnChanged();
    today_ = DashboardToday{realtime.tokens.total, realtime.cost_usd, realtime.active_seconds.total,
                            realtime.lines.net,    realtime.sessions, realtime.commits,
                            realtime.prs};
    emit todayChanged();
}

void PollingService::publishUsage(const RealtimeResponse &realtime, const QuotaResponse &quota) {
    publishRealtimeFigures(realtime);
    const QDateTime now = clock_.now();
    // Built aside and swapped in whole, so listeners get one signal and never see figures of two
    // polls mixed.
    QuotaState state;
    state.usedTokens = realtime.tokens.total;
    state.usedRequests = quota.usedRequests;
    state.limitRequests = quota.limitRequests;
    state.planTier = quota.planTier;
    state.percentUsed = quota.percentUsed;
    state.lastUpdated = now;
    state.isOffline = false;
    state.offlineReason = QString();
    state.hasQuota = true;
    state.isRealQuota = false;
    state.anthropicState.reset();
    state.tokensPerMinute = tokenRate_.update(realtime.tokens.total, now);
    quotaState_ = std::move(state);
    emit quotaStateChanged();
}

// Takes the fresh token total but carries over the last quota figures: if percentUsed was 42.5, it
// stays 42.5. hasQuota is false and the reason is set while isOffline stays false, which sets this
// state apart from a full result and from an offline one.
void PollingService::publishPartial(const RealtimeResponse &realtime, const QString &reason) {
    publishRealtimeFigures(realtime);
    const QDateTime now = clock_.now();
    QuotaState state;
    state.usedTokens = realtime.tokens.total;
    state.usedRequests = quotaState_.usedRequests;
    state.limitRequests = quotaState_.limitRequests;
    state.planTier = quotaState_.planTier;
    state.percentUsed = quotaState_.percentUsed;
    state.lastUpdated = now;
    state.isOffline = false;
    state.offlineReason = reason;
    state.hasQuota = false;
    state.isRealQuota = false;
    state.anthropicState.reset();
    state.tokensPerMinute = tokenRate_.update(realtime.tokens.total, now);
    quotaState_ = std::move(state);
    emit quotaStateChanged();
}

void PollingService::publishOffline(const QString &reason) {
    // Three changes, each told on its own; every other figure keeps its last value.
    quotaState_.isOffline = true;
    emit quotaStateChanged();
    quotaState_.offlineReason = reason;
    emit quotaStateChanged();
    // Moves on a failed poll as well, so it gives the time of the last attempt and not the age of
    // the figures.
    quotaState_.lastUpdated = clock_.now();
    emit quotaStateChanged();
}

void PollingService::scheduleNext() {
    timer_.stop();
    // No timer is armed during sleep; sleepChanged picks up polling on waking.
    if (activityMonitor_.isSleeping()) {
        return;
    }
    // Any input counts; an unknown idle time counts as someone at the machine.
    const double idleSeconds = idleTime_.secondsSinceLastInput().value_or(0);
    // The wait is fixed here from the state of this moment; someone returning to the machine
    // doesn't shorten it. The value is in seconds and is rounded to whole milliseconds for the
    // timer, so 2.5 becomes 2500.
    armedInterval_ = pollInterval(idleSeconds);
    timer_.start(static_cast<int>(std::lround(armedInterval_ * 1000)));
}

// Signals on each call, changed or not. start() leaves the flag alone, so it stays set until this
// is called with false.
void PollingService::setAuthFailed(bool failed) {
    authFailed_ = failed;
    emit authFailedChanged();
}

// Negative counts are stored as 0, so -2 becomes 0. The signal needs a change, but the hook runs
// for each count of zero or less, even if 0 was already stored.
void PollingService::setUnreadNotificationCount(qint64 count) {
    const qint64 stored = count < 1 ? 0 : count;
    if (stored != unreadNotificationCount_) {
        unreadNotificationCount_ = stored;
        emit unreadNotificationCountChanged();
    }
    if (count <= 0 && onNoUnreadNotifications_) {
        onNoUnreadNotifications_();
    }
}

// Follows the same rules as the notification count: clamped at 0, signalled on change, hook run at
// each zero.
void PollingService::setMessagesUnread(qint64 count) {
    const qint64 stored = count < 1 ? 0 : count;
    if (stored != messagesUnread_) {
        messagesUnread_ = stored;
        emit messagesUnreadChanged();
    }
    if (count <= 0 && onNoUnreadMessages_) {
        onNoUnreadMessages_();
    }
}

// Passes no generation, so the reply is used even if the service was stopped or restarted
// meanwhile, and it works without start().
QCoro::Task<void> PollingService::refreshNotificationCounts() {
    return fetchCounts(std::nullopt);
}

QCoro::Task<void> PollingService::fetchCounts(std::optional<quint64> generation) {
    const QPointer<PollingService> self(this);
    const qint64 inFlightAtStart = markReadsInFlight_;
    const qint64 startedAtStart = markReadsStarted_;
    std::optional<NotificationCountResponse> counts;
    std::exception_ptr error;
    try {
        counts = co_await apiClient_->fetchNotificationCount();
    } catch (...) {
        error = std::current_exception();
    }
    if (isGone(self) || (generation && *generation != generation_)) {
        co_return;
    }
    if (!counts) {
        log(QStringLiteral("Notification count fetch failed: ") + errorText(error));
        co_return;
    }
    // A mark-all-read request on its way when the fetch began, or started while it ran, may not be counted in
    // the reply yet: its positive count would bring back what the user just cleared.
    const bool markReadAround = inFlightAtStart > 0 || markReadsStarted_ != startedAtStart;
    if (!markReadAround) {
        if (counts->unread == 0 || markReadsInFlight_ <= 0) {
            setUnreadNotificationCount(counts->unread);
        }
    } else if (counts->unread == 0) {
        // A zero can't bring back cleared notifications, so it is applied even now; a reply of 3
        // is ignored and the shown count stays.
        setUnreadNotificationCount(0);
    }
    // The signal and hook behind the count may have deleted the service.
    if (isGone(self)) {
        co_return;
    }
    // Invites and unread messages are optional in the reply; when absent, the last known values
    // stay.
    if (counts->townInvites) {
        townInvites_ = std::move(counts->townInvites);
        emit townInvitesChanged();
    }
    if (counts->messagesUnread) {
        setMessagesUnread(*counts->messagesUnread);
    }
}

// A failure is caught and logged, so whoever awaits this sees a normal end either way.
QCoro::Task<void> PollingService::markAllNotificationsRead() {
    const QPointer<PollingService> self(this);
    std::exception_ptr error;
    try {
        co_await apiClient_->markAllNotificationsRead();
    } catch (...) {
        error = std::current_exception();
    }
    if (isGone(self)) {
        co_return;
    }
    if (error) {
        log(QStringLiteral("Mark all notifications read failed: ") + errorText(error));
    }
    --markReadsInFlight_;
}

void PollingService::popoverOpened(QDateTime now) {
    // Skips the fetch while the last one is less than popoverRefreshSeconds old; at exactly that
    // age it runs. If the clock was set back, now lies before the stored time and the fetch runs,
    // instead of being held off until the clock catches up.
    if (lastPopoverRefresh_ && now >= *lastPopoverRefresh_ &&
        lastPopoverRefresh_->msecsTo(now) < static_cast<qint64>(popoverRefreshSeconds * 1000)) {
        return;
    }
    // Noted before the fetch ends, so a failed fetch also holds off the next one.
    lastPopoverRefresh_ = now;
    fireAndForget(refreshNotificationCounts());
}

} // namespace tarnwick

#include "moc_PollingService.cpp"
