// A worktree monitor whose state the test sets, for the pages and monitors built over one. It records the
// refreshes and removals asked of it and answers each removal with `outcome`; `onRefresh` runs at each refresh.
#pragma once

#include "worktrees/WorktreeMonitoring.h"

#include "platform/Preferences.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tarnwick::test {

class FakeWorktreeMonitor : public WorktreeMonitoring {
public:
    explicit FakeWorktreeMonitor(platform::Preferences &defaults)
        : defaults_(defaults) {}

    const std::optional<WorktreeSnapshot> &snapshot() const override { return snapshot_; }
    bool isRefreshing() const override { return refreshing; }
    const QSet<QString> &removing() const override { return removing_; }
    std::optional<std::pair<int, int>> progress() const override { return progress_; }
    platform::Preferences &defaults() const override { return defaults_; }
    const QStringList &kept() const override { return kept_; }
    void clearKept() override {
        kept_.clear();
        emit changed();
    }
    QCoro::Task<> refresh(bool autoRemove, double maxAge) override {
        refreshes.emplace_back(autoRemove, maxAge);
        if (onRefresh) {
            onRefresh();
        }
        co_return;
    }
    QCoro::Task<Outcome> remove(std::vector<Worktree> trees) override {
        removals.push_back(std::move(trees));
        Outcome given = outcome;
        co_return given;
    }

    // A new snapshot, told to the watchers.
    void publish(std::optional<WorktreeSnapshot> snapshot) {
        snapshot_ = std::move(snapshot);
        emit changed();
    }
    // Everything the monitor holds at once, told to the watchers.
    void set(std::optional<WorktreeSnapshot> snapshot, QSet<QString> removing = {}, QStringList kept = {}) {
        snapshot_ = std::move(snapshot);
        removing_ = std::move(removing);
        kept_ = std::move(kept);
        emit changed();
    }

    std::optional<WorktreeSnapshot> snapshot_;
    QSet<QString> removing_;
    std::optional<std::pair<int, int>> progress_;
    QStringList kept_;
    bool refreshing = false;
    std::function<void()> onRefresh;
    std::vector<std::pair<bool, double>> refreshes;
    std::vector<std::vector<Worktree>> removals;
    Outcome outcome;

private:
    platform::Preferences &defaults_;
};

} // namespace tarnwick::test
