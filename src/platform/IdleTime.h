#pragma once

#include <chrono>
#include <memory>
#include <optional>

class QDBusConnection;

namespace tarnwick::platform {

// How long the user has been away: the seconds since the last keyboard or pointer input of the session.
// Any input counts, typing included. Three sources are asked in order, the first that answers wins:
//
// 1. The X11 session's screen-saver extension (MIT-SCREEN-SAVER). The display is connected on first
//    use, on a worker thread so a server that does not answer (a remote DISPLAY, a hung server) costs a
//    caller at most a fraction of a second; each query waits at most as long for its reply. Never in a
//    Wayland session (DisplaySession::kind()), XWayland or not: XWayland counts input to X11 clients only.
// 2. GNOME Shell under Wayland: org.gnome.Mutter.IdleMonitor GetIdletime on
//    /org/gnome/Mutter/IdleMonitor/Core (milliseconds).
// 3. org.freedesktop.ScreenSaver GetSessionIdleTime on /org/freedesktop/ScreenSaver, as KDE answers it
//    (milliseconds, KIdleTime's unit).
//
// The D-Bus forms go to the session bus as blocking calls of at most `callTimeout` each, never starting
// a service that is not running. Unknown (empty) only when none of them answers. A source that failed
// (a display that cannot be reached, a call that timed out) is left out for ten seconds; a bus name
// without an owner is an immediate error and costs nothing. Use it from one thread; services take an
// IdleTime& so tests can give them a subclass with a fixed answer.
class IdleTime {
public:
    static constexpr std::chrono::milliseconds defaultCallTimeout{300};

    // Asks the session bus (taken on first use) for the D-Bus forms.
    IdleTime();
    // Asks `bus` for the D-Bus forms, each call waiting at most `callTimeout`.
    explicit IdleTime(const QDBusConnection &bus, std::chrono::milliseconds callTimeout = defaultCallTimeout);
    virtual ~IdleTime();
    IdleTime(const IdleTime &) = delete;
    IdleTime &operator=(const IdleTime &) = delete;

    virtual std::optional<double> secondsSinceLastInput();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tarnwick::platform
