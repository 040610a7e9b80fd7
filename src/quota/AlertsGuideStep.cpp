#include "quota/AlertsGuideStep.h"

namespace tarnwick {

SetupGuide::StepDefinition AlertsGuideStep::definition(AlertsGuideState::Access access) {
    auto state = std::make_shared<AlertsGuideState>(std::move(access));
    SetupGuide::StepDefinition step;
    step.step = SetupGuide::Step::alerts;
    step.title = QStringLiteral("Usage cap alerts");
    // The screen stays in the guide's module: the quota has no views of its own.
    step.screen = QUrl(QStringLiteral("qrc:/Tarnwick/Setup/AlertsScreen.qml"));
    step.screenProperties = {{QStringLiteral("stepState"), QVariant::fromValue<QObject *>(state.get())}};
    step.opened = [state](SetupGuide &) { state->open(); };
    step.reached = [state](SetupGuide &) { state->prefetchPermission(); };
    step.apply = [state](SetupGuide &guide) { return state->apply(&guide); };
    step.buttons = [state](const SetupGuide &guide) {
        return SetupGuide::Buttons{state->asks() ? QStringLiteral("Turn on alerts") : SetupGuide::continueTitle,
                                   !guide.isApplying()};
    };
    step.state = std::move(state);
    return step;
}

} // namespace tarnwick
