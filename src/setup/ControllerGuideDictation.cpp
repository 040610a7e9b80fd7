#include "setup/ControllerGuideDictation.h"

#include "dictation/DictationController.h"
#include "platform/Preferences.h"
#include "setup/SetupGuideSteps.h"

namespace tarnwick {

ControllerGuideDictation::ControllerGuideDictation(DictationController &controller, QObject *parent)
    : GuideDictation(parent)
    , controller_(&controller) {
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

void ControllerGuideDictation::wire(SetupGuide::Environment &env, DictationController *controller) {
    platform::Preferences *const defaults = env.defaults;
    const QPointer<DictationController> weak(controller);
    env.dictationEnabled = [defaults] { return defaults->value(DictationController::enabledKey).toBool(); };
    env.setDictationEnabled = [weak](bool on) {
        if (weak) {
            weak->setOn(on);
        }
    };
    env.microphones = [weak] {
        std::vector<SetupGuide::Microphone> microphones;
        if (weak && weak->system().microphones) {
            for (const DictationMicrophones::Microphone &microphone : weak->system().microphones()) {
                microphones.push_back({microphone.uid, microphone.name});
            }
        }
        return microphones;
    };
    env.systemMicrophoneName = [weak]() -> std::optional<QString> {
        if (weak && weak->system().defaultMicrophoneName) {
            return weak->system().defaultMicrophoneName();
        }
        return std::nullopt;
    };
    env.selectedMicrophone = [defaults]() -> std::optional<QString> {
        const QVariant value = defaults->value(DictationController::microphoneKey);
        return value.typeId() == QMetaType::QString ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    env.setMicrophone = [defaults](std::optional<QString> uid) {
        if (uid) {
            defaults->setValue(DictationController::microphoneKey, *uid);
        } else {
            defaults->remove(DictationController::microphoneKey);
        }
    };
}

SetupGuide::StepDefinition ControllerGuideDictation::step(std::shared_ptr<GuideDictation> dictation) {
    const GuideDictation *const shown = dictation.get(); // kept by the definition, as its closure is
    std::function<bool()> canDictate;
    if (shown != nullptr) {
        canDictate = [shown] { return shown->availability() == DictationAvailability::available; };
    }
    return SetupGuideSteps::dictation(std::move(dictation), std::move(canDictate));
}

SetupGuide::StepDefinition ControllerGuideDictation::step(DictationController *controller) {
    return step(controller != nullptr ? std::make_shared<ControllerGuideDictation>(*controller)
                                      : std::shared_ptr<GuideDictation>());
}

} // namespace tarnwick
