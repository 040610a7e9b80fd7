#pragma once

#include "costs/CostsPreferenceKeys.h"
#include "settings/SettingsView.h"

namespace tarnwick {

// The cost alerts' switch among the Notifications page's alerts, which the costs feature adds to each settings
// view.
inline SettingsAlertSwitch::Entry costAlertsSwitch() {
    return {.name = QStringLiteral("awsCostAlertsRow"),
            .title = QStringLiteral("AWS cost alerts"),
            .note = QStringLiteral("Notifies you when an AWS account passes the monthly amount you set for it in the "
                                   "AWS tab."),
            .key = &PreferenceKeys::awsCostAlertsEnabled,
            .order = 10};
}

} // namespace tarnwick
