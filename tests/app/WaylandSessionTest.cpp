// The tarnwick program in a Wayland session: a headless weston of the test's own in a private runtime folder,
// with XWayland (an X server of the test's own in DISPLAY) and without. The app starts, shows its tray item to a
// test StatusNotifierWatcher on the private session bus, opens the popover on the host's Activate, and ends on
// SIGTERM, printing no Qt warning outside the allow-list.
#include "BuiltApp.h"
#include "RunTask.h"
#include "SanitizerOptions.h"
#include "TempHome.h"
#include "TestStatusNotifierWatcher.h"
#include "Xvfb.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using tarnwick::test::BuiltApp;
using tarnwick::test::TempHome;
using tarnwick::test::TestStatusNotifierWatcher;
using tarnwick::test::waitUntil;
using tarnwick::test::Xvfb;

namespace {

// A headless weston (no rendering, no input devices) in a runtime folder of its own, its log holding the
// protocol dump of every client. Stopped when this goes away, on every path out of a test, and killed with
// the test process if that dies first.
class Weston {
public:
    static constexpr const char *socketName = "wayland-tarnwick-test";

    Weston() {
        if (!runtime_.isValid()) {
            return;
        }
        ::chmod(QFile::encodeName(runtime_.path()).constData(), 0700);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        for (const char *name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"}) {
            environment.remove(QString::fromLatin1(name));
        }
        process_.setProcessEnvironment(environment);
        process_.setProgram(QStringLiteral("weston"));
        process_.setArguments({QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--no-config"),
                               QStringLiteral("--width=1024"), QStringLiteral("--height=768"),
                               QStringLiteral("--idle-time=0"), QStringLiteral("--socket=") + socketName,
                               QStringLiteral("--log=") + logPath(), QStringLiteral("--logger-scopes=log,proto")});
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process_.start();
        if (!process_.waitForStarted(10000)) {
            return;
        }
        // Clients may connect once the socket is there: the compositor answers them from its event loop.
        ready_ = waitUntil([&] { return QFile::exists(socketPath()) || process_.state() != QProcess::Running; }, 30s) &&
                 process_.state() == QProcess::Running;
    }
    ~Weston() {
        if (process_.state() == QProcess::NotRunning) {
            return;
        }
        process_.terminate(); // it ends the shell clients it started
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Weston(const Weston &) = delete;
    Weston &operator=(const Weston &) = delete;

    bool isReady() const { return ready_; }
    bool isRunning() const { return process_.state() == QProcess::Running; }
    QString runtimeFolder() const { return runtime_.path(); }
    QString socketPath() const { return runtime_.filePath(QString::fromLatin1(socketName)); }
    QString logPath() const { return runtime_.filePath(QStringLiteral("weston.log")); }
    QByteArray log() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir runtime_{QDir::tempPath() + QStringLiteral("/tarnwick-wayland-XXXXXX")};
    QProcess process_;
    bool ready_ = false;
};

// The place of a mapped top-level window of the X server titled "Tarnwick" (_NET_WM_NAME); none without one.
std::optional<QRect> mappedTarnwickWindow(const QByteArray &display) {
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    std::optional<QRect> found;
    if (xcb_connection_has_error(connection) == 0) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, qstrlen("_NET_WM_NAME"), "_NET_WM_NAME"), nullptr);
        const xcb_atom_t netWmName = atom != nullptr ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_WM_NAME);
        std::free(atom);
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        const int count = tree != nullptr ? xcb_query_tree_children_length(tree) : 0;
        const xcb_window_t *children = tree != nullptr ? xcb_query_tree_children(tree) : nullptr;
        for (int index = 0; index < count && !found; ++index) {
            const xcb_window_t window = children[index];
            xcb_get_window_attributes_reply_t *attributes =
                xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
            const bool mapped = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!mapped) {
                continue;
            }
            xcb_get_property_reply_t *name = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, window, netWmName, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                nullptr);
            const QByteArray title = name != nullptr
                                         ? QByteArray(static_cast<const char *>(xcb_get_property_value(name)),
                                                      xcb_get_property_value_length(name))
                                         : QByteArray();
            std::free(name);
            if (title != "Tarnwick") {
                continue;
            }
            xcb_get_geometry_reply_t *geometry =
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
            if (geometry != nullptr) {
                found = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
            }
            std::free(geometry);
        }
        std::free(tree);
    }
    xcb_disconnect(connection);
    return found;
}

// The host's Activate on the app's tray item, as a panel sends it on a click at (x, y): why it failed, or nothing.
// The reply comes once the app has handled the click (opened or closed its popover), as slowly as the machine runs
// the app: the run with XWayland records a whole stack at every allocation, which takes seconds on a quiet machine
// and many times that on a loaded one. The bound, as long as the wait for the tray item, only keeps a hung app from
// holding the test.
std::string activationFailure(const QString &service, int x, int y) {
    constexpr auto bound = 60s;
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                       QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    call.setArguments({x, y});
    const QDBusPendingCall pending =
        QDBusConnection::sessionBus().asyncCall(call, static_cast<int>(std::chrono::milliseconds(bound).count()));
    if (!waitUntil([&] { return pending.isFinished(); }, bound + 10s)) {
        return "no reply";
    }
    return pending.isError() ? (pending.error().name() + QStringLiteral(": ") + pending.error().message()).toStdString()
                             : std::string();
}

// The popover of the app on Wayland: the xdg toplevels titled "Tarnwick" in the compositor's protocol dump.
QStringList waylandPopoverToplevels(const QByteArray &westonLog) {
    static const QRegularExpression titled(QStringLiteral("rq (xdg_toplevel@\\d+)\\.set_title\\(\"Tarnwick\"\\)"));
    QStringList toplevels;
    for (QRegularExpressionMatchIterator it = titled.globalMatch(QString::fromUtf8(westonLog)); it.hasNext();) {
        toplevels.append(it.next().captured(1));
    }
    return toplevels;
}

class WaylandSession : public ::testing::TestWithParam<bool> {};

} // namespace

TEST_P(WaylandSession, TheAppStartsShowsItsTrayItemOpensThePopoverAndEndsOnSigterm) {
    const bool withXWayland = GetParam();
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty()) {
        GTEST_SKIP() << "weston is not installed (scripts/install-deps.sh installs it): no Wayland compositor to "
                        "start the app under";
    }
    const TempHome home;
    Weston weston;
    ASSERT_TRUE(weston.isReady()) << "weston did not start:\n" << weston.log().toStdString();
    std::optional<Xvfb> xwayland; // stands in for the session's XWayland
    if (withXWayland) {
        xwayland.emplace(QStringList{}, QStringLiteral("1024x768x24"));
        ASSERT_FALSE(xwayland->display().isEmpty()) << "Xvfb did not start";
    }
    TestStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.start());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // the app's own choice is what is tested
    environment.remove(QStringLiteral("WAYLAND_SOCKET"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), weston.runtimeFolder());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(Weston::socketName));
    if (xwayland) {
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(xwayland->display()));
        tarnwick::test::recordAllocationStacks(environment);
    } else {
        environment.remove(QStringLiteral("DISPLAY"));
        // Qt's Wayland plugin leaves libwayland's allocations behind at exit (some in a plugin already unloaded,
        // beyond a suppression's reach); they are not the app's, whose own leaks the X11 run still reports.
        const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer.isEmpty()
                                                               ? QStringLiteral("detect_leaks=0")
                                                               : sanitizer + QStringLiteral(":detect_leaks=0"));
    }
    // The headless compositor offers no seat: the app itself must keep clear of Qt's Wayland text input, so no
    // input method is chosen for it here.
    environment.remove(QStringLiteral("QT_IM_MODULE"));
    // Software drawing: the headless compositor shares no GPU buffers.
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    BuiltApp app(environment);
    ASSERT_TRUE(app.process().waitForStarted(10000));

    ASSERT_TRUE(waitUntil([&] { return !watcher.registrations().isEmpty() || !app.isRunning(); }, 60s));
    ASSERT_TRUE(app.isRunning()) << "the app ended:\n" << app.output().toStdString();
    ASSERT_FALSE(watcher.registrations().isEmpty()) << "no tray item:\n" << app.output().toStdString();
    const QString item = watcher.registrations().first().sender;
    EXPECT_TRUE(waylandPopoverToplevels(weston.log()).isEmpty()) << "a window before any activation";

    ASSERT_EQ(activationFailure(item, 600, 10), "");
    if (withXWayland) {
        // On XWayland the popover is an X11 window, placed under the click.
        std::optional<QRect> popover;
        ASSERT_TRUE(waitUntil([&] { return (popover = mappedTarnwickWindow(xwayland->display())).has_value(); }, 30s))
            << app.output().toStdString();
        EXPECT_TRUE(popover->contains(600, popover->top())) << "centred under the click";
        EXPECT_EQ(popover->top(), 10 + 6) << "just below the click";
        EXPECT_TRUE(waylandPopoverToplevels(weston.log()).isEmpty()) << "the app drew on Wayland too";
        ASSERT_EQ(activationFailure(item, 600, 10), "");
        EXPECT_TRUE(waitUntil([&] { return !mappedTarnwickWindow(xwayland->display()).has_value(); }, 30s))
            << "a second activation closes it";
    } else {
        // Natively on Wayland: a toplevel of its own, placed by the compositor.
        QStringList toplevels;
        ASSERT_TRUE(waitUntil([&] { return !(toplevels = waylandPopoverToplevels(weston.log())).isEmpty(); }, 30s))
            << app.output().toStdString();
        EXPECT_EQ(toplevels.size(), 1);
        EXPECT_FALSE(weston.log().contains("xdg_positioner")) << "the popover asked for a place";
        ASSERT_EQ(activationFailure(item, 600, 10), "");
        const QByteArray destroyed = "rq " + toplevels.first().toLatin1() + ".destroy()";
        EXPECT_TRUE(waitUntil([&] { return weston.log().contains(destroyed); }, 30s))
            << "a second activation closes it";
    }
    ASSERT_TRUE(weston.isRunning()) << weston.log().toStdString();

    ASSERT_EQ(::kill(static_cast<pid_t>(app.process().processId()), SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return !app.isRunning(); }, 30s)) << "the app did not end on SIGTERM";
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0) << app.output().toStdString();

    for (const QString &warning : app.unexpectedQtWarnings()) {
        ADD_FAILURE() << "Qt warning: " << warning.toStdString();
    }
    const QByteArray expectedLine = withXWayland ? "Display: running on xcb (a Wayland session with XWayland"
                                                 : "Display: running on wayland (a Wayland session without XWayland";
    const QString logFile = home.file(QStringLiteral(".local/state/Tarnwick/debug.log"));
    QFile debugLog(logFile);
    ASSERT_TRUE(debugLog.open(QIODevice::ReadOnly)) << logFile.toStdString();
    const QByteArray logged = debugLog.readAll();
    EXPECT_TRUE(logged.contains(expectedLine)) << "the log names the platform and why";
    EXPECT_TRUE(logged.contains("Display: the Wayland compositor offers no input seat, so text input uses the compose"))
        << "the log says why the input method was chosen";
}

INSTANTIATE_TEST_SUITE_P(XWayland, WaylandSession, ::testing::Bool(), [](const ::testing::TestParamInfo<bool> &param) {
    return param.param ? std::string("WithDisplay") : std::string("WithoutDisplay");
});
