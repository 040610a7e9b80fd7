#pragma once

#include "agents/ClaudeCodeGuideState.h"
#include "setup/SetupGuide.h"

namespace tarnwick {

// The setup guide's Claude Code band step: the band mock-up and the adding. Its state is a ClaudeCodeGuideState.
struct ClaudeCodeGuideStep {
    static SetupGuide::StepDefinition definition(ClaudeCodeGuideState::Access access);
};

} // namespace tarnwick
