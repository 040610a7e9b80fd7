#pragma once

#include "worktrees/WorktreeGit.h"
#include "worktrees/WorktreeMonitoring.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace tarnwick {

class DebugLog;

// The service behind everything shown of agent worktrees: it scans them off the main thread and publishes the
// snapshot, measures each worktree and each repository's shareable dependency folders (sizes kept across scans
// until a worktree is used again), removes worktrees one by one through the safe removal, removes merged ones
// nobody used for the chosen days on its own, and turns dependency sharing on and off. Main thread; its work runs
// on a thread pool of its own. Every line it logs begins "Worktrees: ".
class WorktreeMonitor : public WorktreeMonitoring {
    Q_OBJECT
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY changed)
    Q_PROPERTY(QStringList kept READ kept NOTIFY changed)

public:
    struct Options {
        // Empty: platform::Paths::home().
        QString home;
        // Null: the system clock; the app's log.
        platform::Clock *clock = nullptr;
        DebugLog *log = nullptr;
        // Whether the system refuses a protected folder's listing; empty: DiskAccess::isBlocked().
        std::function<bool(const QString &)> isBlocked;
    };

    // `git`: none when no git was found. `defaults` and the options' clock and log must outlive the monitor.
    WorktreeMonitor(QString claudeDirectory, std::optional<WorktreeGit> git, platform::Preferences &defaults,
                    Options options, QObject *parent = nullptr);
    ~WorktreeMonitor() override;

    const std::optional<WorktreeSnapshot> &snapshot() const override { return snapshot_; }
    bool isRefreshing() const override { return refreshing_; }
    const QSet<QString> &removing() const override { return removing_; }
    std::optional<std::pair<int, int>> progress() const override { return progress_; }
    platform::Preferences &defaults() const override { return defaults_; }
    const QSet<QString> &sharing() const { return sharing_; }
    const QStringList &kept() const override { return kept_; }
    void clearKept() override;
    const QString &claudeDirectory() const { return claudeDirectory_; }

    QCoro::Task<> refresh(bool autoRemove, double maxAge) override;
    QCoro::Task<Outcome> remove(std::vector<Worktree> trees) override;
    // Turns dependency sharing on or off for one repository; a change already running for it wins.
    QCoro::Task<> setSharing(bool on, WorktreeSnapshot::Repository repository);

    // The problem lines of the last batch that remove() returned, also in kept().
    const QStringList &lastProblems() const { return lastProblems_; }

    // A merged-worktree candidate for automatic clean-up: Claude Code's own, last used at least `days` days ago.
    static bool isStale(const Worktree &tree, int days, const QDateTime &now);
    // The total allocated bytes of `folders`, walked without following links; unreadable parts count 0.
    static qint64 measure(const QStringList &folders);

private:
    QDateTime now() const;
    DebugLog &log() const;
    // Drops, on the pool, the kept refs whose commits are reachable again, of the scanned repositories and of those
    // a removal recorded making one in.
    void dropKeptRefs();
    void dropFromSnapshot(const QString &path);
    // Scanned worktrees that a removal finished with while the scan ran: the scan must not bring them back.
    void dropRemoved(WorktreeSnapshot &snapshot) const;

    QString claudeDirectory_;
    std::optional<WorktreeGit> git_;
    platform::Preferences &defaults_;
    Options options_;
    std::unique_ptr<QThreadPool> pool_;

    std::optional<WorktreeSnapshot> snapshot_;
    bool refreshing_ = false;
    QSet<QString> removing_;
    std::optional<std::pair<int, int>> progress_;
    QSet<QString> sharing_;
    QStringList kept_;
    QStringList lastProblems_;
    // Paths removed since the running scan started.
    QSet<QString> removedDuringScan_;
    int scansRunning_ = 0;

    std::map<QString, std::pair<std::optional<QDateTime>, qint64>> sizes_;
    std::map<QString, qint64> shareableSizes_;
};

} // namespace tarnwick
