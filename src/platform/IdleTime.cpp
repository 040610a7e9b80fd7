#include "platform/IdleTime.h"

#include "platform/DisplaySession.h"
#include "platform/X11WorkerConnection.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <utility>

namespace tarnwick::platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr auto retryInterval = std::chrono::seconds(10);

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

// The X server's idle time through the screensaver extension, which a server must have to count.
struct X11Source {
    X11WorkerConnection x11{&xcb_screensaver_id, true};

    bool connect() { return x11.connect(); }

    std::optional<double> query() {
        const xcb_screensaver_query_info_cookie_t cookie = xcb_screensaver_query_info(x11.connection(), x11.root());
        auto *info = static_cast<xcb_screensaver_query_info_reply_t *>(x11.reply(cookie.sequence));
        if (info == nullptr) {
            x11.fail(); // an X error, a broken connection or a server too slow to keep asking
            return std::nullopt;
        }
        const double seconds = static_cast<double>(info->ms_since_user_input) / 1000.0;
        std::free(info);
        return seconds;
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
    // XWayland's counter sees input to X11 clients only: in a Wayland session the compositor is asked.
    if (DisplaySession::currentKind() != DisplaySession::Kind::wayland && state_->x11.connect()) {
        if (std::optional<double> seconds = state_->x11.query()) {
            return seconds;
        }
    }
    return state_->fromBus();
}

} // namespace tarnwick::platform
