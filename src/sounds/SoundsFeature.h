#pragma once

#include "app/AppFeature.h"

#include <QString>

#include <memory>

namespace tarnwick {

struct FeatureContext;

// Sound cues in the app: the setup guide's Sounds step plays its previews through the cue installer of the
// user's home folder.
class SoundsFeature : public AppFeature {
public:
    // Made by the feature list.
    static std::unique_ptr<AppFeature> make(const FeatureContext &context);

    explicit SoundsFeature(QString home);

    void install(AppPlaces &) override {}
    void addGuideStep(SetupGuide::Environment &guide) override;

private:
    QString home_;
};

} // namespace tarnwick
