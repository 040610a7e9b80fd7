#pragma once

#include "app/statusbar/StatusBarRow.h"
#include <QString>

#include <functional>
#include <optional>

#include <QVariantMap>

namespace tarnwick {

class StatusBarController;

// The status bar's hooks into the crew.
struct CrewHooks {
    // The team monitor: refresh(ifOlderThan seconds), whether crew attention waits unnoticed, mark it noticed.
    std::function<void(int ifOlderThanSeconds)> refreshTeam;
    std::function<bool()> crewAttentionWaiting;
    // Whether the crew's attention list holds anything (noticed or not); crewAttentionChanged() tells of changes.
    std::function<bool()> crewHasAttention;
    std::function<void()> markCrewNoticed;
    // Remove a member (an error text on failure, none on success), run a waiting calendar run, load the calendar
    // (when the crew is wired).
    std::function<std::optional<QString>(QString agentId)> removeCrewMember;
    std::function<void(QString runKey)> runCrewJob;
    std::function<void()> loadCrewCalendar;
};

// The popover's Agents row: the crew's calendar, its attention, its members and the answers to its job
// notifications, through the controller's crew hooks. Nothing of the crew runs while the team tab is off.
class CrewRow final : public StatusBarRow {
public:
    // Takes the answers to the crew's job notifications the controller posts.
    explicit CrewRow(StatusBarController &bar);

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
