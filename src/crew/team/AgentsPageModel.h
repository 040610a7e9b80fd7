#pragma once

#include "app/statusbar/PopoverPageModel.h"

#include <QPointer>

namespace tarnwick {

class CrewRow;

// The popover's Agents page as the crew's row publishes it: offered while the team tab is on and the team monitor
// exists, with a dot while the crew's attention list holds anything. AgentsPopoverPage.qml shows the crew's team
// page (a TeamViewModel) once the crew has made it. Switching to it while the popover is open refreshes the team.
class AgentsPageModel final : public PopoverPageModel {
    Q_OBJECT
    // The Agents page (a TeamViewModel; null while the crew is not wired).
    Q_PROPERTY(QObject *teamPage READ teamPage NOTIFY changed)

public:
    // Whether the page is offered: the team tab on, and its monitor made.
    static bool offered(bool teamTabEnabled, bool hasTeamMonitor) { return teamTabEnabled && hasTeamMonitor; }

    // Follows `row`, which owns it.
    explicit AgentsPageModel(CrewRow &row);

    bool offered() const override { return offered_; }
    bool needsLook() const override { return needsLook_; }
    void shown() override;
    void recompute() override;

    QObject *teamPage() const { return teamPage_; }

private:
    CrewRow &row_;
    bool offered_ = false;
    bool needsLook_ = false;
    QPointer<QObject> teamPage_;
};

} // namespace tarnwick
