#pragma once

#include "app/AppFeature.h"
#include "sounds/SoundsPreferenceKeys.h"

#include <QString>

#include <memory>

namespace tarnwick {

struct FeatureContext;
namespace platform {
class Preferences;
}

// Sound cues in the app: the settings' Sounds tab, and the setup guide's Sounds step, which plays its previews
// through the cue installer of the user's home folder.
class SoundsFeature : public AppFeature {
public:
    // Made by the feature list.
    static std::unique_ptr<AppFeature> make(const FeatureContext &context);

    // `preferences` must outlive the feature.
    SoundsFeature(platform::Preferences &preferences, QString home);

    void install(AppPlaces &places) override;
    std::span<const PreferenceKey *const> preferenceKeys() const override { return soundsPreferenceKeys; }
    void addGuideStep(SetupGuide::Environment &guide) override;
    void addSettings(SettingsView &view) override;

private:
    platform::Preferences &preferences_;
    QString home_;
};

} // namespace tarnwick
