#include "worktrees/IdleWorktreeMonitor.h"

#include "platform/Clock.h"

namespace tarnwick {

IdleWorktreeMonitor::IdleWorktreeMonitor(platform::Preferences &defaults, platform::Clock *clock, QObject *parent)
    : WorktreeMonitoring(parent)
    , defaults_(defaults)
    , clock_(clock) {}

QCoro::Task<> IdleWorktreeMonitor::refresh(bool autoRemove, double maxAge) {
    Q_UNUSED(autoRemove);
    const QDateTime now = (clock_ != nullptr ? *clock_ : platform::Clock::system()).now();
    if (snapshot_ && double(snapshot_->scannedAt.msecsTo(now)) / 1000.0 < maxAge) {
        co_return;
    }
    WorktreeSnapshot empty;
    empty.scannedAt = now;
    snapshot_ = empty;
    emit changed();
    co_return;
}

QCoro::Task<WorktreeMonitoring::Outcome> IdleWorktreeMonitor::remove(std::vector<Worktree> trees) {
    Q_UNUSED(trees);
    Outcome nothing;
    co_return nothing;
}

} // namespace tarnwick

#include "moc_IdleWorktreeMonitor.cpp"
