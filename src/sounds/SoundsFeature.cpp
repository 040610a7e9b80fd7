/*
 * Connects sound cues to the app: the preferences and home folder from the context go to the
 * settings page and to the setup guide's step, while the shell gets its own entries. The page and
 * the step share nothing here but the preferences.
 */
#include "sounds/SoundsFeature.h"

#include "app/FeatureContext.h"
#include "settings/SettingsView.h"
#include "sounds/SoundCueInstaller.h"
#include "sounds/SoundsGuideStep.h"
#include "sounds/SoundsPane.h"
#include "sounds/SoundsSettingsTab.h"
#include "sounds/SoundsShellEntries.h"

#include <memory>

namespace tarnwick {

std::unique_ptr<AppFeature> SoundsFeature::make(const FeatureContext &context) {
    return std::make_unique<SoundsFeature>(context.services.preferences, context.services.home);
}

SoundsFeature::SoundsFeature(platform::Preferences &preferences, QString home)
    : preferences_(preferences)
    , home_(std::move(home)) {}

void SoundsFeature::addSettings(SettingsView &view) {
    // The view is the pane's parent, so Qt deletes the pane with it.
    SoundsSettingsTab::add(view, new SoundsPane(preferences_, home_, &view));
}

void SoundsFeature::install(AppPlaces &places) {
    SoundsShellEntries::registerIn(places.shell);
}

void SoundsFeature::addGuideStep(SetupGuide::Environment &guide) {
    // One player per guide: its previews may overlap and each ends by itself.
    auto preview = std::make_shared<SoundPreview>();
    SoundsGuideState::Access sounds;
    sounds.preferences = &preferences_;
    sounds.home = home_;
    // Holds its own copies of the home folder and the shared player, so playing a preview needs
    // nothing from this feature.
    sounds.preview = [home = home_, preview](SoundCueSettings::Entry entry, double volume) {
        preview->play(SoundCueInstaller(home), entry, volume);
    };
    guide.addStep(SoundsGuideStep::definition(std::move(sounds)));
}

} // namespace tarnwick
