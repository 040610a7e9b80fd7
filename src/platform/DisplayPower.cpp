#include "platform/DisplayPower.h"

#include "platform/X11WorkerConnection.h"

#include <xcb/dpms.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>
#include <cstring>

namespace tarnwick::platform {

struct DisplayPower::State {
    // The DPMS extension's data is asked on the connecting worker, so no caller waits for it.
    X11WorkerConnection x11{&xcb_dpms_id, false};

    // An atom that already exists on the server; none when nobody made it.
    xcb_atom_t existingAtom(const char *name) {
        if (x11.connection() == nullptr) {
            return XCB_ATOM_NONE;
        }
        const auto cookie = xcb_intern_atom(x11.connection(), 1, static_cast<uint16_t>(std::strlen(name)), name);
        auto *answer = static_cast<xcb_intern_atom_reply_t *>(x11.reply(cookie.sequence));
        const xcb_atom_t atom = answer != nullptr ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(answer);
        return atom;
    }
};

DisplayPower::DisplayPower()
    : state_(std::make_unique<State>()) {}

DisplayPower::~DisplayPower() = default;

bool DisplayPower::displaysAsleep() {
    if (!state_->x11.connect()) {
        return false;
    }
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(state_->x11.connection(), &xcb_dpms_id);
    if (extension == nullptr || extension->present == 0) {
        return false;
    }
    const xcb_dpms_info_cookie_t cookie = xcb_dpms_info(state_->x11.connection());
    auto *info = static_cast<xcb_dpms_info_reply_t *>(state_->x11.reply(cookie.sequence));
    const bool asleep = info != nullptr && info->state != 0 && info->power_level != XCB_DPMS_DPMS_MODE_ON;
    std::free(info);
    return asleep;
}

bool DisplayPower::screenSaverBlanked() {
    if (!state_->x11.connect()) {
        return false;
    }
    const xcb_atom_t status = state_->existingAtom("_SCREENSAVER_STATUS");
    if (status == XCB_ATOM_NONE || state_->x11.connection() == nullptr) {
        return false;
    }
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(state_->x11.connection(), 0, state_->x11.root(), status, XCB_ATOM_INTEGER, 0, 3);
    auto *property = static_cast<xcb_get_property_reply_t *>(state_->x11.reply(cookie.sequence));
    if (property == nullptr) {
        return false;
    }
    xcb_atom_t first = XCB_ATOM_NONE;
    if (property->format == 32 && xcb_get_property_value_length(property) >= 4) {
        std::memcpy(&first, xcb_get_property_value(property), sizeof first);
    }
    std::free(property);
    if (first == XCB_ATOM_NONE || state_->x11.connection() == nullptr) {
        return false; // 0 while XScreenSaver is not blanking
    }
    return first == state_->existingAtom("BLANK") || first == state_->existingAtom("LOCK");
}

bool DisplayPower::screenSaverDaemonRuns() {
    if (!state_->x11.connect()) {
        return false;
    }
    const xcb_atom_t version = state_->existingAtom("_SCREENSAVER_VERSION");
    if (version == XCB_ATOM_NONE || state_->x11.connection() == nullptr) {
        return false;
    }
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(state_->x11.connection(), 0, state_->x11.root(), version, XCB_ATOM_ANY, 0, 16);
    auto *property = static_cast<xcb_get_property_reply_t *>(state_->x11.reply(cookie.sequence));
    if (property == nullptr) {
        return false;
    }
    const bool present = property->type != XCB_ATOM_NONE;
    std::free(property);
    return present;
}

} // namespace tarnwick::platform
