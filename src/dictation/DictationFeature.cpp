/*
 * Ties dictation to the app's lifecycle: a switch read at creation decides whether launching
 * builds the wiring, which owns the way to the controller. The guide and settings hooks look the
 * controller up once when called, so they need to run after launch to pick it up.
 */
#include "dictation/DictationFeature.h"

#include "app/FeatureContext.h"
#include "dictation/ControllerGuideDictation.h"
#include "dictation/DictationController.h"
#include "dictation/DictationGuideStep.h"
#include "dictation/DictationSettingsSection.h"
#include "dictation/DictationSwitch.h"
#include "dictation/DictationWiring.h"
#include "settings/SettingsView.h"

namespace tarnwick {

std::unique_ptr<AppFeature> DictationFeature::make(const FeatureContext &context) {
    // With no switch in the settings, dictation is enabled; only a switch with startsAtLaunch
    // false disables it.
    const DictationSwitch *const given = context.settings.find<DictationSwitch>();
    return std::make_unique<DictationFeature>(context.services, &context.activity,
                                              given == nullptr || given->startsAtLaunch);
}

DictationFeature::DictationFeature(const AppServices &services, ActivityMonitor *activity, bool enabled)
    : services_(services)
    , activity_(activity)
    , enabled_(enabled) {}

// Defined here because the header only forward-declares DictationWiring, and unique_ptr needs the
// complete type to delete it.
DictationFeature::~DictationFeature() = default;

DictationController *DictationFeature::controller() const {
    return wiring_ ? wiring_->controller() : nullptr;
}

void DictationFeature::launch() {
    // A repeated launch keeps the existing wiring, so controller pointers already handed out are
    // not invalidated.
    if (!enabled_ || wiring_) {
        return;
    }
    wiring_ = std::make_unique<DictationWiring>(services_.preferences, activity_, services_.clock, &services_.log,
                                                services_.qmlEngine);
    wiring_->start();
}

void DictationFeature::addGuideStep(SetupGuide::Environment &guide) {
    DictationController *const dictation = controller();
    // The step is added even without a controller; both arguments then carry null, whereas
    // addSettings adds nothing.
    guide.addStep(DictationGuideStep::definition(
        ControllerGuideDictation::access(services_.preferences, dictation),
        dictation != nullptr ? std::make_shared<ControllerGuideDictation>(*dictation) : nullptr));
}

void DictationFeature::addSettings(SettingsView &view) {
    if (DictationController *const dictation = controller()) {
        view.addGeneralSection(dictationSettingsSection(*dictation));
    }
}

} // namespace tarnwick
