#pragma once

#include "platform/DisplaySession.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tarnwick::platform {

// A Wayland compositor without an input seat (headless, kiosk, some remote desktops) and Qt 6.4's Wayland text
// input do not go together: the first text item that completes reaches for the seat's missing input device and
// the app crashes. Where Qt may run on Wayland and the compositor offers no seat, the app asks for the plain
// compose input method before its GUI starts, unless the user chose one (QT_IM_MODULE). A user's "wayland" is the
// one choice not kept there: it asks for that very text input.
class WaylandSeat {
public:
    // Whether the compositor offers a wl_seat: one connection to `display` (WAYLAND_DISPLAY's form, a socket name
    // in XDG_RUNTIME_DIR or a path; empty for Wayland's default) and one round trip listing its globals, given up
    // after `timeout`. Nothing when no compositor answers in time.
    static std::optional<bool> offersSeat(const QByteArray &display, std::chrono::milliseconds timeout);

    // The input method to ask Qt for, empty for none: "compose" when Qt may run on its Wayland plugin (the
    // plugins the app asks for in `platform`; when none, the user's QT_QPA_PLATFORM, or else a Wayland session),
    // the user's `inputMethod` (QT_IM_MODULE) is empty or "wayland" and `seatOffered`, asked only then, answers
    // false.
    static QByteArray inputMethodFor(const DisplaySession::Environment &environment, const QByteArray &platform,
                                     const QByteArray &inputMethod,
                                     const std::function<std::optional<bool>()> &seatOffered);

    // The above for this process, before the GUI starts: sets QT_IM_MODULE for it (and so for the programs it
    // starts, which meet the same compositor) and returns the log's line, empty when nothing was set; the line says
    // so when the user's own "wayland" was replaced. Asks the
    // compositor once, for a second at most, and never where WAYLAND_SOCKET hands Qt its one connection.
    static QString guardThisProcess(const DisplaySession::Environment &environment, const QByteArray &platform);
};

} // namespace tarnwick::platform
