#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace tarnwick::platform {

// How long a secret stays on the clipboard.
inline constexpr std::chrono::seconds secretClipboardLifetime{120};

// Runs the clearing after the given time. Empty: a single-shot timer of the application.
using SecretClearSchedule = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

// Puts `secret` on the clipboard as plain text, marked for clipboard managers as a password
// (x-kde-passwordManagerHint "secret": KDE's Klipper and the managers that follow it keep no history of
// it), and takes it off again after secretClipboardLifetime, but only when the clipboard still holds
// exactly that text: whatever the user copied meanwhile stays. Needs a QGuiApplication; main thread only.
void copySecretToClipboard(const QString &secret, const SecretClearSchedule &schedule = {});

} // namespace tarnwick::platform
