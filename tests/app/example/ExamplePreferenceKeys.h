#pragma once

#include "service/PreferenceKeys.h"

#include <array>

namespace tarnwick {

namespace PreferenceKeys {

// How often the example was counted, kept as it counts.
inline constexpr PreferenceKey exampleCount{QLatin1String("exampleCount"), Type::number, Rule::storedOrNone};

} // namespace PreferenceKeys

} // namespace tarnwick

namespace tarnwick::test {

// The example's keys, as it declares them in the app's table.
inline constexpr std::array<const PreferenceKey *, 1> examplePreferenceKeys = {&PreferenceKeys::exampleCount};

} // namespace tarnwick::test
