#pragma once

#include <QSet>

#include <optional>

namespace tarnwick {

// Stored shortcuts name keys by the virtual key codes of an Apple keyboard, so the stored form stays
// the same everywhere; on X11 each maps to the key at the same position of a PC keyboard (its evdev
// code; the X key code is that plus 8) and back. A key without an entry cannot be recorded or watched.
// Fn has none: the key never reaches X11.
class DictationKeyTable {
public:
    static std::optional<quint32> evdevCode(quint16 keyCode);
    static std::optional<quint32> xKeycode(quint16 keyCode);
    static std::optional<quint16> keyCode(quint32 xKeycode);

    // The modifier-flags word a key event carries (kind flags plus side bits, as ModifierKey reads
    // them) for the modifier keys among `xKeycodesDown`.
    static quint64 modifierFlags(const QSet<quint32> &xKeycodesDown);
};

} // namespace tarnwick
