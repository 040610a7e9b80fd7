#include "platform/DisplaySession.h"

#include <QList>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

// Whether the command line names what Qt runs on: "-platform" or "-display" (or with two dashes, as Qt reads
// them too) anywhere after the program's name.
bool namesPlatformOrDisplay(const QStringList &arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString argument = arguments.at(i);
        if (argument.startsWith(QLatin1String("--"))) {
            argument.remove(0, 1);
        }
        if (argument == QLatin1String("-platform") || argument == QLatin1String("-display")) {
            return true;
        }
    }
    return false;
}

// One connection attempt, not blocking: a listener whose queue is full is still there.
bool somethingListensAt(const QByteArray &path) {
    sockaddr_un address{};
    if (path.isEmpty() || path.size() >= qsizetype(sizeof address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    const bool listening = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 ||
                           errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return listening;
}

// WAYLAND_DISPLAY's value, or the name every Wayland client falls back on.
QByteArray waylandName(const QByteArray &waylandDisplay) {
    return waylandDisplay.isEmpty() ? QByteArrayLiteral("wayland-0") : waylandDisplay;
}

bool xServerAnswersAt(const QByteArray &display) {
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool answered = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answered;
}

} // namespace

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

QByteArray DisplaySession::waylandSocketPath(const QByteArray &waylandDisplay, const QByteArray &runtimeFolder) {
    const QByteArray name = waylandName(waylandDisplay);
    if (name.startsWith('/')) {
        return name;
    }
    return runtimeFolder.isEmpty() ? QByteArray() : runtimeFolder + '/' + name;
}

QString DisplaySession::unreachableText(const Environment &environment, const QStringList &arguments,
                                        const Reach &reach) {
    if (!environment.qpaPlatform.isEmpty() || namesPlatformOrDisplay(arguments) || reach.socketHandedOver) {
        return {};
    }
    const QByteArray socket = waylandSocketPath(environment.waylandDisplay, reach.runtimeFolder);
    if (!socket.isEmpty() && reach.compositorListens(socket)) {
        return {};
    }
    if (!environment.display.isEmpty() && reach.xServerAnswers(environment.display)) {
        return {};
    }
    const QString compositor = !socket.isEmpty() ? QString::fromLocal8Bit(socket)
                                                 : QString::fromLocal8Bit(waylandName(environment.waylandDisplay)) +
                                                       QStringLiteral(" (XDG_RUNTIME_DIR is not set)");
    const QString xServer = environment.display.isEmpty()
                                ? QStringLiteral("no X server (DISPLAY is not set)")
                                : QStringLiteral("no X server at %1").arg(QString::fromLocal8Bit(environment.display));
    return QStringLiteral("Tarnwick has no display to start on: there is no Wayland compositor at %1 and %2.")
        .arg(compositor, xServer);
}

QString DisplaySession::unreachableTextForThisProcess(const QStringList &arguments) {
    const Reach reach{qgetenv("XDG_RUNTIME_DIR"), !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"), somethingListensAt,
                      xServerAnswersAt};
    return unreachableText(Environment::current(), arguments, reach);
}

bool DisplaySession::windowsManageThemselves(const QString &platformName) {
    return !platformName.startsWith(QLatin1String("wayland"));
}

} // namespace tarnwick::platform
