#pragma once

#include "dictation/DictationGuideState.h"
#include "setup/SetupGuide.h"

namespace tarnwick {

// The setup guide's Dictation step: whether this computer can dictate, the switch and the microphone. Its state is a
// DictationGuideState.
struct DictationGuideStep {
    // The step over what it reads and changes of dictation and the readings its screen shows. Without readings (a
    // build without dictation) the step says so, and its button records that it is not available.
    static SetupGuide::StepDefinition definition(DictationGuideState::Access access,
                                                 std::shared_ptr<GuideDictation> dictation);
};

} // namespace tarnwick
