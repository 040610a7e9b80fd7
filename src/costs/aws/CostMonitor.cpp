#include "costs/aws/CostMonitor.h"

#include "costs/aws/CostDates.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/TreeRemoval.h"
#include "service/FireAndForget.h"
#include "ui/kit/PopoverFormat.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace tarnwick {

namespace {
// Far above a month of costs of any account; a larger cache is not read.
constexpr std::int64_t maxCacheBytes = 16 * 1024 * 1024;
} // namespace

// The hourly loop's handle. The loop's frame shares it, so the monitor can end a sleeping loop on its way out
// (a frame left suspended would never be freed) and the loop can tell that it must stop before it touches the
// monitor again.
struct CostMonitor::Schedule {
    QTimer *timer = nullptr; // the monitor's child
    std::coroutine_handle<> sleeper;
    bool cancelled = false;

    void wake() {
        if (const std::coroutine_handle<> handle = std::exchange(sleeper, {})) {
            handle.resume();
        }
    }
};

void CostMonitor::Sleep::await_suspend(std::coroutine_handle<> handle) noexcept {
    schedule->sleeper = handle;
}

QString CostMonitor::defaultCacheFile() {
    return platform::Paths::applicationSupport() + QStringLiteral("/aws-costs.json");
}

CostMonitor::CostMonitor(IsConnected isConnected, MakeFetcher makeFetcher, std::optional<QString> cacheFile,
                         CostAlertStore alertStore, AlertNotifying &notifier, platform::Clock &clock,
                         std::chrono::milliseconds scheduleCheck, QObject *parent)
    : QObject(parent)
    , isConnected_(std::move(isConnected))
    , makeFetcher_(std::move(makeFetcher))
    , cacheFile_(std::move(cacheFile))
    , alertStore_(alertStore)
    , notifier_(notifier)
    , clock_(clock)
    , scheduleCheck_(std::max(scheduleCheck, std::chrono::milliseconds(1)))
    , localNames_([] { return QMap<QString, QString>(); }) {
    if (cacheFile_) {
        // Whatever month it is of: the month rules decide what it still counts for. Anything unreadable is no
        // snapshot, without a word.
        if (const std::optional<QByteArray> bytes = platform::RegularFile::bytes(*cacheFile_, 0, maxCacheBytes)) {
            snapshot_ = CostSnapshot::fromJson(*bytes);
        }
    }
    alertLimits_ = alertStore_.limits();
}

CostMonitor::~CostMonitor() {
    cancelSchedule();
}

void CostMonitor::cancelSchedule() {
    if (const std::shared_ptr<Schedule> schedule = std::exchange(schedule_, {})) {
        schedule->cancelled = true;
        schedule->timer->stop();
        schedule->timer->deleteLater();
        schedule->wake();
    }
}

void CostMonitor::startSchedule() {
    if (schedule_) {
        return;
    }
    schedule_ = std::make_shared<Schedule>();
    schedule_->timer = new QTimer(this);
    schedule_->timer->setSingleShot(true);
    schedule_->timer->setTimerType(Qt::CoarseTimer);
    const std::shared_ptr<Schedule> schedule = schedule_;
    connect(schedule_->timer, &QTimer::timeout, this, [schedule] { schedule->wake(); });
    fireAndForget(runSchedule(schedule_));
}

QCoro::Task<void> CostMonitor::runSchedule(std::shared_ptr<Schedule> schedule) {
    const QPointer<CostMonitor> self(this);
    while (!schedule->cancelled && self) {
        QCoro::Task<void> turn = refresh(scheduleMaxAge);
        co_await std::move(turn);
        if (schedule->cancelled || !self) {
            co_return;
        }
        const platform::Clock::Duration deadline = clock_.bootTime() + scheduleInterval;
        while (clock_.bootTime() < deadline) {
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock_.bootTime());
            schedule->timer->start(std::min(remaining, scheduleCheck_));
            Sleep sleep;
            sleep.schedule = schedule.get();
            co_await sleep;
            if (schedule->cancelled || !self) {
                co_return;
            }
        }
    }
}

QCoro::Task<void> CostMonitor::refresh(std::chrono::seconds maxAge) {
    if (isRefreshing_ || !isConnected_()) {
        co_return;
    }
    const QDateTime now = clock_.now();
    std::optional<QDateTime> newest;
    if (snapshot_ && snapshot_->counts(now)) {
        newest = snapshot_->fetchedAt;
    }
    if (lastAttempt_ && (!newest || *lastAttempt_ > *newest)) {
        newest = lastAttempt_;
    }
    // Exactly maxAge old fetches; a time in the future counts as fresh.
    if (newest && newest->msecsTo(now) < std::chrono::milliseconds(maxAge).count()) {
        co_return;
    }
    QCoro::Task<void> running = fetch(now, true);
    co_await std::move(running);
}

QCoro::Task<void> CostMonitor::refreshNow() {
    if (isRefreshing_ || !isConnected_()) {
        co_return;
    }
    QCoro::Task<void> running = fetch(clock_.now(), true);
    co_await std::move(running);
}

QCoro::Task<void> CostMonitor::retry() {
    if (isRefreshing_ || !isConnected_()) {
        co_return;
    }
    QCoro::Task<void> running = fetch(clock_.now(), false);
    co_await std::move(running);
}

QCoro::Task<void> CostMonitor::fetch(QDateTime now, bool recordAttempt) {
    std::shared_ptr<const CostFetching> fetcher;
    try {
        fetcher = makeFetcher_();
    } catch (...) {
        setError(CostError::from(std::current_exception()));
        co_return;
    }
    if (!fetcher) {
        setError(CostError::notConnected());
        co_return;
    }
    // No suspension since the callers' checks: two fetches never overlap.
    setRefreshing(true);
    if (recordAttempt) {
        lastAttempt_ = now;
    }
    const quint64 generation = generation_;
    const QPointer<CostMonitor> self(this);

    std::optional<CostSnapshot> fresh;
    std::exception_ptr failure;
    bool cancelled = false;
    try {
        QCoro::Task<CostSnapshot> reading = fetcher->fetch(now);
        fresh = co_await std::move(reading);
    } catch (const AWSRequestCancelled &) {
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (generation != generation_ || cancelled) {
        // Reset meanwhile (its logins are gone), or the requests were stopped: nothing to show or keep.
        setRefreshing(false);
        co_return;
    }
    if (fresh) {
        setSnapshot(*fresh);
        setError(std::nullopt);
        if (cacheFile_) {
            saveCache(*fresh, *cacheFile_);
        }
        checkAlerts();
        setRefreshing(false);
        co_return;
    }
    setError(CostError::from(failure));
    setRefreshing(false);
}

void CostMonitor::saveCache(const CostSnapshot &snapshot, const QString &file) const {
    platform::AtomicFile::Options options;
    options.mode = 0600;
    options.createFolders = true;
    options.folderMode = 0700;
    // A cache: the reader checks every byte, and the next fetch rebuilds it.
    options.durability = platform::AtomicFile::Options::Durability::unsynced;
    try {
        platform::AtomicFile::write(file, snapshot.toJson(), options);
    } catch (const platform::AtomicFile::Error &) {
        // The old file stays as it was; the published snapshot is what counts.
    }
}

void CostMonitor::reset() {
    ++generation_;
    setSnapshot(std::nullopt);
    setError(std::nullopt);
    lastAttempt_.reset();
    if (cacheFile_) {
        (void)platform::TreeRemoval::remove(*cacheFile_);
    }
}

QDateTime CostMonitor::now() const {
    return clock_.now();
}

std::optional<double> CostMonitor::thisMonthTotal() const {
    if (!snapshot_ || !snapshot_->counts(clock_.now())) {
        return std::nullopt;
    }
    return snapshot_->thisMonthTotal();
}

std::optional<double> CostMonitor::lastMonthTotal() const {
    if (!snapshot_ || !snapshot_->counts(clock_.now())) {
        return std::nullopt;
    }
    return snapshot_->lastMonthTotal();
}

void CostMonitor::setAlertLimit(std::optional<double> amount, const QString &subject) {
    if (amount && alertLimits_.isEmpty()) {
        notifier_.requestPermissionIfNeeded();
    }
    alertStore_.setLimit(amount, subject);
    const QMap<QString, double> limits = alertStore_.limits();
    if (limits != alertLimits_) {
        alertLimits_ = limits;
        emit alertLimitsChanged();
    }
    checkAlerts();
}

CostMonitor::Alert CostMonitor::alertFor(const CostAlerts::Due &due, const QString &currency, const QString &month) {
    return {QStringLiteral("aws-cost-alert-") + due.subject.id + u'-' + month,
            due.subject.name + QStringLiteral(" passed ") + formatMoney(due.limit, currency, 2),
            QStringLiteral("It has spent ") + formatMoney(due.subject.thisMonth, currency, 2) +
                QStringLiteral(" on AWS so far this month.")};
}

void CostMonitor::checkAlerts() {
    if (!notifier_.costAlertsEnabled()) {
        return;
    }
    const QDateTime now = clock_.now();
    if (!snapshot_ || !snapshot_->counts(now)) {
        return;
    }
    // A copy: posting must not see the snapshot change under it.
    const CostSnapshot snapshot = *snapshot_;
    std::vector<CostAlerts::Subject> subjects;
    for (const AccountCost &row : CostSnapshot::accounts(snapshot, now, localNames_())) {
        subjects.push_back({row.id(), row.name.value_or(QStringLiteral("Account ") + row.accountId), row.thisMonth});
    }
    for (const CostAlerts::Due &due : CostAlerts::due(subjects, alertStore_, snapshot.month)) {
        const Alert alert = alertFor(due, snapshot.currency, snapshot.month);
        notifier_.post(alert.identifier, alert.title, alert.body);
        // Recorded whether or not the banner shows: one alert per month and amount.
        alertStore_.recordNotified(due.subject.id, snapshot.month);
    }
}

void CostMonitor::setRefreshing(bool refreshing) {
    if (refreshing != isRefreshing_) {
        isRefreshing_ = refreshing;
        emit isRefreshingChanged();
    }
}

void CostMonitor::setError(std::optional<CostError> error) {
    if (error != error_) {
        error_ = std::move(error);
        emit errorChanged();
    }
}

void CostMonitor::setSnapshot(std::optional<CostSnapshot> snapshot) {
    if (snapshot != snapshot_) {
        snapshot_ = std::move(snapshot);
        emit snapshotChanged();
    }
}

} // namespace tarnwick

#include "moc_CostMonitor.cpp"
