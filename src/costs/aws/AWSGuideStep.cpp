#include "costs/aws/AWSGuideStep.h"

#include "costs/CostsSettingsTab.h"
#include "settings/SettingsPlace.h"

namespace tarnwick {

SetupGuide::StepDefinition AWSGuideStep::definition(AWSGuideState::Access access) {
    auto state = std::make_shared<AWSGuideState>(std::move(access));
    SetupGuide::StepDefinition step;
    step.step = SetupGuide::Step::aws;
    step.title = QStringLiteral("AWS costs");
    step.screen = QUrl(QStringLiteral("qrc:/Tarnwick/Costs/AWSScreen.qml"));
    step.screenProperties = {{QStringLiteral("stepState"), QVariant::fromValue<QObject *>(state.get())}};
    step.opened = [state](SetupGuide &) { state->open(); };
    step.apply = [state](SetupGuide &guide) {
        state->apply(guide);
        return SetupGuide::finished();
    };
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
    step.state = std::move(state);
    return step;
}

} // namespace tarnwick
