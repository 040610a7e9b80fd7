#pragma once

#include "sounds/SoundCueSettings.h"
#include "sounds/SoundPack.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tarnwick {

class SetupGuide;
namespace platform {
class Preferences;
}

// The setup guide's Sounds step: the pack chosen (a pack's id, "custom" for the user's own sounds, none for no
// sounds), its previews and the writing of the cues. The choice starts on the pack the stored settings use while
// they are on, the user's own sounds when they are on with no pack's, and the first pack when they are off. Main
// thread only.
class SoundsGuideState : public QObject {
    Q_OBJECT

public:
    // What the step reads and changes of the sound cues.
    struct Access {
        platform::Preferences *preferences = nullptr; // the sound-cue settings; must outlive the state
        QString home;                                 // the user's home folder, for the cue installer
        std::function<void(SoundCueSettings::Entry, double)> preview;
    };

    static inline const QString noSoundsText = QStringLiteral("No sounds");
    static inline const QString soundsTooSlowText =
        QStringLiteral("The agents\u2019 files are taking too long to write. Try again in a moment.");
    static inline const QString ownPicksText = QStringLiteral("Your own picks");
    // The pack id that stands for the user's own sounds.
    static inline const QString customPackID = QStringLiteral("custom");

    explicit SoundsGuideState(Access access, QObject *parent = nullptr);

    // The guide opens: the choice starts from the stored settings.
    void open();

    const Access &access() const { return access_; }
    const std::optional<QString> &packID() const { return packID_; }
    // The pack of SoundPack::all() whose id is packID; none for no id, "custom" or an unknown id.
    std::optional<SoundPack> selectedPack() const;

    // A pack tile (with its id) or the no-sounds tile (none) was picked: remembers it and plays the pack's first cue
    // at the settings' volume; nothing plays for no pack.
    void previewSound(std::optional<QString> packID);
    // A pack's play button: its finished cue at the stored volume, the choice unchanged.
    void playSample(const QString &packID) const;

    // Saves the choice when it changes the settings, writes the agents' files for it and records what the step
    // leaves; a pack chosen while sounds were off plays in the tracked tools that are present (Claude Code for none).
    QCoro::Task<void> apply(SetupGuide *guide);

signals:
    void changed();

private:
    Access access_;
    std::optional<QString> packID_;
};

} // namespace tarnwick
