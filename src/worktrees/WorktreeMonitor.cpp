#include "worktrees/WorktreeMonitor.h"

#include "worktrees/FolderSize.h"
#include "worktrees/WorktreeRemover.h"
#include "worktrees/WorktreeSharing.h"

#include "disk/DiskAccess.h"
#include "disk/DiskAutoClean.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "usage/WorkerTask.h"

#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <exception>

namespace tarnwick {

namespace {

// Bounds on waiting for a worker; git's own time-outs end every call long before.
constexpr std::chrono::hours workerLimit{1};

QString nameOf(const QString &path) {
    return path.section(QLatin1Char('/'), -1);
}

// A worker's result; none when it ran past the limit or threw. Whatever a worker meets in a repository (a file
// that cannot be read, memory running out), the monitor's busy state must end with it.
template <typename T> QCoro::Task<std::optional<T>> settled(QFuture<T> future) {
    try {
        co_return co_await awaitWorker(std::move(future), workerLimit);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

WorktreeMonitor::WorktreeMonitor(QString claudeDirectory, std::optional<WorktreeGit> git,
                                 platform::Preferences &defaults, Options options, QObject *parent)
    : WorktreeMonitoring(parent)
    , claudeDirectory_(std::move(claudeDirectory))
    , git_(std::move(git))
    , defaults_(defaults)
    , options_(std::move(options))
    , pool_(std::make_unique<QThreadPool>()) {
    if (options_.home.isEmpty()) {
        options_.home = platform::Paths::home();
    }
    pool_->setMaxThreadCount(2);
}

void WorktreeMonitor::clearKept() {
    if (kept_.isEmpty()) {
        return;
    }
    kept_.clear();
    emit changed();
}

WorktreeMonitor::~WorktreeMonitor() {
    pool_->waitForDone();
}

QDateTime WorktreeMonitor::now() const {
    return (options_.clock != nullptr ? *options_.clock : platform::Clock::system()).now();
}

void WorktreeMonitor::dropKeptRefs() {
    if (!git_ || !snapshot_) {
        return;
    }
    QStringList roots;
    for (const WorktreeSnapshot::Repository &repository : snapshot_->repositories) {
        roots.push_back(repository.root);
    }
    // On the monitor's own pool, whose end the monitor waits for; nothing waits for the answer.
    DebugLog *const logTo = &log();
    pool_->start([git = *git_, roots, logTo] {
        // Also in the repositories a removal left without worktrees, which no scan lists any more.
        const int dropped = WorktreeRemover::dropKeptRefs(git, roots);
        if (dropped > 0) {
            logTo->logFromAnyThread(
                QStringLiteral("Worktrees: dropped %1 kept refs whose commits a branch or tag holds again")
                    .arg(dropped));
        }
    });
}

DebugLog &WorktreeMonitor::log() const {
    return options_.log != nullptr ? *options_.log : DebugLog::shared();
}

bool WorktreeMonitor::isStale(const Worktree &tree, int days, const QDateTime &now) {
    if (tree.tool || !tree.lastUsed) {
        return false;
    }
    return tree.lastUsed->msecsTo(now) >= qint64(days) * 86400 * 1000;
}

qint64 WorktreeMonitor::measure(const QStringList &folders) {
    qint64 total = 0;
    for (const QString &folder : folders) {
        total += FolderSize::allocated(folder).value_or(0);
    }
    return total;
}

void WorktreeMonitor::dropFromSnapshot(const QString &path) {
    if (!snapshot_) {
        return;
    }
    auto &repositories = snapshot_->repositories;
    for (auto &repository : repositories) {
        std::erase_if(repository.trees, [&path](const Worktree &tree) { return tree.path == path; });
    }
    std::erase_if(repositories, [](const WorktreeSnapshot::Repository &repository) { return repository.trees.empty(); });
}

void WorktreeMonitor::dropRemoved(WorktreeSnapshot &snapshot) const {
    for (auto &repository : snapshot.repositories) {
        std::erase_if(repository.trees,
                      [this](const Worktree &tree) { return removedDuringScan_.contains(tree.path); });
    }
    std::erase_if(snapshot.repositories,
                  [](const WorktreeSnapshot::Repository &repository) { return repository.trees.empty(); });
}

QCoro::Task<> WorktreeMonitor::refresh(bool autoRemove, double maxAge) {
    if (refreshing_ || !removing_.isEmpty()) {
        co_return;
    }
    const QDateTime at = now();
    if (snapshot_ && double(snapshot_->scannedAt.msecsTo(at)) / 1000.0 < maxAge) {
        co_return;
    }
    refreshing_ = true;
    removedDuringScan_.clear();
    emit changed();

    const DiskAccess::ProtectedFolders guarded = DiskAccess::protectedFolders(options_.home, defaults_);
    WorktreeSnapshot::ScanInputs inputs;
    inputs.claudeDirectory = claudeDirectory_;
    inputs.now = at;
    inputs.git = git_;
    inputs.protectedFolders = guarded.folders;
    inputs.allowed = guarded.allowed;
    inputs.toolRoots = Worktree::otherToolRoots(options_.home);
    inputs.isBlocked = options_.isBlocked;
    const QPointer<WorktreeMonitor> self(this);
    auto scanning = [inputs] { return WorktreeSnapshot::scan(inputs); };
    QFuture<WorktreeSnapshot> scanned = QtConcurrent::run(pool_.get(), std::move(scanning));
    std::optional<WorktreeSnapshot> fresh = co_await settled(std::move(scanned));
    if (!self) {
        co_return;
    }
    if (!fresh) {
        refreshing_ = false;
        emit changed();
        co_return;
    }
    dropRemoved(*fresh);
    for (auto &repository : fresh->repositories) {
        if (const auto cached = shareableSizes_.find(repository.root); cached != shareableSizes_.end()) {
            repository.shareableBytes = cached->second;
        }
        for (Worktree &tree : repository.trees) {
            if (const auto cached = sizes_.find(tree.path); cached != sizes_.end() && cached->second.first == tree.lastUsed) {
                tree.bytes = cached->second.second;
            }
        }
    }
    snapshot_ = std::move(*fresh);
    emit changed();
    dropKeptRefs();

    const std::optional<int> days =
        autoRemove ? DiskAutoClean::days(DiskAutoClean::Target::worktrees, defaults_) : std::nullopt;
    if (days) {
        std::vector<Worktree> candidates;
        for (const Worktree &tree : snapshot_->mergedTrees()) {
            if (isStale(tree, *days, at)) {
                candidates.push_back(tree);
            }
        }
        if (!candidates.empty()) {
            log().log(QStringLiteral("Worktrees: removing %1 merged and unused for %2 days")
                          .arg(candidates.size())
                          .arg(*days));
            refreshing_ = false;
            emit changed();
            const Outcome outcome = co_await remove(std::move(candidates));
            if (!self) {
                co_return;
            }
            if (outcome.removed >= 1) {
                const QVariantList record{double(at.toMSecsSinceEpoch()) / 1000.0, double(outcome.removed),
                                          double(outcome.freed)};
                defaults_.setValue(DiskAutoClean::lastKey(DiskAutoClean::Target::worktrees), record);
            }
            refreshing_ = false;
            emit changed();
            co_return;
        }
    }

    const std::vector<Worktree> trees = snapshot_->allTrees();
    for (const Worktree &tree : trees) {
        if (tree.bytes) {
            continue;
        }
        const QString path = tree.path;
        auto measuring = [path] { return FolderSize::freed(path).value_or(0); };
        QFuture<qint64> measured = QtConcurrent::run(pool_.get(), std::move(measuring));
        const std::optional<qint64> bytes = co_await settled(std::move(measured));
        if (!self) {
            co_return;
        }
        if (!bytes) {
            continue;
        }
        sizes_[path] = {tree.lastUsed, *bytes};
        if (snapshot_) {
            for (auto &repository : snapshot_->repositories) {
                const auto found = std::find_if(repository.trees.begin(), repository.trees.end(),
                                                [&path](const Worktree &each) { return each.path == path; });
                if (found != repository.trees.end()) {
                    found->bytes = *bytes;
                }
            }
        }
        emit changed();
    }

    std::vector<std::pair<QString, QStringList>> shareable;
    if (snapshot_) {
        for (const auto &repository : snapshot_->repositories) {
            if (!repository.shareable.isEmpty() && shareableSizes_.count(repository.root) == 0) {
                QStringList folders;
                for (const QString &folder : repository.shareable) {
                    folders.append(repository.root + QLatin1Char('/') + folder);
                }
                shareable.emplace_back(repository.root, folders);
            }
        }
    }
    for (const auto &[root, folders] : shareable) {
        const QStringList paths = folders;
        auto measuring = [paths] { return measure(paths); };
        QFuture<qint64> measured = QtConcurrent::run(pool_.get(), std::move(measuring));
        const std::optional<qint64> bytes = co_await settled(std::move(measured));
        if (!self) {
            co_return;
        }
        if (!bytes) {
            continue;
        }
        shareableSizes_[root] = *bytes;
        if (snapshot_) {
            const QString key = root;
            auto &repositories = snapshot_->repositories;
            const auto found = std::find_if(repositories.begin(), repositories.end(),
                                            [&key](const WorktreeSnapshot::Repository &each) { return each.root == key; });
            if (found != repositories.end()) {
                found->shareableBytes = *bytes;
            }
        }
        emit changed();
    }

    refreshing_ = false;
    emit changed();
}

QCoro::Task<WorktreeMonitoring::Outcome> WorktreeMonitor::remove(std::vector<Worktree> trees) {
    Outcome outcome;
    if (!git_ || !removing_.isEmpty() || trees.empty()) {
        co_return outcome;
    }
    QSet<QString> batch;
    for (const Worktree &tree : trees) {
        batch.insert(tree.path);
    }
    removing_ = batch;
    const int count = int(trees.size());
    progress_ = std::make_pair(0, count);
    kept_.clear();
    emit changed();

    const QString claude = claudeDirectory_;
    const QDateTime at = now();
    const Worktree::ToolRoots roots = Worktree::otherToolRoots(options_.home);
    const WorktreeGit git = *git_;
    const QPointer<WorktreeMonitor> self(this);
    QStringList problems;
    for (int index = 0; index < count; ++index) {
        const Worktree tree = trees[size_t(index)];
        auto removal = [tree, git, claude, at, batch, roots] {
            try {
                const std::optional<WorktreeRemover::Failure> failure =
                    WorktreeRemover::remove(tree, git, claude, at, batch, roots);
                return failure ? failure->text() : QString();
            } catch (const std::exception &) {
                return QStringLiteral("Its removal stopped on an error.");
            }
        };
        QFuture<QString> removed = QtConcurrent::run(pool_.get(), std::move(removal));
        const std::optional<QString> finished = co_await settled(std::move(removed));
        if (!self) {
            co_return outcome;
        }
        const QString problem = finished ? *finished : QStringLiteral("Git could not remove it.");
        const QString name = nameOf(tree.path);
        if (!problem.isEmpty()) {
            problems.append(name + QStringLiteral(": ") + problem);
            log().log(QStringLiteral("Worktrees: kept ") + name + QStringLiteral(": ") + problem);
        } else {
            const qint64 bytes = tree.bytes.value_or(0);
            if (tree.state.kind() == Worktree::State::Case::orphaned) {
                outcome.trashed += 1;
                outcome.trashedBytes += bytes;
            } else {
                outcome.removed += 1;
                outcome.freed += bytes;
            }
            log().log(QStringLiteral("Worktrees: removed ") + name + QStringLiteral(" from ") +
                      nameOf(tree.repository));
            sizes_.erase(tree.path);
            dropFromSnapshot(tree.path);
            if (refreshing_) {
                removedDuringScan_.insert(tree.path);
            }
        }
        removing_.remove(tree.path);
        progress_ = std::make_pair(index + 1, count);
        emit changed();
    }

    // Nothing is pruned: `git worktree remove` has de-registered what it removed, and a worktree whose folder is
    // only missing for now (on a disk that is not plugged in) stays registered.
    removing_.clear();
    progress_.reset();
    kept_ = problems;
    lastProblems_ = problems;
    emit changed();
    co_await refresh(false, 0);
    co_return outcome;
}

QCoro::Task<> WorktreeMonitor::setSharing(bool on, WorktreeSnapshot::Repository repository) {
    const QString root = repository.root;
    if (sharing_.contains(root)) {
        co_return;
    }
    sharing_.insert(root);
    emit changed();
    const QStringList folders = repository.shareable;
    const std::optional<WorktreeGit> git = git_;
    auto changing = [on, folders, root, git] {
        // The app's log belongs to the main thread: the edit's own notes stay on the worker.
        DebugLog quiet{std::unique_ptr<DebugLogFile>()};
        // The problem text; empty when it worked.
        try {
            const std::optional<QString> problem =
                on ? WorktreeSharing::share(folders, root, git ? &*git : nullptr, quiet)
                   : WorktreeSharing::stopSharing(folders, root, quiet);
            return problem.value_or(QString());
        } catch (const std::exception &) {
            return QStringLiteral("The change stopped on an error.");
        }
    };
    const QPointer<WorktreeMonitor> self(this);
    QFuture<QString> edit = QtConcurrent::run(pool_.get(), std::move(changing));
    const std::optional<QString> finished = co_await settled(std::move(edit));
    if (!self) {
        co_return;
    }
    const QString problem = finished ? *finished : QStringLiteral("It took too long.");
    const QString name = nameOf(root);
    kept_.clear();
    if (!problem.isEmpty()) {
        kept_.append(name + QStringLiteral(": ") + problem);
    }
    QString line = QStringLiteral("Worktrees: ") + (on ? QStringLiteral("sharing") : QStringLiteral("stopped sharing")) +
                   QStringLiteral(" dependency folders in ") + name;
    if (!problem.isEmpty()) {
        line += QStringLiteral(": ") + problem;
    }
    log().log(line);
    if (problem.isEmpty() && snapshot_) {
        auto &repositories = snapshot_->repositories;
        const auto found = std::find_if(repositories.begin(), repositories.end(),
                                        [&root](const WorktreeSnapshot::Repository &each) { return each.root == root; });
        if (found != repositories.end()) {
            found->shared = WorktreeSharing::sharedFolders(root);
        }
    }
    sharing_.remove(root);
    emit changed();
}

} // namespace tarnwick

#include "moc_WorktreeMonitor.cpp"
