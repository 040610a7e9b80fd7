/*
 * Adapts a DictationController to the interface the guide's dictation step reads. Nothing is
 * cached here: the getters ask the controller on the spot, so a listener that receives `changed`
 * has to read them again. The setters pass values on to the controller, and any signal that
 * follows comes back from it through the connections made in the constructor. `access()` stands
 * apart from the object and bundles closures over the preferences and a controller.
 */
#include "dictation/ControllerGuideDictation.h"

#include "dictation/DictationController.h"
#include "platform/Preferences.h"

namespace tarnwick {

ControllerGuideDictation::ControllerGuideDictation(DictationController &controller, QObject *parent)
    : GuideDictation(parent)
    , controller_(&controller) {
    // The list deduces a single pointer type, so a signal with other parameters doesn't fit in it
    // and needs its own connect.
    for (auto signal : {&DictationController::availabilityChanged, &DictationController::microphoneChanged,
                        &DictationController::accessibilityChanged, &DictationController::shortcutChanged,
                        &DictationController::languageNameChanged, &DictationController::isOnChanged}) {
        connect(&controller, signal, this, &GuideDictation::changed);
    }
}

std::optional<DictationAvailability> ControllerGuideDictation::availability() const {
    return controller_ ? controller_->availability() : std::nullopt;
}

GuideDictation::Permission ControllerGuideDictation::microphone() const {
    if (!controller_) {
        return Permission::notAsked;
    }
    switch (controller_->microphone()) {
    case DictationPermissions::State::allowed:
        return Permission::allowed;
    case DictationPermissions::State::denied:
        return Permission::denied;
    // Leaves the switch for the shared return below. With no default case, the compiler can warn
    // here when a state is added.
    case DictationPermissions::State::notAsked:
        break;
    }
    return Permission::notAsked;
}

bool ControllerGuideDictation::accessibility() const {
    return controller_ && controller_->accessibility();
}

QString ControllerGuideDictation::shortcutTitle() const {
    return controller_ ? controller_->shortcutTitle(controller_->shortcut()) : QString();
}

std::optional<QString> ControllerGuideDictation::availabilityText() const {
    return controller_ ? DictationController::availabilityText(controller_->availability()) : std::nullopt;
}

// Reads the system's present answers and stores them in the controller. A query that isn't set is
// skipped, and the controller keeps the value it had.
void ControllerGuideDictation::refreshPermissions() {
    if (!controller_) {
        return;
    }
    const DictationController::System &system = controller_->system();
    if (system.microphone) {
        controller_->setMicrophone(system.microphone());
    }
    if (system.accessibility) {
        controller_->setAccessibility(system.accessibility());
    }
}

std::optional<QString> ControllerGuideDictation::storedLanguage() const {
    if (!controller_) {
        return std::nullopt;
    }
    const std::optional<QString> stored = controller_->preferences().stringValue(DictationController::languageKey);
    // An empty stored string counts as no choice, just like a missing one.
    return stored && !stored->isEmpty() ? stored : std::nullopt;
}

void ControllerGuideDictation::setLanguage(std::optional<QString> identifier) {
    if (controller_) {
        controller_->setLanguage(identifier);
    }
}

QList<DictationLanguage::Option> ControllerGuideDictation::supportedLanguages() {
    return controller_ ? DictationLanguage::options(controller_->engine().supportedLocales())
                       : QList<DictationLanguage::Option>();
}

DictationGuideState::Access ControllerGuideDictation::access(platform::Preferences &preferences,
                                                             DictationController *controller) {
    // The closures run after this function has returned, so they copy a plain pointer to the
    // preferences and a QPointer that turns null when the controller is destroyed.
    platform::Preferences *const defaults = &preferences;
    const QPointer<DictationController> weak(controller);
    DictationGuideState::Access access;
    access.enabled = [defaults] { return defaults->value(DictationController::enabledKey).toBool(); };
    // Without a controller the new value is dropped; it isn't written to the preference either.
    access.setEnabled = [weak](bool on) {
        if (weak) {
            weak->setOn(on);
        }
    };
    access.microphones = [weak] {
        std::vector<DictationGuideState::Microphone> microphones;
        if (weak && weak->system().microphones) {
            for (const DictationMicrophones::Microphone &microphone : weak->system().microphones()) {
                microphones.push_back({microphone.uid, microphone.name});
            }
        }
        return microphones;
    };
    access.systemMicrophoneName = [weak]() -> std::optional<QString> {
        if (weak && weak->system().defaultMicrophoneName) {
            return weak->system().defaultMicrophoneName();
        }
        return std::nullopt;
    };
    access.selectedMicrophone = [defaults]() -> std::optional<QString> {
        const QVariant value = defaults->value(DictationController::microphoneKey);
        // Only a real string counts as a uid. toString() alone would also turn a stored number
        // into text and pass it off as a choice.
        return value.typeId() == QMetaType::QString ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    access.setMicrophone = [defaults](std::optional<QString> uid) {
        if (uid) {
            defaults->setValue(DictationController::microphoneKey, *uid);
        } else {
            // No choice removes the key. An empty string stored instead would come back from
            // `selectedMicrophone` as a chosen uid.
            defaults->remove(DictationController::microphoneKey);
        }
    };
    return access;
}

} // namespace tarnwick

#include "moc_ControllerGuideDictation.cpp"
