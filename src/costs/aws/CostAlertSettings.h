#pragma once

#include "costs/CostsPreferenceKeys.h"
#include "platform/Preferences.h"

#include <QString>

namespace tarnwick {

// The switch of the AWS cost alerts: whether an account passing its monthly amount raises an alert.
struct CostAlertSettings {
    static inline const QString enabledKey = PreferenceKeys::awsCostAlertsEnabled.key();

    // The stored Boolean; true when unset or not a Boolean.
    static bool costAlertsEnabled(const platform::Preferences &defaults) {
        return PreferenceKeys::awsCostAlertsEnabled.boolean(defaults);
    }
};

} // namespace tarnwick
