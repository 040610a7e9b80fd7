#pragma once

#include "settings/SettingsTab.h"
#include "ui/shell/ShellPlace.h"
#include "ui/shell/ShellRegistry.h"

#include <optional>

namespace tarnwick {

// The shell window's places of the settings tabs: the settings key with the tab's raw value.
struct SettingsPlace {
    static ShellPlace of(const SettingsTab &tab) { return ShellPlace::settings(tab.rawValue()); }
    // The tab of a settings place; none for another place.
    static std::optional<SettingsTab> tab(const ShellPlace &place) {
        const std::optional<QString> raw = place.settingsTab();
        return raw ? std::optional<SettingsTab>(SettingsTab(*raw)) : std::nullopt;
    }
    // The sidebar entry of a feature whose page is one settings tab: its row opens the tab, which stands under it.
    static ShellRegistry::Feature sidebarEntry(QString key, QString title, Glyph glyph, int order,
                                               const SettingsTab &tab) {
        const ShellPlace place = of(tab);
        return {.key = std::move(key),
                .title = std::move(title),
                .glyph = std::move(glyph),
                .order = order,
                .place = place,
                .claims = [place](const ShellPlace &other) { return other == place; }};
    }
};

} // namespace tarnwick
