#pragma once

#include "ui/shell/ShellPlace.h"

#include <QtQml/qqml.h>

namespace tarnwick {

// ShellPlace, which lives in core, made known to QML as the value type `shellPlace` (its case, feature and name
// readable), so that view models can take and hand out places.
struct ShellPlaceForeign {
    Q_GADGET
    QML_FOREIGN(tarnwick::ShellPlace)
    QML_VALUE_TYPE(shellPlace)
};

} // namespace tarnwick
