#pragma once

#include "costs/aws/AWSGuideState.h"
#include "setup/SetupGuide.h"

namespace tarnwick {

// The setup guide's AWS costs step: the made-up example of the Infra page and what happens next. Its state is an
// AWSGuideState.
struct AWSGuideStep {
    static SetupGuide::StepDefinition definition(AWSGuideState::Access access);
};

} // namespace tarnwick
