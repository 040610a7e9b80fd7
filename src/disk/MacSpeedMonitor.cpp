#include "disk/MacSpeedMonitor.h"

#include "disk/DiskAccess.h"
#include "disk/DiskPreferenceKeys.h"
#include "disk/DiskScanner.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"
#include "sounds/SoundChoice.h"
#include "usage/WorkerTask.h"
#include "worktrees/FolderSize.h"
#include "worktrees/Worktree.h"
#include "worktrees/WorktreeSnapshot.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <map>
#include <set>
#include <sys/stat.h>

namespace tarnwick {

namespace {

using namespace std::chrono_literals;

// Bounds on the workers' answers: a scan or count runs its tools with their own time-outs, a size walk of a
// huge folder may take long. A worker that runs past its bound has its answer dropped.
constexpr std::chrono::milliseconds scanTimeout = 15min;
constexpr std::chrono::milliseconds countTimeout = 10min;
constexpr std::chrono::milliseconds sizeTimeout = 60min;
constexpr std::chrono::milliseconds exclusionTimeout = 10min;

const QString claudeWorktreesMarker = QStringLiteral("/.claude/worktrees/");

bool existsAt(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString parentOf(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString lastComponent(const QString &path) {
    return path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
}

// Characters a path keeps unescaped in a file URL, as the indexer writes them; nothing that could end or escape
// the query's text (a quote, a backslash) is among them.
const QByteArray urlPathKeeps = QByteArrayLiteral("/!$&'()*+,;=:@");

} // namespace

MacSpeedMonitor::MacSpeedMonitor(QString claudeDirectory, platform::Preferences &defaults, Options options,
                                 QObject *parent)
    : QObject(parent)
    , claudeDirectory_(std::move(claudeDirectory))
    , defaults_(defaults)
    , options_(std::move(options)) {
    if (options_.home.isEmpty()) {
        options_.home = platform::Paths::home();
    }
    walkTimer_.setInterval(options_.walkPoll);
    connect(&walkTimer_, &QTimer::timeout, this, &MacSpeedMonitor::walkTick);
}

MacSpeedMonitor::MacSpeedMonitor(QString claudeDirectory, platform::Preferences &defaults, QObject *parent)
    : MacSpeedMonitor(std::move(claudeDirectory), defaults, Options{}, parent) {}

MacSpeedMonitor::~MacSpeedMonitor() = default;

QString MacSpeedMonitor::autoSkipKey() {
    return PreferenceKeys::macSpeedBackupsAutoSkip.key();
}

platform::Clock &MacSpeedMonitor::clock() const {
    return options_.clock != nullptr ? *options_.clock : platform::Clock::system();
}

DebugLog &MacSpeedMonitor::log() const {
    return options_.log != nullptr ? *options_.log : DebugLog::shared();
}

bool MacSpeedMonitor::autoSkip() const {
    return PreferenceKeys::macSpeedBackupsAutoSkip.boolean(defaults_);
}

std::optional<qint64> MacSpeedMonitor::indexedTotal() const {
    return indexedTotal(spotlight_);
}

std::optional<qint64> MacSpeedMonitor::unskippedBytes() const {
    return unskippedBytes(backups_);
}

std::optional<qint64> MacSpeedMonitor::indexedTotal(const std::optional<QList<SpotlightGuard::Folder>> &groups) {
    if (!groups) {
        return std::nullopt;
    }
    qint64 total = 0;
    for (const SpotlightGuard::Folder &group : *groups) {
        if (!group.indexed) {
            return std::nullopt;
        }
        total += *group.indexed;
    }
    return total;
}

std::optional<qint64> MacSpeedMonitor::unskippedBytes(const std::optional<QList<BackupGuard::Folder>> &folders) {
    if (!folders) {
        return std::nullopt;
    }
    qint64 total = 0;
    for (const BackupGuard::Folder &folder : *folders) {
        if (folder.skipped) {
            continue;
        }
        if (!folder.bytes) {
            return std::nullopt;
        }
        total += *folder.bytes;
    }
    return total;
}

QList<SpotlightGuard::Folder> MacSpeedMonitor::carryCounts(const std::optional<QList<SpotlightGuard::Folder>> &previous,
                                                           QList<SpotlightGuard::Folder> fresh) {
    QHash<QString, std::optional<qint64>> counts;
    for (const SpotlightGuard::Folder &group : previous.value_or(QList<SpotlightGuard::Folder>())) {
        if (!counts.contains(key(group))) {
            counts.insert(key(group), group.indexed);
        }
    }
    for (SpotlightGuard::Folder &group : fresh) {
        group.indexed = counts.value(key(group), std::nullopt);
    }
    return fresh;
}

QCoro::Task<> MacSpeedMonitor::refresh(double maxAge) {
    if (isRefreshing_) {
        co_return;
    }
    if (lookedAt_ && double(lookedAt_->msecsTo(clock().now())) / 1000.0 < maxAge) {
        co_return;
    }
    isRefreshing_ = true;
    emit changed();

    const DiskAccess::ProtectedFolders guarded = DiskAccess::protectedFolders(options_.home, defaults_);
    ScanPlaces places;
    places.claudeDirectory = claudeDirectory_;
    places.home = options_.home;
    places.procRoot = options_.procRoot;
    places.cpuIntervalMs = options_.cpuIntervalMs;
    places.now = clock().now();
    places.protectedFolders = guarded.folders;
    places.allowed = guarded.allowed;
    auto work = [places] { return scan(places); };
    QFuture<ScanResult> future = QtConcurrent::run(std::move(work));
    const QPointer<MacSpeedMonitor> self(this);
    std::optional<ScanResult> found = co_await awaitWorker(std::move(future), scanTimeout);
    if (gone(self)) {
        co_return;
    }
    if (!found) {
        isRefreshing_ = false;
        emit changed();
        co_return;
    }

    QList<SpotlightGuard::Folder> groups = carryCounts(spotlight_, found->spotlight);
    spotlight_ = groups;
    spotlightAvailable_ = found->spotlightAvailable;
    emit changed();

    QList<BackupGuard::Folder> folders = found->backups;
    for (BackupGuard::Folder &folder : folders) {
        const auto size = sizes_.constFind(folder.path);
        folder.bytes = size != sizes_.constEnd() ? std::optional<qint64>(size.value()) : std::nullopt;
    }
    backups_ = folders;
    emit changed();

    icloud_ = found->icloud;
    timeMachineSetUp_ = found->timeMachineSetUp;
    spotlightCPU_ = found->spotlightCPU;
    emit changed();

    if (autoSkip()) {
        co_await skipRemaining();
        if (gone(self)) {
            co_return;
        }
    }
    const std::optional<QSet<QString>> everyGroup;
    co_await measureSpotlight(everyGroup);
    if (gone(self)) {
        co_return;
    }
    co_await measureBackups();
    if (gone(self)) {
        co_return;
    }
    lookedAt_ = clock().now();
    isRefreshing_ = false;
    emit changed();
}

QCoro::Task<> MacSpeedMonitor::measureSpotlight(std::optional<QSet<QString>> keys) {
    const QList<SpotlightGuard::Folder> snapshot = spotlight_.value_or(QList<SpotlightGuard::Folder>());
    const QString tracker = options_.tracker;
    const QPointer<MacSpeedMonitor> self(this);
    for (const SpotlightGuard::Folder &group : snapshot) {
        const QString groupKey = key(group);
        if (keys && !keys->contains(groupKey)) {
            continue;
        }
        auto work = [group, tracker] { return indexedCount(group, tracker); };
        QFuture<qint64> future = QtConcurrent::run(std::move(work));
        const std::optional<qint64> count = co_await awaitWorker(std::move(future), countTimeout);
        if (gone(self)) {
            co_return;
        }
        if (!count || !spotlight_) {
            continue;
        }
        for (SpotlightGuard::Folder &current : *spotlight_) {
            if (key(current) == groupKey) {
                current.indexed = *count;
                emit changed();
                break;
            }
        }
    }
}

QCoro::Task<> MacSpeedMonitor::measureBackups() {
    const QList<BackupGuard::Folder> snapshot = backups_.value_or(QList<BackupGuard::Folder>());
    const QPointer<MacSpeedMonitor> self(this);
    for (const BackupGuard::Folder &folder : snapshot) {
        if (folder.bytes) {
            continue;
        }
        const QString path = folder.path;
        auto work = [path] { return FolderSize::allocated(path).value_or(0); };
        QFuture<qint64> future = QtConcurrent::run(std::move(work));
        const std::optional<qint64> size = co_await awaitWorker(std::move(future), sizeTimeout);
        if (gone(self)) {
            co_return;
        }
        if (!size) {
            continue;
        }
        sizes_.insert(path, *size);
        if (!backups_) {
            continue;
        }
        for (BackupGuard::Folder &current : *backups_) {
            if (current.path == path) {
                current.bytes = *size;
                emit changed();
                break;
            }
        }
    }
}

void MacSpeedMonitor::walkedThrough(const QList<SpotlightGuard::Folder> &groups) {
    QStringList titles;
    QSet<QString> keys;
    for (const SpotlightGuard::Folder &group : groups) {
        titles.append(group.title);
        keys.insert(key(group));
    }
    log().log(QStringLiteral("Speed: walked through Search Privacy for ") + titles.join(QStringLiteral(", ")));
    WalkThrough walk;
    walk.id = nextWalkId_++;
    walk.keys = keys;
    walk.deadline = clock().bootTime() + std::chrono::seconds(walkPauses[0]);
    walks_.push_back(walk);
    if (!walkTimer_.isActive()) {
        walkTimer_.start();
    }
}

void MacSpeedMonitor::walkTick() {
    const auto now = clock().bootTime();
    QList<int> due;
    for (WalkThrough &walk : walks_) {
        if (!walk.counting && now >= walk.deadline) {
            walk.counting = true;
            due.append(walk.id);
        }
    }
    // Started after the loop: a recount that finishes at once changes the list.
    for (const int id : due) {
        fireAndForget(recount(id), &log());
    }
}

QCoro::Task<> MacSpeedMonitor::recount(int walkId) {
    const auto walk =
        std::find_if(walks_.begin(), walks_.end(), [walkId](const WalkThrough &w) { return w.id == walkId; });
    if (walk == walks_.end()) {
        co_return;
    }
    const std::optional<QSet<QString>> keys = walk->keys;
    const QPointer<MacSpeedMonitor> self(this);
    co_await measureSpotlight(keys);
    if (gone(self)) {
        co_return;
    }
    const auto done =
        std::find_if(walks_.begin(), walks_.end(), [walkId](const WalkThrough &w) { return w.id == walkId; });
    if (done == walks_.end()) {
        co_return;
    }
    ++done->step;
    if (done->step >= int(std::size(walkPauses))) {
        walks_.erase(done);
        if (walks_.empty()) {
            walkTimer_.stop();
        }
        co_return;
    }
    // The next pause begins when this count has finished.
    done->deadline = clock().bootTime() + std::chrono::seconds(walkPauses[done->step]);
    done->counting = false;
}

void MacSpeedMonitor::setAutoSkip(bool on) {
    defaults_.setValue(autoSkipKey(), on);
    emit changed();
    if (on) {
        fireAndForget(skipRemaining(), &log());
    }
}

QCoro::Task<> MacSpeedMonitor::skipRemaining() {
    QList<BackupGuard::Folder> remaining;
    for (const BackupGuard::Folder &folder : backups_.value_or(QList<BackupGuard::Folder>())) {
        if (!folder.skipped) {
            remaining.append(folder);
        }
    }
    co_await setSkipped(std::move(remaining), true);
}

QCoro::Task<> MacSpeedMonitor::setSkipped(BackupGuard::Group group, bool skip) {
    QList<BackupGuard::Folder> chosen;
    for (const BackupGuard::Folder &folder : backups_.value_or(QList<BackupGuard::Folder>())) {
        if (folder.group == group && folder.skipped != skip) {
            chosen.append(folder);
        }
    }
    co_await setSkipped(std::move(chosen), skip);
}

QCoro::Task<> MacSpeedMonitor::setSkipped(QList<BackupGuard::Folder> folders, bool skip) {
    // Only folders the guard listed, with the group it found them in, are ever tagged or untagged.
    QHash<QString, BackupGuard::Group> listed;
    for (const BackupGuard::Folder &folder : backups_.value_or(QList<BackupGuard::Folder>())) {
        if (!listed.contains(folder.path)) {
            listed.insert(folder.path, folder.group);
        }
    }
    QList<BackupGuard::Folder> chosen;
    QStringList paths;
    for (const BackupGuard::Folder &folder : folders) {
        const auto group = listed.constFind(folder.path);
        if (group == listed.constEnd()) {
            continue;
        }
        BackupGuard::Folder listedFolder = folder;
        listedFolder.group = group.value();
        chosen.append(listedFolder);
        paths.append(folder.path);
    }
    if (chosen.isEmpty()) {
        co_return;
    }
    for (const QString &path : paths) {
        changing_.insert(path);
    }
    emit changed();

    const QString home = options_.home;
    auto work = [chosen, skip, home] { return applyExclusions(chosen, skip, home); };
    QFuture<QList<std::pair<QString, bool>>> future = QtConcurrent::run(std::move(work));
    const QPointer<MacSpeedMonitor> self(this);
    std::optional<QList<std::pair<QString, bool>>> verdicts = co_await awaitWorker(std::move(future), exclusionTimeout);
    if (gone(self)) {
        co_return;
    }
    if (!verdicts) {
        // The marks on disk are not known: every folder counts as a miss, and a later refresh reads them again.
        problem_ = QStringLiteral("Backups could not be told to skip ") + QString::number(paths.size()) +
                   QStringLiteral(" of them. Try again, or check that you can write to those folders.");
        log().log(QStringLiteral("Speed: Time Machine ") +
                  (skip ? QStringLiteral("skips") : QStringLiteral("backs up")) + QStringLiteral(" 0 folders"));
        for (const QString &path : paths) {
            changing_.remove(path);
        }
        emit changed();
        co_return;
    }

    qsizetype misses = 0;
    for (const auto &[path, skipped] : *verdicts) {
        if (skipped != skip) {
            ++misses;
        }
    }
    problem_ = misses > 0 ? std::optional<QString>(QStringLiteral("Backups could not be told to skip ") +
                                                   QString::number(misses) +
                                                   QStringLiteral(" of them. Try again, or check that you can "
                                                                  "write to those folders."))
                          : std::nullopt;
    log().log(QStringLiteral("Speed: Time Machine ") + (skip ? QStringLiteral("skips") : QStringLiteral("backs up")) +
              QLatin1Char(' ') + QString::number(paths.size() - misses) + QStringLiteral(" folders"));
    if (backups_) {
        for (const auto &[path, skipped] : *verdicts) {
            for (BackupGuard::Folder &current : *backups_) {
                if (current.path == path) {
                    current.skipped = skipped;
                    break;
                }
            }
        }
    }
    for (const QString &path : paths) {
        changing_.remove(path);
    }
    emit changed();
}

MacSpeedMonitor::ScanResult MacSpeedMonitor::scan(const ScanPlaces &places) {
    QStringList sessionFolders;
    const WorktreeSnapshot::SessionFolders seen =
        WorktreeSnapshot::sessionFolders(places.claudeDirectory + QStringLiteral("/projects"), places.now);
    for (const auto &[folder, when] : seen) {
        Q_UNUSED(when)
        sessionFolders.append(folder);
    }
    const QStringList repositories =
        repositoryRoots(sessionFolders, places.protectedFolders, places.allowed, places.home);

    ScanResult result;
    result.icloud = syncedRepositories(sessionFolders,
                                       SyncedFolders::syncedRoots(SyncedFolders::places(places.home, places.procRoot)));
    // Without a running miner nothing is indexed, and the page says so instead of listing folders.
    result.spotlightAvailable = SpotlightGuard::isRunning(places.procRoot, SpotlightGuard::minerProcessName());
    if (result.spotlightAvailable) {
        result.spotlight = SpotlightGuard::folders(repositories, places.home);
    }
    result.backups = BackupGuard::folders(repositories, places.home);
    result.timeMachineSetUp = BackupGuard::timeMachineSetUp();
    result.spotlightCPU = SpotlightGuard::spotlightCPU(places.procRoot, places.cpuIntervalMs);
    return result;
}

QStringList MacSpeedMonitor::repositoryRoots(const QStringList &sessionFolders, const QStringList &protectedFolders,
                                             bool allowed, const QString &home) {
    std::set<QString> roots;
    for (const QString &folder : sessionFolders) {
        if (!allowed && DiskAccess::protectedFolder(folder, protectedFolders)) {
            continue;
        }
        const qsizetype marker = folder.indexOf(claudeWorktreesMarker);
        if (marker >= 0) {
            roots.insert(folder.left(marker));
            continue;
        }
        QString level = folder;
        while (level != QLatin1String("/") && level != home && !level.isEmpty()) {
            if (existsAt(level + QStringLiteral("/.git"))) {
                roots.insert(Worktree::repositoryRoot(level).value_or(level));
                break;
            }
            level = parentOf(level);
        }
    }
    QStringList kept;
    for (const QString &root : roots) { // std::set keeps them in text order
        if (existsAt(root)) {
            kept.append(root);
        }
    }
    return kept;
}

QList<SyncedFolders::Repository> MacSpeedMonitor::syncedRepositories(const QStringList &sessionFolders,
                                                                     const QList<SyncedFolders::Root> &roots) {
    struct Entry {
        QString place;
        QSet<QString> worktrees;
    };
    std::map<QString, Entry> table;
    for (const QString &folder : sessionFolders) {
        const auto root = std::find_if(roots.begin(), roots.end(), [&](const SyncedFolders::Root &r) {
            return folder.startsWith(r.path + QLatin1Char('/'));
        });
        if (root == roots.end()) {
            continue;
        }
        // The repository: a Claude Code worktree's, else the nearest folder below the root that holds a ".git". A
        // plain folder is no repository, and is not counted as one.
        const qsizetype marker = folder.indexOf(claudeWorktreesMarker);
        QString repository;
        for (QString level = marker >= 0 ? folder.left(marker) : folder; level.size() > root->path.size() + 1;
             level = parentOf(level)) {
            if (marker >= 0 || existsAt(level + QStringLiteral("/.git"))) {
                repository = level;
                break;
            }
        }
        if (repository.isEmpty()) {
            continue;
        }
        auto entry = table.find(repository);
        if (entry == table.end()) {
            entry = table.emplace(repository, Entry{root->tool, {}}).first;
        }
        if (marker >= 0) {
            const QStringList inside =
                folder.mid(marker + claudeWorktreesMarker.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (!inside.isEmpty()) {
                entry->second.worktrees.insert(inside.first());
            }
        }
    }
    QList<SyncedFolders::Repository> repositories;
    for (const auto &[path, entry] : table) {
        repositories.append({path, entry.place, int(entry.worktrees.size())});
    }
    std::stable_sort(repositories.begin(), repositories.end(), [](const auto &a, const auto &b) {
        return compareLikeFileManager(lastComponent(a.path), lastComponent(b.path)) < 0;
    });
    return repositories;
}

QStringList MacSpeedMonitor::countArguments(const QString &folder) {
    const QByteArray prefix = QByteArrayLiteral("file://") + QFile::encodeName(folder).toPercentEncoding(urlPathKeeps) +
                              QByteArrayLiteral("/");
    const QString query = QStringLiteral("SELECT (COUNT(?file) AS ?count) WHERE { ?file a nfo:FileDataObject ; "
                                         "nie:url ?url . FILTER (STRSTARTS(?url, \"") +
                          QString::fromLatin1(prefix) + QStringLiteral("\")) }");
    return {QStringLiteral("sparql"), QStringLiteral("--dbus-service"),
            QStringLiteral("org.freedesktop.Tracker3.Miner.Files"), QStringLiteral("--query"), query};
}

std::optional<qint64> MacSpeedMonitor::parseCount(const QString &output) {
    const QStringList lines = output.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    QString last;
    for (const QString &line : lines) {
        if (!line.trimmed().isEmpty()) {
            last = line.trimmed();
        }
    }
    if (last.startsWith(QLatin1Char('+'))) {
        last.remove(0, 1);
        if (last.startsWith(QLatin1Char('-')) || last.startsWith(QLatin1Char('+'))) {
            return std::nullopt;
        }
    }
    if (last.isEmpty()) {
        return std::nullopt;
    }
    for (qsizetype i = last.startsWith(QLatin1Char('-')) ? 1 : 0; i < last.size(); ++i) {
        if (last[i] < QLatin1Char('0') || last[i] > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 count = last.toLongLong(&ok);
    return ok ? std::optional<qint64>(count) : std::nullopt;
}

qint64 MacSpeedMonitor::indexedCount(const SpotlightGuard::Folder &group, const QString &tracker) {
    qint64 total = 0;
    for (const QString &path : group.paths) {
        const std::optional<QString> output = DiskScanner::run(tracker, countArguments(path));
        if (!output) {
            continue;
        }
        total += parseCount(*output).value_or(0);
    }
    return total;
}

QList<std::pair<QString, bool>> MacSpeedMonitor::applyExclusions(const QList<BackupGuard::Folder> &folders, bool skip,
                                                                 const QString &home) {
    QList<std::pair<QString, bool>> verdicts;
    QSet<QString> done;
    for (const BackupGuard::Folder &folder : folders) {
        if (done.contains(folder.path)) {
            continue;
        }
        done.insert(folder.path);
        if (skip) {
            // Looked at again right before the write: the folder may have been replaced since it was listed.
            if (BackupGuard::stillRebuildable(folder.path, folder.group, home)) {
                BackupGuard::writeTag(folder.path);
            }
        } else {
            BackupGuard::removeTag(folder.path);
        }
        verdicts.append({folder.path, BackupGuard::isSkipped(folder.path)});
    }
    return verdicts;
}

} // namespace tarnwick

#include "moc_MacSpeedMonitor.cpp"
