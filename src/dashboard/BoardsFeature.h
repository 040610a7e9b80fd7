#pragma once

#include "app/AppFeature.h"
#include "app/AppServices.h"

#include <memory>

namespace tarnwick {

class AuthService;
class DashboardService;
class InboxService;

// The boards and the inbox in the app: the one boards service behind the dashboard and leaderboard pages and
// the popover's board row, and the one inbox the status bar's counts drive (its list changes are the bar's to
// announce).
class BoardsFeature : public AppFeature {
public:
    // `auth` must outlive the feature.
    BoardsFeature(const AppServices &services, AuthService &auth);
    ~BoardsFeature() override;

    DashboardService &dashboard() { return *dashboard_; }
    InboxService &inbox() { return *inbox_; }

    void install(AppPlaces &places) override;
    // Neither has a step of the setup guide.
    void addGuideStep(SetupGuide::Environment &) override {}
    void addShellParts(ShellParts &parts) override;

private:
    AppServices services_;
    std::unique_ptr<DashboardService> dashboard_;
    std::unique_ptr<InboxService> inbox_;
};

} // namespace tarnwick
