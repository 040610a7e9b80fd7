#include "awake/AwakeGuideStep.h"

#include "awake/AwakeModel.h"
#include "awake/AwakeOther.h"
#include "awake/AwakeSettings.h"

#include <QPointer>
#include <QSet>

namespace tarnwick {

QStringList AwakeGuideStep::otherNames(const QList<AwakeOther> &others) {
    QStringList names;
    QSet<QString> seen;
    for (const AwakeOther &other : others) {
        if (seen.contains(other.id)) {
            continue;
        }
        seen.insert(other.id);
        names.append(other.name.isEmpty() ? other.id : other.name);
    }
    return names;
}

void AwakeGuideStep::wire(SetupGuide::Environment &env, AwakeModel *model) {
    const QPointer<AwakeModel> weak(model);
    env.awakeAvailable = [weak] { return !weak.isNull(); };
    env.awakeEnabled = [weak] { return weak && weak->settings().agents; };
    env.awakeQuietMinutes = [weak] {
        return static_cast<int>(weak ? weak->settings().quietMinutes : AwakeSettings().quietMinutes);
    };
    env.setAwake = [weak](bool on, int minutes) {
        if (!weak) {
            return;
        }
        AwakeSettings settings = weak->settings();
        settings.agents = on;
        weak->setSettings(settings);
        settings = weak->settings();
        settings.quietMinutes = minutes;
        weak->setSettings(settings);
    };
    env.otherAwakeApps = [weak] { return weak ? otherNames(weak->others()) : QStringList(); };
}

} // namespace tarnwick
