#pragma once

#include "dictation/DictationGuideState.h"
#include "dictation/GuideDictation.h"

#include <QPointer>

namespace tarnwick {

class DictationController;
namespace platform {
class Preferences;
}

// The guide's dictation step over the app's dictation controller: the controller's availability, permissions,
// shortcut and language, and `changed` whenever one of them changes. Should the controller go first, the step
// reads as not yet known and changes nothing. Main thread only.
class ControllerGuideDictation : public GuideDictation {
    Q_OBJECT
public:
    explicit ControllerGuideDictation(DictationController &controller, QObject *parent = nullptr);

    std::optional<DictationAvailability> availability() const override;
    Permission microphone() const override;
    bool accessibility() const override;
    QString shortcutTitle() const override;
    std::optional<QString> availabilityText() const override;
    void refreshPermissions() override;
    std::optional<QString> storedLanguage() const override;
    void setLanguage(std::optional<QString> identifier) override;
    QList<DictationLanguage::Option> supportedLanguages() override;

    // What the dictation step reads and changes, over `preferences` (which must outlive it): the switch goes
    // through `controller`, the microphones and the system's default one are the controller's; without a controller
    // (or once it is gone) the switch only reads the stored preference and no microphone is offered.
    static DictationGuideState::Access access(platform::Preferences &preferences, DictationController *controller);

private:
    QPointer<DictationController> controller_;
};

} // namespace tarnwick
