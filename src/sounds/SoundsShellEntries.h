#pragma once

#include "settings/SettingsPlace.h"
#include "ui/shell/ShellRegistry.h"

namespace tarnwick {

// The sound cues' entry in the shell window's sidebar: it opens their settings tab, which stands under it.
struct SoundsShellEntries {
    static void registerIn(ShellRegistry &registry) {
        const ShellPlace tab = SettingsPlace::of(SettingsTab::sounds);
        registry.registerFeature({.key = QStringLiteral("sounds"),
                                  .title = QStringLiteral("Sounds"),
                                  .symbol = QStringLiteral("speaker.wave.2"),
                                  .order = 80,
                                  .place = tab,
                                  .claims = [tab](const ShellPlace &place) { return place == tab; }});
    }
};

} // namespace tarnwick
