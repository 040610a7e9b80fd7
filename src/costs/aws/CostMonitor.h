#pragma once

#include "costs/aws/AlertNotifying.h"
#include "costs/aws/CostAlerts.h"
#include "costs/aws/CostError.h"
#include "costs/aws/CostFetchers.h"
#include "costs/aws/CostSnapshot.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace tarnwick::platform {
class Clock;
}

namespace tarnwick {

// The one holder of the user's AWS spend: the latest snapshot (kept across launches in a cache file), whether
// a fetch runs, what went wrong last, and the monthly alert amounts per account.
//
// Every Cost Explorer request is billed to the user, so fetches are rationed: the hourly loop fetches at most
// once a day, the popover at most hourly and an explicit refresh at most every five minutes, counting from the
// newest of the current month's snapshot and the last attempt (good or failed). One fetch runs at a time. After
// every good fetch and every change of an amount, each account whose spend this month passed its amount
// raises one alert, at most once a month per amount.
//
// reset() (the last login gone) starts a new generation: a fetch that began before it ends without a trace,
// so a sign-out is never undone by a late answer.
//
// Main thread. Nothing is written to the debug log; the monitor never throws to its callers.
class CostMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)

public:
    using IsConnected = std::function<bool()>;
    // Builds the fetcher for the stored logins; throws what keeps it from being built (CostError::notConnected
    // without a login).
    using MakeFetcher = std::function<std::shared_ptr<const CostFetching>()>;
    // Account id to a name known on this machine.
    using LocalNames = std::function<QMap<QString, QString>()>;

    // The hourly loop's own refresh, the popover's and an explicit one (the popover's refresh action and the
    // settings page's button).
    static constexpr std::chrono::seconds scheduleMaxAge{86400};
    static constexpr std::chrono::seconds popoverMaxAge{3600};
    static constexpr std::chrono::seconds explicitMaxAge{300};
    // The hourly loop's sleep between turns, on the boot clock: time asleep counts.
    static constexpr std::chrono::seconds scheduleInterval{3600};
    // How often a sleeping loop looks at the boot clock: wall timers stand still while the machine sleeps.
    static constexpr std::chrono::milliseconds defaultScheduleCheck{std::chrono::seconds(60)};

    // Paths::applicationSupport() + "/aws-costs.json".
    static QString defaultCacheFile();

    // Reads the cache file (when given) and the alert amounts. `notifier` and `clock` must outlive the monitor.
    CostMonitor(IsConnected isConnected, MakeFetcher makeFetcher, std::optional<QString> cacheFile,
                CostAlertStore alertStore, AlertNotifying &notifier, platform::Clock &clock,
                std::chrono::milliseconds scheduleCheck = defaultScheduleCheck, QObject *parent = nullptr);
    ~CostMonitor() override;

    const std::optional<CostSnapshot> &snapshot() const { return snapshot_; }
    bool isRefreshing() const { return isRefreshing_; }
    const std::optional<CostError> &error() const { return error_; }
    const QMap<QString, double> &alertLimits() const { return alertLimits_; }
    const std::optional<QDateTime> &lastAttempt() const { return lastAttempt_; }
    const std::optional<QString> &cacheFile() const { return cacheFile_; }
    bool hasSchedule() const { return schedule_ != nullptr; }

    void setLocalNames(LocalNames localNames) { localNames_ = std::move(localNames); }
    const LocalNames &localNames() const { return localNames_; }
    // The monitor's clock, which every month rule of its figures reads.
    QDateTime now() const;

    // Starts the hourly loop, once: a refresh with scheduleMaxAge, then a sleep of scheduleInterval, until the
    // monitor goes.
    void startSchedule();
    // Stops the hourly loop and forgets it, so a later startSchedule() starts a new one.
    void cancelSchedule();
    // Fetches when the data is at least `maxAge` old; returns at once while a fetch runs or no login is stored.
    QCoro::Task<void> refresh(std::chrono::seconds maxAge);
    // Fetches now, counting as an attempt.
    QCoro::Task<void> refreshNow();
    // Fetches now without counting as an attempt (after a sign-in): the rationing limits stay where they were.
    QCoro::Task<void> retry();
    // Forgets the snapshot, the error and the last attempt and deletes the cache file. The alert amounts stay.
    void reset();

    // The sums of the snapshot's months, while it is of the current month.
    std::optional<double> thisMonthTotal() const;
    std::optional<double> lastMonthTotal() const;

    // Stores or (without an amount) removes an account's amount, which re-arms its alert; the first amount
    // ever set asks for notification permission. Checks the alerts at once.
    void setAlertLimit(std::optional<double> amount, const QString &subject);
    // Posts the alerts that are due for the current month's snapshot and records them.
    void checkAlerts();

    // The alert of one due subject, as posted.
    struct Alert {
        QString identifier;
        QString title;
        QString body;
        bool operator==(const Alert &other) const = default;
    };
    static Alert alertFor(const CostAlerts::Due &due, const QString &currency, const QString &month);

signals:
    void snapshotChanged();
    void isRefreshingChanged();
    void errorChanged();
    void alertLimitsChanged();

private:
    struct Schedule;
    struct Sleep {
        Schedule *schedule = nullptr;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept;
        void await_resume() const noexcept {}
    };

    QCoro::Task<void> fetch(QDateTime now, bool recordAttempt);
    QCoro::Task<void> runSchedule(std::shared_ptr<Schedule> schedule);
    void saveCache(const CostSnapshot &snapshot, const QString &file) const;
    void setRefreshing(bool refreshing);
    void setError(std::optional<CostError> error);
    void setSnapshot(std::optional<CostSnapshot> snapshot);

    IsConnected isConnected_;
    MakeFetcher makeFetcher_;
    std::optional<QString> cacheFile_;
    CostAlertStore alertStore_;
    AlertNotifying &notifier_;
    platform::Clock &clock_;
    std::chrono::milliseconds scheduleCheck_;
    LocalNames localNames_;

    std::optional<CostSnapshot> snapshot_;
    bool isRefreshing_ = false;
    std::optional<CostError> error_;
    QMap<QString, double> alertLimits_;
    std::optional<QDateTime> lastAttempt_;
    quint64 generation_ = 0;
    std::shared_ptr<Schedule> schedule_;
};

} // namespace tarnwick
