/*
 * Builds the setup guide's definition of the dictation step around one shared state object. The
 * definition, its apply action and its button rule are all made over that object, so the button's
 * title follows the same draft that applying works from.
 */
#include "dictation/DictationGuideStep.h"

#include "dictation/DictationController.h"
#include "dictation/DictationShortcut.h"
#include "dictation/GuideDictation.h"

namespace tarnwick {

SetupGuide::StepDefinition DictationGuideStep::definition(DictationGuideState::Access access,
                                                          std::shared_ptr<GuideDictation> dictation) {
    // Read before the move below, which leaves the parameter null.
    const bool built = dictation != nullptr;
    auto state = std::make_shared<DictationGuideState>(std::move(access), std::move(dictation));
    SetupGuide::StepDefinition step =
        SetupGuide::StepDefinition::over(state, SetupGuide::Step::dictation, QStringLiteral("Dictation"),
                                         QUrl(built ? QStringLiteral("qrc:/Tarnwick/Dictation/DictationScreen.qml")
                                                    : QStringLiteral("qrc:/Tarnwick/Dictation/NoDictationScreen.qml")));
    if (built) {
        // A bare pointer: the state's shared_ptr keeps the object alive, and the button closure
        // holds the state.
        step.screenProperties.insert(QStringLiteral("controller"), QVariant::fromValue<QObject *>(state->dictation()));
    }
    step.apply = SetupGuide::StepDefinition::applyingThrough(state);
    step.buttons = [state](const SetupGuide &) -> SetupGuide::Buttons {
        // Also taken without readings, so a build without dictation gets this button too.
        if (!state->canDictate()) {
            return {SetupGuide::continueTitle, true, false, SetupGuide::Outcome::off(SetupGuide::notAvailableText)};
        }
        return {state->turnsOn() ? QStringLiteral("Turn on dictation") : SetupGuide::continueTitle};
    };
    // A stored value of any of these says the user set it up before.
    step.setUpKeys = {DictationController::enabledKey, DictationShortcut::storedKey,
                      DictationController::microphoneKey};
    return step;
}

} // namespace tarnwick
