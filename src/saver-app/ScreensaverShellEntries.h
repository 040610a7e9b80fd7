#pragma once

#include "saver-app/ScreensaverSettingsTab.h"
#include "settings/SettingsPlace.h"

namespace tarnwick {

// The screen saver's entry in the shell window's sidebar: it opens its settings tab, which stands under it.
struct ScreensaverShellEntries {
    static void registerIn(ShellRegistry &registry) {
        registry.registerFeature(SettingsPlace::sidebarEntry(QStringLiteral("screensaver"),
                                                             QStringLiteral("Screensaver"), Glyph::symbol("display"),
                                                             70, ScreensaverSettingsTab::key));
    }
};

} // namespace tarnwick
