/*
 * Builds the guide step around one shared ScreensaverGuideState, so that the page, the apply
 * action and the button title work from the same object.
 */
#include "saver-app/ScreensaverGuideStep.h"

#include "saver-app/ScreensaverPreferenceKeys.h"

namespace tarnwick {

SetupGuide::StepDefinition ScreensaverGuideStep::definition(ScreensaverGuideState::Access access) {
    auto state = std::make_shared<ScreensaverGuideState>(std::move(access));
    SetupGuide::StepDefinition step =
        SetupGuide::StepDefinition::over(state, SetupGuide::Step::screensaver, QStringLiteral("Screensaver"),
                                         QUrl(QStringLiteral("qrc:/Tarnwick/SaverApp/ScreensaverScreen.qml")));
    step.apply = SetupGuide::StepDefinition::applyingThrough(state);
    // The closure keeps its own shared_ptr, so the state outlives this call; it is asked again
    // whenever the buttons are computed.
    step.buttons = [state](const SetupGuide &) -> SetupGuide::Buttons {
        // Availability comes first: without it the title is the guide's continue title, whatever
        // installed() would say.
        if (!state->isAvailable()) {
            return {SetupGuide::continueTitle, true, false};
        }
        return {state->installed() ? QStringLiteral("Use this design") : QStringLiteral("Install screensaver")};
    };
    // A stored value of any of these says the user set it up before.
    step.setUpKeys = {PreferenceKeys::screensaverStyle.key(), PreferenceKeys::screensaverInviteDismissed.key()};
    return step;
}

} // namespace tarnwick
