#pragma once

#include "app/AppFeature.h"
#include "app/AppLinks.h"
#include "app/AppServices.h"
#include "usage/SessionScanCycle.h"

#include <memory>

namespace tarnwick {

struct FeatureContext;
class ActivityMonitor;
class APIClient;
class ClaudeSessionScanner;
class ClientPolicyService;
class CodexSessionScanner;
class MistralVibeSessionScanner;

// The usage scanners in the app: Claude Code's, Codex's and Mistral Vibe's session logs read and sent while
// monitoring runs, each with the key its source is connected with.
class UsageFeature : public AppFeature, public UsageScannersLink {
public:
    // Made by the feature list.
    static std::unique_ptr<AppFeature> make(const FeatureContext &context);

    // `activity` and `policy` must outlive the feature.
    UsageFeature(const AppServices &services, ActivityMonitor &activity, ClientPolicyService &policy,
                 SessionScanCycle::Intervals intervals);
    ~UsageFeature() override;

    CodexSessionScanner &codex() override { return *codex_; }
    MistralVibeSessionScanner &mistralVibe() override { return *mistralVibe_; }
    ClaudeSessionScanner &claude() override { return *claude_; }

    void install(AppPlaces &) override {}
    // Claude Code's scanner sends with the service key; Codex and Mistral Vibe with the keys they were
    // connected with, when they are.
    void startMonitoring(const QString &apiKey) override;
    void stopMonitoring() override;
    // The tools step of the setup guide is the sources' own, which the app holds.
    void addGuideStep(SetupGuide::Environment &) override {}
    // The re-import: each scanner reset and scanned again.
    void addDiagnostics(SetupChecks::Dependencies &checks) override;

private:
    AppServices services_;
    std::unique_ptr<APIClient> codexClient_;
    std::unique_ptr<CodexSessionScanner> codex_;
    std::unique_ptr<MistralVibeSessionScanner> mistralVibe_;
    std::unique_ptr<ClaudeSessionScanner> claude_;
};

} // namespace tarnwick
