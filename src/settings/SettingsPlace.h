#pragma once

#include "settings/SettingsTab.h"
#include "ui/shell/ShellPlace.h"

#include <optional>

namespace tarnwick {

// The shell window's places of the settings tabs: the settings key with the tab's raw value.
struct SettingsPlace {
    static ShellPlace of(SettingsTab tab) { return ShellPlace::settings(settingsTabRawValue(tab)); }
    // The tab of a settings place; none for another place or a tab this app does not have.
    static std::optional<SettingsTab> tab(const ShellPlace &place) {
        const std::optional<QString> raw = place.settingsTab();
        return raw ? settingsTabFromRawValue(*raw) : std::nullopt;
    }
};

} // namespace tarnwick
