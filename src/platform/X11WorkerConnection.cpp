/*
 * Opens an X connection on a detached thread and collects replies by polling against a deadline.
 * connect() starts an Attempt, shared with the thread, and then or on a later call moves its
 * result into connection_ and root_, which this object owns from there on. reply() works on that
 * connection without checking for null, so connect() must have returned true first. When the
 * connection breaks or a reply is late, fail() closes it and notes the time, which holds back the
 * next attempt.
 */
#include "platform/X11WorkerConnection.h"

#include <QByteArray>
#include <QtGlobal>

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

} // namespace

// Held through a shared_ptr by both the object and the thread, so it outlives whichever lets go
// first. The mutex guards the fields below it.
struct X11WorkerConnection::Attempt {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;

    static void run(const std::shared_ptr<Attempt> &attempt, const QByteArray &display, xcb_extension_t *extension,
                    bool needsExtension) {
        int screenNumber = 0;
        xcb_connection_t *connection = xcb_connect(display.constData(), &screenNumber);
        xcb_window_t root = XCB_WINDOW_NONE;
        if (xcb_connection_has_error(connection) == 0) {
            // Asked here, so the caller never waits for the extension query.
            const xcb_query_extension_reply_t *data =
                extension != nullptr ? xcb_get_extension_data(connection, extension) : nullptr;
            if (!needsExtension || (data != nullptr && data->present != 0)) {
                xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
                // DISPLAY may name a screen: for ":0.1" screenNumber is 1 and the loop stops at
                // the second root.
                for (int index = 0; screens.rem > 0; ++index, xcb_screen_next(&screens)) {
                    if (index == screenNumber) {
                        root = screens.data->root;
                        break;
                    }
                }
            }
        }
        // One test covers a failed open, a required extension that is absent and a screen number
        // the server does not have, since root is set only when all three went well.
        if (root == XCB_WINDOW_NONE) {
            xcb_disconnect(connection); // also frees a connection that failed to open
            connection = nullptr;
        }
        const std::lock_guard lock(attempt->mutex);
        // The destructor sets abandoned under the same mutex; a connection finished after that has
        // no one to collect it and is closed here.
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
};

X11WorkerConnection::X11WorkerConnection(xcb_extension_t *extension, bool needsExtension)
    : extension_(extension)
    , needsExtension_(needsExtension) {}

X11WorkerConnection::~X11WorkerConnection() {
    if (attempt_) {
        const std::lock_guard lock(attempt_->mutex);
        attempt_->abandoned = true;
    }
    disconnect();
}

void X11WorkerConnection::disconnect() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        root_ = XCB_WINDOW_NONE;
    }
}

void X11WorkerConnection::fail() {
    disconnect();
    failedBefore_ = true;
    failedAt_ = SteadyClock::now();
}

bool X11WorkerConnection::connect() {
    if (connection_ != nullptr) {
        return true;
    }
    // Only the call that starts an attempt waits for it. A later call that finds one under way
    // just looks at done and returns at once.
    auto wait = std::chrono::milliseconds(0);
    if (!attempt_) {
        const QByteArray display = qgetenv("DISPLAY");
        // After a failure at 100 s, calls return false without starting a thread until 110 s.
        if (display.isEmpty() || (failedBefore_ && SteadyClock::now() - failedAt_ < retryInterval)) {
            return false;
        }
        attempt_ = std::make_shared<Attempt>();
        std::thread(Attempt::run, attempt_, display, extension_, needsExtension_).detach();
        wait = connectWait;
    }
    std::unique_lock lock(attempt_->mutex);
    if (!attempt_->finished.wait_for(lock, wait, [this] { return attempt_->done; })) {
        return false; // still connecting: the next call looks again
    }
    connection_ = attempt_->connection;
    root_ = attempt_->root;
    // Unlocked before the reset, which may drop the last reference and destroy the mutex.
    lock.unlock();
    attempt_.reset();
    if (connection_ == nullptr) {
        failedBefore_ = true;
        failedAt_ = SteadyClock::now();
        return false;
    }
    return true;
}

void *X11WorkerConnection::reply(unsigned int sequence) {
    // Requests sit in xcb's output buffer until flushed; unsent, the one awaited here could run
    // into the deadline unanswered.
    if (xcb_flush(connection_) <= 0) {
        fail();
        return nullptr;
    }
    const auto deadline = SteadyClock::now() + replyWait;
    while (true) {
        void *answer = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (xcb_poll_for_reply(connection_, sequence, &answer, &error) != 0) {
            std::free(error);
            return answer; // null for an X error: the request is not supported here
        }
        if (xcb_connection_has_error(connection_) != 0) {
            fail();
            return nullptr;
        }
        // Rounded up, so 0.4 ms left still polls for 1 ms instead of counting as expired.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (remaining <= 0) {
            // A server this slow is not one to keep asking; a later call connects afresh.
            xcb_discard_reply(connection_, sequence);
            fail();
            return nullptr;
        }
        // Any input wakes the poll, an event or another request's reply included, so its result is
        // ignored and the loop looks again, with the deadline unchanged.
        pollfd descriptor = {xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(remaining));
    }
}

} // namespace tarnwick::platform
