/*
 * Wraps an xkbcommon keymap, compiled from layout names or read from an X device, and looks things
 * up both ways: from key code and level to keysym or text, and from keysym or character to a key.
 * The factories pass one context and one keymap reference to the constructor, and the destructor
 * releases them. group_, set by setGroup(), chooses the layout for the lookups, except where
 * stroke() is given a group of its own.
 */
#include "platform/XkbKeymap.h"

#include <QByteArray>

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>

namespace tarnwick::platform {

// Takes over both references without adding any, so the caller must not release them afterwards.
XkbKeymap::XkbKeymap(xkb_context *context, xkb_keymap *keymap)
    : context_(context)
    , keymap_(keymap) {}

XkbKeymap::~XkbKeymap() {
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

std::unique_ptr<XkbKeymap> XkbKeymap::fromNames(const QString &layout, const QString &variant) {
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (context == nullptr) {
        return nullptr;
    }
    const QByteArray layoutBytes = layout.toUtf8();
    const QByteArray variantBytes = variant.toUtf8();
    // The struct keeps bare pointers, so the two byte arrays must stay alive until the keymap is
    // compiled.
    const xkb_rule_names names{"evdev", "pc105", layoutBytes.constData(), variantBytes.constData(), ""};
    xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<XkbKeymap>(new XkbKeymap(context, keymap));
}

std::unique_ptr<XkbKeymap> XkbKeymap::fromX11(xcb_connection_t *connection, qint32 deviceId) {
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (context == nullptr) {
        return nullptr;
    }
    xkb_keymap *keymap = xkb_x11_keymap_new_from_device(context, connection, deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<XkbKeymap>(new XkbKeymap(context, keymap));
}

// Wraps a group past the end: with two layouts, group 3 becomes 1. A keymap without layouts gets
// 0, which avoids a division by zero.
void XkbKeymap::setGroup(quint32 group) {
    const xkb_layout_index_t count = xkb_keymap_num_layouts(keymap_);
    group_ = count == 0 ? 0 : group % count;
}

// At least 1, since stroke() takes a remainder by it.
quint32 XkbKeymap::groupCount() const {
    return std::max<quint32>(1, xkb_keymap_num_layouts(keymap_));
}

std::optional<quint32> XkbKeymap::keysym(quint32 keycode, quint32 level) const {
    const xkb_keysym_t *symbols = nullptr;
    xkb_layout_index_t layout = group_;
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_, keycode);
    if (layouts == 0) {
        return std::nullopt;
    }
    if (layout >= layouts) {
        layout = 0; // a key with fewer groups than the keymap wraps to its first, as the server does
    }
    const int count = xkb_keymap_key_get_syms_by_level(keymap_, keycode, layout, level, &symbols);
    // A level the key does not have gives a count of 0. Where a level yields several keysyms, only
    // the first is used.
    if (count <= 0 || symbols == nullptr || symbols[0] == XKB_KEY_NoSymbol) {
        return std::nullopt;
    }
    return symbols[0];
}

QString XkbKeymap::text(quint32 keycode, quint32 level) const {
    const std::optional<quint32> symbol = keysym(keycode, level);
    if (!symbol) {
        return {};
    }
    std::array<char, 64> buffer{};
    const int length = xkb_keysym_to_utf8(*symbol, buffer.data(), buffer.size());
    // The length counts the terminating null: "é" returns 3, of which 2 bytes are text. Zero or
    // less means no character or too small a buffer.
    if (length <= 1) {
        return {};
    }
    return QString::fromUtf8(buffer.data(), length - 1);
}

QString XkbKeymap::keysymName(quint32 keysym) {
    std::array<char, 64> name{};
    const int length = xkb_keysym_get_name(keysym, name.data(), name.size());
    return length > 0 ? QString::fromLatin1(name.data()) : QString();
}

std::optional<quint32> XkbKeymap::keycodeForKeysym(quint32 wanted) const {
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap_);
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_); code <= last; ++code) {
        // An empty optional equals no value, so keys without a keysym never match, even for a
        // wanted 0. The lowest matching key code wins.
        if (keysym(code) == wanted) {
            return code;
        }
    }
    return std::nullopt;
}

std::optional<XkbKeymap::Stroke> XkbKeymap::stroke(char32_t codePoint, quint16 lockedModifiers) const {
    return stroke(codePoint, lockedModifiers, group_);
}

std::optional<XkbKeymap::Stroke> XkbKeymap::stroke(char32_t codePoint, quint16 lockedModifiers, quint32 group) const {
    group %= groupCount();
    const xkb_keysym_t plain = xkb_utf32_to_keysym(codePoint);
    if (plain == XKB_KEY_NoSymbol) {
        return std::nullopt;
    }
    xkb_state *state = xkb_state_new(keymap_);
    if (state == nullptr) {
        return std::nullopt;
    }
    // The eight real modifiers come first in every keymap, in the core mask's order.
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_SHIFT);
    // Shift at index 0 gives mask 1, the same bit as in the core mask, which is why
    // lockedModifiers can go into the state unconverted.
    const xkb_mod_mask_t shiftMask = shiftIndex == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t{1} << shiftIndex;
    std::optional<Stroke> found;
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap_);
    // Tried without Shift first, so a character reachable both ways needs no Shift. With Caps Lock
    // locked (mask 2) on a usual Latin layout, "A" is found in the first pass and "a" in the
    // second, with Shift.
    for (const bool shift : {false, true}) {
        if (shift && shiftMask == 0) {
            break;
        }
        xkb_state_update_mask(state, shift ? shiftMask : 0, 0, lockedModifiers, 0, 0, group);
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_); code <= last && !found; ++code) {
            const xkb_keysym_t symbol = xkb_state_key_get_one_sym(state, code);
            // Keypad keysyms stand for the same characters as the main keys (KP_1 is also "1"), so
            // they are passed over in favour of those.
            if (symbol == XKB_KEY_NoSymbol || (symbol >= XKB_KEY_KP_Space && symbol <= XKB_KEY_KP_9)) {
                continue;
            }
            // Compares characters, not keysyms, because one character can have more than one
            // keysym; `plain` serves only as the early check above.
            if (xkb_keysym_to_utf32(symbol) == static_cast<uint32_t>(codePoint)) {
                found = Stroke{code, shift};
            }
        }
        if (found) {
            break;
        }
    }
    // The loops break instead of returning, so the state is released whether or not a key was
    // found.
    xkb_state_unref(state);
    return found;
}

} // namespace tarnwick::platform
