#pragma once

#include <QByteArray>
#include <QString>

namespace tarnwick::platform {

// The graphical session the environment names, and the Qt platform plugin the app runs on in it. Pure
// functions over the variables that decide, so every rule is tested without a display.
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

    // Whether a window on the platform plugin `platformName` can place, raise and focus itself: not on
    // Wayland, whose compositor does all three and ignores (or warns of) a window that asks.
    static bool windowsManageThemselves(const QString &platformName);
};

} // namespace tarnwick::platform
