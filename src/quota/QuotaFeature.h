#pragma once

#include "app/AppFeature.h"
#include "app/AppLinks.h"
#include "app/AppServices.h"
#include "quota/QuotaPreferenceKeys.h"

#include <memory>

namespace tarnwick {

struct FeatureContext;
namespace platform {
class SystemLog;
}

class AnthropicQuotaService;
class ClaudeSignIn;
class ClaudeSignInNotifier;
class PaceNotifier;

// The Claude quota and its sign-in in the app: the vendor quota service, Claude Code's sign-in and the
// notifications that ask for it, the popover's sign-in action and the setup guide's pace-alerts step. The app
// merges the quota into what the status bar shows and routes the sign-in state, as it owns the session.
class QuotaFeature : public AppFeature, public ClaudeQuotaLink {
public:
    // Made by the feature list.
    static std::unique_ptr<AppFeature> make(const FeatureContext &context);

    // `pace` (the app's one router of notification answers) and `notificationsLog` must outlive the feature;
    // the sign-in notifier's answers follow those routed before it is made.
    QuotaFeature(const AppServices &services, PaceNotifier &pace, platform::SystemLog &notificationsLog);
    ~QuotaFeature() override;

    AnthropicQuotaService &service() override { return *service_; }
    ClaudeSignIn &signIn() override { return *signIn_; }
    ClaudeSignInNotifier &signInNotifier() override { return *notifier_; }

    void install(AppPlaces &places) override;
    std::span<const PreferenceKey *const> preferenceKeys() const override { return quotaPreferenceKeys; }
    void addGuideStep(SetupGuide::Environment &guide) override;

private:
    AppServices services_;
    PaceNotifier &pace_;
    std::unique_ptr<AnthropicQuotaService> service_;
    std::unique_ptr<ClaudeSignIn> signIn_;
    std::unique_ptr<ClaudeSignInNotifier> notifier_;
};

} // namespace tarnwick
