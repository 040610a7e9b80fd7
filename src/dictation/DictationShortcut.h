#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace tarnwick {

namespace platform {
class Preferences;
class XkbKeymap;
} // namespace platform

// One of the modifier keys that can be held alone to dictate. Key codes are Apple virtual key codes
// (the stored form); DictationKeyTable finds their place on a PC keyboard. The flags are those of a
// key event's modifier-flags word: the kind flag and the device bits of each side.
class ModifierKey {
public:
    enum Value : quint8 {
        rightOption,
        leftOption,
        rightCommand,
        leftCommand,
        rightControl,
        leftControl,
        rightShift,
        leftShift,
        fn
    };

    constexpr ModifierKey(Value value)
        : value_(value) {} // NOLINT: used like the enumeration it wraps
    constexpr Value value() const { return value_; }
    constexpr bool operator==(const ModifierKey &) const = default;

    // The nine keys in declaration order.
    static const std::array<ModifierKey, 9> &allCases();
    static std::optional<ModifierKey> fromRawValue(const QString &rawValue);
    // The first key in declaration order with this key code.
    static std::optional<ModifierKey> fromKeyCode(quint16 keyCode);

    QString rawValue() const;
    // Named as the key is on a PC keyboard: side and key ("Right Alt", "Left Super").
    QString label() const;
    quint16 keyCode() const;
    quint64 kindFlag() const;
    quint64 ownSideBit() const;   // 0 for fn
    quint64 otherSideBit() const; // 0 for fn
    // The other modifiers' kind flags that turn a press of this key into a chord.
    quint64 chordFlags() const;

    // Whether the key is held in a modifier-flags word. A word without side bits for the kind counts
    // for both sides.
    bool isHeld(quint64 flags) const;

private:
    Value value_;
};

// The push-to-talk shortcut: a modifier key held alone, or a key held with modifiers.
class DictationShortcut {
public:
    // An option set over a byte; bits without a member are kept as they are.
    struct Modifiers {
        static constexpr quint8 control = 1;
        static constexpr quint8 option = 2;
        static constexpr quint8 shift = 4;
        static constexpr quint8 command = 8;

        quint8 rawValue = 0;

        constexpr bool contains(quint8 member) const { return (rawValue & member) == member; }
        constexpr bool operator==(const Modifiers &) const = default;
        // Control 0x1000, Option 0x800, Shift 0x200, Command 0x100.
        quint32 carbonFlags() const;
        // The core modifier mask of an X key grab: Control, Alt (Mod1), Shift, Super (Mod4).
        quint16 x11Mask() const;
    };

    enum class Kind { modifier, combo };

    static DictationShortcut modifier(ModifierKey key);
    static DictationShortcut combo(quint16 keyCode, Modifiers modifiers);
    // Right Ctrl held alone: no application reads a lone Ctrl as a command (Alt opens menu bars, Super the
    // desktop's overview) and no layout types characters with it (Right Alt is AltGr on many). A stored
    // shortcut stays as stored, the former default Right Alt included: it was written only when the user recorded
    // it or reset to it, and a key the user holds every day is not changed behind their back (note() tells
    // what it does elsewhere).
    static DictationShortcut defaultShortcut();

    Kind kind() const { return kind_; }
    ModifierKey key() const { return key_; }           // for `modifier`
    quint16 keyCode() const { return keyCode_; }       // for `combo`
    Modifiers modifiers() const { return modifiers_; } // for `combo`

    bool operator==(const DictationShortcut &other) const;

    // The preference key it is stored under.
    static inline const QString storedKey = QStringLiteral("dictationShortcut");
    // The stored shortcut ("dictationShortcut", a data value of JSON), or the default when it is absent,
    // undecodable or has a problem. Nothing is logged or written back.
    static DictationShortcut load(platform::Preferences &preferences);
    // Writes the JSON; no check of its own.
    static void save(const DictationShortcut &shortcut, platform::Preferences &preferences);
    static QByteArray encode(const DictationShortcut &shortcut);
    static std::optional<DictationShortcut> decode(const QByteArray &json);

    // Why the shortcut cannot be used, or empty.
    static std::optional<QString> problem(const DictationShortcut &shortcut);
    // What a modifier held alone also does in other applications, for the settings to show beside it: Alt and
    // AltGr (Right Alt on many layouts), Super, and Shift, which the user holds for every capital. Empty for every
    // other shortcut.
    static std::optional<QString> note(const DictationShortcut &shortcut);
    // Its display name, key names through `layout` (the current keyboard layout; none gives no
    // layout characters).
    static QString title(const DictationShortcut &shortcut, const platform::XkbKeymap *layout);
    // "Ctrl+", "Alt+", "Shift+", "Super+" for the members present, in that order.
    static QString symbols(Modifiers modifiers);
    static QString keyName(quint16 keyCode, const platform::XkbKeymap *layout);
    // The key's level-1 character in `layout` (a keypad key's Num Lock level when level 1 has none),
    // trimmed and upper-cased, or empty.
    static std::optional<QString> layoutKeyName(quint16 keyCode, const platform::XkbKeymap *layout);
    static bool isFunctionKey(quint16 keyCode);
    static std::optional<int> functionKeyNumber(quint16 keyCode);
    static std::optional<QString> specialKeyName(quint16 keyCode);
    static bool isKeypadKey(quint16 keyCode);

private:
    DictationShortcut(Kind kind, ModifierKey key, quint16 keyCode, Modifiers modifiers)
        : kind_(kind)
        , key_(key)
        , keyCode_(keyCode)
        , modifiers_(modifiers) {}

    Kind kind_;
    ModifierKey key_;
    quint16 keyCode_;
    Modifiers modifiers_;
};

} // namespace tarnwick
