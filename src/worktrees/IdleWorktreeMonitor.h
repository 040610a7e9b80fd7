#pragma once

#include "worktrees/WorktreeMonitoring.h"

namespace tarnwick {

// The worktree monitor the app runs with while it has no worktree engine: each refresh publishes an empty
// snapshot taken at the clock's time, and a removal removes nothing.
class IdleWorktreeMonitor : public WorktreeMonitoring {
    Q_OBJECT

public:
    // Null clock: the system clock. Both must outlive the monitor.
    explicit IdleWorktreeMonitor(platform::Preferences &defaults, platform::Clock *clock = nullptr,
                                 QObject *parent = nullptr);

    const std::optional<WorktreeSnapshot> &snapshot() const override { return snapshot_; }
    bool isRefreshing() const override { return false; }
    const QSet<QString> &removing() const override { return removing_; }
    std::optional<std::pair<int, int>> progress() const override { return std::nullopt; }
    platform::Preferences &defaults() const override { return defaults_; }

    QCoro::Task<> refresh(bool autoRemove, double maxAge) override;
    QCoro::Task<Outcome> remove(std::vector<Worktree> trees) override;

private:
    platform::Preferences &defaults_;
    platform::Clock *clock_;
    std::optional<WorktreeSnapshot> snapshot_;
    QSet<QString> removing_;
};

} // namespace tarnwick
