#include "platform/IdleTime.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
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
#include <utility>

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

// One D-Bus form of the idle time: a method without arguments answering an unsigned count of
// milliseconds.
struct BusSource {
    QString service;
    QString path;
    QString interface;
    QString method;
    std::optional<SteadyClock::time_point> failedAt;

    std::optional<double> query(const QDBusConnection &bus, std::chrono::milliseconds timeout) {
        if (failedAt && SteadyClock::now() - *failedAt < retryInterval) {
            return std::nullopt;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setAutoStartService(false); // an idle monitor that is not running is not one to start
        const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(timeout.count()));
        if (reply.type() != QDBusMessage::ReplyMessage) {
            // No owner, no such method, not supported here: an immediate answer, asked again next time.
            // A call that ran out of time may hang again: leave the source out for a while.
            if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
                failedAt = SteadyClock::now();
            }
            return std::nullopt;
        }
        if (reply.arguments().size() != 1) {
            return std::nullopt;
        }
        const QVariant answer = reply.arguments().constFirst();
        qulonglong milliseconds = 0;
        switch (answer.metaType().id()) {
        case QMetaType::ULongLong:
            milliseconds = answer.toULongLong();
            break;
        case QMetaType::UInt:
            milliseconds = answer.toUInt();
            break;
        default:
            return std::nullopt; // not the form these interfaces have
        }
        return static_cast<double>(milliseconds) / 1000.0;
    }
};

struct X11Source {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    std::shared_ptr<ConnectAttempt> attempt;
    std::optional<SteadyClock::time_point> failedAt;

    X11Source() = default;
    X11Source(const X11Source &) = delete;
    X11Source &operator=(const X11Source &) = delete;
    ~X11Source() {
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

} // namespace

struct IdleTime::State {
    X11Source x11;
    std::optional<QDBusConnection> bus; // the session bus unless one was given; taken on first use
    std::chrono::milliseconds callTimeout = defaultCallTimeout;
    BusSource mutter{QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                     QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                     QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"), std::nullopt};
    BusSource screenSaver{QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                          QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime"),
                          std::nullopt};

    std::optional<double> fromBus() {
        if (!bus) {
            bus = QDBusConnection::sessionBus();
        }
        if (!bus->isConnected()) {
            return std::nullopt;
        }
        if (std::optional<double> seconds = mutter.query(*bus, callTimeout)) {
            return seconds;
        }
        return screenSaver.query(*bus, callTimeout);
    }
};

IdleTime::IdleTime()
    : state_(std::make_unique<State>()) {}

IdleTime::IdleTime(const QDBusConnection &bus, std::chrono::milliseconds callTimeout)
    : state_(std::make_unique<State>()) {
    state_->bus = bus;
    state_->callTimeout = callTimeout;
}

IdleTime::~IdleTime() = default;

std::optional<double> IdleTime::secondsSinceLastInput() {
    if (state_->x11.connect()) {
        if (std::optional<double> seconds = state_->x11.query()) {
            return seconds;
        }
    }
    return state_->fromBus();
}

} // namespace tarnwick::platform
