#pragma once

#include "settings/SettingsPlace.h"
#include "sounds/SoundsSettingsTab.h"

namespace tarnwick {

// The sound cues' entry in the shell window's sidebar: it opens their settings tab, which stands under it.
struct SoundsShellEntries {
    static void registerIn(ShellRegistry &registry) {
        registry.registerFeature(SettingsPlace::sidebarEntry(QStringLiteral("sounds"), QStringLiteral("Sounds"),
                                                             Glyph::symbol("speaker.wave.2"), 80,
                                                             SoundsSettingsTab::key));
    }
};

} // namespace tarnwick
