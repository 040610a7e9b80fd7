#pragma once

#include "settings/SettingsTab.h"

namespace tarnwick {

class SettingsView;
class SettingsScreensaverPage;

// The Screensaver tab of the settings, which the screensaver feature adds to each settings view.
struct ScreensaverSettingsTab {
    static inline const SettingsTab key{QStringLiteral("screensaver")};

    // Adds the tab over `page`, the page's model, to the view, fifth of the app's tabs.
    static void add(SettingsView &view, SettingsScreensaverPage *page);
};

} // namespace tarnwick
