// The session kind and the Qt platform choice, as pure functions over the environment's variables, and the check
// that some display answers before the GUI starts.
#include "platform/DisplaySession.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using tarnwick::platform::DisplaySession;
using tarnwick::test::ScopedEnvironment;
using Kind = DisplaySession::Kind;

namespace {

const char *kindName(Kind kind) {
    switch (kind) {
    case Kind::x11:
        return "x11";
    case Kind::wayland:
        return "wayland";
    case Kind::other:
        return "other";
    }
    return "?";
}

std::string describe(const DisplaySession::Environment &environment) {
    return "QT_QPA_PLATFORM=" + environment.qpaPlatform.toStdString() +
           " XDG_SESSION_TYPE=" + environment.sessionType.toStdString() +
           " DISPLAY=" + environment.display.toStdString() +
           " WAYLAND_DISPLAY=" + environment.waylandDisplay.toStdString();
}

} // namespace

TEST(DisplaySession, TellsTheSessionKindFromTheEnvironment) {
    const struct {
        DisplaySession::Environment environment;
        Kind kind;
    } cases[] = {
        {{{}, "x11", ":5", {}}, Kind::x11},
        {{{}, "x11", ":5", "wayland-0"}, Kind::x11},
        {{{}, "wayland", ":5", "wayland-0"}, Kind::wayland},
        {{{}, "wayland", {}, "wayland-0"}, Kind::wayland},
        {{{}, "wayland", {}, {}}, Kind::wayland},
        // A compositor or an X server started from a console: the display variables decide.
        {{{}, "tty", {}, {}}, Kind::other},
        {{{}, "tty", ":0", {}}, Kind::x11},
        {{{}, "tty", ":0", "wayland-1"}, Kind::wayland},
        {{{}, "unspecified", {}, "wayland-1"}, Kind::wayland},
        {{{}, {}, ":5", {}}, Kind::x11},
        {{{}, {}, ":5", "wayland-0"}, Kind::wayland},
        {{{}, {}, {}, "wayland-0"}, Kind::wayland},
        {{{}, {}, {}, {}}, Kind::other},
        // The user's own platform plugin says nothing about the session.
        {{"offscreen", "x11", ":5", {}}, Kind::x11},
        {{"xcb", "wayland", ":5", "wayland-0"}, Kind::wayland},
    };
    for (const auto &entry : cases) {
        EXPECT_STREQ(kindName(DisplaySession::kind(entry.environment)), kindName(entry.kind))
            << describe(entry.environment);
    }
}

TEST(DisplaySession, RunsAWaylandSessionOnXWaylandWhereThereIsOneAndLetsTheUsersChoiceWin) {
    const struct {
        DisplaySession::Environment environment;
        QByteArray platform;
        QString reasonStart;
    } cases[] = {
        {{{}, "wayland", ":0", "wayland-0"}, "xcb;wayland", QStringLiteral("a Wayland session with XWayland")},
        {{{}, {}, ":0", "wayland-0"}, "xcb;wayland", QStringLiteral("a Wayland session with XWayland")},
        {{{}, "wayland", {}, "wayland-0"}, "wayland", QStringLiteral("a Wayland session without XWayland")},
        {{{}, {}, {}, "wayland-0"}, "wayland", QStringLiteral("a Wayland session without XWayland")},
        {{{}, "x11", ":0", {}}, {}, QStringLiteral("an X11 session")},
        {{{}, {}, ":0", {}}, {}, QStringLiteral("an X11 session")},
        {{{}, "tty", {}, {}}, {}, QStringLiteral("no graphical session")},
        {{"wayland", "wayland", ":0", "wayland-0"}, {}, QStringLiteral("QT_QPA_PLATFORM asks for it")},
        {{"xcb", "wayland", {}, "wayland-0"}, {}, QStringLiteral("QT_QPA_PLATFORM asks for it")},
        {{"offscreen", "x11", ":0", {}}, {}, QStringLiteral("QT_QPA_PLATFORM asks for it")},
    };
    for (const auto &entry : cases) {
        const DisplaySession::PlatformChoice choice = DisplaySession::choosePlatform(entry.environment);
        EXPECT_EQ(choice.platform, entry.platform) << describe(entry.environment);
        EXPECT_TRUE(choice.reason.startsWith(entry.reasonStart))
            << describe(entry.environment) << ": " << choice.reason.toStdString();
    }
}

TEST(DisplaySession, ReadsThisProcesssEnvironmentWithEmptyValuesAsUnset) {
    const ScopedEnvironment platform("QT_QPA_PLATFORM", QByteArray());
    const ScopedEnvironment type("XDG_SESSION_TYPE", std::nullopt);
    const ScopedEnvironment display("DISPLAY", QByteArray(":7"));
    const ScopedEnvironment wayland("WAYLAND_DISPLAY", QByteArray("wayland-3"));
    const DisplaySession::Environment environment = DisplaySession::Environment::current();
    EXPECT_EQ(environment.display, ":7");
    EXPECT_EQ(environment.waylandDisplay, "wayland-3");
    EXPECT_EQ(DisplaySession::currentKind(), Kind::wayland);
    EXPECT_EQ(DisplaySession::choosePlatform(environment).platform, "xcb;wayland")
        << "an empty QT_QPA_PLATFORM asks for nothing";
}

TEST(DisplaySession, OnlyWaylandLeavesPlacingAndFocusToTheCompositor) {
    for (const char *name : {"wayland", "wayland-egl", "wayland-generic"}) {
        EXPECT_FALSE(DisplaySession::windowsManageThemselves(QString::fromLatin1(name))) << name;
    }
    for (const char *name : {"xcb", "offscreen", "minimal", "vnc"}) {
        EXPECT_TRUE(DisplaySession::windowsManageThemselves(QString::fromLatin1(name))) << name;
    }
}

TEST(DisplaySession, TheLogLineNamesThePlatformAndWhyAndAFallbackAsSuch) {
    const DisplaySession::PlatformChoice onXWayland{"xcb;wayland", QStringLiteral("a Wayland session with XWayland")};
    EXPECT_EQ(DisplaySession::logLine(onXWayland, QStringLiteral("xcb")),
              QStringLiteral("Display: running on xcb (a Wayland session with XWayland)"));
    EXPECT_EQ(DisplaySession::logLine(onXWayland, QStringLiteral("wayland")),
              QStringLiteral("Display: running on wayland (xcb did not start, so the next choice)"));
    const DisplaySession::PlatformChoice usersOwn{{}, QStringLiteral("QT_QPA_PLATFORM asks for it")};
    EXPECT_EQ(DisplaySession::logLine(usersOwn, QStringLiteral("offscreen")),
              QStringLiteral("Display: running on offscreen (QT_QPA_PLATFORM asks for it)"));
}

TEST(DisplaySession, TheWaylandSocketIsAPathOrANameInTheRuntimeFolder) {
    EXPECT_EQ(DisplaySession::waylandSocketPath("wayland-1", "/run/user/7"), "/run/user/7/wayland-1");
    EXPECT_EQ(DisplaySession::waylandSocketPath({}, "/run/user/7"), "/run/user/7/wayland-0");
    EXPECT_EQ(DisplaySession::waylandSocketPath("/tmp/w/socket", "/run/user/7"), "/tmp/w/socket");
    EXPECT_EQ(DisplaySession::waylandSocketPath("/tmp/w/socket", {}), "/tmp/w/socket");
    EXPECT_EQ(DisplaySession::waylandSocketPath("wayland-1", {}), QByteArray());
}

namespace {

// Probes that answer only for `listening` and `xServer`, writing down what they are asked.
DisplaySession::Reach fakeReach(QByteArray runtimeFolder, QByteArray listening, QByteArray xServer, QString &asked,
                                bool handedOver = false) {
    return {std::move(runtimeFolder), handedOver,
            [listening, &asked](const QByteArray &path) {
                asked += QStringLiteral("socket %1;").arg(QString::fromLatin1(path));
                return path == listening;
            },
            [xServer, &asked](const QByteArray &display) {
                asked += QStringLiteral("X %1;").arg(QString::fromLatin1(display));
                return display == xServer;
            }};
}

} // namespace

// Where nothing answers, one sentence names the Wayland socket and DISPLAY; a platform or display the user named, a
// handed-over connection, a compositor or an X server that answers let the GUI start. The probes are asked lazily,
// the compositor first.
TEST(DisplaySession, SaysWhatIsMissingOnlyWhereNoDisplayCanAnswer) {
    const QStringList program{QStringLiteral("tarnwick")};
    const auto with = [](const char *option, const char *value) {
        return QStringList{QStringLiteral("tarnwick"), QString::fromLatin1(option), QString::fromLatin1(value)};
    };
    const struct {
        const char *name;
        DisplaySession::Environment environment;
        QStringList arguments;
        QByteArray listening; // the one socket path something listens on
        QByteArray xServer;   // the one DISPLAY an X server answers for
        const char *missing;  // what follows "there is no Wayland compositor at "; empty: the GUI may start
        const char *asked;
    } cases[] = {
        {"a compositor at the named socket",
         {{}, "wayland", {}, "wayland-1"},
         program,
         "/run/user/7/wayland-1",
         {},
         "",
         "socket /run/user/7/wayland-1;"},
        {"an X server only", {{}, "x11", ":0", {}}, program, {}, ":0", "", "socket /run/user/7/wayland-0;X :0;"},
        {"XWayland whose compositor is gone",
         {{}, "wayland", ":0", "wayland-1"},
         program,
         {},
         ":0",
         "",
         "socket /run/user/7/wayland-1;X :0;"},
        {"a compositor at an absolute path",
         {{}, {}, {}, "/tmp/w/socket"},
         program,
         "/tmp/w/socket",
         {},
         "",
         "socket /tmp/w/socket;"},
        {"the offscreen platform", {"offscreen", {}, {}, {}}, program, {}, {}, "", ""},
        {"the user's own plugin", {"xcb", "x11", ":5", {}}, program, {}, {}, "", ""},
        {"-platform", {}, with("-platform", "offscreen"), {}, {}, "", ""},
        {"--platform", {}, with("--platform", "minimal"), {}, {}, "", ""},
        {"-display", {}, with("-display", ":3"), {}, {}, "", ""},
        {"nothing at the named socket and no DISPLAY",
         {{}, "wayland", {}, "wayland-9"},
         program,
         {},
         {},
         "/run/user/7/wayland-9 and no X server (DISPLAY is not set).",
         "socket /run/user/7/wayland-9;"},
        {"neither named",
         {},
         program,
         {},
         {},
         "/run/user/7/wayland-0 and no X server (DISPLAY is not set).",
         "socket /run/user/7/wayland-0;"},
        {"nothing at an absolute path",
         {{}, {}, {}, "/tmp/w/socket"},
         program,
         {},
         {},
         "/tmp/w/socket and no X server (DISPLAY is not set).",
         "socket /tmp/w/socket;"},
        {"an X server that does not answer",
         {{}, "x11", ":5", {}},
         program,
         {},
         ":0",
         "/run/user/7/wayland-0 and no X server at :5.",
         "socket /run/user/7/wayland-0;X :5;"},
        {"the program's own name is no option",
         {},
         {QStringLiteral("-platform")},
         {},
         {},
         "/run/user/7/wayland-0 and no X server (DISPLAY is not set).",
         "socket /run/user/7/wayland-0;"},
    };
    const std::string start = "Tarnwick has no display to start on: there is no Wayland compositor at ";
    for (const auto &c : cases) {
        QString asked;
        const DisplaySession::Reach reach = fakeReach("/run/user/7", c.listening, c.xServer, asked);
        EXPECT_EQ(DisplaySession::unreachableText(c.environment, c.arguments, reach).toStdString(),
                  *c.missing != '\0' ? start + c.missing : std::string())
            << c.name;
        EXPECT_EQ(asked.toStdString(), c.asked) << c.name;
    }

    // A socket's name without a runtime folder reaches nothing, and is named as it stands.
    QString asked;
    EXPECT_EQ(
        DisplaySession::unreachableText({{}, {}, {}, "wayland-2"}, program, fakeReach({}, {}, {}, asked)).toStdString(),
        start + "wayland-2 (XDG_RUNTIME_DIR is not set) and no X server (DISPLAY is not set).");
    EXPECT_TRUE(asked.isEmpty());
    // WAYLAND_SOCKET hands Qt its one connection: nothing to ask.
    EXPECT_TRUE(DisplaySession::unreachableText({{}, "wayland", {}, "wayland-9"}, program,
                                                fakeReach("/run/user/7", {}, {}, asked, true))
                    .isEmpty());
    EXPECT_TRUE(asked.isEmpty());
}

// The real probe: a socket something listens on lets the GUI start, a socket path nothing listens on does not.
TEST(DisplaySession, ThisProcessAsksTheRealSocket) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray path = QFile::encodeName(runtime.filePath(QStringLiteral("wayland-listening")));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 1), 0);

    const ScopedEnvironment platform("QT_QPA_PLATFORM", std::nullopt);
    const ScopedEnvironment type("XDG_SESSION_TYPE", QByteArray("wayland"));
    const ScopedEnvironment display("DISPLAY", std::nullopt);
    const ScopedEnvironment socket("WAYLAND_SOCKET", std::nullopt);
    const ScopedEnvironment folder("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QStringList arguments{QStringLiteral("tarnwick")};
    {
        const ScopedEnvironment wayland("WAYLAND_DISPLAY", QByteArray("wayland-listening"));
        EXPECT_EQ(DisplaySession::unreachableTextForThisProcess(arguments), QString());
    }
    ::close(fd); // the socket file stays, with nobody behind it
    {
        const ScopedEnvironment wayland("WAYLAND_DISPLAY", QByteArray("wayland-listening"));
        EXPECT_EQ(DisplaySession::unreachableTextForThisProcess(arguments),
                  QStringLiteral("Tarnwick has no display to start on: there is no Wayland compositor at %1 and no X "
                                 "server (DISPLAY is not set).")
                      .arg(QString::fromLocal8Bit(path)));
    }
    const ScopedEnvironment wayland("WAYLAND_DISPLAY", QByteArray("wayland-never"));
    EXPECT_FALSE(DisplaySession::unreachableTextForThisProcess(arguments).isEmpty());
}
