#pragma once

#include "service/PreferenceKeys.h"

#include <array>

namespace tarnwick {

namespace PreferenceKeys {

// The restore token of the desktop portal's typing session in a Wayland session, so its user approves once.
inline constexpr PreferenceKey dictationTypingRestoreToken{QLatin1String("dictationTypingRestoreToken"), Type::string,
                                                           Rule::storedOrNone};

} // namespace PreferenceKeys

// The dictation feature's keys, as it declares them in the app's table.
inline constexpr std::array<const PreferenceKey *, 1> dictationPreferenceKeys = {
    &PreferenceKeys::dictationTypingRestoreToken};

} // namespace tarnwick
