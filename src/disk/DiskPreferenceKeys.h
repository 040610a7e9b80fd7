#pragma once

#include "service/PreferenceKeys.h"

#include <array>

namespace tarnwick {

namespace PreferenceKeys {

// The disk alert's switch, and whether it was given for the pile of leftovers there is now.
inline constexpr PreferenceKey diskAlertEnabled{QLatin1String("diskAlertEnabled"), Type::boolean,
                                                Rule::booleanOrDefault, false};
inline constexpr PreferenceKey diskAlertNotified{QLatin1String("diskAlertNotified"), Type::boolean,
                                                 Rule::booleanOrDefault, false};
// The leftover list pages fold items under 50 MB away.
inline constexpr PreferenceKey diskHideUnder50MB{QLatin1String("diskHideUnder50MB"), Type::boolean,
                                                 Rule::booleanOrDefault, true};
inline constexpr PreferenceKey diskProtectedFoldersAllowed{QLatin1String("diskProtectedFoldersAllowed"), Type::boolean,
                                                           Rule::booleanOrDefault, false};
// Whether the keep-fast backups page tags every new rebuildable folder so that backups skip it.
inline constexpr PreferenceKey macSpeedBackupsAutoSkip{QLatin1String("macSpeed.backups.autoSkip"), Type::boolean,
                                                       Rule::booleanOrDefault, false};

} // namespace PreferenceKeys

// The disk feature's keys, as it declares them in the app's table.
inline constexpr std::array<const PreferenceKey *, 5> diskPreferenceKeys = {
    &PreferenceKeys::diskAlertEnabled,        &PreferenceKeys::diskAlertNotified,
    &PreferenceKeys::diskHideUnder50MB,       &PreferenceKeys::diskProtectedFoldersAllowed,
    &PreferenceKeys::macSpeedBackupsAutoSkip,
};

} // namespace tarnwick
