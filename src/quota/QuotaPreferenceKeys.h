#pragma once

#include "service/PreferenceKeys.h"

#include <array>

namespace tarnwick {

namespace PreferenceKeys {

// The sign-in notifier's ledger (JSON).
inline constexpr PreferenceKey claudeSignInLedger{QLatin1String("claudeSignIn.ledger"), Type::data, Rule::storedOrNone};
inline constexpr PreferenceKey claudeSignInAlertsEnabled{QLatin1String("claudeSignInAlertsEnabled"), Type::boolean,
                                                         Rule::booleanOrDefault, true};
// The session and weekly windows already warned about (seconds since 1970 of their reset).
inline constexpr PreferenceKey paceNotificationLastWindow{QLatin1String("paceNotificationLastWindow"), Type::number,
                                                          Rule::storedOrNone};
inline constexpr PreferenceKey paceNotificationLastWindowWeek{QLatin1String("paceNotificationLastWindow.week"),
                                                              Type::number, Rule::storedOrNone};
inline constexpr PreferenceKey paceNotificationsEnabled{QLatin1String("paceNotificationsEnabled"), Type::boolean,
                                                        Rule::booleanOrDefault, true};

} // namespace PreferenceKeys

// The quota feature's keys, as it declares them in the app's table.
inline constexpr std::array<const PreferenceKey *, 5> quotaPreferenceKeys = {
    &PreferenceKeys::claudeSignInLedger,         &PreferenceKeys::claudeSignInAlertsEnabled,
    &PreferenceKeys::paceNotificationLastWindow, &PreferenceKeys::paceNotificationLastWindowWeek,
    &PreferenceKeys::paceNotificationsEnabled,
};

} // namespace tarnwick
