#pragma once

#include "app/AppFeature.h"
#include "app/AppServices.h"
#include "dictation/DictationPreferenceKeys.h"

#include <memory>

namespace tarnwick {

struct FeatureContext;
class ActivityMonitor;
class DictationController;
class DictationWiring;

// Push-to-talk dictation in the app: started at launch (where the app allows it), its rows of the settings and
// its step of the setup guide over the one controller.
class DictationFeature : public AppFeature {
public:
    // Made by the feature list.
    static std::unique_ptr<AppFeature> make(const FeatureContext &context);

    // `enabled` false leaves the keyboard and the microphones alone: no controller is ever made. `activity`
    // must outlive the feature.
    DictationFeature(const AppServices &services, ActivityMonitor *activity, bool enabled);
    ~DictationFeature() override;

    // The controller once launched (none before, and none when not enabled).
    DictationController *controller() const;

    void install(AppPlaces &) override {}
    void launch() override;
    std::span<const PreferenceKey *const> preferenceKeys() const override { return dictationPreferenceKeys; }
    void addGuideStep(SetupGuide::Environment &guide) override;
    void addSettings(SettingsView &view) override;

private:
    AppServices services_;
    ActivityMonitor *activity_;
    bool enabled_;
    std::unique_ptr<DictationWiring> wiring_;
};

} // namespace tarnwick
