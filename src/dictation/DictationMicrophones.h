#pragma once

#include <QAudioDevice>
#include <QList>
#include <QString>

#include <optional>

namespace tarnwick {

// The audio inputs the user may choose from, through the sound server (PulseAudio, or PipeWire
// through pipewire-pulse). Stateless; safe from any thread.
struct DictationMicrophones {
    struct Microphone {
        QString uid;  // the device id, what "dictationMicrophoneUID" holds
        QString name; // the device's description, for display
        bool operator==(const Microphone &) const = default;
    };

    // The inputs present now, in the sound server's order; empty when there is none.
    static QList<Microphone> available();
    // The input with id `uid` when it is there, else the default input; none when there is no input.
    static std::optional<QAudioDevice> device(const std::optional<QString> &uid);
};

// The microphone permission. An unsandboxed Linux program needs none, so it is always allowed and
// nobody is ever asked.
struct DictationPermissions {
    enum class State { allowed, denied, notAsked };

    static State microphone() { return State::allowed; }
    static State requestMicrophone() { return State::allowed; }
};

} // namespace tarnwick
