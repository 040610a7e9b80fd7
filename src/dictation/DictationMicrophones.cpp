/*
 * Reads the audio inputs from Qt afresh at every call, so a device plugged in or removed shows up
 * at the next one.
 */
#include "dictation/DictationMicrophones.h"

#include <QMediaDevices>

namespace tarnwick {

QList<DictationMicrophones::Microphone> DictationMicrophones::available() {
    QList<Microphone> result;
    for (const QAudioDevice &device : QMediaDevices::audioInputs())
        result.append({QString::fromUtf8(device.id()), device.description()});
    return result;
}

// The id is compared in the same UTF-8 form that available() hands out. An absent or unmatched id
// falls through to the default input.
std::optional<QAudioDevice> DictationMicrophones::device(const std::optional<QString> &uid) {
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (uid) {
        for (const QAudioDevice &device : inputs) {
            if (QString::fromUtf8(device.id()) == *uid)
                return device;
        }
    }
    const QAudioDevice fallback = QMediaDevices::defaultAudioInput();
    if (!fallback.isNull())
        return fallback;
    // Reached when inputs exist but none is marked as default.
    if (!inputs.isEmpty())
        return inputs.first();
    return std::nullopt;
}

} // namespace tarnwick
