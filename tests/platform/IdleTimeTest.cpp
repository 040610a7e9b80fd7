// Idle time from an X server of the test's own and from dbusmock idle monitors on the private session bus.
#include "platform/IdleTime.h"

#include "DBusHarness.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "Xvfb.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <xcb/xcb.h>

#include <csignal>
#include <optional>

using tarnwick::platform::IdleTime;
using tarnwick::test::DBusMock;
using tarnwick::test::ScopedEnvironment;
using tarnwick::test::Xvfb;
using namespace std::chrono_literals;

namespace {

// A display number no server listens on.
QByteArray unusedDisplay() {
    for (int number = 4242; number < 4342; ++number) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) {
            return ":" + QByteArray::number(number);
        }
    }
    return {};
}

// What a keyboard or mouse would do to the server's idle counter: ForceScreenSaver(Reset) restarts it.
bool resetIdleCounter(const QByteArray &display) {
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    if (ok) {
        xcb_force_screen_saver(connection, XCB_SCREEN_SAVER_RESET);
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); // a round trip
    }
    xcb_disconnect(connection);
    return ok;
}

} // namespace

TEST(IdleTime, IsUnknownWithoutADisplay) {
    ScopedEnvironment display("DISPLAY", std::nullopt);
    IdleTime idle;
    EXPECT_FALSE(idle.secondsSinceLastInput().has_value());
    EXPECT_FALSE(idle.secondsSinceLastInput().has_value());
}

TEST(IdleTime, IsUnknownQuicklyWhenNoServerAnswers) {
    const QByteArray nobody = unusedDisplay();
    ASSERT_FALSE(nobody.isEmpty());
    ScopedEnvironment display("DISPLAY", nobody);
    IdleTime idle;
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(idle.secondsSinceLastInput().has_value());
    EXPECT_FALSE(idle.secondsSinceLastInput().has_value()) << "and does not try again at once";
    EXPECT_LT(elapsed.elapsed(), 5000);
}

TEST(IdleTime, ReadsTheServersIdleTimeWhichGrowsAndRestartsWithInput) {
    Xvfb server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    ScopedEnvironment display("DISPLAY", server.display());
    IdleTime idle;

    std::optional<double> first;
    ASSERT_TRUE(tarnwick::test::waitUntil([&] { return (first = idle.secondsSinceLastInput()).has_value(); }, 10s));
    EXPECT_GE(*first, 0.0);
    EXPECT_LT(*first, 120.0) << "the server has only just started";

    // The server's own counter: nothing drives it but time, so this waits for it to have grown.
    std::optional<double> later;
    EXPECT_TRUE(tarnwick::test::waitUntil(
        [&] { return (later = idle.secondsSinceLastInput()).has_value() && *later - *first >= 1.0; }, 10s))
        << "the idle time grows while nothing happens";
    ASSERT_TRUE(later.has_value());

    ASSERT_TRUE(resetIdleCounter(server.display()));
    const std::optional<double> afterInput = idle.secondsSinceLastInput();
    ASSERT_TRUE(afterInput.has_value());
    EXPECT_LT(*afterInput, *later);
}

TEST(IdleTime, IsUnknownWhenTheServerHasNoScreenSaverExtension) {
    Xvfb server({QStringLiteral("-extension"), QStringLiteral("MIT-SCREEN-SAVER")});
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    ScopedEnvironment display("DISPLAY", server.display());
    IdleTime idle;
    ASSERT_TRUE(resetIdleCounter(server.display())) << "the server itself answers";
    EXPECT_FALSE(idle.secondsSinceLastInput().has_value());
}

namespace {

const QString mutterName = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString mutterPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString screenSaverName = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// An idle monitor on the private session bus whose one method runs `code` (dbusmock's method body).
class IdleMonitor {
public:
    enum class Kind { mutter, screenSaver };

    IdleMonitor(Kind kind, const QString &outSignature, const QString &code)
        : path_(kind == Kind::mutter ? mutterPath : screenSaverPath)
        , mock_(kind == Kind::mutter ? DBusMock::Object{mutterName, mutterPath, mutterName}
                                     : DBusMock::Object{screenSaverName, screenSaverPath, screenSaverName}) {
        const QString method =
            kind == Kind::mutter ? QStringLiteral("GetIdletime") : QStringLiteral("GetSessionIdleTime");
        mock_.callMock(path_, QStringLiteral("AddMethod"),
                       {kind == Kind::mutter ? mutterName : screenSaverName, method, QString(), outSignature, code});
    }

    int calls() const { return static_cast<int>(mock_.methodCalls(path_).size()); }

private:
    QString path_;
    DBusMock mock_;
};

using Kind = IdleMonitor::Kind;

// GNOME's idle monitor in this process, on a connection of its own, that never answers GetIdletime.
// While IdleTime blocks on its call the monitor cannot even read it, so the call runs out of time.
class SilentMutter : public QDBusVirtualObject {
public:
    SilentMutter()
        : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("silent-mutter"))) {
        connection_.registerVirtualObject(mutterPath, this, QDBusConnection::SingleNode);
        registered_ = connection_.registerService(mutterName);
    }
    ~SilentMutter() override {
        connection_.unregisterObject(mutterPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("silent-mutter"));
    }
    SilentMutter(const SilentMutter &) = delete;
    SilentMutter &operator=(const SilentMutter &) = delete;

    bool registered() const { return registered_; }
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.member() == QLatin1String("GetIdletime")) {
            ++calls_;
        } else {
            connection.send(message.createReply());
        }
        return true;
    }

    // The GetIdletime calls it has been sent so far. A Ping from the session bus connection, answered
    // after every call sent before it, marks how far the monitor has read.
    int callsSeen() {
        QDBusMessage ping = QDBusMessage::createMethodCall(mutterName, mutterPath, mutterName, QStringLiteral("Ping"));
        const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(ping, 10000);
        if (!tarnwick::test::waitUntil([&] { return pending.isFinished(); }, 10s)) {
            return -1; // no answer: no count any check accepts
        }
        return !pending.isError() ? calls_ : -1;
    }

private:
    QDBusConnection connection_;
    bool registered_ = false;
    int calls_ = 0;
};

const QString failing =
    QStringLiteral("raise dbus.exceptions.DBusException('no', name='org.freedesktop.DBus.Error.NotSupported')");

// No X server: only the D-Bus forms can answer.
class IdleTimeOnTheBus : public ::testing::Test {
protected:
    ScopedEnvironment noDisplay{"DISPLAY", std::nullopt};
};

} // namespace

TEST_F(IdleTimeOnTheBus, TakesTheFirstMonitorThatAnswersInMilliseconds) {
    struct Case {
        const char *name;
        std::optional<QString> mutter;      // out signature and body, or no monitor
        std::optional<QString> screenSaver; // the same for org.freedesktop.ScreenSaver
        std::optional<double> expected;
        int screenSaverCalls;
    };
    const Case cases[] = {
        {"GNOME alone", QStringLiteral("t|ret = 4200"), std::nullopt, 4.2, 0},
        {"KDE alone", std::nullopt, QStringLiteral("u|ret = 65000"), 65.0, 1},
        {"both: GNOME's first", QStringLiteral("t|ret = 1500"), QStringLiteral("u|ret = 99000"), 1.5, 0},
        {"GNOME failing", QStringLiteral("t|") + failing, QStringLiteral("u|ret = 2000"), 2.0, 1},
        {"GNOME answering another form", QStringLiteral("s|ret = '12'"), QStringLiteral("u|ret = 3000"), 3.0, 1},
        {"both failing", QStringLiteral("t|") + failing, QStringLiteral("u|") + failing, std::nullopt, 1},
        {"none running", std::nullopt, std::nullopt, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto make = [](Kind kind, const std::optional<QString> &method) -> std::unique_ptr<IdleMonitor> {
            if (!method) {
                return nullptr;
            }
            const qsizetype bar = method->indexOf(QLatin1Char('|'));
            return std::make_unique<IdleMonitor>(kind, method->left(bar), method->mid(bar + 1));
        };
        const std::unique_ptr<IdleMonitor> mutter = make(Kind::mutter, c.mutter);
        const std::unique_ptr<IdleMonitor> screenSaver = make(Kind::screenSaver, c.screenSaver);
        IdleTime idle(QDBusConnection::sessionBus());
        const std::optional<double> seconds = idle.secondsSinceLastInput();
        EXPECT_EQ(seconds.has_value(), c.expected.has_value());
        if (seconds && c.expected) {
            EXPECT_DOUBLE_EQ(*seconds, *c.expected);
        }
        if (mutter) {
            EXPECT_EQ(mutter->calls(), 1);
        }
        if (screenSaver) {
            EXPECT_EQ(screenSaver->calls(), c.screenSaverCalls);
        }
    }
}

TEST_F(IdleTimeOnTheBus, AsksAgainOnEveryCall) {
    // The answer grows by a second a call, as a monitor's would while nobody touches anything.
    IdleMonitor mutter(Kind::mutter, QStringLiteral("t"),
                       QStringLiteral("self.idle = getattr(self, 'idle', 0) + 1000; ret = self.idle"));
    IdleTime idle(QDBusConnection::sessionBus());
    EXPECT_EQ(idle.secondsSinceLastInput(), 1.0);
    EXPECT_EQ(idle.secondsSinceLastInput(), 2.0);
    EXPECT_EQ(mutter.calls(), 2);
}

TEST_F(IdleTimeOnTheBus, AMonitorThatDoesNotAnswerInTimeIsLeftOutForAWhile) {
    SilentMutter mutter;
    ASSERT_TRUE(mutter.registered());
    IdleMonitor screenSaver(Kind::screenSaver, QStringLiteral("u"), QStringLiteral("ret = 7000"));
    IdleTime idle(QDBusConnection::sessionBus(), 100ms);
    EXPECT_EQ(idle.secondsSinceLastInput(), 7.0);
    EXPECT_EQ(idle.secondsSinceLastInput(), 7.0) << "the silent monitor is not waited for again";
    EXPECT_EQ(screenSaver.calls(), 2);
    EXPECT_EQ(mutter.callsSeen(), 1);
}

TEST(IdleTime, TheX11ServerIsAskedBeforeTheBus) {
    Xvfb server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    ScopedEnvironment display("DISPLAY", server.display());
    ScopedEnvironment type("XDG_SESSION_TYPE", std::nullopt);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
    // A monitor whose answer the X server's (a few seconds at most) cannot be mistaken for.
    IdleMonitor mutter(Kind::mutter, QStringLiteral("t"), QStringLiteral("ret = 86400000"));
    IdleTime idle(QDBusConnection::sessionBus());
    std::optional<double> seconds;
    ASSERT_TRUE(tarnwick::test::waitUntil(
        [&] { return (seconds = idle.secondsSinceLastInput()).has_value() && *seconds < 86400.0; }, 10s));
    EXPECT_LT(*seconds, 120.0);

    // Without the screen-saver extension the X server has no answer, and the monitor's is taken.
    Xvfb bare({QStringLiteral("-extension"), QStringLiteral("MIT-SCREEN-SAVER")});
    ASSERT_FALSE(bare.display().isEmpty()) << "Xvfb did not start";
    ScopedEnvironment bareDisplay("DISPLAY", bare.display());
    IdleTime onBare(QDBusConnection::sessionBus());
    EXPECT_EQ(onBare.secondsSinceLastInput(), 86400.0);
}

TEST(IdleTime, AWaylandSessionAsksTheCompositorNeverXWayland) {
    Xvfb server; // standing in for XWayland, whose counter sees only the input that X11 clients get
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    ScopedEnvironment display("DISPLAY", server.display());
    ScopedEnvironment type("XDG_SESSION_TYPE", std::nullopt);
    for (const char *how : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) {
        SCOPED_TRACE(how);
        ScopedEnvironment wayland("WAYLAND_DISPLAY", QByteArray(how) == "WAYLAND_DISPLAY"
                                                         ? std::optional<QByteArray>("wayland-9")
                                                         : std::nullopt);
        ScopedEnvironment session("XDG_SESSION_TYPE", QByteArray(how) == "XDG_SESSION_TYPE"
                                                          ? std::optional<QByteArray>("wayland")
                                                          : std::nullopt);
        {
            IdleTime idle(QDBusConnection::sessionBus());
            EXPECT_EQ(idle.secondsSinceLastInput(), std::nullopt) << "no compositor answers";
        }
        IdleMonitor mutter(Kind::mutter, QStringLiteral("t"), QStringLiteral("ret = 86400000"));
        IdleTime idle(QDBusConnection::sessionBus());
        EXPECT_EQ(idle.secondsSinceLastInput(), 86400.0);
        EXPECT_EQ(mutter.calls(), 1);
    }
}
