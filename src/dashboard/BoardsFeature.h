#pragma once

#include "app/AppFeature.h"
#include "app/AppLinks.h"
#include "app/AppServices.h"

#include <memory>

namespace tarnwick {

struct FeatureContext;
class AuthService;
class DashboardService;
class InboxService;
class PaceNotifier;
class PushRegistration;
class TownInviteNotifier;

// The boards and the inbox in the app: the one boards service behind the dashboard and leaderboard pages and
// the popover's board row, the one inbox the status bar's counts drive (its list changes are the bar's to
// announce), the town invites' notifications and this machine's push registration.
class BoardsFeature : public AppFeature, public BoardsLink {
public:
    // Made by the feature list.
    static std::unique_ptr<AppFeature> make(const FeatureContext &context);

    // `auth` and `pace` must outlive the feature. The invites' click handler follows the answers `pace` routes
    // already; what none claims opens the popover.
    BoardsFeature(const AppServices &services, AuthService &auth, PaceNotifier &pace);
    ~BoardsFeature() override;

    DashboardService &dashboard() override { return *dashboard_; }
    InboxService &inbox() { return *inbox_; }
    TownInviteNotifier &town() override { return *town_; }
    PushRegistration &push() override { return *push_; }

    void install(AppPlaces &places) override;
    void launch() override;
    // The push registration follows the service key.
    void startMonitoring(const QString &apiKey) override;
    // Neither has a step of the setup guide.
    void addGuideStep(SetupGuide::Environment &) override {}
    void addShellParts(ShellParts &parts) override;

private:
    AppServices services_;
    std::unique_ptr<DashboardService> dashboard_;
    std::unique_ptr<InboxService> inbox_;
    std::unique_ptr<TownInviteNotifier> town_;
    std::unique_ptr<PushRegistration> push_;
};

} // namespace tarnwick
