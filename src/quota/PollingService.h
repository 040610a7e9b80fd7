#pragma once

#include "dashboard/DashboardToday.h"
#include "quota/QuotaState.h"
#include "quota/TokenRate.h"
#include "saver/SevenDayBurn.h"
#include "service/NotificationCountResponse.h"
#include "service/QuotaResponse.h"
#include "service/RealtimeResponse.h"
#include "service/TownInvite.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwick {

namespace platform {
class Clock;
class IdleTime;
} // namespace platform

class APIClient;
class ActivityMonitor;
class ScreensaverWatch;
class ClientPolicyService;
class DebugLog;

// The app's main periodic loop. While the user is signed in it asks the service for today's usage and the plan
// quota (one status call, or separate realtime and quota calls where the status endpoint is unavailable), hands
// the client policy of the status reply to the client-policy service, then fetches the unread counts, and
// publishes what it learnt. The application core copies the published values into the menu bar, the popover,
// the screen-saver snapshot and the notifiers.
//
// The next cycle runs on a one-shot timer armed when a cycle ends (pollInterval()): 60 s while the service
// blocks this version or the screen saver shows, 300 s while someone used the machine within the last 1800 s
// (any input; an unknown idle time counts as in use), 900 s after that. No timer is armed while the machine
// sleeps; waking runs a cycle at once. Whether the saver shows is the service's own ScreensaverWatch, started
// and stopped with polling; the saver starting runs a cycle at once (refreshNow()).
//
// One cycle runs at a time. A cycle asked for while one is running (refreshNow(), a wake, start() with a new
// key) runs once, right after the running one ends, in place of its timer; several such requests fold into
// that one follow-up.
//
// A key the service rejects (403 on the status call, or on either separate call when the realtime call failed)
// sets authFailed and stops the loop; that cycle still fetches the counts.
//
// stop() is final until the next start(): a cycle that is still running when it comes (a sign-out, or the
// cycle's own stop on a rejected key) arms no timer and starts no follow-up. A cycle overtaken by stop() or by a
// later start() publishes nothing of the replies it was waiting for and takes no action on them, so a late
// reply for an old key can neither show the old account's figures nor stop the loop that runs with the new key.
// The 404 of the status endpoint is the exception that outlives runs: the separate calls are used from then on
// for the life of the service.
//
// Main thread only. Every log line goes to the debug log.
class PollingService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool authFailed READ authFailed WRITE setAuthFailed NOTIFY authFailedChanged)
    Q_PROPERTY(qint64 unreadNotificationCount READ unreadNotificationCount NOTIFY unreadNotificationCountChanged)
    Q_PROPERTY(qint64 messagesUnread READ messagesUnread NOTIFY messagesUnreadChanged)
    Q_PROPERTY(bool awaitingFirstAnswer READ awaitingFirstAnswer NOTIFY awaitingFirstAnswerChanged)

public:
    // The polling intervals, in seconds.
    static constexpr double activeInterval = 300;
    static constexpr double idleInterval = 900;
    static constexpr double attentionInterval = 60; // while blocked or while the saver shows
    // Idle time from which the idle interval applies.
    static constexpr double idleThreshold = 1800;
    // Opening the popover refreshes the counts at most this often.
    static constexpr double popoverRefreshSeconds = 15;

    // The interval rule itself: 60 s while `blocked` or `screensaverShowing`, else 900 s when `idleSeconds` is
    // 1800 or more, else 300 s. A value that is not a number counts as less than 1800.
    static double intervalFor(bool blocked, bool screensaverShowing, double idleSeconds);

    // `apiClient` is the loop's own client of the service (no key yet; start() sets it). `activityMonitor`
    // tells sleep from wake; `idleTime` how long the user has been away. Without a client-policy service the
    // loop makes its own on the app's preferences under "tarnwick.clientPolicy". `clock` gives the time of
    // each reading. Starts nothing.
    PollingService(std::unique_ptr<APIClient> apiClient, ActivityMonitor &activityMonitor, platform::IdleTime &idleTime,
                   ClientPolicyService *clientPolicy, platform::Clock &clock, QObject *parent = nullptr);
    PollingService(std::unique_ptr<APIClient> apiClient, ActivityMonitor &activityMonitor, platform::IdleTime &idleTime,
                   ClientPolicyService *clientPolicy = nullptr, QObject *parent = nullptr);
    ~PollingService() override;

    APIClient &apiClient() const { return *apiClient_; }
    ClientPolicyService &clientPolicy() const { return *clientPolicy_; }

    // Where the loop's own lines go: DebugLog::shared() unless set. The log must outlive the loop's cycles.
    void setDebugLog(DebugLog &log);

    // When the first cycle of a start() runs.
    enum class FirstCycle {
        now,           // at once (or right after the running one)
        afterInterval, // on the regular timer, as if a cycle had just ended
    };

    // Begins or restarts polling with `apiKey`: follows sleep and wake, and runs a cycle at once (or right
    // after the running one). With FirstCycle::afterInterval the first cycle waits for the regular interval:
    // what a restart after a failed key recovery uses, so a rejected key is not retried in a tight loop.
    void start(QString apiKey, FirstCycle first = FirstCycle::now);
    // Ends polling: no timer, no sleep and wake. A running cycle is not cancelled, but it arms no timer.
    void stop();
    // Runs a cycle now (or right after the running one), in place of the pending timer. Logs "Manual refresh
    // triggered". Ignored while stopped.
    void refreshNow();
    // The popover opened at `now`: refreshes the counts unless that was done less than 15 s before (a clock
    // set back refreshes again).
    void popoverOpened(QDateTime now);

    // Counts set from outside a cycle. A value below 1 is stored as 0; the property changes only when the
    // stored value does; a value of 0 or less calls the matching "no unread" hook every time.
    void setUnreadNotificationCount(qint64 count);
    void setMessagesUnread(qint64 count);

    // Sends the mark-all-read request and lowers markReadsInFlight() when it has ended, successfully or not
    // (a failure is logged). The caller first sets the unread count to 0 and raises markReadsStarted() and
    // markReadsInFlight() by one each.
    QCoro::Task<void> markAllNotificationsRead();
    // Fetches and publishes the unread counts and the town invites. A positive count fetched while a
    // mark-all-read request was on its way (or started meanwhile) is dropped; 0 is always taken.
    QCoro::Task<void> refreshNotificationCounts();

    // The hooks the application core installs.
    // Called first thing in every cycle, before any request (the Claude quota refresh, started, not awaited).
    void setOnPollCycleStarted(std::function<void()> hook) { onPollCycleStarted_ = std::move(hook); }
    // Called every time the message / notification count is set to 0 or below.
    void setOnNoUnreadMessages(std::function<void()> hook) { onNoUnreadMessages_ = std::move(hook); }
    void setOnNoUnreadNotifications(std::function<void()> hook) { onNoUnreadNotifications_ = std::move(hook); }
    // The watch of the session's screen saver, made with the service (on the session bus and the X display);
    // start() sets its start handler and starts it, stop() stops it, and the interval rule asks its isShowing().
    ScreensaverWatch &screensaverWatch() const { return *screensaver_; }
    // Puts another watch in place of the current one (which is stopped and dropped), for a composition root or a
    // test with its own bus and display. Takes effect at the next start().
    void setScreensaverWatch(std::unique_ptr<ScreensaverWatch> watch);

    // Published state.
    const QuotaState &quotaState() const { return quotaState_; }
    bool authFailed() const { return authFailed_; }
    // Published every time it is set, also to the same value. The application core clears it before it
    // restarts polling with a recovered key.
    void setAuthFailed(bool failed);
    qint64 unreadNotificationCount() const { return unreadNotificationCount_; }
    const std::optional<std::vector<TownInvite>> &townInvites() const { return townInvites_; }
    qint64 messagesUnread() const { return messagesUnread_; }
    const std::optional<SevenDayBurn> &sevenDayBurn() const { return sevenDayBurn_; }
    const std::optional<DashboardToday> &today() const { return today_; }
    bool awaitingFirstAnswer() const { return awaitingFirstAnswer_; }
    bool hasAnswered() const { return hasAnswered_; }
    const TokenRate &tokenRate() const { return tokenRate_; }
    // False for the rest of the process once the status endpoint has answered 404.
    bool useStatusEndpoint() const { return useStatusEndpoint_; }

    // The mark-all-read bookkeeping the caller keeps (see markAllNotificationsRead()).
    qint64 markReadsStarted() const { return markReadsStarted_; }
    qint64 markReadsInFlight() const { return markReadsInFlight_; }
    void setMarkReadsStarted(qint64 value) { markReadsStarted_ = value; }
    void setMarkReadsInFlight(qint64 value) { markReadsInFlight_ = value; }
    std::optional<QDateTime> lastPopoverRefresh() const { return lastPopoverRefresh_; }

    // The loop's own state.
    // Between start() and stop().
    bool isRunning() const { return running_; }
    bool isCycleRunning() const { return cycleRunning_; }
    bool isTimerArmed() const { return timer_.isActive(); }
    // The interval, in seconds, of the pending timer; empty when none is armed.
    std::optional<double> nextInterval() const;
    // The interval rule for the current policy, screen saver and `idleSeconds`.
    double pollInterval(double idleSeconds) const;

signals:
    void quotaStateChanged();
    void authFailedChanged();
    void unreadNotificationCountChanged();
    void townInvitesChanged();
    void messagesUnreadChanged();
    void sevenDayBurnChanged();
    void todayChanged();
    void awaitingFirstAnswerChanged();
    // A cycle has ended, whatever its outcome (after its counts, before its timer is armed).
    void pollCycleFinished();

private:
    // What one request of the separate path left: its reply or its error.
    template <typename Reply> struct Slot {
        std::optional<Reply> reply;
        std::exception_ptr error;
    };
    enum class CycleEnd {
        answered,  // usage published (or the failure recorded)
        rejected,  // the key was rejected: authFailed published and the loop stopped
        overtaken, // stop() or a later start() came first: nothing published
        destroyed, // the service went away
    };

    void requestCycle();
    QCoro::Task<void> poll();
    QCoro::Task<CycleEnd> pollCycle(quint64 generation);
    QCoro::Task<CycleEnd> separateCalls(quint64 generation);
    static QCoro::Task<Slot<RealtimeResponse>> fetchRealtimeChild(APIClient *client);
    static QCoro::Task<Slot<QuotaResponse>> fetchQuotaChild(APIClient *client);
    // The counts; when `generation` is given, dropped if stop() or start() came while they were fetched.
    QCoro::Task<void> fetchCounts(std::optional<quint64> generation);
    void rejectKey();
    void publishUsage(const RealtimeResponse &realtime, const QuotaResponse &quota);
    void publishPartial(const RealtimeResponse &realtime, const QString &reason);
    void publishOffline(const QString &reason);
    void publishRealtimeFigures(const RealtimeResponse &realtime);
    void scheduleNext();
    void sleepChanged(bool sleeping);
    bool isCurrent(const QPointer<PollingService> &self, quint64 generation) const;
    static bool isGone(const QPointer<PollingService> &self);
    void log(const QString &line) const;

    std::unique_ptr<APIClient> apiClient_;
    ActivityMonitor &activityMonitor_;
    platform::IdleTime &idleTime_;
    std::unique_ptr<ClientPolicyService> ownClientPolicy_;
    ClientPolicyService *clientPolicy_;
    platform::Clock &clock_;
    QPointer<DebugLog> log_;

    QuotaState quotaState_;
    bool authFailed_ = false;
    qint64 unreadNotificationCount_ = 0;
    std::optional<std::vector<TownInvite>> townInvites_;
    qint64 messagesUnread_ = 0;
    std::optional<SevenDayBurn> sevenDayBurn_;
    std::optional<DashboardToday> today_;
    bool awaitingFirstAnswer_ = false;
    bool hasAnswered_ = false;
    TokenRate tokenRate_;
    qint64 markReadsStarted_ = 0;
    qint64 markReadsInFlight_ = 0;
    std::optional<QDateTime> lastPopoverRefresh_;
    bool useStatusEndpoint_ = true;

    std::function<void()> onPollCycleStarted_;
    std::function<void()> onNoUnreadMessages_;
    std::function<void()> onNoUnreadNotifications_;
    std::unique_ptr<ScreensaverWatch> screensaver_;

    QTimer timer_;
    double armedInterval_ = 0;
    QMetaObject::Connection sleepConnection_;
    bool running_ = false;
    // Raised by every start() and stop(): a cycle begun under an older value has been overtaken.
    quint64 generation_ = 0;
    bool cycleRunning_ = false;
    bool followUpWanted_ = false;
    bool destroying_ = false;
};

} // namespace tarnwick
