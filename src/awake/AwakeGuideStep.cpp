/*
 * Connects the guide's step to the model through plain functions. over() wraps the model in an
 * Access, and definition() builds the step around a state that calls it, so the state never
 * handles the model itself.
 */
#include "awake/AwakeGuideStep.h"

#include "awake/AwakeModel.h"
#include "awake/AwakeOther.h"
#include "awake/AwakeSettings.h"

#include <QPointer>
#include <QSet>

namespace tarnwick {

SetupGuide::StepDefinition AwakeGuideStep::definition(AwakeGuideState::Access access) {
    auto state = std::make_shared<AwakeGuideState>(std::move(access));
    SetupGuide::StepDefinition step =
        SetupGuide::StepDefinition::over(state, SetupGuide::Step::awake, QStringLiteral("Stay awake"),
                                         QUrl(QStringLiteral("qrc:/Tarnwick/Awake/AwakeScreen.qml")));
    // Each closure shares ownership of the state, which therefore lives as long as the step's
    // functions do.
    step.available = [state](const SetupGuide &) { return state->isAvailable(); };
    step.apply = SetupGuide::StepDefinition::applyingThrough(state);
    step.buttons = [state](const SetupGuide &) {
        return SetupGuide::Buttons{state->turnsOn() ? QStringLiteral("Turn on") : SetupGuide::continueTitle};
    };
    return step;
}

QStringList AwakeGuideStep::otherNames(const QList<AwakeOther> &others) {
    QStringList names;
    QSet<QString> seen;
    for (const AwakeOther &other : others) {
        // The first entry of an id decides the name shown; later ones are dropped even if their
        // name differs.
        if (seen.contains(other.id)) {
            continue;
        }
        seen.insert(other.id);
        names.append(other.name.isEmpty() ? other.id : other.name);
    }
    return names;
}

AwakeGuideState::Access AwakeGuideStep::over(AwakeModel *model) {
    // The closures may outlive the model, so each checks this guarded pointer, which turns null
    // when the model is destroyed.
    const QPointer<AwakeModel> weak(model);
    AwakeGuideState::Access access;
    access.available = [weak] { return !weak.isNull(); };
    access.enabled = [weak] { return weak && weak->settings().agents; };
    access.quietMinutes = [weak] {
        return static_cast<int>(weak ? weak->settings().quietMinutes : AwakeSettings().quietMinutes);
    };
    access.set = [weak](bool on, int minutes) {
        if (!weak) {
            return;
        }
        AwakeSettings settings = weak->settings();
        settings.agents = on;
        weak->setSettings(settings);
        // Reads the settings again after the first write, so the minutes go on top of whatever the
        // model holds by then, not on the older copy.
        settings = weak->settings();
        settings.quietMinutes = minutes;
        weak->setSettings(settings);
    };
    access.otherApps = [weak] { return weak ? otherNames(weak->others()) : QStringList(); };
    return access;
}

} // namespace tarnwick
