#pragma once

#include "settings/SettingsTab.h"

class QObject;

namespace tarnwick {

class SettingsView;

// The AWS tab of the settings ("Infra costs" in the shell window), which the costs feature adds to each settings
// view.
struct CostsSettingsTab {
    static inline const SettingsTab key{QStringLiteral("aws")};

    // Adds the tab over `pane` (an AWSSettingsPaneModel) to the view, seventh of the app's tabs; each time its tab
    // shows the page reads ~/.aws again.
    static void add(SettingsView &view, QObject *pane);
};

} // namespace tarnwick
