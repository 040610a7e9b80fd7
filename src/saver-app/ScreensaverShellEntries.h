#pragma once

#include "settings/SettingsPlace.h"
#include "ui/shell/ShellRegistry.h"

namespace tarnwick {

// The screen saver's entry in the shell window's sidebar: it opens its settings tab, which stands under it.
struct ScreensaverShellEntries {
    static void registerIn(ShellRegistry &registry) {
        const ShellPlace tab = SettingsPlace::of(SettingsTab::screensaver);
        registry.registerFeature({.key = QStringLiteral("screensaver"),
                                  .title = QStringLiteral("Screensaver"),
                                  .symbol = QStringLiteral("display"),
                                  .order = 70,
                                  .place = tab,
                                  .claims = [tab](const ShellPlace &place) { return place == tab; }});
    }
};

} // namespace tarnwick
