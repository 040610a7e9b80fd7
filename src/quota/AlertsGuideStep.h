#pragma once

#include "quota/AlertsGuideState.h"
#include "setup/SetupGuide.h"

namespace tarnwick {

// The setup guide's usage cap alerts step: the switch, the notification permission and the example banner. Its
// state is an AlertsGuideState; its screen is the guide's own AlertsScreen.
struct AlertsGuideStep {
    static SetupGuide::StepDefinition definition(AlertsGuideState::Access access);
};

} // namespace tarnwick
