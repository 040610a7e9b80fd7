#pragma once

#include "setup/SetupGuide.h"

namespace tarnwick {

// The definitions of the steps whose screens and actions the guide carries, which their features add to each
// new guide in their own place of the feature list: dictation (over the dictation controller:
// ControllerGuideDictation::step).
struct SetupGuideSteps {
    // The dictation step over the controller the dictation screen shows and whether it can dictate on this
    // computer. Without a controller (a build without dictation) the step says so, and its button records that it
    // is not available.
    static SetupGuide::StepDefinition dictation(std::shared_ptr<QObject> controller, std::function<bool()> canDictate);

    // The screen of a step in the guide's own QML module, by its file name ("SoundsScreen").
    static QUrl screen(const QString &name);
};

} // namespace tarnwick
