#pragma once

#include "setup/GuideDictation.h"
#include "setup/SetupGuide.h"

#include <QPointer>

#include <memory>

namespace tarnwick {

class DictationController;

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

    // Fills the dictation closures of `env` (whose `defaults` is set): the switch goes through `controller`, the
    // microphones and the system's default one are the controller's; without a controller (or once it is gone)
    // the switch only reads the stored preference and no microphone is offered.
    static void wire(SetupGuide::Environment &env, DictationController *controller);
    // The dictation step over `dictation`, which it keeps; without one (a build without dictation) the step says
    // so, and its button records that it is not available.
    static SetupGuide::StepDefinition step(std::shared_ptr<GuideDictation> dictation);
    // The step over `controller` (null: none).
    static SetupGuide::StepDefinition step(DictationController *controller);

private:
    QPointer<DictationController> controller_;
};

} // namespace tarnwick
