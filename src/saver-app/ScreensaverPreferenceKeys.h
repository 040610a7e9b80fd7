#pragma once

#include "service/PreferenceKeys.h"

#include <array>

namespace tarnwick {

namespace PreferenceKeys {

inline constexpr PreferenceKey screensaverInviteDismissed{QLatin1String("screensaverInviteDismissed"), Type::boolean,
                                                          Rule::booleanOrDefault, false};

} // namespace PreferenceKeys

// The screen saver feature's keys, as it declares them in the app's table; its design ("screensaverStyle") is a
// shared key, as the service reports it.
inline constexpr std::array<const PreferenceKey *, 1> screensaverPreferenceKeys = {
    &PreferenceKeys::screensaverInviteDismissed};

} // namespace tarnwick
