#pragma once

#include "app/AppFeature.h"
#include "app/AppServices.h"
#include "costs/CostsPreferenceKeys.h"

#include <memory>

namespace tarnwick {

struct FeatureContext;
namespace platform {
class SystemLog;
}

class ActionsWiring;
class AWSCostsWiring;
class ConfirmationPrompt;
class CostAlertNotifier;
class PaceNotifier;
class SettingsRouter;

// Costs in the app: the AWS spend with its alerts, GitHub Actions spend, their rows of the popover's Infra page,
// the settings' AWS pane and what the setup guide asks of AWS. The alerts' notifier also answers the crew's job
// notifications.
class CostsFeature : public AppFeature {
public:
    // Made by the feature list.
    static std::unique_ptr<AppFeature> make(const FeatureContext &context);

    // Everything given must outlive the feature. The alerts ask `pace` whether they may notify and answer through
    // it; their crew-job answers are the first it routes.
    CostsFeature(const AppServices &services, PaceNotifier &pace, platform::SystemLog &notificationsLog,
                 ConfirmationPrompt &prompt, SettingsRouter &router);
    ~CostsFeature() override;

    CostAlertNotifier &alerts() { return *alerts_; }
    AWSCostsWiring &aws() { return *aws_; }

    void install(AppPlaces &places) override;
    void startMonitoring(const QString &apiKey) override;
    // Monitoring stops only as the session ends: the signed-in user's spend and logins go with it.
    void stopMonitoring() override;
    std::span<const PreferenceKey *const> preferenceKeys() const override { return costsPreferenceKeys; }
    void addGuideStep(SetupGuide::Environment &guide) override;
    void addSettings(SettingsView &view) override;

private:
    AppServices services_;
    ConfirmationPrompt &prompt_;
    SettingsRouter &router_;
    std::unique_ptr<CostAlertNotifier> alerts_;
    std::unique_ptr<ActionsWiring> actions_;
    // Goes before the alert notifier it reports to.
    std::unique_ptr<AWSCostsWiring> aws_;
};

} // namespace tarnwick
