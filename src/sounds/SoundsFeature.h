#pragma once

#include "app/AppFeature.h"

#include <QString>

namespace tarnwick {

// Sound cues in the app: the setup guide's Sounds step plays its previews through the cue installer of the
// user's home folder.
class SoundsFeature : public AppFeature {
public:
    explicit SoundsFeature(QString home);

    void install(AppPlaces &places) override;
    void addGuideStep(SetupGuide::Environment &guide) override;

private:
    QString home_;
};

} // namespace tarnwick
