#pragma once

#include "service/PreferenceKeys.h"

#include <array>

namespace tarnwick {

namespace PreferenceKeys {

// The keep-awake settings (JSON).
inline constexpr PreferenceKey awakeSettings{QLatin1String("awakeSettings"), Type::data, Rule::storedOrNone};

} // namespace PreferenceKeys

// The keep-awake feature's keys, as it declares them in the app's table.
inline constexpr std::array<const PreferenceKey *, 1> awakePreferenceKeys = {&PreferenceKeys::awakeSettings};

} // namespace tarnwick
