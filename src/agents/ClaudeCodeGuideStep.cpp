#include "agents/ClaudeCodeGuideStep.h"

namespace tarnwick {

SetupGuide::StepDefinition ClaudeCodeGuideStep::definition(ClaudeCodeGuideState::Access access) {
    using Kind = ClaudeCodeGuideState::Band::Kind;
    auto state = std::make_shared<ClaudeCodeGuideState>(std::move(access));
    // The screen stays in the guide's module beside the band's preview, which the settings' Tools page shows too.
    SetupGuide::StepDefinition step =
        SetupGuide::StepDefinition::over(state, SetupGuide::Step::claudeCode, QStringLiteral("In Claude Code"),
                                         QUrl(QStringLiteral("qrc:/Tarnwick/Setup/ClaudeCodeScreen.qml")));
    step.reached = [state](SetupGuide &) { state->prefetch(); };
    step.apply = [state](SetupGuide &guide) { return state->apply(&guide); };
    step.buttons = [state](const SetupGuide &guide) -> SetupGuide::Buttons {
        const bool applying = guide.isApplying();
        const std::optional<ClaudeCodeGuideState::Band> &band = state->band();
        if (!band) {
            return {QStringLiteral("Asking Claude Code…"), false};
        }
        switch (band->kind) {
        case Kind::notInstalled:
            return {applying          ? QStringLiteral("Adding…")
                    : guide.problem() ? QStringLiteral("Try again")
                                      : QStringLiteral("Add to Claude Code"),
                    !applying};
        case Kind::switchedOff:
            return {applying ? QStringLiteral("Turning on…") : QStringLiteral("Turn back on"), !applying};
        case Kind::installed:
        case Kind::claudeMissing:
        case Kind::notBundled:
            break;
        }
        return {SetupGuide::continueTitle, true, false};
    };
    return step;
}

} // namespace tarnwick
