#include "platform/DisplayPower.h"

#include <QByteArray>
#include <QtGlobal>

#include <xcb/dpms.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xproto.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <poll.h>
#include <thread>

namespace tarnwick::platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr auto connectWait = std::chrono::milliseconds(300);
constexpr auto replyWait = std::chrono::milliseconds(300);
constexpr auto retryInterval = std::chrono::seconds(10);

// A connection made on a worker thread (xcb_connect blocks on the server); a worker whose caller has gone away
// closes what it made.
struct ConnectAttempt {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
};

void connectToDisplay(const std::shared_ptr<ConnectAttempt> &attempt, const QByteArray &display) {
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(display.constData(), &screenNumber);
    xcb_window_t root = XCB_WINDOW_NONE;
    if (xcb_connection_has_error(connection) == 0) {
        // Asked here, so the main thread never waits for the extension query.
        xcb_prefetch_extension_data(connection, &xcb_dpms_id);
        xcb_get_extension_data(connection, &xcb_dpms_id);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int index = 0; screens.rem > 0; ++index, xcb_screen_next(&screens)) {
            if (index == screenNumber) {
                root = screens.data->root;
                break;
            }
        }
    }
    if (root == XCB_WINDOW_NONE) {
        xcb_disconnect(connection); // also frees a connection that failed to open
        connection = nullptr;
    }
    const std::lock_guard lock(attempt->mutex);
    if (attempt->abandoned) {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
    } else {
        attempt->connection = connection;
        attempt->root = root;
    }
    attempt->done = true;
    attempt->finished.notify_all();
}

} // namespace

struct DisplayPower::State {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    std::shared_ptr<ConnectAttempt> attempt;
    std::optional<SteadyClock::time_point> failedAt;

    State() = default;
    State(const State &) = delete;
    State &operator=(const State &) = delete;
    ~State() {
        if (attempt) {
            const std::lock_guard lock(attempt->mutex);
            attempt->abandoned = true;
        }
        disconnect();
    }

    void disconnect() {
        if (connection != nullptr) {
            xcb_disconnect(connection);
            connection = nullptr;
            root = XCB_WINDOW_NONE;
        }
    }

    void fail() {
        disconnect();
        failedAt = SteadyClock::now();
    }

    bool connect() {
        if (connection != nullptr) {
            return true;
        }
        auto wait = std::chrono::milliseconds(0);
        if (!attempt) {
            const QByteArray display = qgetenv("DISPLAY");
            if (display.isEmpty() || (failedAt && SteadyClock::now() - *failedAt < retryInterval)) {
                return false;
            }
            attempt = std::make_shared<ConnectAttempt>();
            std::thread(connectToDisplay, attempt, display).detach();
            wait = connectWait;
        }
        std::unique_lock lock(attempt->mutex);
        if (!attempt->finished.wait_for(lock, wait, [this] { return attempt->done; })) {
            return false; // still connecting: the next call looks again
        }
        connection = attempt->connection;
        root = attempt->root;
        lock.unlock();
        attempt.reset();
        if (connection == nullptr) {
            failedAt = SteadyClock::now();
            return false;
        }
        return true;
    }

    // The reply to `sequence`, waited for at most replyWait; null after an X error, a broken connection or the
    // time-out (the connection is dropped for the last two). The caller frees the reply.
    void *reply(unsigned int sequence) {
        if (xcb_flush(connection) <= 0) {
            fail();
            return nullptr;
        }
        const auto deadline = SteadyClock::now() + replyWait;
        while (true) {
            void *answer = nullptr;
            xcb_generic_error_t *error = nullptr;
            if (xcb_poll_for_reply(connection, sequence, &answer, &error) != 0) {
                std::free(error);
                return answer; // null for an X error: the request is not supported here
            }
            if (xcb_connection_has_error(connection) != 0) {
                fail();
                return nullptr;
            }
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
            if (remaining <= 0) {
                xcb_discard_reply(connection, sequence);
                fail();
                return nullptr;
            }
            pollfd descriptor = {xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&descriptor, 1, static_cast<int>(remaining));
        }
    }

    // An atom that already exists on the server; none when nobody made it.
    xcb_atom_t existingAtom(const char *name) {
        if (connection == nullptr) {
            return XCB_ATOM_NONE;
        }
        const auto cookie = xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name);
        auto *answer = static_cast<xcb_intern_atom_reply_t *>(reply(cookie.sequence));
        const xcb_atom_t atom = answer != nullptr ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(answer);
        return atom;
    }
};

DisplayPower::DisplayPower()
    : state_(std::make_unique<State>()) {}

DisplayPower::~DisplayPower() = default;

bool DisplayPower::displaysAsleep() {
    if (!state_->connect()) {
        return false;
    }
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(state_->connection, &xcb_dpms_id);
    if (extension == nullptr || extension->present == 0) {
        return false;
    }
    const xcb_dpms_info_cookie_t cookie = xcb_dpms_info(state_->connection);
    auto *info = static_cast<xcb_dpms_info_reply_t *>(state_->reply(cookie.sequence));
    const bool asleep = info != nullptr && info->state != 0 && info->power_level != XCB_DPMS_DPMS_MODE_ON;
    std::free(info);
    return asleep;
}

bool DisplayPower::screenSaverBlanked() {
    if (!state_->connect()) {
        return false;
    }
    const xcb_atom_t status = state_->existingAtom("_SCREENSAVER_STATUS");
    if (status == XCB_ATOM_NONE || state_->connection == nullptr) {
        return false;
    }
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(state_->connection, 0, state_->root, status, XCB_ATOM_INTEGER, 0, 3);
    auto *property = static_cast<xcb_get_property_reply_t *>(state_->reply(cookie.sequence));
    if (property == nullptr) {
        return false;
    }
    xcb_atom_t first = XCB_ATOM_NONE;
    if (property->format == 32 && xcb_get_property_value_length(property) >= 4) {
        std::memcpy(&first, xcb_get_property_value(property), sizeof first);
    }
    std::free(property);
    if (first == XCB_ATOM_NONE || state_->connection == nullptr) {
        return false; // 0 while XScreenSaver is not blanking
    }
    return first == state_->existingAtom("BLANK") || first == state_->existingAtom("LOCK");
}

bool DisplayPower::screenSaverDaemonRuns() {
    if (!state_->connect()) {
        return false;
    }
    const xcb_atom_t version = state_->existingAtom("_SCREENSAVER_VERSION");
    if (version == XCB_ATOM_NONE || state_->connection == nullptr) {
        return false;
    }
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(state_->connection, 0, state_->root, version, XCB_ATOM_ANY, 0, 16);
    auto *property = static_cast<xcb_get_property_reply_t *>(state_->reply(cookie.sequence));
    if (property == nullptr) {
        return false;
    }
    const bool present = property->type != XCB_ATOM_NONE;
    std::free(property);
    return present;
}

} // namespace tarnwick::platform
