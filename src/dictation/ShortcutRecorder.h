#pragma once

#include "dictation/DictationShortcut.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tarnwick {

// Turns the key events of a shortcut recording into a shortcut or a reason to refuse it. A modifier becomes
// the shortcut when it is pressed while no other is held and released before anything else happens; a
// combination is taken on the press of its main key.
class ShortcutRecorder {
public:
    struct ModifierDown {
        ModifierKey key;
    };
    struct ModifierUp {
        ModifierKey key;
    };
    struct KeyDown {
        quint16 keyCode;
        DictationShortcut::Modifiers modifiers;
    };
    using Event = std::variant<ModifierDown, ModifierUp, KeyDown>;

    struct Outcome {
        enum class Kind { done, rejected, cancel };
        Kind kind;
        std::optional<DictationShortcut> shortcut; // done
        QString text;                              // rejected

        static Outcome done(DictationShortcut shortcut) { return {Kind::done, shortcut, {}}; }
        static Outcome rejected(QString text) { return {Kind::rejected, std::nullopt, std::move(text)}; }
        static Outcome cancel() { return {Kind::cancel, std::nullopt, {}}; }
        bool operator==(const Outcome &) const = default;
    };

    static constexpr quint16 escapeKeyCode = 53;

    std::optional<Outcome> handle(const Event &event);

    const QList<ModifierKey> &held() const { return held_; }
    std::optional<ModifierKey> lone() const { return lone_; }

private:
    QList<ModifierKey> held_; // a set: each key once
    std::optional<ModifierKey> lone_;
};

} // namespace tarnwick
