#pragma once

#include "dictation/DictationLanguage.h"
#include "dictation/DictationSpeechEngine.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tarnwick {

// What the guide's dictation screen needs of the dictation controller: whether this machine can dictate and
// why not, the two permissions, the shortcut's name, and the language. The app's controller meets it; tests
// hand the screen a fake. Main thread only; `changed` after any of the readings changes.
class GuideDictation : public QObject {
    Q_OBJECT
public:
    enum class Permission { allowed, denied, notAsked };

    using QObject::QObject;

    // None until the controller has found out.
    virtual std::optional<DictationAvailability> availability() const = 0;
    virtual Permission microphone() const = 0;
    virtual bool accessibility() const = 0;
    // The shortcut's display name ("Right Alt").
    virtual QString shortcutTitle() const = 0;
    // Why dictation cannot run here; none when it can or while that is not known.
    virtual std::optional<QString> availabilityText() const = 0;
    // Reads the microphone and Accessibility permissions again from the system.
    virtual void refreshPermissions() = 0;
    // The stored language dictation listens for; none for the system language.
    virtual std::optional<QString> storedLanguage() const = 0;
    // Stores the language dictation listens for (none: the system language).
    virtual void setLanguage(std::optional<QString> identifier) = 0;
    // The languages dictation can listen for, named in the current locale and sorted by name.
    virtual QList<DictationLanguage::Option> supportedLanguages() = 0;

signals:
    void changed();
};

} // namespace tarnwick
