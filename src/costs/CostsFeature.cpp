#include "costs/CostsFeature.h"

#include "app/ConfirmationPrompt.h"
#include "app/FeatureContext.h"
#include "app/StatusBarController.h"
#include "costs/CostsAlertSwitch.h"
#include "costs/CostsRow.h"
#include "costs/CostsSettingsTab.h"
#include "costs/CostsShellEntries.h"
#include "costs/actions/ActionsWiring.h"
#include "costs/aws/AWSCostService.h"
#include "costs/aws/AWSCostsWiring.h"
#include "costs/aws/AWSGuideStep.h"
#include "costs/aws/CostAlertNotifier.h"
#include "costs/views/AWSSettingsPaneModel.h"
#include "crew/views/CrewFaceFiles.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Workspace.h"
#include "quota/PaceNotifier.h"
#include "settings/SettingsRouter.h"
#include "settings/SettingsView.h"

#include <QPointer>

namespace tarnwick {

std::unique_ptr<AppFeature> CostsFeature::make(const FeatureContext &context) {
    auto feature = std::make_unique<CostsFeature>(context.services, context.pace, context.notificationsLog,
                                                  context.prompt, context.settingsRouter);
    // Its alerts' notifier posts and answers the crew's job notifications too.
    context.links.offer<CrewJobNotices>(feature->alerts());
    return feature;
}

CostsFeature::CostsFeature(const AppServices &services, PaceNotifier &pace, platform::SystemLog &notificationsLog,
                           ConfirmationPrompt &prompt, SettingsRouter &router)
    : services_(services)
    , prompt_(prompt)
    , router_(router) {
    alerts_ = std::make_unique<CostAlertNotifier>(
        services.preferences, pace, services.notifications, notificationsLog,
        [](const QString &face) { return CrewFaceFiles::imageFile(face); },
        platform::Paths::caches() + QStringLiteral("/crew-faces"));
    // GitHub Actions spend, after the AWS cost data.
    actions_ = std::make_unique<ActionsWiring>(services.preferences, services.clock);
    // Crew-job answers. The sign-in notifier's handler, which the quota adds before this one, takes only its own.
    const QPointer<CostAlertNotifier> alerts(alerts_.get());
    pace.addResponseHandler(
        [alerts](const PaceNotifier::Response &response) { return alerts && alerts->handleCrewJobResponse(response); });
}

CostsFeature::~CostsFeature() {
    aws_.reset();
}

void CostsFeature::install(AppPlaces &places) {
    CostsRow &row = places.bar.addRow(std::make_unique<CostsRow>(places.bar));
    actions_->install(row);
    CostsShellEntries::registerIn(places.shell);
    aws_ = std::make_unique<AWSCostsWiring>(services_.preferences, services_.home, services_.network, services_.clock,
                                            services_.keychain.serviceName(), *alerts_, row);
}

void CostsFeature::startMonitoring(const QString &) {
    aws_->startMonitoring();
}

void CostsFeature::stopMonitoring() {
    actions_->clearUserData();
    aws_->disconnectAll();
}

void CostsFeature::addGuideStep(SetupGuide::Environment &guide) {
    const QPointer<AWSCostService> aws(&aws_->service());
    guide.addStep(AWSGuideStep::definition({.connected = [aws] { return aws && !aws->connections().empty(); }}));
}

void CostsFeature::addSettings(SettingsView &view) {
    view.addAlertSwitch(costAlertsSwitch());
    platform::Workspace *const workspace = &services_.workspace;
    platform::Clock *const clock = &services_.clock;
    ConfirmationPrompt *const prompt = &prompt_;
    const QPointer<SettingsRouter> router(&router_);
    AWSSettingsPaneModel::Environment aws;
    aws.openURL = [workspace](const QUrl &url) { workspace->open(url, platform::Workspace::OpenPolicy::OutsideData); };
    aws.confirm = [prompt](ConfirmationPrompt::Request request) { return prompt->ask(std::move(request)); };
    aws.openNotifications = [router] {
        if (router) {
            router->setTab(SettingsTab::notifications);
        }
    };
    aws.now = [clock] { return clock->now(); };
    CostsSettingsTab::add(view,
                          new AWSSettingsPaneModel(&aws_->service(), &actions_->monitor(), std::move(aws), &view));
}

} // namespace tarnwick
