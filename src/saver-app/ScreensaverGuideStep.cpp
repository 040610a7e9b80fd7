#include "saver-app/ScreensaverGuideStep.h"

namespace tarnwick {

SetupGuide::StepDefinition ScreensaverGuideStep::definition(ScreensaverGuideState::Access access) {
    auto state = std::make_shared<ScreensaverGuideState>(std::move(access));
    SetupGuide::StepDefinition step;
    step.step = SetupGuide::Step::screensaver;
    step.title = QStringLiteral("Screensaver");
    step.screen = QUrl(QStringLiteral("qrc:/Tarnwick/SaverApp/ScreensaverScreen.qml"));
    step.screenProperties = {{QStringLiteral("stepState"), QVariant::fromValue<QObject *>(state.get())}};
    step.opened = [state](SetupGuide &) { state->open(); };
    step.apply = [state](SetupGuide &guide) {
        state->apply(guide);
        return SetupGuide::finished();
    };
    step.buttons = [state](const SetupGuide &) -> SetupGuide::Buttons {
        if (!state->isAvailable()) {
            return {SetupGuide::continueTitle, true, false};
        }
        return {state->installed() ? QStringLiteral("Use this design") : QStringLiteral("Install screensaver")};
    };
    step.state = std::move(state);
    return step;
}

} // namespace tarnwick
