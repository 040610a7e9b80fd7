#pragma once

#include "app/FeatureList.h"

namespace tarnwick {

// The app's own features, in its order: made from src/app/AppFeatureList.txt at build time.
FeatureList appFeatureList();

} // namespace tarnwick
