#pragma once

#include "settings/SettingsPlace.h"
#include "settings/SettingsSidebarPages.h"
#include "ui/shell/ShellRegistry.h"

namespace tarnwick {

// The app's own entry in the shell window: the Settings row at the bottom of the sidebar, which opens General
// and lists the settings pages that are not features of their own (Diagnostics and Logs, reached from About,
// count as About).
struct AppShellEntries {
    static void registerIn(ShellRegistry &registry) {
        registry.registerFeature({
            .key = ShellPlace::settingsKey(),
            .title = QStringLiteral("Settings"),
            .glyph = Glyph::symbol("gearshape"),
            .order = 1000,
            .place = SettingsPlace::of(SettingsTab::preferences),
            .pages =
                [](const ShellParts &) {
                    std::vector<ShellPageEntry> list;
                    for (const SettingsSidebarPages::Entry &entry : SettingsSidebarPages::pages()) {
                        ShellPageEntry row{SettingsPlace::of(entry.tab), entry.title};
                        if (entry.tab == SettingsTab::about) {
                            row.standsFor = {SettingsPlace::of(SettingsTab::diagnostics),
                                             SettingsPlace::of(SettingsTab::logs)};
                        }
                        list.push_back(std::move(row));
                    }
                    return list;
                },
        });
    }
};

} // namespace tarnwick
