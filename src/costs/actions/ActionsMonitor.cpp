#include "costs/actions/ActionsMonitor.h"

#include "costs/CostsPreferenceKeys.h"
#include "costs/aws/CostDates.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/RegularFile.h"
#include "platform/TreeRemoval.h"
#include "service/FireAndForget.h"

#include <QFile>
#include <QPointer>

#include <algorithm>

namespace tarnwick {

namespace {

const QString kUnreadable = QStringLiteral("GitHub usage couldn't be read.");
// Far above a month of any account's runs; a larger cache is not read.
constexpr std::int64_t maxCacheBytes = 16 * 1024 * 1024;

} // namespace

ActionsMonitor::ActionsMonitor(GitHubReading &github, platform::Preferences &defaults, std::optional<QString> cacheFile,
                               const platform::Clock &clock, QObject *parent)
    : QObject(parent)
    , fetcher_(std::make_shared<ActionsFetcher>(github))
    , defaults_(&defaults)
    , cacheFile_(std::move(cacheFile))
    , clock_(&clock) {
    isEnabled_ = PreferenceKeys::githubActionsEnabled.boolean(*defaults_);
    // Off: the file is someone else's business until the user switches the feature on; it is neither read
    // nor removed.
    if (isEnabled_) {
        loadCache();
    }
}

ActionsMonitor::~ActionsMonitor() = default;

std::optional<QString> ActionsMonitor::defaultCacheFile() {
    const QString folder = platform::Paths::applicationSupport();
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder + QStringLiteral("/github-actions.json");
}

void ActionsMonitor::setEnabled(bool enabled) {
    if (enabled == isEnabled_) {
        return;
    }
    isEnabled_ = enabled;
    defaults_->setValue(PreferenceKeys::githubActionsEnabled.key(), enabled);
    emit isEnabledChanged();
    if (enabled) {
        // On a later turn, as a task of its own: whoever flipped the switch is not kept waiting.
        QMetaObject::invokeMethod(this, &ActionsMonitor::fetchIfIdle, Qt::QueuedConnection);
    } else {
        // The user's own switch: the same user's data, so a fetch still running may publish if the switch is
        // on again by its end. Only reset() makes a running fetch a stranger's.
        forget();
    }
}

std::vector<ActionsOrgUsage> ActionsMonitor::currentOrgs() const {
    if (!isEnabled_ || !snapshot_ || snapshot_->month != monthKey(clock_->now())) {
        return {};
    }
    return snapshot_->orgs;
}

QCoro::Task<void> ActionsMonitor::refresh(int maxAge) {
    if (!isEnabled_ || isRefreshing_) {
        co_return;
    }
    const QDateTime now = clock_->now();
    std::optional<QDateTime> freshest;
    if (snapshot_ && snapshot_->month == monthKey(now) && snapshot_->fetchedAt.isValid()) {
        freshest = snapshot_->fetchedAt;
    }
    if (lastAttempt_ && (!freshest || *lastAttempt_ > *freshest)) {
        freshest = lastAttempt_;
    }
    // A moment later than now (the clock was set back) gives a negative age: fresh until the clock passes it.
    if (freshest && freshest->msecsTo(now) < qint64(maxAge) * 1000) {
        co_return;
    }
    QCoro::Task<void> fetch = fetchNow(now);
    co_await fetch;
}

void ActionsMonitor::startRefresh(int maxAge) {
    fireAndForget(refresh(maxAge));
}

void ActionsMonitor::reset() {
    ++generation_;
    forget();
}

void ActionsMonitor::forget() {
    const bool changed = snapshot_.has_value() || error_.has_value();
    snapshot_.reset();
    error_.reset();
    lastAttempt_.reset();
    if (cacheFile_) {
        (void)platform::TreeRemoval::remove(*cacheFile_);
    }
    if (changed) {
        emit dataChanged();
    }
}

void ActionsMonitor::fetchIfIdle() {
    if (isEnabled_ && !isRefreshing_) {
        fireAndForget(fetchNow(clock_->now()));
    }
}

QCoro::Task<void> ActionsMonitor::fetchNow(QDateTime now) {
    const quint64 generation = generation_;
    setRefreshing(true);
    lastAttempt_ = now;

    // Held by the frame: the fetch may outlive this object.
    const std::shared_ptr<ActionsFetcher> fetcher = fetcher_;
    const QPointer<ActionsMonitor> self(this);
    std::optional<ActionsSnapshot> fetched;
    std::optional<ActionsError> failure;
    try {
        QCoro::Task<ActionsSnapshot> task = fetcher->fetch(now);
        ActionsSnapshot result = co_await task;
        fetched = std::move(result);
    } catch (const ActionsError &thrown) {
        failure = thrown;
    } catch (...) {
        failure = ActionsError::other(kUnreadable);
    }
    if (!self) {
        co_return;
    }
    // Off, or reset meanwhile (a sign-out): the outcome belongs to data that is gone.
    if (isEnabled_ && generation == generation_) {
        if (fetched) {
            snapshot_ = std::move(fetched);
            error_.reset();
            if (cacheFile_) {
                saveCache(*snapshot_, *cacheFile_);
            }
        } else {
            error_ = std::move(failure);
        }
        emit dataChanged();
    }
    setRefreshing(false);
}

void ActionsMonitor::loadCache() {
    if (!cacheFile_) {
        return;
    }
    // Read at launch on the main thread: non-blocking and regular files only, so a FIFO in its place never holds
    // it. Whatever cannot be read is no snapshot; the next fetch replaces it.
    if (const std::optional<QByteArray> bytes = platform::RegularFile::bytes(*cacheFile_, 0, maxCacheBytes)) {
        snapshot_ = ActionsSnapshot::decode(*bytes);
    }
}

void ActionsMonitor::saveCache(const ActionsSnapshot &snapshot, const QString &path) {
    platform::AtomicFile::Options options;
    options.mode = 0600;
    options.createFolders = true;
    // A cache the next fetch rebuilds, checked whole when it is read.
    options.durability = platform::AtomicFile::Options::Durability::unsynced;
    try {
        platform::AtomicFile::write(path, snapshot.encode(), options);
    } catch (const platform::AtomicFile::Error &) {
        // The published state does not depend on the file.
    }
}

void ActionsMonitor::setRefreshing(bool refreshing) {
    if (isRefreshing_ != refreshing) {
        isRefreshing_ = refreshing;
        emit isRefreshingChanged();
    }
}

} // namespace tarnwick

#include "moc_ActionsMonitor.cpp"
