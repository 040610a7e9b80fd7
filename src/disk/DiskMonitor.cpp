#include "disk/DiskMonitor.h"

#include "disk/DiskAccess.h"
#include "disk/DiskAlert.h"
#include "disk/DiskAutoClean.h"
#include "disk/ByteCountText.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/TreeRemoval.h"
#include "service/DebugLog.h"
#include "usage/WorkerTask.h"
#include "worktrees/FolderSize.h"
#include "worktrees/WorktreeGit.h"
#include "worktrees/WorktreeMonitor.h"
#include "worktrees/WorktreeMonitoring.h"

#include <QDir>
#include <QPointer>
#include <QVariantList>

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tarnwick {

namespace {

using namespace std::chrono_literals;

// Bounds on the workers' answers; one that runs past its bound has its answer dropped.
constexpr std::chrono::milliseconds scanTimeout = 15min;
constexpr std::chrono::milliseconds sizeTimeout = 60min;
constexpr std::chrono::milliseconds removalTimeout = 60min;

const QString tookTooLong = QStringLiteral("Removing it took too long.");

double secondsBetween(const QDateTime &from, const QDateTime &to) {
    return double(from.msecsTo(to)) / 1000.0;
}

// The folder a removal walks down from: the one holding the item's place (the scratch root, a version store, the
// npx cache), so that a place or a folder inside it swapped for a link after the fresh look is never followed.
// The item's parent when no place holds it.
QString removalBase(const QString &path, const DiskScanner::Places &places) {
    QStringList roots{places.scratch, places.derivedData, places.npx, places.simulators};
    for (const DiskScanner::VersionStore &store : places.stores) {
        roots.append(store.folder);
    }
    QString best;
    for (const QString &root : roots) {
        const QString clean = QDir::cleanPath(root);
        if (!root.isEmpty() && path.startsWith(clean + QLatin1Char('/')) && clean.size() > best.size()) {
            best = clean;
        }
    }
    const QString base = best.isEmpty() ? path : best;
    const qsizetype slash = base.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : base.left(slash);
}

} // namespace

DiskMonitor::DiskMonitor(WorktreeMonitoring *worktrees, QString claudeDirectory, DiskScanner::Places places,
                         Options options, QObject *parent)
    : QObject(parent)
    , claudeDirectory_(std::move(claudeDirectory))
    , places_(std::move(places))
    , options_(std::move(options)) {
    if (options_.home.isEmpty()) {
        options_.home = platform::Paths::home();
    }
    if (worktrees != nullptr) {
        worktrees_ = worktrees;
    } else {
        platform::Preferences &standard =
            options_.defaults != nullptr ? *options_.defaults : platform::Preferences::shared();
        WorktreeMonitor::Options worktreeOptions;
        worktreeOptions.home = options_.home;
        worktreeOptions.clock = options_.clock;
        worktreeOptions.log = options_.log;
        ownWorktrees_ = std::make_unique<WorktreeMonitor>(claudeDirectory_, WorktreeGit::find(), standard,
                                                          worktreeOptions);
        worktrees_ = ownWorktrees_.get();
        DiskAutoClean::migrate(standard);
    }
    MacSpeedMonitor::Options speedOptions = options_.speed;
    if (speedOptions.home.isEmpty()) {
        speedOptions.home = options_.home;
    }
    if (speedOptions.clock == nullptr) {
        speedOptions.clock = options_.clock;
    }
    if (speedOptions.log == nullptr) {
        speedOptions.log = options_.log;
    }
    speed_ = std::make_unique<MacSpeedMonitor>(claudeDirectory_, worktrees_->defaults(), speedOptions);
    connect(worktrees_, &WorktreeMonitoring::changed, this, &DiskMonitor::publish);
    connect(speed_.get(), &MacSpeedMonitor::changed, this, &DiskMonitor::publish);
}

DiskMonitor::~DiskMonitor() = default;

platform::Clock &DiskMonitor::clock() const {
    return options_.clock != nullptr ? *options_.clock : platform::Clock::system();
}

DebugLog &DiskMonitor::log() const {
    return options_.log != nullptr ? *options_.log : DebugLog::shared();
}

platform::Preferences &DiskMonitor::defaults() const {
    return worktrees_->defaults();
}

void DiskMonitor::setNotice(std::optional<Notice> notice) {
    notice_ = std::move(notice);
    publish();
}

QList<DiskItem> DiskMonitor::items(DiskItem::Kind kind) const {
    QList<DiskItem> found;
    for (const DiskItem &item : items_.value_or(QList<DiskItem>())) {
        if (item.kind == kind) {
            found.append(item);
        }
    }
    return found;
}

QList<DiskItem> DiskMonitor::safeItems() const {
    return safeItems(items_);
}

QList<DiskItem> DiskMonitor::safeItems(const std::optional<QList<DiskItem>> &items) {
    QList<DiskItem> found;
    for (const DiskItem &item : items.value_or(QList<DiskItem>())) {
        if (item.state.isClearable() && item.kind != DiskItem::Kind::simulator) {
            found.append(item);
        }
    }
    return found;
}

bool DiskMonitor::isMeasured() const {
    return isMeasured(worktrees_->snapshot(), items_, historyBytes_);
}

bool DiskMonitor::isMeasured(const std::optional<WorktreeSnapshot> &snapshot,
                             const std::optional<QList<DiskItem>> &items, std::optional<qint64> historyBytes) {
    if (!snapshot) {
        return false;
    }
    for (const Worktree &tree : snapshot->allTrees()) {
        if (!tree.bytes) {
            return false;
        }
    }
    if (!items || std::any_of(items->begin(), items->end(), [](const DiskItem &item) { return !item.bytes; })) {
        return false;
    }
    return historyBytes.has_value();
}

bool DiskMonitor::isClearing() const {
    return !clearing_.isEmpty() || !worktrees_->removing().isEmpty();
}

qint64 DiskMonitor::reclaimableBytes() const {
    return reclaimableBytes(worktrees_->snapshot(), items_);
}

qint64 DiskMonitor::reclaimableBytes(const std::optional<WorktreeSnapshot> &snapshot,
                                     const std::optional<QList<DiskItem>> &items) {
    qint64 total = 0;
    if (snapshot) {
        for (const Worktree &tree : snapshot->mergedTrees()) {
            total += tree.bytes.value_or(0);
        }
    }
    for (const DiskItem &item : safeItems(items)) {
        total += item.bytes.value_or(0);
    }
    return total;
}

std::optional<QString> DiskMonitor::statusLine(std::optional<Progress> worktreeProgress, std::optional<Progress> own,
                                               bool refreshing, bool looking, bool measured) {
    const auto counted = [](const QString &verb, const Progress &progress) {
        return verb + QLatin1Char(' ') + QString::number(std::min(progress.first + 1, progress.second)) +
               QStringLiteral(" of ") + QString::number(progress.second);
    };
    if (worktreeProgress) {
        return counted(QStringLiteral("Removing"), *worktreeProgress);
    }
    if (own) {
        return counted(QStringLiteral("Clearing"), *own);
    }
    if (!refreshing) {
        return std::nullopt;
    }
    if (looking) {
        return QStringLiteral("Looking");
    }
    return measured ? QStringLiteral("Checking") : QStringLiteral("Measuring");
}

void DiskMonitor::clearKept() {
    if (kept_.isEmpty()) {
        return;
    }
    kept_.clear();
    publish();
}

void DiskMonitor::publish() {
    emit changed();
    setBusy(isRefreshing_ || worktrees_->isRefreshing() || isClearing());
    setStatusLine(statusLine(worktrees_->progress(), progress_, isRefreshing_ || worktrees_->isRefreshing(),
                             !items_ || !worktrees_->snapshot(), isMeasured()));
}

QCoro::Task<> DiskMonitor::refresh(double maxAge) {
    const QPointer<DiskMonitor> self(this);
    QCoro::Task<> worktreeRefresh = worktrees_->refresh(true, maxAge);
    QCoro::Task<> speedRefresh = speed_->refresh(std::max(30.0, maxAge));
    co_await refreshItems(true, maxAge);
    co_await worktreeRefresh;
    co_await speedRefresh;
    if (!self) {
        co_return;
    }
    if (isMeasured() && options_.alert != nullptr) {
        options_.alert->check(reclaimableBytes(), defaults());
    }
}

QCoro::Task<> DiskMonitor::refreshItems(bool autoClean, double maxAge) {
    if (isRefreshing_ || !clearing_.isEmpty()) {
        co_return;
    }
    const QDateTime t0 = clock().now();
    if (scannedAt_ && secondsBetween(*scannedAt_, t0) < maxAge) {
        co_return;
    }
    const QPointer<DiskMonitor> self(this);
    isRefreshing_ = true;
    publish();

    const DiskAccess::ProtectedFolders guarded = DiskAccess::protectedFolders(options_.home, defaults());
    auto scan = [places = places_, claude = claudeDirectory_, t0, guarded, system = options_.system] {
        return DiskScanner::scan(places, claude, t0, guarded.folders, guarded.allowed, system);
    };
    QFuture<QList<DiskItem>> scanned = QtConcurrent::run(std::move(scan));
    std::optional<QList<DiskItem>> found = co_await awaitWorker(std::move(scanned), scanTimeout);
    if (!self) {
        co_return;
    }
    if (!found) {
        isRefreshing_ = false;
        publish();
        co_return;
    }
    for (DiskItem &item : *found) {
        const auto known = sizes_.constFind(item.path);
        if (known != sizes_.constEnd() && known->lastUsed == item.lastUsed) {
            item.bytes = known->bytes;
        }
    }
    const QList<DiskItem> list = *found;
    items_ = list;
    publish();

    for (const DiskItem &item : list) {
        if (item.bytes) {
            continue;
        }
        const QString path = item.path;
        auto measure = [path] { return DiskScanner::size(path); };
        QFuture<qint64> measured = QtConcurrent::run(std::move(measure));
        const std::optional<qint64> bytes = co_await awaitWorker(std::move(measured), sizeTimeout);
        if (!self) {
            co_return;
        }
        if (!bytes) {
            continue;
        }
        sizes_.insert(path, Size{item.lastUsed, *bytes});
        if (items_) {
            const auto held = std::find_if(items_->begin(), items_->end(),
                                           [&](const DiskItem &current) { return current.path == path; });
            if (held != items_->end()) {
                held->bytes = *bytes;
                publish();
            }
        }
    }

    const QString projects = claudeDirectory_ + QStringLiteral("/projects");
    auto history = [projects] { return FolderSize::allocated(projects).value_or(0); };
    QFuture<qint64> historyMeasured = QtConcurrent::run(std::move(history));
    const std::optional<qint64> historyBytes = co_await awaitWorker(std::move(historyMeasured), sizeTimeout);
    if (!self) {
        co_return;
    }
    if (historyBytes) {
        historyBytes_ = *historyBytes;
        publish();
    }
    setScannedAt(t0);

    if (autoClean) {
        isRefreshing_ = false;
        publish();
        co_await runAutoClean(t0);
        if (!self) {
            co_return;
        }
    }
    isRefreshing_ = false;
    publish();
}

QCoro::Task<> DiskMonitor::allowProtectedFolders() {
    const QPointer<DiskMonitor> self(this);
    defaults().setValue(DiskAccess::allowedPreferenceKey(), true);
    co_await worktrees_->refresh(true, 0);
    if (!self) {
        co_return;
    }
    co_await refreshItems(false, 0);
    if (!self) {
        co_return;
    }
    co_await speed_->refresh(0);
}

std::optional<QString> DiskMonitor::removeItem(const DiskItem &item, const DiskScanner::Places &places,
                                               const QString &claudeDirectory, const QDateTime &now,
                                               const QStringList &protectedFolders, bool allowed,
                                               const DiskScanner::System &system) {
    const QList<DiskItem> fresh =
        DiskScanner::items(item.kind, places, claudeDirectory, now, protectedFolders, allowed, system);
    const auto found =
        std::find_if(fresh.begin(), fresh.end(), [&](const DiskItem &listed) { return listed.path == item.path; });
    if (found == fresh.end()) {
        return DiskScanner::description(DiskScanner::Failure::notKnown);
    }
    if (found->state.isKept()) {
        return DiskScanner::description(DiskScanner::Failure::changed);
    }
    if (item.kind == DiskItem::Kind::simulator) {
        // There is no simulator tool to delete it with.
        return DiskScanner::description(DiskScanner::Failure::notKnown);
    }
    const QString failure = platform::TreeRemoval::remove(found->path, removalBase(found->path, places));
    if (!failure.isEmpty()) {
        return failure;
    }
    return std::nullopt;
}

QCoro::Task<DiskMonitor::Cleared> DiskMonitor::clearItems(QList<DiskItem> items) {
    Cleared cleared;
    if (!clearing_.isEmpty() || items.isEmpty()) {
        co_return cleared;
    }
    const QPointer<DiskMonitor> self(this);
    QSet<QString> paths;
    for (const DiskItem &item : items) {
        paths.insert(item.path);
    }
    clearing_ = paths;
    const int total = int(items.size());
    progress_ = Progress(0, total);
    kept_.clear();
    publish();

    const QDateTime t = clock().now();
    const DiskAccess::ProtectedFolders guarded = DiskAccess::protectedFolders(options_.home, defaults());
    QStringList keptLines;
    for (int index = 0; index < total; ++index) {
        const DiskItem item = items.at(index);
        auto removal = [item, places = places_, claude = claudeDirectory_, t, guarded, system = options_.system] {
            return removeItem(item, places, claude, t, guarded.folders, guarded.allowed, system);
        };
        QFuture<std::optional<QString>> removed = QtConcurrent::run(std::move(removal));
        const std::optional<std::optional<QString>> answer = co_await awaitWorker(std::move(removed), removalTimeout);
        if (!self) {
            co_return cleared;
        }
        const QString kind = DiskItem::kindRawValue(item.kind);
        const std::optional<QString> reason = answer ? *answer : std::optional<QString>(tookTooLong);
        if (reason) {
            keptLines.append(item.title + QStringLiteral(": ") + *reason);
            log().log(QStringLiteral("Disk: kept ") + kind + QLatin1Char(' ') + item.title + QStringLiteral(": ") +
                      *reason);
        } else {
            log().log(QStringLiteral("Disk: cleared ") + kind + QLatin1Char(' ') + item.title);
            cleared.freed += item.bytes.value_or(0);
            ++cleared.removed;
            sizes_.remove(item.path);
            if (items_) {
                items_->removeIf([&](const DiskItem &held) { return held.path == item.path; });
            }
        }
        clearing_.remove(item.path);
        progress_ = Progress(index + 1, total);
        publish();
    }
    clearing_.clear();
    progress_.reset();
    kept_ = keptLines;
    publish();
    co_return cleared;
}

QCoro::Task<> DiskMonitor::clear(QList<DiskItem> items) {
    const QPointer<DiskMonitor> self(this);
    const Cleared cleared = co_await clearItems(std::move(items));
    if (!self) {
        co_return;
    }
    if (cleared.removed >= 1) {
        Notice freed;
        freed.id = QUuid::createUuid();
        freed.text = QStringLiteral("Freed ") + ByteCountText::format(cleared.freed);
        setNotice(freed);
    }
    co_await refreshItems(false, 0);
}

QCoro::Task<> DiskMonitor::clearEverythingSafe() {
    const QPointer<DiskMonitor> self(this);
    QList<DiskItem> safe = safeItems();
    std::vector<Worktree> merged;
    if (const std::optional<WorktreeSnapshot> &snapshot = worktrees_->snapshot()) {
        merged = snapshot->mergedTrees();
    }
    const WorktreeMonitoring::Outcome outcome = co_await worktrees_->remove(std::move(merged));
    if (!self) {
        co_return;
    }
    const Cleared cleared = co_await clearItems(std::move(safe));
    if (!self) {
        co_return;
    }
    if (outcome.removed + cleared.removed >= 1) {
        Notice freed;
        freed.id = QUuid::createUuid();
        freed.text = QStringLiteral("Freed ") + ByteCountText::format(outcome.freed + cleared.freed);
        setNotice(freed);
    }
    co_await refreshItems(false, 0);
}

void DiskMonitor::announce(qint64 freed, qint64 removed, qint64 trashed, qint64 trashedBytes) {
    Notice notice;
    notice.trashedBytes = trashedBytes;
    if (removed >= 1) {
        notice.text = QStringLiteral("Freed ") + ByteCountText::format(freed);
    } else if (trashed < 1) {
        return;
    } else if (trashed == 1) {
        notice.text = QStringLiteral("Moved to the Trash");
    } else {
        notice.text = QStringLiteral("Moved ") + QString::number(trashed) + QStringLiteral(" to the Trash");
    }
    notice.id = QUuid::createUuid();
    setNotice(notice);
}

bool DiskMonitor::isUnused(const DiskItem &item, int days, const QDateTime &now) {
    if (!item.state.isClearable() || !item.lastUsed) {
        return false;
    }
    return item.lastUsed->msecsTo(now) >= qint64(days) * 86'400'000;
}

QCoro::Task<> DiskMonitor::runAutoClean(QDateTime t0) {
    const QPointer<DiskMonitor> self(this);
    for (const DiskItem::Kind kind : DiskItem::allKinds) {
        const DiskAutoClean::Target target = DiskAutoClean::target(kind);
        const std::optional<int> days = DiskAutoClean::days(target, defaults());
        if (!days) {
            continue;
        }
        QList<DiskItem> due;
        for (const DiskItem &item : items(kind)) {
            if (isUnused(item, *days, t0)) {
                due.append(item);
            }
        }
        if (due.isEmpty()) {
            continue;
        }
        log().log(QStringLiteral("Disk: clearing ") + QString::number(due.size()) + QLatin1Char(' ') +
                  DiskItem::kindRawValue(kind) + QStringLiteral(" unused for ") + QString::number(*days) +
                  QStringLiteral(" days"));
        const Cleared cleared = co_await clearItems(std::move(due));
        if (!self) {
            co_return;
        }
        if (cleared.removed >= 1) {
            const QVariantList record{double(t0.toMSecsSinceEpoch()) / 1000.0, double(cleared.removed),
                                      double(cleared.freed)};
            defaults().setValue(DiskAutoClean::lastKey(target), record);
        }
    }
}

void DiskMonitor::setScannedAt(std::optional<QDateTime> date) {
    if (date == scannedAt_) {
        return;
    }
    scannedAt_ = std::move(date);
    emit scannedAtChanged();
    emit changed();
}

void DiskMonitor::setBusy(bool busy) {
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    emit busyChanged();
}

void DiskMonitor::setStatusLine(std::optional<QString> line) {
    if (line == statusLine_) {
        return;
    }
    statusLine_ = std::move(line);
    emit statusLineChanged();
}

} // namespace tarnwick

#include "moc_DiskMonitor.cpp"
