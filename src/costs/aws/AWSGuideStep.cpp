#include "costs/aws/AWSGuideStep.h"

#include "costs/CostsPreferenceKeys.h"

#include "costs/CostsSettingsTab.h"
#include "settings/SettingsPlace.h"

namespace tarnwick {

SetupGuide::StepDefinition AWSGuideStep::definition(AWSGuideState::Access access) {
    auto state = std::make_shared<AWSGuideState>(std::move(access));
    SetupGuide::StepDefinition step =
        SetupGuide::StepDefinition::over(state, SetupGuide::Step::aws, QStringLiteral("AWS costs"),
                                         QUrl(QStringLiteral("qrc:/Tarnwick/Costs/AWSScreen.qml")));
    step.apply = SetupGuide::StepDefinition::applyingThrough(state);
    step.completed = [state](SetupGuide &) { state->drop(); };
    step.placeAfter = [state](const SetupGuide &) -> std::optional<ShellPlace> {
        if (state->wantsSettings()) {
            return SettingsPlace::of(CostsSettingsTab::key);
        }
        return std::nullopt;
    };
    step.buttons = [state](const SetupGuide &) -> SetupGuide::Buttons {
        if (state->connected()) {
            return {SetupGuide::continueTitle, true, false};
        }
        return {QStringLiteral("Set up AWS")};
    };
    // A stored value of any of these says the user set it up before.
    step.setUpKeys = {PreferenceKeys::awsCostAlertsEnabled.key()};
    return step;
}

} // namespace tarnwick
