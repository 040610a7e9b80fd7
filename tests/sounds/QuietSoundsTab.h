#pragma once

#include "platform/Preferences.h"
#include "settings/SettingsView.h"
#include "sounds/SoundsPane.h"
#include "sounds/SoundsSettingsTab.h"

#include <QString>

namespace tarnwick::test {

// Adds the Sounds tab, as the sounds feature does, over a pane of `home` that looks for no agent and plays
// nothing; the view owns the pane.
inline SoundsPane *addQuietSoundsTab(SettingsView &view, platform::Preferences &preferences, const QString &home) {
    SoundsPane::Dependencies quiet;
    quiet.codexInstalled = []() -> QCoro::Task<bool> { co_return false; };
    quiet.vibeDetected = []() -> QCoro::Task<bool> { co_return false; };
    quiet.play = [](const auto &, const auto &, double) {};
    quiet.playChoice = [](const auto &, const auto &, double) {};
    auto *pane = new SoundsPane(preferences, home, std::move(quiet), &view);
    SoundsSettingsTab::add(view, pane);
    return pane;
}

} // namespace tarnwick::test
