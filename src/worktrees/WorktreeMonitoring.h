#pragma once

#include "worktrees/Worktree.h"
#include "worktrees/WorktreeSnapshot.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>
#include <utility>
#include <vector>

namespace tarnwick {

namespace platform {
class Clock;
class Preferences;
} // namespace platform

// What the disk monitor needs of the agent worktrees' monitor: its published state, its refresh and its removal.
// Main thread; changed() follows every change of the published state.
class WorktreeMonitoring : public QObject {
    Q_OBJECT

public:
    // What one removal run did.
    struct Outcome {
        qint64 freed = 0;
        qint64 removed = 0;
        qint64 trashedBytes = 0;
        qint64 trashed = 0;
        bool operator==(const Outcome &) const = default;
    };

    using QObject::QObject;
    ~WorktreeMonitoring() override = default;

    // None until the first scan has finished.
    virtual const std::optional<WorktreeSnapshot> &snapshot() const = 0;
    // A worktree scan runs.
    virtual bool isRefreshing() const = 0;
    // The worktrees whose removal has not finished.
    virtual const QSet<QString> &removing() const = 0;
    // (done, total) while a removal runs.
    virtual std::optional<std::pair<int, int>> progress() const = 0;
    // The preferences the monitor was made with: every disk setting lives there.
    virtual platform::Preferences &defaults() const = 0;
    // One line per worktree the last removal left alone; empty for a monitor that removes nothing.
    virtual const QStringList &kept() const {
        static const QStringList none;
        return none;
    }
    // Forgets those lines once the user has read them.
    virtual void clearKept() {}

    // Scans again unless a scan or removal runs or the snapshot is younger than `maxAge` seconds; with
    // `autoRemove`, removes the merged worktrees that the worktrees' automatic clean-up finds due.
    virtual QCoro::Task<> refresh(bool autoRemove, double maxAge) = 0;
    // Removes the worktrees one by one after a fresh check; an empty outcome when nothing could start.
    virtual QCoro::Task<Outcome> remove(std::vector<Worktree> trees) = 0;

signals:
    void changed();
};

} // namespace tarnwick
