#pragma once

#include "saver-app/ScreensaverGuideState.h"
#include "setup/SetupGuide.h"

namespace tarnwick {

// The setup guide's Screensaver step: the four designs, the chosen one's row and the install. Its state is a
// ScreensaverGuideState.
struct ScreensaverGuideStep {
    static SetupGuide::StepDefinition definition(ScreensaverGuideState::Access access);
};

} // namespace tarnwick
