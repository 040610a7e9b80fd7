#include "platform/X11Keyboard.h"

#include "platform/DisplaySession.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QtGlobal>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
// xkb.h names a member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace tarnwick::platform {

namespace {

constexpr quint8 badAccess = 10;
constexpr quint32 numLockKeysym = 0xff7f;
constexpr std::size_t postedLimit = 512;

template <typename Reply> struct Freed {
    Reply *reply;
    explicit Freed(Reply *value)
        : reply(value) {}
    ~Freed() { std::free(reply); }
    Freed(const Freed &) = delete;
    Freed &operator=(const Freed &) = delete;
    Reply *operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name) {
    const Freed reply(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, qstrlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::optional<quint32> cardinalProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                                        xcb_atom_t type) {
    const Freed reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr));
    if (!reply || reply->type != type || reply->format != 32 || xcb_get_property_value_length(reply.reply) < 4) {
        return std::nullopt;
    }
    return *static_cast<const quint32 *>(xcb_get_property_value(reply.reply));
}

// Where each run of neighbouring key codes in `keycodes` (in rising order) starts and ends (one past its last), so
// that one mapping change covers each run and no key code between two runs.
QList<std::pair<qsizetype, qsizetype>> neighbourRuns(const QList<quint32> &keycodes) {
    QList<std::pair<qsizetype, qsizetype>> runs;
    for (qsizetype start = 0; start < keycodes.size();) {
        qsizetype end = start + 1;
        while (end < keycodes.size() && keycodes[end] == keycodes[end - 1] + 1) {
            ++end;
        }
        runs.append({start, end});
        start = end;
    }
    return runs;
}

} // namespace

X11Keyboard::X11Keyboard(const QByteArray &display, QObject *parent)
    : QObject(parent) {
    if (display.isEmpty()) {
        return;
    }
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(display.constData(), &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    auto giveUp = [connection] { xcb_disconnect(connection); };

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; screens.rem > 0; ++index, xcb_screen_next(&screens)) {
        if (index == screenNumber) {
            root_ = screens.data->root;
            break;
        }
    }
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(connection, &xcb_test_id);
    const xcb_query_extension_reply_t *xinput = xcb_get_extension_data(connection, &xcb_input_id);
    if (root_ == 0 || xtest == nullptr || xtest->present == 0 || xinput == nullptr || xinput->present == 0) {
        giveUp();
        return;
    }
    xinputOpcode_ = xinput->major_opcode;
    {
        const Freed version(
            xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 1), nullptr));
        if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1)) {
            giveUp();
            return;
        }
    }
    uint16_t xkbMajor = 0;
    uint16_t xkbMinor = 0;
    uint8_t xkbError = 0;
    if (xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &xkbMajor, &xkbMinor, &xkbFirstEvent_,
                                    &xkbError) != 1) {
        giveUp();
        return;
    }
    coreKeyboard_ = xkb_x11_get_core_keyboard_device_id(connection);
    if (coreKeyboard_ < 0) {
        giveUp();
        return;
    }
    connection_ = connection;

    // A held key repeats as presses only, so a hold is never cut into press-release pairs.
    std::free(xcb_xkb_per_client_flags_reply(
        connection_,
        xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
        nullptr));

    const uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
                              XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
                              XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = XCB_XKB_STATE_PART_GROUP_STATE;
    details.stateDetails = XCB_XKB_STATE_PART_GROUP_STATE;
    xcb_xkb_select_events_aux(connection_, static_cast<xcb_xkb_device_spec_t>(coreKeyboard_), events, 0, 0, mapParts,
                              mapParts, &details);

    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } raw{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
          XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
              XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    xcb_input_xi_select_events(connection_, root_, 1, &raw.head);

    // The slave devices XTest posts through: their raw events are the posted ones.
    {
        const Freed devices(xcb_input_xi_query_device_reply(
            connection_, xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL), nullptr));
        if (devices) {
            for (auto it = xcb_input_xi_query_device_infos_iterator(devices.reply); it.rem > 0;
                 xcb_input_xi_device_info_next(&it)) {
                const QByteArray name(xcb_input_xi_device_info_name(it.data),
                                      xcb_input_xi_device_info_name_length(it.data));
                if (name.contains("XTEST")) {
                    xtestDevices_.insert(it.data->deviceid);
                }
            }
        }
    }

    reloadKeymap();
    if (const std::optional<QSet<quint32>> down = queryKeymap()) {
        keysDown_ = *down;
    }

    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &X11Keyboard::readEvents);
    xcb_flush(connection_);
    QMetaObject::invokeMethod(this, &X11Keyboard::readEvents, Qt::QueuedConnection);
}

X11Keyboard::~X11Keyboard() {
    notifier_.reset();
    if (connection_ != nullptr) {
        restoreBinding(lent_.keys()); // sets the lent keys' repeat back too
        for (const quint32 keycode : QSet<quint32>(repeatOff_)) {
            setRepeat(keycode, true);
        }
        xcb_disconnect(connection_);
    }
}

bool X11Keyboard::isX11Session() {
    return DisplaySession::currentKind() == DisplaySession::Kind::x11;
}

bool X11Keyboard::isAvailable() {
    if (!isX11Session()) {
        return false;
    }
    const X11Keyboard probe;
    return probe.isConnected();
}

double X11Keyboard::monotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void X11Keyboard::readEvents() {
    if (connection_ == nullptr) {
        return;
    }
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
        handleEvent(event);
        std::free(event);
    }
    if (xcb_connection_has_error(connection_) != 0 && notifier_) {
        notifier_->setEnabled(false); // the server went away: nothing more will come
    }
}

void X11Keyboard::handleEvent(void *received) {
    auto *event = static_cast<xcb_generic_event_t *>(received);
    const quint8 type = event->response_type & 0x7f;
    const double time = monotonicSeconds();
    if (type == XCB_GE_GENERIC) {
        const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
        if (generic->extension != xinputOpcode_) {
            return;
        }
        const auto *raw = reinterpret_cast<const xcb_input_raw_key_press_event_t *>(event);
        const bool fromXTest = xtestDevices_.contains(raw->sourceid);
        switch (generic->event_type) {
        case XCB_INPUT_RAW_KEY_PRESS:
        case XCB_INPUT_RAW_KEY_RELEASE: {
            const bool pressed = generic->event_type == XCB_INPUT_RAW_KEY_PRESS;
            if (pressed && (raw->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0) {
                return;
            }
            if (pressed) {
                keysDown_.insert(raw->detail);
            } else {
                keysDown_.remove(raw->detail);
            }
            const bool posted = fromXTest && matchPosted(raw->detail, pressed);
            if (!posted) {
                lifted_.remove(raw->detail); // the user's own move of a lifted key: it is theirs again
            }
            emit rawKey(raw->detail, pressed, time, posted);
            if (!pressed && heldGrabs_.contains(raw->detail)) {
                finishGrab(raw->detail, time);
            }
            return;
        }
        case XCB_INPUT_RAW_BUTTON_PRESS:
            emit rawButton(raw->detail, time, false);
            return;
        default:
            return;
        }
    }
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
        if (type == XCB_KEY_RELEASE) {
            if (heldGrabs_.contains(key->detail)) {
                finishGrab(key->detail, time);
            }
            return; // a key that went on to the focused window before the keyboard was given back
        }
        if (heldGrabs_.contains(key->detail)) {
            return; // a repeat that came before the keyboard was given back
        }
        // Give the keyboard back at once: keys typed while the grabbed key is held (the app's own
        // included) go to the focused window. The key itself must not repeat there meanwhile, and its
        // release is seen in the raw events.
        heldGrabs_.insert(key->detail);
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        setRepeat(key->detail, false);
        sync(); // both done before anyone hears of the press
        const quint16 modifiers = key->state & ~(lockMask | numLockMask_) & 0xff;
        emit grabbedKey(key->detail, modifiers, true, time);
        return;
    }
    if (xkbFirstEvent_ != 0 && type == xkbFirstEvent_) {
        const quint8 xkbType = reinterpret_cast<const quint8 *>(event)[1];
        if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY) {
            reloadKeymap();
            emit keymapChanged();
        } else if (xkbType == XCB_XKB_STATE_NOTIFY) {
            const auto *state = reinterpret_cast<const xcb_xkb_state_notify_event_t *>(event);
            if (keymap_ && keymap_->group() != state->group) {
                keymap_->setGroup(state->group);
                emit keymapChanged();
            }
        }
    }
}

void X11Keyboard::reloadKeymap() {
    std::unique_ptr<XkbKeymap> fresh = XkbKeymap::fromX11(connection_, coreKeyboard_);
    if (!fresh) {
        return; // keep the one we had
    }
    const Freed state(
        xcb_xkb_get_state_reply(connection_, xcb_xkb_get_state(connection_, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (state) {
        fresh->setGroup(state->group);
    }
    keymap_ = std::move(fresh);
    numLockMask_ = findNumLockMask();
}

bool X11Keyboard::matchPosted(quint32 keycode, bool pressed) {
    for (auto it = posted_.begin(); it != posted_.end(); ++it) {
        if (it->first == keycode && it->second == pressed) {
            posted_.erase(posted_.begin(), it + 1); // earlier ones were never seen: let them go
            return true;
        }
    }
    return false;
}

quint16 X11Keyboard::findNumLockMask() {
    static constexpr quint16 fallback = 16; // Mod2, where every common layout puts Num Lock
    if (connection_ == nullptr || !keymap_) {
        return fallback;
    }
    const std::optional<quint32> numLock = keymap_->keycodeForKeysym(numLockKeysym);
    if (!numLock) {
        return fallback;
    }
    const Freed mapping(xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (!mapping) {
        return fallback;
    }
    const int perModifier = mapping->keycodes_per_modifier;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.reply);
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int slot = 0; slot < perModifier; ++slot) {
            if (codes[modifier * perModifier + slot] == *numLock) {
                return static_cast<quint16>(1U << modifier);
            }
        }
    }
    return fallback;
}

X11Keyboard::GrabResult X11Keyboard::grabKey(quint32 keycode, quint16 modifiers) {
    if (connection_ == nullptr || keycode > 255) {
        return GrabResult::failed;
    }
    const quint16 numLock = numLockMask_;
    const quint16 extras[] = {0, lockMask, numLock, static_cast<quint16>(lockMask | numLock)};
    std::vector<quint16> done;
    GrabResult result = GrabResult::grabbed;
    for (const quint16 extra : extras) {
        const quint16 mask = modifiers | extra;
        xcb_generic_error_t *error =
            xcb_request_check(connection_, xcb_grab_key_checked(connection_, 1, root_, mask, keycode,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error != nullptr) {
            result = error->error_code == badAccess ? GrabResult::taken : GrabResult::failed;
            std::free(error);
            break;
        }
        done.push_back(mask);
    }
    if (result != GrabResult::grabbed) {
        for (const quint16 mask : done) {
            xcb_ungrab_key(connection_, keycode, root_, mask);
        }
        xcb_flush(connection_);
    }
    return result;
}

void X11Keyboard::ungrabKey(quint32 keycode, quint16 modifiers) {
    if (connection_ == nullptr || keycode > 255) {
        return;
    }
    const quint16 numLock = numLockMask_;
    for (const quint16 extra : {quint16(0), lockMask, numLock, static_cast<quint16>(lockMask | numLock)}) {
        xcb_ungrab_key(connection_, keycode, root_, modifiers | extra);
    }
    if (heldGrabs_.remove(keycode)) {
        setRepeat(keycode, true);
    }
    xcb_flush(connection_);
}

std::optional<QSet<quint32>> X11Keyboard::queryKeymap() {
    if (connection_ == nullptr) {
        return std::nullopt;
    }
    const Freed reply(xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
    QMetaObject::invokeMethod(this, &X11Keyboard::readEvents, Qt::QueuedConnection);
    if (!reply) {
        return std::nullopt;
    }
    QSet<quint32> down;
    for (quint32 byte = 0; byte < 32; ++byte) {
        for (quint32 bit = 0; bit < 8; ++bit) {
            if ((reply->keys[byte] & (1U << bit)) != 0) {
                down.insert(byte * 8 + bit);
            }
        }
    }
    return down;
}

std::optional<QList<quint32>> X11Keyboard::firstKeysyms(quint32 first, quint32 count) const {
    if (connection_ == nullptr || count == 0) {
        return std::nullopt;
    }
    const Freed mapping(xcb_get_keyboard_mapping_reply(
        connection_,
        xcb_get_keyboard_mapping(connection_, static_cast<xcb_keycode_t>(first), static_cast<uint8_t>(count)),
        nullptr));
    if (!mapping) {
        return std::nullopt;
    }
    const int perKeycode = mapping->keysyms_per_keycode;
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(mapping.reply);
    if (xcb_get_keyboard_mapping_keysyms_length(mapping.reply) < static_cast<int>(count) * perKeycode) {
        return std::nullopt;
    }
    QList<quint32> result;
    result.reserve(count);
    for (quint32 index = 0; index < count; ++index) {
        // A key whose first slots are empty may still type at a later level: its first keysym is the first there.
        quint32 found = 0;
        for (int slot = 0; found == 0 && slot < perKeycode; ++slot) {
            found = symbols[index * perKeycode + slot];
        }
        result.append(found);
    }
    return result;
}

QList<quint32> X11Keyboard::spareKeycodes(bool withNeutral) const {
    QList<quint32> spare;
    if (connection_ == nullptr) {
        return spare;
    }
    const xcb_setup_t *setup = xcb_get_setup(connection_);
    const quint32 first = setup->min_keycode;
    const quint32 count = static_cast<quint32>(setup->max_keycode) - first + 1;
    const std::optional<QList<quint32>> symbols = firstKeysyms(first, count);
    if (!symbols) {
        return spare;
    }
    for (quint32 index = 0; index < count; ++index) {
        const quint32 keycode = first + index;
        if ((*symbols)[index] == 0 && !keysDown_.contains(keycode) && (withNeutral || neutral_ != keycode)) {
            spare.append(keycode);
        }
    }
    return spare;
}

std::optional<quint32> X11Keyboard::neutralKeycode() const {
    if (neutral_) {
        const std::optional<QList<quint32>> symbol = firstKeysyms(*neutral_, 1);
        if (symbol && symbol->constFirst() == 0 && !keysDown_.contains(*neutral_)) {
            return neutral_;
        }
    }
    const QList<quint32> spare = spareKeycodes(true);
    if (spare.isEmpty()) {
        neutral_.reset();
        return std::nullopt;
    }
    neutral_ = spare.constLast(); // bindKeysyms() lends from the lowest, and never this one
    return neutral_;
}

bool X11Keyboard::liftKey(quint32 keycode) {
    if (!postKey(keycode, false)) {
        return false;
    }
    lifted_.insert(keycode);
    return true;
}

int X11Keyboard::spareKeycodeCount() const {
    return static_cast<int>(spareKeycodes().size());
}

std::optional<QList<quint32>> X11Keyboard::bindKeysyms(const QList<quint32> &keysyms) {
    if (connection_ == nullptr || keysyms.isEmpty()) {
        return std::nullopt;
    }
    QList<quint32> distinct;
    for (const quint32 symbol : keysyms) {
        if (!distinct.contains(symbol)) {
            distinct.append(symbol);
        }
    }
    neutralKeycode(); // chosen before any lending, so it is never lent
    const QList<quint32> spare = spareKeycodes();
    if (distinct.size() > spare.size()) {
        return std::nullopt;
    }
    // Every level of a lent key gives the same keysym, so a held Shift or a group cannot change it.
    constexpr int perKeycode = 2;
    std::vector<xcb_keysym_t> table(static_cast<std::size_t>(distinct.size()) * perKeycode);
    for (qsizetype index = 0; index < distinct.size(); ++index) {
        table[static_cast<std::size_t>(index) * perKeycode] = distinct[index];
        table[static_cast<std::size_t>(index) * perKeycode + 1] = distinct[index];
    }
    const QList<quint32> lent = spare.first(distinct.size());
    // One mapping change per run of neighbouring key codes, each checked.
    for (const auto &[start, end] : neighbourRuns(lent)) {
        xcb_generic_error_t *error = xcb_request_check(
            connection_, xcb_change_keyboard_mapping_checked(
                             connection_, static_cast<uint8_t>(end - start), static_cast<xcb_keycode_t>(lent[start]),
                             perKeycode, table.data() + static_cast<std::size_t>(start) * perKeycode));
        if (error != nullptr) {
            std::free(error);
            for (qsizetype index = 0; index < start; ++index) {
                lent_.insert(lent[index], distinct[index]); // bound already: given back as lent ones are
            }
            restoreBinding(lent.first(start));
            return std::nullopt;
        }
    }
    for (qsizetype index = 0; index < lent.size(); ++index) {
        lent_.insert(lent[index], distinct[index]);
        setRepeat(lent[index], false);
    }
    xcb_flush(connection_);
    QList<quint32> keycodes;
    keycodes.reserve(keysyms.size());
    for (const quint32 symbol : keysyms) {
        keycodes.append(lent[distinct.indexOf(symbol)]);
    }
    return keycodes;
}

void X11Keyboard::restoreBinding(const QList<quint32> &keycodes) {
    if (connection_ == nullptr || keycodes.isEmpty()) {
        return;
    }
    QList<quint32> ours;
    for (const quint32 code : keycodes) {
        const auto found = lent_.constFind(code);
        if (found == lent_.constEnd()) {
            continue;
        }
        // A layout loaded meanwhile replaced every binding: what the key has now is not ours to clear.
        if (isBound(code, found.value())) {
            ours.append(code);
        }
        lent_.remove(code);
        setRepeat(code, true);
    }
    std::sort(ours.begin(), ours.end());
    ours.erase(std::unique(ours.begin(), ours.end()), ours.end());
    // One change per run of neighbouring key codes: a range over others would clear keys that are not ours.
    for (const auto &[start, end] : neighbourRuns(ours)) {
        const auto count = static_cast<std::size_t>(end - start);
        const std::vector<xcb_keysym_t> empty(count * 2, 0);
        xcb_change_keyboard_mapping(connection_, static_cast<uint8_t>(count), static_cast<xcb_keycode_t>(ours[start]),
                                    2, empty.data());
    }
    sync(); // given back once this returns, for every client that looks next
}

bool X11Keyboard::bindLevels(quint32 keycode, quint32 first, quint32 second) {
    if (connection_ == nullptr || !lent_.contains(keycode)) {
        return false;
    }
    const xcb_keysym_t table[] = {first, second};
    xcb_generic_error_t *error = xcb_request_check(
        connection_,
        xcb_change_keyboard_mapping_checked(connection_, 1, static_cast<xcb_keycode_t>(keycode), 2, table));
    if (error != nullptr) {
        std::free(error);
        return false;
    }
    lent_.insert(keycode, first);
    return true;
}

std::optional<std::pair<quint32, quint32>> X11Keyboard::boundLevels(quint32 keycode) const {
    if (connection_ == nullptr || keycode > 255) {
        return std::nullopt;
    }
    const Freed mapping(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, static_cast<xcb_keycode_t>(keycode), 1), nullptr));
    if (!mapping || mapping->keysyms_per_keycode < 2 || xcb_get_keyboard_mapping_keysyms_length(mapping.reply) < 2) {
        return std::nullopt;
    }
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(mapping.reply);
    return std::pair<quint32, quint32>{symbols[0], symbols[1]};
}

void X11Keyboard::restoreBindingLater(const QList<quint32> &keycodes, std::chrono::milliseconds after) {
    if (connection_ == nullptr || keycodes.isEmpty()) {
        return;
    }
    QList<std::pair<quint32, quint32>> bound; // each with the keysym it was lent, so a key lent anew stays
    for (const quint32 keycode : keycodes) {
        if (const auto found = lent_.constFind(keycode); found != lent_.constEnd()) {
            bound.append({keycode, found.value()});
        }
    }
    QTimer::singleShot(after, this, [this, bound] {
        QList<quint32> due;
        for (const auto &[keycode, keysym] : bound) {
            if (lent_.value(keycode) == keysym) {
                due.append(keycode);
            }
        }
        restoreBinding(due);
    });
}

std::optional<X11Keyboard::GroupState> X11Keyboard::groupState() {
    const std::optional<State> state = keyboardState();
    if (!state) {
        return std::nullopt;
    }
    return state->groups;
}

void X11Keyboard::lockGroup(quint32 group) {
    if (connection_ == nullptr) {
        return;
    }
    xcb_xkb_latch_lock_state(connection_, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, static_cast<uint8_t>(group), 0, 0, 0);
}

bool X11Keyboard::isBound(quint32 keycode, quint32 keysym) {
    if (keycode > 255) {
        return false;
    }
    const std::optional<QList<quint32>> symbol = firstKeysyms(keycode, 1);
    return symbol && symbol->constFirst() == keysym;
}

bool X11Keyboard::postKey(quint32 keycode, bool press) {
    return postKeys({{keycode, press}});
}

bool X11Keyboard::postKeys(const QList<std::pair<quint32, bool>> &events) {
    if (connection_ == nullptr) {
        return false;
    }
    for (const auto &[keycode, press] : events) {
        if (keycode > 255) {
            return false;
        }
    }
    for (const auto &[keycode, press] : events) {
        xcb_test_fake_input(connection_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, static_cast<uint8_t>(keycode),
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        posted_.emplace_back(keycode, press);
        if (posted_.size() > postedLimit) {
            posted_.pop_front();
        }
    }
    return xcb_flush(connection_) > 0;
}

std::optional<X11Keyboard::State> X11Keyboard::keyboardState() {
    if (connection_ == nullptr) {
        return std::nullopt;
    }
    const Freed state(
        xcb_xkb_get_state_reply(connection_, xcb_xkb_get_state(connection_, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    QMetaObject::invokeMethod(this, &X11Keyboard::readEvents, Qt::QueuedConnection);
    if (!state) {
        return std::nullopt;
    }
    return State{static_cast<quint16>(state->lockedMods), GroupState{state->group, state->lockedGroup}};
}

std::optional<quint16> X11Keyboard::lockedModifiers() {
    const std::optional<State> state = keyboardState();
    if (!state) {
        return std::nullopt;
    }
    return state->lockedModifiers;
}

bool X11Keyboard::sync() {
    if (connection_ == nullptr) {
        return false;
    }
    const Freed reply(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    QMetaObject::invokeMethod(this, &X11Keyboard::readEvents, Qt::QueuedConnection);
    return reply && xcb_connection_has_error(connection_) == 0;
}

std::optional<qint64> X11Keyboard::activeWindowOwner() {
    if (connection_ == nullptr) {
        return std::nullopt;
    }
    if (activeWindowAtom_ == XCB_ATOM_NONE || pidAtom_ == XCB_ATOM_NONE) {
        activeWindowAtom_ = internAtom(connection_, "_NET_ACTIVE_WINDOW");
        pidAtom_ = internAtom(connection_, "_NET_WM_PID");
    }
    const xcb_atom_t active = activeWindowAtom_;
    const xcb_atom_t pid = pidAtom_;
    QMetaObject::invokeMethod(this, &X11Keyboard::readEvents, Qt::QueuedConnection);
    const std::optional<quint32> window = cardinalProperty(connection_, root_, active, XCB_ATOM_WINDOW);
    if (!window || *window == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    if (const std::optional<quint32> process = cardinalProperty(connection_, *window, pid, XCB_ATOM_CARDINAL)) {
        return static_cast<qint64>(*process);
    }
    return static_cast<qint64>(*window);
}

void X11Keyboard::finishGrab(quint32 keycode, double time) {
    heldGrabs_.remove(keycode);
    setRepeat(keycode, true);
    xcb_flush(connection_);
    emit grabbedKey(keycode, 0, false, time);
}

void X11Keyboard::setRepeat(quint32 keycode, bool on) {
    if (on) {
        if (!repeatOff_.remove(keycode)) {
            return; // it did not repeat before either
        }
    } else {
        const Freed control(
            xcb_get_keyboard_control_reply(connection_, xcb_get_keyboard_control(connection_), nullptr));
        if (!control || control->global_auto_repeat == XCB_AUTO_REPEAT_MODE_OFF ||
            (control->auto_repeats[keycode / 8] & (1U << (keycode % 8))) == 0) {
            return;
        }
        repeatOff_.insert(keycode);
    }
    const uint32_t values[] = {keycode, on ? uint32_t{XCB_AUTO_REPEAT_MODE_ON} : uint32_t{XCB_AUTO_REPEAT_MODE_OFF}};
    xcb_change_keyboard_control(connection_, XCB_KB_KEY | XCB_KB_AUTO_REPEAT_MODE, values);
}

bool X11Keyboard::keyboardGrabbedByOther() {
    if (connection_ == nullptr) {
        return false;
    }
    const Freed reply(xcb_grab_keyboard_reply(
        connection_,
        xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    QMetaObject::invokeMethod(this, &X11Keyboard::readEvents, Qt::QueuedConnection);
    if (!reply) {
        return false;
    }
    if (reply->status == XCB_GRAB_STATUS_SUCCESS) {
        // Let go at once, and wait until the server has: the prompt that wants the keyboard next must
        // not find it ours.
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        sync();
        return false;
    }
    return reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

} // namespace tarnwick::platform

#include "moc_X11Keyboard.cpp"
