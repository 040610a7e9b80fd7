#pragma once

#include "settings/SettingsPlace.h"
#include "ui/shell/ShellRegistry.h"

namespace tarnwick {

// The infra costs' entry in the shell window's sidebar: it opens the AWS settings tab, which stands under it.
struct CostsShellEntries {
    static void registerIn(ShellRegistry &registry) {
        const ShellPlace tab = SettingsPlace::of(SettingsTab::aws);
        registry.registerFeature({.key = QStringLiteral("aws"),
                                  .title = QStringLiteral("Infra costs"),
                                  .symbol = QStringLiteral("dollarsign.circle"),
                                  .order = 60,
                                  .place = tab,
                                  .claims = [tab](const ShellPlace &place) { return place == tab; }});
    }
};

} // namespace tarnwick
