#include "platform/IdleTime.h"

#include <QByteArray>
#include <QtGlobal>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <thread>

namespace tarnwick::platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr auto connectWait = std::chrono::milliseconds(300);
constexpr auto replyWait = std::chrono::milliseconds(300);
constexpr auto retryInterval = std::chrono::seconds(10);

// A connection made on a worker thread. xcb_connect and the extension query block on the server, so
// they run there; the caller waits a bounded time and takes the connection once it is made. A worker
// whose caller has gone away (abandoned) closes what it made.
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
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_screensaver_id);
        if (extension != nullptr && extension->present != 0) {
            xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
            for (int index = 0; screens.rem > 0; ++index, xcb_screen_next(&screens)) {
                if (index == screenNumber) {
                    root = screens.data->root;
                    break;
                }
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

struct IdleTime::State {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    std::shared_ptr<ConnectAttempt> attempt;
    std::optional<SteadyClock::time_point> failedAt;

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

    // Makes sure a connection exists, waiting at most connectWait for one being made.
    bool connect() {
        if (connection != nullptr) {
            return true;
        }
        auto wait = std::chrono::milliseconds(0);
        if (!attempt) {
            const QByteArray display = qgetenv("DISPLAY");
            if (display.isEmpty()) {
                return false;
            }
            if (failedAt && SteadyClock::now() - *failedAt < retryInterval) {
                return false;
            }
            attempt = std::make_shared<ConnectAttempt>();
            std::thread(connectToDisplay, attempt, display).detach();
            wait = connectWait;
        }
        std::unique_lock lock(attempt->mutex);
        if (!attempt->finished.wait_for(lock, wait, [this] { return attempt->done; })) {
            return false; // still connecting: unknown for now, the next call looks again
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

    std::optional<double> query() {
        const xcb_screensaver_query_info_cookie_t cookie = xcb_screensaver_query_info(connection, root);
        if (xcb_flush(connection) <= 0) {
            fail();
            return std::nullopt;
        }
        const auto deadline = SteadyClock::now() + replyWait;
        while (true) {
            void *reply = nullptr;
            xcb_generic_error_t *error = nullptr;
            if (xcb_poll_for_reply(connection, cookie.sequence, &reply, &error) != 0) {
                std::free(error);
                if (reply == nullptr) {
                    fail(); // an X error or a broken connection
                    return std::nullopt;
                }
                const auto *info = static_cast<xcb_screensaver_query_info_reply_t *>(reply);
                const double seconds = static_cast<double>(info->ms_since_user_input) / 1000.0;
                std::free(reply);
                return seconds;
            }
            if (xcb_connection_has_error(connection) != 0) {
                fail();
                return std::nullopt;
            }
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
            if (remaining <= 0) {
                // A server this slow is not one to keep asking; a later call connects afresh.
                xcb_discard_reply(connection, cookie.sequence);
                fail();
                return std::nullopt;
            }
            pollfd descriptor = {xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&descriptor, 1, static_cast<int>(remaining));
        }
    }
};

IdleTime::IdleTime()
    : state_(std::make_unique<State>()) {}

IdleTime::~IdleTime() = default;

std::optional<double> IdleTime::secondsSinceLastInput() {
    if (!state_->connect()) {
        return std::nullopt;
    }
    return state_->query();
}

} // namespace tarnwick::platform
