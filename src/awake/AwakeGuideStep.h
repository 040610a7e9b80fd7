#pragma once

#include "awake/AwakeGuideState.h"
#include "setup/SetupGuide.h"

#include <QList>
#include <QStringList>

namespace tarnwick {

class AwakeModel;
struct AwakeOther;

// The setup guide's Stay-awake step over the app's Awake model: the step is offered while the model is there,
// its switch and quiet minutes are the model's settings, and the other programs now holding sleep off are named
// so the step can say both stay. Once the model is gone the functions answer the defaults and change nothing.
struct AwakeGuideStep {
    // The step over what it reads and changes of keep-awake; its state is an AwakeGuideState.
    static SetupGuide::StepDefinition definition(AwakeGuideState::Access access);
    // What the step reads and changes of `model` (null: a guide without the step).
    static AwakeGuideState::Access over(AwakeModel *model);
    // The programs' names in order, each program once (two processes of one program share its id).
    static QStringList otherNames(const QList<AwakeOther> &others);
};

} // namespace tarnwick
