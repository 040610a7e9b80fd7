#pragma once

#include "settings/SettingsTab.h"

namespace tarnwick {

class SettingsView;
class SoundsPane;

// The Sounds tab of the settings, which the sounds feature adds to each settings view.
struct SoundsSettingsTab {
    static inline const SettingsTab key{QStringLiteral("sounds")};

    // Adds the tab over `pane` to the view, third of the app's tabs; kept alive, its page reads the pane again
    // each time its tab shows.
    static void add(SettingsView &view, SoundsPane *pane);
};

} // namespace tarnwick
