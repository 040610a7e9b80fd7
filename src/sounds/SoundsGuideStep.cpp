#include "sounds/SoundsGuideStep.h"

#include "sounds/SoundsPreferenceKeys.h"

namespace tarnwick {

SetupGuide::StepDefinition SoundsGuideStep::definition(SoundsGuideState::Access access) {
    auto state = std::make_shared<SoundsGuideState>(std::move(access));
    // The screen stays in the guide's module, which shows the sounds' pack covers.
    SetupGuide::StepDefinition step =
        SetupGuide::StepDefinition::over(state, SetupGuide::Step::sounds, QStringLiteral("Sounds"),
                                         QUrl(QStringLiteral("qrc:/Tarnwick/Setup/SoundsScreen.qml")));
    step.screenProperties.insert(QStringLiteral("columns"), 6);
    step.screenProperties.insert(QStringLiteral("columnWidth"), 82);
    step.screenProperties.insert(QStringLiteral("columnSpacing"), 18);
    step.apply = [state](SetupGuide &guide) { return state->apply(&guide); };
    step.buttons = [state](const SetupGuide &) {
        return SetupGuide::Buttons{state->selectedPack() ? QStringLiteral("Use these sounds")
                                                         : SetupGuide::continueTitle};
    };
    // A stored value of any of these says the user set it up before.
    step.setUpKeys = {PreferenceKeys::soundCueSettings.key()};
    return step;
}

} // namespace tarnwick
