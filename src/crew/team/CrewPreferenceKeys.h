#pragma once

#include "service/PreferenceKeys.h"

#include <array>

namespace tarnwick {

namespace PreferenceKeys {

inline constexpr PreferenceKey teamTabEnabled{QLatin1String("teamTabEnabled"), Type::boolean, Rule::booleanOrDefault,
                                              true};

} // namespace PreferenceKeys

// The crew feature's keys, as it declares them in the app's table; whether its piece shows in the tray title
// ("crewInMenuBar") is a shared key, as the tray item reads it.
inline constexpr std::array<const PreferenceKey *, 1> crewPreferenceKeys = {&PreferenceKeys::teamTabEnabled};

} // namespace tarnwick
