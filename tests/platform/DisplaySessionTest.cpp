// The session kind and the Qt platform choice, as pure functions over the environment's variables.
#include "platform/DisplaySession.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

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
