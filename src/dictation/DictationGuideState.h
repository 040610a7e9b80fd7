#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwick {

class GuideDictation;
class SetupGuide;

// The choices of the setup guide's Dictation step and what it reads and changes of dictation. The switch starts on
// the stored setting and the microphone on the stored one (empty: the system's default) as the guide opens; the
// dictation readings the screen shows (none in a build without dictation) stay with them, and a change of either is
// `changed`. Main thread only.
class DictationGuideState : public QObject {
    Q_OBJECT

public:
    // One microphone the step offers: the capture device's id and its name.
    struct Microphone {
        QString uid;
        QString name;
        bool operator==(const Microphone &) const = default;
    };

    // What the step reads and changes of dictation.
    struct Access {
        std::function<bool()> enabled;
        std::function<void(bool)> setEnabled;
        std::function<std::vector<Microphone>()> microphones;
        std::function<std::optional<QString>()> systemMicrophoneName;
        std::function<std::optional<QString>()> selectedMicrophone;
        std::function<void(std::optional<QString>)> setMicrophone;
    };

    // `dictation` (kept while the state lives) may be none: a build without dictation.
    DictationGuideState(Access access, std::shared_ptr<GuideDictation> dictation, QObject *parent = nullptr);
    ~DictationGuideState() override;

    // The guide opens: reads the switch, then the microphone.
    void open();

    const Access &access() const { return access_; }
    // The readings the screen shows; none in a build without dictation.
    GuideDictation *dictation() const { return dictation_.get(); }
    bool on() const { return on_; }
    const QString &microphoneUID() const { return microphoneUID_; }

    void setOn(bool on);
    void setMicrophoneUID(QString uid);

    // Whether this computer can dictate, as far as is known now.
    bool canDictate() const;
    // The primary button turns dictation on: the switch is on and the setting is off now.
    bool turnsOn() const;
    // Stores the microphone (only while switched on) and then the switch where they differ from what is stored, and
    // records what the step leaves.
    void apply(SetupGuide &guide);

signals:
    void changed();

private:
    Access access_;
    std::shared_ptr<GuideDictation> dictation_;
    bool on_ = false;
    QString microphoneUID_;
};

} // namespace tarnwick
