#include "quota/AlertsGuideStep.h"

#include "quota/QuotaPreferenceKeys.h"

namespace tarnwick {

SetupGuide::StepDefinition AlertsGuideStep::definition(AlertsGuideState::Access access) {
    auto state = std::make_shared<AlertsGuideState>(std::move(access));
    // The screen stays in the guide's module: the quota has no views of its own.
    SetupGuide::StepDefinition step =
        SetupGuide::StepDefinition::over(state, SetupGuide::Step::alerts, QStringLiteral("Usage cap alerts"),
                                         QUrl(QStringLiteral("qrc:/Tarnwick/Setup/AlertsScreen.qml")));
    step.reached = [state](SetupGuide &) { state->prefetchPermission(); };
    step.apply = [state](SetupGuide &guide) { return state->apply(&guide); };
    step.buttons = [state](const SetupGuide &guide) {
        return SetupGuide::Buttons{state->asks() ? QStringLiteral("Turn on alerts") : SetupGuide::continueTitle,
                                   !guide.isApplying()};
    };
    // A stored value of any of these says the user set it up before.
    step.setUpKeys = {PreferenceKeys::paceNotificationsEnabled.key(), PreferenceKeys::townInvitesEnabled.key()};
    return step;
}

} // namespace tarnwick
