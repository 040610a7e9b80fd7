#pragma once

#include "setup/SetupGuide.h"
#include "sounds/SoundsGuideState.h"

namespace tarnwick {

// The setup guide's Sounds step: the no-sounds tile and the pack covers, and the writing of the chosen pack's cues.
// Its state is a SoundsGuideState.
struct SoundsGuideStep {
    static SetupGuide::StepDefinition definition(SoundsGuideState::Access access);
};

} // namespace tarnwick
