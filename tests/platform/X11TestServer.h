#pragma once

// An X server of the test's own and a second client on it that acts as the user and the other
// applications: it presses keys through XTest, grabs keys and the keyboard, and shows a window that
// is the active one and records what its key presses type through xkbcommon.

#include "Xvfb.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextBoundaryFinder>

#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace tarnwick::test {

class X11TestClient {
public:
    explicit X11TestClient(const QByteArray &display) {
        int screenNumber = 0;
        connection_ = xcb_connect(display.constData(), &screenNumber);
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        root_ = screens.data->root;
        uint8_t firstEvent = 0;
        if (xkb_x11_setup_xkb_extension(connection_, 1, 0, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                        &firstEvent, nullptr) != 1) {
            return;
        }
        xkbFirstEvent_ = firstEvent;
        device_ = xkb_x11_get_core_keyboard_device_id(connection_);
        context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        const uint16_t parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
        xcb_xkb_select_events_details_t details{};
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        xcb_xkb_select_events_aux(connection_, static_cast<xcb_xkb_device_spec_t>(device_), events, 0, 0, parts, parts,
                                  &details);
        reloadKeymap();
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { pump(); });
        ok_ = sync();
    }
    ~X11TestClient() {
        notifier_.reset();
        if (state_ != nullptr) {
            xkb_state_unref(state_);
        }
        if (keymap_ != nullptr) {
            xkb_keymap_unref(keymap_);
        }
        if (context_ != nullptr) {
            xkb_context_unref(context_);
        }
        xcb_disconnect(connection_);
    }
    X11TestClient(const X11TestClient &) = delete;
    X11TestClient &operator=(const X11TestClient &) = delete;

    bool isOk() const { return ok_; }
    xcb_connection_t *connection() const { return connection_; }

    bool sync() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        pump();
        return xcb_connection_has_error(connection_) == 0;
    }

    // From now on the keys below come from the slave keyboard named `name` (Xvfb's own is "Xvfb keyboard"), as a
    // real keyboard's do, and no longer from the XTest device that applications post through: the server then
    // switches the core keyboard between the two devices as their keys alternate, and tells every client. False
    // when there is no such device.
    bool pressOnDevice(const QByteArray &name) {
        const xcb_query_extension_reply_t *input = xcb_get_extension_data(connection_, &xcb_input_id);
        if (input == nullptr || input->present == 0) {
            return false;
        }
        xcb_input_xi_query_device_reply_t *devices = xcb_input_xi_query_device_reply(
            connection_, xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL), nullptr);
        if (devices == nullptr) {
            return false;
        }
        for (auto it = xcb_input_xi_query_device_infos_iterator(devices); it.rem > 0;
             xcb_input_xi_device_info_next(&it)) {
            const QByteArray found(xcb_input_xi_device_info_name(it.data),
                                   xcb_input_xi_device_info_name_length(it.data));
            if (found == name && it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD && it.data->deviceid < 128) {
                keyboardDevice_ = static_cast<uint8_t>(it.data->deviceid);
                // The first XInput 1 event is DeviceValuator; DeviceKeyPress and DeviceKeyRelease follow it.
                deviceKeyPress_ = static_cast<uint8_t>(input->first_event + 1);
            }
        }
        std::free(devices);
        return keyboardDevice_ != 0;
    }

    // What a user's keyboard does, through XTest.
    void press(uint8_t keycode) { fake(XCB_KEY_PRESS, keycode); }
    void release(uint8_t keycode) { fake(XCB_KEY_RELEASE, keycode); }
    void click(uint8_t button) {
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

    // The user's layout switch: locks `group` of the keymap.
    void lockGroup(uint8_t group) {
        xcb_xkb_latch_lock_state(connection_, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0);
        sync();
    }
    // The group locked now.
    std::optional<uint8_t> lockedGroup() {
        xcb_xkb_get_state_reply_t *state =
            xcb_xkb_get_state_reply(connection_, xcb_xkb_get_state(connection_, XCB_XKB_ID_USE_CORE_KBD), nullptr);
        std::optional<uint8_t> group;
        if (state != nullptr) {
            group = state->lockedGroup;
        }
        std::free(state);
        return group;
    }

    // Another application's global shortcut.
    bool grabKey(uint8_t keycode, uint16_t modifiers) {
        xcb_generic_error_t *error =
            xcb_request_check(connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, keycode,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
    // A password prompt holding the keyboard.
    bool grabKeyboard() {
        xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(
            connection_,
            xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool grabbed = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        return grabbed;
    }
    void ungrabKeyboard() {
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        sync();
    }

    // A window that takes the focus, is the active one (as a window manager would say) and carries
    // `pid` as _NET_WM_PID (none: no such property).
    xcb_window_t showWindow(std::optional<uint32_t> pid = static_cast<uint32_t>(::getpid())) {
        window_ = xcb_generate_id(connection_);
        const uint32_t mask[] = {XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, mask);
        if (pid) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                                1, &*pid);
        }
        xcb_map_window(connection_, window_);
        sync();
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        setActiveWindow(window_);
        return window_;
    }
    void setActiveWindow(xcb_window_t window) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32,
                            1, &window);
        sync();
    }

    // What the window's key presses typed, BackSpace removing the last character.
    const QString &typed() const { return typed_; }
    // Each key press with Control held, as "Ctrl+" and its keysym's text.
    const QStringList &controlKeys() const { return controlKeys_; }

    // Whether the server repeats `keycode` while it is held.
    bool repeats(uint8_t keycode) {
        xcb_get_keyboard_control_reply_t *reply =
            xcb_get_keyboard_control_reply(connection_, xcb_get_keyboard_control(connection_), nullptr);
        const bool on = reply != nullptr && (reply->auto_repeats[keycode / 8] & (1U << (keycode % 8))) != 0;
        std::free(reply);
        return on;
    }

    // The core keyboard mapping, to see that lent key codes were given back.
    std::vector<xcb_keysym_t> keyboardMapping() {
        const xcb_setup_t *setup = xcb_get_setup(connection_);
        const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
        std::vector<xcb_keysym_t> symbols;
        if (reply != nullptr) {
            const xcb_keysym_t *data = xcb_get_keyboard_mapping_keysyms(reply);
            symbols.assign(data, data + xcb_get_keyboard_mapping_keysyms_length(reply));
        }
        std::free(reply);
        return symbols;
    }

    // Whether the window reads its events as they come. One that does not is a stopped or busy application: the
    // server keeps its events queued, and it translates them with the keyboard map of the moment it reads them.
    void setReading(bool reading) {
        reading_ = reading;
        notifier_->setEnabled(reading);
        pump();
    }

    void pump() {
        if (!reading_) {
            return;
        }
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
            handle(event);
            std::free(event);
        }
    }

private:
    void fake(uint8_t type, uint8_t keycode) {
        if (keyboardDevice_ != 0 && (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)) {
            const auto deviceType = static_cast<uint8_t>(deviceKeyPress_ + (type == XCB_KEY_PRESS ? 0 : 1));
            xcb_test_fake_input(connection_, deviceType, keycode, XCB_CURRENT_TIME, root_, 0, 0, keyboardDevice_);
        } else {
            xcb_test_fake_input(connection_, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        sync();
    }

    xcb_atom_t atom(const char *name) {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, strlen(name), name), nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    }

    void reloadKeymap() {
        xkb_keymap *keymap =
            xkb_x11_keymap_new_from_device(context_, connection_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap == nullptr) {
            return;
        }
        if (state_ != nullptr) {
            xkb_state_unref(state_);
        }
        if (keymap_ != nullptr) {
            xkb_keymap_unref(keymap_);
        }
        keymap_ = keymap;
        state_ = xkb_state_new(keymap_);
    }

    void handle(xcb_generic_event_t *event) {
        const uint8_t type = event->response_type & 0x7f;
        if (xkbFirstEvent_ != 0 && type == xkbFirstEvent_) {
            reloadKeymap();
            return;
        }
        if (type != XCB_KEY_PRESS || state_ == nullptr) {
            return;
        }
        const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
        // The modifiers the server says are down, and its group (bits 13 and 14 for a client of XKB).
        xkb_state_update_mask(state_, key->state & 0xff, 0, 0, 0, 0, (key->state >> 13) & 3);
        const xkb_keysym_t symbol = xkb_state_key_get_one_sym(state_, key->detail);
        if ((key->state & XCB_MOD_MASK_CONTROL) != 0) {
            char name[64] = {};
            xkb_keysym_to_utf8(
                xkb_keymap_key_get_syms_by_level(keymap_, key->detail, 0, 0, &levelOne_) > 0 ? levelOne_[0] : symbol,
                name, sizeof(name));
            if (name[0] != 0) { // modifiers pressed after Control type nothing
                controlKeys_.append(QStringLiteral("Ctrl+") + QString::fromUtf8(name));
            }
            return;
        }
        if (symbol == XKB_KEY_BackSpace) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, typed_);
            finder.toEnd();
            const qsizetype last = finder.toPreviousBoundary();
            typed_.truncate(last < 0 ? 0 : last);
            return;
        }
        char text[64] = {};
        const int length = xkb_state_key_get_utf8(state_, key->detail, text, sizeof(text));
        if (length > 0) {
            typed_ += QString::fromUtf8(text, length);
        }
    }

    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    uint8_t xkbFirstEvent_ = 0;
    int32_t device_ = -1;
    xkb_context *context_ = nullptr;
    xkb_keymap *keymap_ = nullptr;
    xkb_state *state_ = nullptr;
    const xkb_keysym_t *levelOne_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    QString typed_;
    QStringList controlKeys_;
    bool ok_ = false;
    bool reading_ = true;
    uint8_t keyboardDevice_ = 0;
    uint8_t deviceKeyPress_ = 0;
};

} // namespace tarnwick::test
