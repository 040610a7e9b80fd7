#pragma once

#include "app/statusbar/StatusBarRow.h"

#include <QPointer>

#include <functional>

namespace tarnwick {

class DashboardService;

// The popover's board row: the boards service the leaderboard row reads, refreshed once the popover has opened,
// and its page.
class DashboardRow final : public StatusBarRow {
    Q_OBJECT

public:
    // Its page is the "dashboard" action.
    explicit DashboardRow(StatusBarController &bar);

    void popoverOpened() override;

    // The boards service's refresh(force).
    std::function<void(bool force)> refreshDashboard;

    // The app's one boards service; held weakly.
    DashboardService *service() const;
    void setService(DashboardService *service);

signals:
    void serviceChanged();

private:
    QPointer<DashboardService> service_;
};

} // namespace tarnwick
