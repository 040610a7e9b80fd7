#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace tarnwick::platform {

// The graphical session the environment names, and the Qt platform plugin the app runs on in it. Pure
// functions over the variables that decide, so every rule is tested without a display; only
// unreachableTextForThisProcess() asks the real displays.
//
// A Wayland session with XWayland (DISPLAY set) runs the app on XWayland: there the popover and the windows
// can be placed, and the X11 parts work for X11 clients. Without XWayland the app runs natively on Wayland,
// where the compositor places every window and the X11 parts say they are unavailable. A user's own
// QT_QPA_PLATFORM always wins.
class DisplaySession {
public:
    enum class Kind { x11, wayland, other };

    // The variables that decide; an empty value counts as unset.
    struct Environment {
        QByteArray qpaPlatform;    // QT_QPA_PLATFORM
        QByteArray sessionType;    // XDG_SESSION_TYPE
        QByteArray display;        // DISPLAY
        QByteArray waylandDisplay; // WAYLAND_DISPLAY

        // This process's environment now.
        static Environment current();
    };

    struct PlatformChoice {
        // The plugins the app asks Qt for, tried in order (Qt's "a;b" form); empty leaves it to Qt (and to the
        // user's QT_QPA_PLATFORM).
        QByteArray platform;
        // Why, for the log.
        QString reason;
        bool operator==(const PlatformChoice &) const = default;
    };

    // XDG_SESSION_TYPE "x11" or "wayland" when it says one; otherwise (unset, "tty", "unspecified": a
    // compositor or X server started from a console) WAYLAND_DISPLAY names a Wayland session, else DISPLAY
    // an X11 one.
    static Kind kind(const Environment &environment);
    static Kind currentKind() { return kind(Environment::current()); }

    static PlatformChoice choosePlatform(const Environment &environment);
    // The log's line for `choice` once Qt runs on `platformName`: "Display: running on <name> (<reason>)", or
    // the fallback's reason when Qt took a later plugin of the choice.
    static QString logLine(const PlatformChoice &choice, const QString &platformName);

    // What besides the variables decides whether any display answers at start; the probes are asked only when
    // the decision needs them.
    struct Reach {
        QByteArray runtimeFolder;      // XDG_RUNTIME_DIR, where a Wayland socket's plain name is found
        bool socketHandedOver = false; // WAYLAND_SOCKET: an open Wayland connection is handed to Qt
        // Whether something listens on the Unix socket at this path.
        std::function<bool(const QByteArray &socketPath)> compositorListens;
        // Whether an X server takes a connection for this DISPLAY.
        std::function<bool(const QByteArray &display)> xServerAnswers;
    };

    // The socket a Wayland client reaches for `waylandDisplay` (WAYLAND_DISPLAY; empty for the default
    // "wayland-0"): an absolute path as it stands, a name in `runtimeFolder`; empty for a name without a
    // runtime folder, where no client can connect.
    static QByteArray waylandSocketPath(const QByteArray &waylandDisplay, const QByteArray &runtimeFolder);

    // Before the GUI starts, where no display answers (Qt would end the app with an abort and advice to reinstall
    // it): the one sentence that says so, naming the Wayland socket and DISPLAY. Empty when the GUI may start:
    // the user named a platform plugin (QT_QPA_PLATFORM, or -platform among `arguments`, the command line with
    // the program first: offscreen and its kind need no display, and Qt speaks for the others) or a display
    // (-display), WAYLAND_SOCKET hands over a connection, a compositor listens at the Wayland socket, or an X
    // server answers for DISPLAY. The compositor is asked first, as its local socket answers at once where an X
    // server may be across a network: where it answers, the X server is never asked.
    static QString unreachableText(const Environment &environment, const QStringList &arguments, const Reach &reach);
    // The above for this process: its environment, `arguments` and the real socket and X server.
    static QString unreachableTextForThisProcess(const QStringList &arguments);

    // Whether a window on the platform plugin `platformName` can place, raise and focus itself: not on
    // Wayland, whose compositor does all three and ignores (or warns of) a window that asks.
    static bool windowsManageThemselves(const QString &platformName);
};

} // namespace tarnwick::platform
