#include "quota/QuotaFeature.h"

#include "app/FeatureContext.h"
#include "app/StatusBarController.h"
#include "platform/Preferences.h"
#include "quota/AlertsGuideStep.h"
#include "quota/AnthropicQuotaService.h"
#include "quota/ClaudeSignIn.h"
#include "quota/ClaudeSignInNotifier.h"
#include "quota/PaceNotifier.h"
#include "quota/QuotaPreferenceKeys.h"
#include "quota/QuotaRow.h"

#include <QPointer>

namespace tarnwick {

std::unique_ptr<AppFeature> QuotaFeature::make(const FeatureContext &context) {
    auto feature = std::make_unique<QuotaFeature>(context.services, context.pace, context.notificationsLog);
    context.links.offer<ClaudeQuotaLink>(*feature);
    return feature;
}

QuotaFeature::QuotaFeature(const AppServices &services, PaceNotifier &pace, platform::SystemLog &notificationsLog)
    : services_(services)
    , pace_(pace) {
    AnthropicQuotaService::Dependencies dependencies;
    dependencies.clock = &services.clock;
    dependencies.log = &services.log;
    service_ = std::make_unique<AnthropicQuotaService>(dependencies);
    signIn_ = std::make_unique<ClaudeSignIn>();
    const QPointer<ClaudeSignIn> signIn(signIn_.get());
    notifier_ = std::make_unique<ClaudeSignInNotifier>(services.preferences, pace, services.notifications,
                                                       services.clock, notificationsLog, [signIn] {
                                                           if (signIn) {
                                                               signIn->signIn();
                                                           }
                                                       });
}

QuotaFeature::~QuotaFeature() = default;

void QuotaFeature::install(AppPlaces &places) {
    QuotaRow &row = places.bar.addRow(std::make_unique<QuotaRow>(places.bar));
    const QPointer<ClaudeSignIn> signIn(signIn_.get());
    row.onClaudeSignIn = [signIn] {
        if (signIn) {
            signIn->signIn();
        }
    };
}

void QuotaFeature::addGuideStep(SetupGuide::Environment &guide) {
    platform::Preferences *const defaults = &services_.preferences;
    AlertsGuideState::Access access;
    access.enabled = [defaults] { return PaceNotifier::isEnabled(*defaults); };
    access.setEnabled = [defaults](bool on) { defaults->setValue(PreferenceKeys::paceNotificationsEnabled.key(), on); };
    const QPointer<PaceNotifier> pace(&pace_);
    access.permission = [pace]() -> QCoro::Task<PaceNotifier::Permission> {
        if (!pace) {
            co_return PaceNotifier::Permission::unavailable;
        }
        co_return co_await pace->permission();
    };
    access.requestPermission = [pace]() -> QCoro::Task<void> {
        if (pace) {
            co_await pace->requestAuthorization();
        }
    };
    guide.addStep(AlertsGuideStep::definition(std::move(access)));
}

} // namespace tarnwick
