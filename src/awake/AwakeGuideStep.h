#pragma once

#include "setup/SetupGuide.h"

#include <QList>
#include <QStringList>

namespace tarnwick {

class AwakeModel;
struct AwakeOther;

// The setup guide's Stay-awake step over the app's Awake model: the step is offered while the model is there,
// its switch and quiet minutes are the model's settings, and the other programs now holding sleep off are named
// so the step can say both stay. Once the model is gone the closures answer the defaults and change nothing.
struct AwakeGuideStep {
    // Fills the awake closures of `env` over `model` (null: a guide without the step).
    static void wire(SetupGuide::Environment &env, AwakeModel *model);
    // The programs' names in order, each program once (two processes of one program share its id).
    static QStringList otherNames(const QList<AwakeOther> &others);
};

} // namespace tarnwick
