#pragma once

// The parts of a delegate's features the tests check, each reached through the list by its feature's type: the
// delegate itself names no feature, so that any line of the list can be left out.
#include "app/AppDelegate.h"
#include "awake/AwakeFeature.h"
#include "costs/CostsFeature.h"
#include "crew/team/CrewFeature.h"
#include "crew/team/CrewWiring.h"
#include "dashboard/BoardsFeature.h"
#include "disk/DiskFeature.h"
#include "quota/AnthropicQuotaService.h"
#include "quota/QuotaFeature.h"
#include "usage/UsageFeature.h"

namespace tarnwick::test {

class FeatureParts {
public:
    explicit FeatureParts(const AppDelegate &app)
        : features_(app.features()) {}

    AwakeEngine &awake() const { return features_.require<AwakeFeature>().engine(); }
    DashboardService &dashboardService() const { return features_.require<BoardsFeature>().dashboard(); }
    AnthropicQuotaService &anthropicQuotaService() const { return features_.require<QuotaFeature>().service(); }
    AWSCostsWiring &awsCosts() const { return features_.require<CostsFeature>().aws(); }
    DiskMonitor &diskMonitor() const { return features_.require<DiskFeature>().monitor(); }
    CrewWiring &crew() const { return features_.require<CrewFeature>().wiring(); }
    CodexSessionScanner &codexScanner() const { return features_.require<UsageFeature>().codex(); }
    MistralVibeSessionScanner &mistralVibeScanner() const { return features_.require<UsageFeature>().mistralVibe(); }
    ClaudeSessionScanner &claudeScanner() const { return features_.require<UsageFeature>().claude(); }

private:
    const AppFeatures &features_;
};

inline FeatureParts partsOf(const AppDelegate &app) {
    return FeatureParts(app);
}

} // namespace tarnwick::test
