#pragma once

#include "crew/team/TeamViewModel.h"

#include <QPointer>

#include <memory>

namespace tarnwick {

class CommunityCatalog;
class CommunitySubmissions;
class CrewRow;
class CrewWiring;
class StatusBarController;

namespace platform {
class Preferences;
}

// The popover's Agents page in the application: one TeamViewModel over the crew's team and calendar monitors,
// made once and handed to the crew's status-bar row for the popover's team slot. Its actions go to the status bar as
// popover actions, its week's tokens follow the status bar's seven-day burn, and each opening of the popover
// closes whichever row was left open.
class TeamPageWiring {
public:
    // The crew and the preferences must outlive the wiring; the status bar and its rows may go first (its
    // popover content holds the page, so the application lets go of the popover before this), else the row's team
    // page is cleared when the wiring goes. Without a
    // library or submissions the rows show no library standing.
    TeamPageWiring(CrewWiring &crew, CrewRow &row, platform::Preferences &preferences, TeamViewModel::Band band,
                   CommunityCatalog *library = nullptr, CommunitySubmissions *submissions = nullptr);
    ~TeamPageWiring();
    TeamPageWiring(const TeamPageWiring &) = delete;
    TeamPageWiring &operator=(const TeamPageWiring &) = delete;

    // The band the app carries and where it goes once added.
    static TeamViewModel::Band standardBand();

    TeamViewModel &page() const { return *page_; }

private:
    void takeWeekTokens();

    QPointer<StatusBarController> bar_;
    QPointer<CrewRow> row_;
    std::unique_ptr<TeamViewModel> page_;
};

} // namespace tarnwick
