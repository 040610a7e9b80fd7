#include "sounds/SoundsFeature.h"

#include "app/FeatureContext.h"
#include "setup/SetupGuideSteps.h"
#include "sounds/SoundCueInstaller.h"

#include <memory>

namespace tarnwick {

std::unique_ptr<AppFeature> SoundsFeature::make(const FeatureContext &context) {
    return std::make_unique<SoundsFeature>(context.services.home);
}

SoundsFeature::SoundsFeature(QString home)
    : home_(std::move(home)) {}

void SoundsFeature::addGuideStep(SetupGuide::Environment &guide) {
    guide.addStep(SetupGuideSteps::sounds());
    // One player per guide: its previews may overlap and each ends by itself.
    auto preview = std::make_shared<SoundPreview>();
    guide.previewSound = [home = home_, preview](SoundCueSettings::Entry entry, double volume) {
        preview->play(SoundCueInstaller(home), entry, volume);
    };
}

} // namespace tarnwick
