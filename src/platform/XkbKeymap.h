#pragma once

#include <QString>

#include <memory>
#include <optional>

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;

namespace tarnwick::platform {

// A keyboard layout as xkbcommon compiles it: what each key position gives at level 1 (no modifiers)
// of one group. Key codes are X key codes (the evdev code plus 8). Made from the X server's core
// keyboard (X11Keyboard keeps one current) or from rule names, as a layout switcher would pick one.
class XkbKeymap {
public:
    ~XkbKeymap();
    XkbKeymap(const XkbKeymap &) = delete;
    XkbKeymap &operator=(const XkbKeymap &) = delete;

    // The layout of the "evdev" rules for `layout` and `variant` (e.g. "us", "" or "us", "dvorak");
    // empty when xkbcommon cannot compile it.
    static std::unique_ptr<XkbKeymap> fromNames(const QString &layout, const QString &variant = {});
    // The core keyboard's layout on `connection`, whose XKB extension is set up; empty when it cannot
    // be read.
    static std::unique_ptr<XkbKeymap> fromX11(xcb_connection_t *connection, qint32 deviceId);

    // The group (layout index) that level-1 lookups use; clamped to the keymap's groups.
    void setGroup(quint32 group);
    quint32 group() const { return group_; }
    // How many groups (layouts) the keymap has, at least 1.
    quint32 groupCount() const;

    // The key's first keysym at level 1 of the group (`level` counts from 0), or empty when it has none.
    std::optional<quint32> keysym(quint32 keycode, quint32 level = 0) const;
    // The text of that keysym (UTF-8 decoded), empty when it gives none (modifiers, function keys).
    QString text(quint32 keycode, quint32 level = 0) const;
    // xkbcommon's name of `keysym` ("k", "F5", "Control_R"), empty for none.
    static QString keysymName(quint32 keysym);
    // The first key, in key-code order, whose level-1 keysym is `keysym`.
    std::optional<quint32> keycodeForKeysym(quint32 keysym) const;

    // A key of the layout that types a character, and whether Shift is held for it.
    struct Stroke {
        quint32 keycode = 0;
        bool shift = false;
        bool operator==(const Stroke &) const = default;
    };
    // How the layout types `codePoint` with its own keys in the group: the first key, in key-code order, that gives
    // it with no modifier held, else the first with Shift alone, while `lockedModifiers` (a core modifier mask:
    // Caps Lock, Num Lock) are locked, as the server would translate the key. Keypad keys are left out (Num Lock
    // makes them others). Empty when no key gives it so (a level-three character, one the layout lacks).
    std::optional<Stroke> stroke(char32_t codePoint, quint16 lockedModifiers = 0) const;
    // The same in `group` (clamped to the keymap's groups) instead of the lookup group.
    std::optional<Stroke> stroke(char32_t codePoint, quint16 lockedModifiers, quint32 group) const;

private:
    XkbKeymap(xkb_context *context, xkb_keymap *keymap);

    xkb_context *context_;
    xkb_keymap *keymap_;
    quint32 group_ = 0;
};

} // namespace tarnwick::platform
