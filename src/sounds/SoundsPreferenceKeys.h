#pragma once

#include "service/PreferenceKeys.h"

#include <array>

namespace tarnwick {

namespace PreferenceKeys {

// The sound cue settings (JSON).
inline constexpr PreferenceKey soundCueSettings{QLatin1String("soundCueSettings"), Type::data, Rule::storedOrNone};

} // namespace PreferenceKeys

// The sounds feature's keys, as it declares them in the app's table.
inline constexpr std::array<const PreferenceKey *, 1> soundsPreferenceKeys = {&PreferenceKeys::soundCueSettings};

} // namespace tarnwick
