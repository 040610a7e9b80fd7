#pragma once

#include "app/statusbar/StatusBarRow.h"

#include <QPointer>

#include <functional>

namespace tarnwick {

class DashboardService;
class LauncherLeaderboardModel;

// The popover's board row: the boards service, refreshed once the popover has opened, its page, and the
// leaderboard row the launcher card draws first of its rows, which reads the service while the popover is open.
class DashboardRow final : public StatusBarRow {
    Q_OBJECT

public:
    // Its page is the "dashboard" action.
    explicit DashboardRow(StatusBarController &bar);
    static constexpr int drawnOrder = 0;

    void popoverOpened() override;

    // The boards service's refresh(force).
    std::function<void(bool force)> refreshDashboard;

    // The app's one boards service; held weakly.
    DashboardService *service() const;
    void setService(DashboardService *service);
    // The launcher card's leaderboard row.
    LauncherLeaderboardModel *leaderboard() const { return leaderboard_; }

signals:
    void serviceChanged();

private:
    QPointer<DashboardService> service_;
    LauncherLeaderboardModel *leaderboard_;
};

} // namespace tarnwick
