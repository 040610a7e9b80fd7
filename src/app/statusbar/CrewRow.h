#pragma once

#include "app/statusbar/StatusBarRow.h"

#include <QVariantMap>

namespace tarnwick {

class StatusBarController;

// The popover's Agents row: the crew's calendar, its attention, its members and the answers to its job
// notifications, through the controller's crew hooks. Nothing of the crew runs while the team tab is off.
class CrewRow final : public StatusBarRow {
public:
    explicit CrewRow(StatusBarController &bar)
        : bar_(bar) {}

    void statusItemCreated() override;
    void popoverOpening() override;
    bool handle(const PopoverAction &action) override;
    // The user answered a crew-job notification: `userInfo` holds "key" (string) and "run" (Boolean).
    void jobAnswered(const QVariantMap &userInfo);

private:
    StatusBarController &bar_;
    bool wired_ = false;
};

} // namespace tarnwick
