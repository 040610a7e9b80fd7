#pragma once

#include "service/PreferenceKeys.h"

#include <array>

namespace tarnwick {

namespace PreferenceKeys {

// The cost alerts' switch of the Notifications page; only a stored false keeps them quiet.
inline constexpr PreferenceKey awsCostAlertsEnabled{QLatin1String("awsCostAlertsEnabled"), Type::boolean,
                                                    Rule::booleanOrDefault, true};
// The GitHub Actions usage switch of the AWS settings page; absent is off.
inline constexpr PreferenceKey githubActionsEnabled{QLatin1String("githubActionsEnabled"), Type::boolean,
                                                    Rule::booleanOrDefault, false};

} // namespace PreferenceKeys

// The costs feature's keys, as it declares them in the app's table.
inline constexpr std::array<const PreferenceKey *, 2> costsPreferenceKeys = {&PreferenceKeys::awsCostAlertsEnabled,
                                                                             &PreferenceKeys::githubActionsEnabled};

} // namespace tarnwick
