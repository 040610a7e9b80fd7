#pragma once

#include "costs/CostsSettingsTab.h"
#include "settings/SettingsPlace.h"

namespace tarnwick {

// The infra costs' entry in the shell window's sidebar: it opens the AWS settings tab, which stands under it.
struct CostsShellEntries {
    static void registerIn(ShellRegistry &registry) {
        registry.registerFeature(SettingsPlace::sidebarEntry(QStringLiteral("aws"), QStringLiteral("Infra costs"),
                                                             Glyph::symbol("dollarsign.circle"), 60,
                                                             CostsSettingsTab::key));
    }
};

} // namespace tarnwick
