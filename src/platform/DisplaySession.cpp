#include "platform/DisplaySession.h"

#include <QList>
#include <QtGlobal>

namespace tarnwick::platform {

DisplaySession::Environment DisplaySession::Environment::current() {
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")};
}

DisplaySession::Kind DisplaySession::kind(const Environment &environment) {
    if (environment.sessionType == "x11") {
        return Kind::x11;
    }
    if (environment.sessionType == "wayland") {
        return Kind::wayland;
    }
    if (!environment.waylandDisplay.isEmpty()) {
        return Kind::wayland;
    }
    if (!environment.display.isEmpty()) {
        return Kind::x11;
    }
    return Kind::other;
}

DisplaySession::PlatformChoice DisplaySession::choosePlatform(const Environment &environment) {
    if (!environment.qpaPlatform.isEmpty()) {
        return {{}, QStringLiteral("QT_QPA_PLATFORM asks for it")};
    }
    switch (kind(environment)) {
    case Kind::wayland:
        if (!environment.display.isEmpty()) {
            // Natively on Wayland when the X server does not answer (a DISPLAY left over from another session).
            return {QByteArrayLiteral("xcb;wayland"),
                    QStringLiteral("a Wayland session with XWayland, where the popover and the windows can be placed")};
        }
        return {QByteArrayLiteral("wayland"),
                QStringLiteral("a Wayland session without XWayland: the compositor places the windows and the "
                               "X11-only parts are unavailable")};
    case Kind::x11:
        return {{}, QStringLiteral("an X11 session")};
    case Kind::other:
        break;
    }
    return {{}, QStringLiteral("no graphical session named")};
}

QString DisplaySession::logLine(const PlatformChoice &choice, const QString &platformName) {
    const QByteArray first = choice.platform.split(';').constFirst();
    const QString reason = first.isEmpty() || platformName == QLatin1String(first)
                               ? choice.reason
                               : QStringLiteral("%1 did not start, so the next choice").arg(QLatin1String(first));
    return QStringLiteral("Display: running on %1 (%2)").arg(platformName, reason);
}

bool DisplaySession::windowsManageThemselves(const QString &platformName) {
    return !platformName.startsWith(QLatin1String("wayland"));
}

} // namespace tarnwick::platform
