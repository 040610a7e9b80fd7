/*
 * Works as a small state machine: held_ has the modifiers now down, and lone_ the one that may
 * still become the shortcut by itself. An empty result means the recording goes on, so events must
 * arrive in the order they happen.
 */
#include "dictation/ShortcutRecorder.h"

namespace tarnwick {

std::optional<ShortcutRecorder::Outcome> ShortcutRecorder::handle(const Event &event) {
    if (const auto *down = std::get_if<ModifierDown>(&event)) {
        // Decided before the key joins held_: Ctrl sets lone_, Shift on top of it clears lone_,
        // and letting both go yields nothing.
        lone_ = held_.isEmpty() ? std::optional<ModifierKey>(down->key) : std::nullopt;
        if (!held_.contains(down->key)) {
            held_.append(down->key);
        }
        return std::nullopt;
    }
    if (const auto *up = std::get_if<ModifierUp>(&event)) {
        held_.removeAll(up->key);
        if (!held_.isEmpty()) {
            return std::nullopt;
        }
        const std::optional<ModifierKey> remembered = lone_;
        lone_.reset();
        if (remembered == up->key) {
            return Outcome::done(DictationShortcut::modifier(up->key));
        }
        return std::nullopt;
    }
    const KeyDown &key = std::get<KeyDown>(event);
    lone_.reset();
    if (key.keyCode == escapeKeyCode) {
        return Outcome::cancel();
    }
    if (ModifierKey::fromKeyCode(key.keyCode)) {
        return Outcome::rejected(QStringLiteral("Press a key or a combination."));
    }
    // Comes before the modifier checks, so F5 alone is accepted while K alone is refused.
    if (DictationShortcut::isFunctionKey(key.keyCode)) {
        return Outcome::done(DictationShortcut::combo(key.keyCode, key.modifiers));
    }
    if (key.modifiers.rawValue == 0) {
        return Outcome::rejected(QStringLiteral("Add a modifier such as Ctrl or Alt."));
    }
    if (key.modifiers.rawValue == DictationShortcut::Modifiers::shift) {
        return Outcome::rejected(QStringLiteral("Add Ctrl, Alt or Super as well as Shift."));
    }
    return Outcome::done(DictationShortcut::combo(key.keyCode, key.modifiers));
}

} // namespace tarnwick
