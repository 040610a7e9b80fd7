#include "platform/WaylandSeat.h"

#include <QList>
#include <QtGlobal>

#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <poll.h>

namespace tarnwick::platform {

namespace {

constexpr std::chrono::milliseconds startupProbeTimeout{1000};

// The input method that is Qt's Wayland text input itself: without a seat it crashes like Qt's own default there.
constexpr char waylandTextInput[] = "wayland";

struct Listing {
    bool seat = false;
    bool done = false;
};

void onGlobal(void *data, wl_registry *, uint32_t, const char *interfaceName, uint32_t) {
    if (std::strcmp(interfaceName, wl_seat_interface.name) == 0)
        static_cast<Listing *>(data)->seat = true;
}

void onGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

void onSyncDone(void *data, wl_callback *, uint32_t) {
    static_cast<Listing *>(data)->done = true;
}

const wl_callback_listener syncListener{onSyncDone};

// Reads and dispatches until the listing is done, the connection fails or the deadline passes.
bool readUntilDone(wl_display *display, Listing &listing, std::chrono::steady_clock::time_point deadline) {
    const int fd = wl_display_get_fd(display);
    while (!listing.done) {
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0)
                return false;
            if (listing.done)
                return true;
        }
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            wl_display_cancel_read(display);
            return false;
        }
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(left.count()));
        if (ready <= 0) {
            wl_display_cancel_read(display);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                continue; // the deadline is looked at above
            return false;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            return false;
    }
    return true;
}

bool mayRunOnWayland(const DisplaySession::Environment &environment, const QByteArray &platform) {
    const QByteArray asked = !platform.isEmpty() ? platform : environment.qpaPlatform;
    if (asked.isEmpty())
        return DisplaySession::kind(environment) == DisplaySession::Kind::wayland;
    const QList<QByteArray> plugins = asked.split(';');
    for (const QByteArray &plugin : plugins) {
        // "wayland" and its variants ("wayland-egl", "wayland-brcm"), options after a colon.
        if (plugin.trimmed().startsWith("wayland"))
            return true;
    }
    return false;
}

} // namespace

std::optional<bool> WaylandSeat::offersSeat(const QByteArray &display, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    wl_display *connection = wl_display_connect(display.isEmpty() ? nullptr : display.constData());
    if (connection == nullptr)
        return std::nullopt;
    Listing listing;
    wl_registry *registry = wl_display_get_registry(connection);
    wl_registry_add_listener(registry, &registryListener, &listing);
    // The compositor answers the sync after announcing every global.
    wl_callback *sync = wl_display_sync(connection);
    wl_callback_add_listener(sync, &syncListener, &listing);
    const bool answered = readUntilDone(connection, listing, deadline);
    wl_callback_destroy(sync);
    wl_registry_destroy(registry);
    wl_display_disconnect(connection);
    if (!answered)
        return std::nullopt;
    return listing.seat;
}

QByteArray WaylandSeat::inputMethodFor(const DisplaySession::Environment &environment, const QByteArray &platform,
                                       const QByteArray &inputMethod,
                                       const std::function<std::optional<bool>()> &seatOffered) {
    if ((!inputMethod.isEmpty() && inputMethod != waylandTextInput) || !mayRunOnWayland(environment, platform))
        return {};
    const std::optional<bool> seat = seatOffered();
    return seat.has_value() && !*seat ? QByteArrayLiteral("compose") : QByteArray();
}

QString WaylandSeat::guardThisProcess(const DisplaySession::Environment &environment, const QByteArray &platform) {
    const QByteArray chosen = qgetenv("QT_IM_MODULE");
    const QByteArray method = inputMethodFor(environment, platform, chosen, [&environment]() -> std::optional<bool> {
        if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
            return std::nullopt;
        return offersSeat(environment.waylandDisplay, startupProbeTimeout);
    });
    if (method.isEmpty())
        return {};
    qputenv("QT_IM_MODULE", method);
    const QString line = QStringLiteral("Display: the Wayland compositor offers no input seat, so text input uses the "
                                        "%1 input method")
                             .arg(QString::fromLatin1(method));
    if (chosen.isEmpty())
        return line + QStringLiteral(" (QT_IM_MODULE chooses another)");
    return line + QStringLiteral(" in place of the QT_IM_MODULE \"%1\" that was set: Qt's Wayland text input crashes "
                                 "the app without a seat (any other QT_IM_MODULE is kept)")
                      .arg(QString::fromLatin1(chosen));
}

} // namespace tarnwick::platform
