#pragma once

#include "service/PreferenceKeys.h"

#include <array>

namespace tarnwick {

namespace PreferenceKeys {

inline constexpr PreferenceKey teamTabEnabled{QLatin1String("teamTabEnabled"), Type::boolean, Rule::booleanOrDefault,
                                              true};
// Whether the crew's piece shows in the tray title; read only while the team tab is on.
inline constexpr PreferenceKey crewInMenuBar{QLatin1String("crewInMenuBar"), Type::boolean, Rule::booleanOrDefault,
                                             true};

} // namespace PreferenceKeys

// The crew feature's keys, as it declares them in the app's table.
inline constexpr std::array<const PreferenceKey *, 2> crewPreferenceKeys = {&PreferenceKeys::teamTabEnabled,
                                                                            &PreferenceKeys::crewInMenuBar};

} // namespace tarnwick
