// The Wayland seat probe against compositors of the test's own (libwayland-server on a socket in a temporary
// folder: one with a seat, one without, one that never answers), and the input-method rule as a pure function.
#include "platform/WaylandSeat.h"

#include "ScopedEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <wayland-server.h>

#include <chrono>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using tarnwick::platform::DisplaySession;
using tarnwick::platform::WaylandSeat;
using tarnwick::test::ScopedEnvironment;

namespace {

// A listening Unix socket in a private temporary folder.
class ListeningSocket {
public:
    // On failure fd_ ends up as -1, which is what users of the class test for. The address starts
    // zeroed and the copy stops one byte short, so sun_path stays terminated.
    ListeningSocket() {
        ::chmod(QFile::encodeName(folder_.path()).constData(), 0700);
        path_ = QFile::encodeName(folder_.path()) + "/wayland-seat-test";
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.constData(), sizeof(address.sun_path) - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 ||
            ::listen(fd_, 8) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Closes the descriptor only while it is still owned here. The folder goes afterwards, as
    // members are destroyed once this body has run.
    ~ListeningSocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    ListeningSocket(const ListeningSocket &) = delete;
    ListeningSocket &operator=(const ListeningSocket &) = delete;
    // Gives up ownership: the caller gets the descriptor and fd_ becomes -1, so the destructor
    // leaves it alone.
    int release() { return std::exchange(fd_, -1); }
    int fd() const { return fd_; }
    // An absolute path, as WAYLAND_DISPLAY may give.
    const QByteArray &path() const { return path_; }

private:
    QTemporaryDir folder_;
    QByteArray path_;
    int fd_ = -1;
};

// A compositor that offers its globals, and a wl_seat when asked to, on a thread of its own.
class Compositor {
public:
    // When a step fails, running_ stays false and no thread starts. Tests must check isRunning()
    // before they rely on the compositor.
    explicit Compositor(bool withSeat)
        : display_(wl_display_create()) {
        // The order matters: the socket is handed over only to a display that exists, and if that
        // call fails socket_ still owns the descriptor and closes it.
        if (display_ == nullptr || socket_.fd() < 0 || wl_display_add_socket_fd(display_, socket_.fd()) != 0)
            return;
        socket_.release(); // the display owns it now
        if (withSeat)
            wl_global_create(display_, &wl_seat_interface, 1, nullptr, bindSeat);
        running_ = true;
        // Started last, because a wl_display may not be changed from one thread while another runs
        // its loop: the seat must be in place by then. The lambda copies the pointer and does not
        // touch this object.
        thread_ = std::thread([display = display_] { wl_display_run(display); });
    }
    // The loop is stopped and joined before the display is destroyed, since the thread works on it
    // until then. Destroying a std::thread that was not joined would end the program.
    ~Compositor() {
        if (running_) {
            wl_display_terminate(display_);
            thread_.join();
        }
        if (display_ != nullptr)
            wl_display_destroy(display_);
    }
    Compositor(const Compositor &) = delete;
    Compositor &operator=(const Compositor &) = delete;
    bool isRunning() const { return running_; }
    const QByteArray &path() const { return socket_.path(); }

private:
    // Runs on the compositor's thread when a client binds the seat. It only creates the object
    // under the id the client chose; no requests are handled and no capabilities are sent.
    static void bindSeat(wl_client *client, void *, uint32_t version, uint32_t id) {
        wl_resource_create(client, &wl_seat_interface, int(version), id);
    }

    ListeningSocket socket_;
    wl_display *display_;
    bool running_ = false;
    std::thread thread_;
};

} // namespace

TEST(WaylandSeat, TheProbeTellsACompositorWithASeatFromOneWithout) {
    Compositor withSeat(true);
    Compositor withoutSeat(false);
    ASSERT_TRUE(withSeat.isRunning());
    ASSERT_TRUE(withoutSeat.isRunning());
    // The result has three states, so both sides are compared as optionals: a plain false means
    // the compositor answered without a seat, which is not the same as no answer. The 30 seconds
    // are a ceiling, not a wait.
    EXPECT_EQ(WaylandSeat::offersSeat(withSeat.path(), 30s), std::optional<bool>(true));
    EXPECT_EQ(WaylandSeat::offersSeat(withoutSeat.path(), 30s), std::optional<bool>(false));
}

// No compositor, or one that takes the connection and never answers: no answer, and the probe gives up.
TEST(WaylandSeat, NoAnswerIsNothingAndTheProbeIsBounded) {
    QTemporaryDir folder;
    // Nothing was created at this path, so there is no socket to connect to.
    EXPECT_EQ(WaylandSeat::offersSeat(QFile::encodeName(folder.filePath(QStringLiteral("wayland-none"))), 30s),
              std::nullopt);
    // The kernel completes connections to a listening socket by itself, up to its backlog,
    // although nobody calls accept. The probe therefore connects and then waits for a reply that
    // never comes, and only the 100 ms limit ends it.
    ListeningSocket silent;
    ASSERT_GE(silent.fd(), 0);
    EXPECT_EQ(WaylandSeat::offersSeat(silent.path(), 100ms), std::nullopt);
}

TEST(WaylandSeat, ComposeOnlyWhereQtMayRunOnWaylandWithoutASeatAndTheUserChoseNoInputMethod) {
    // The values are, in order, the platform plugin the user set, the session type, the X11
    // display and the Wayland socket.
    const DisplaySession::Environment waylandOnly{{}, "wayland", {}, "wayland-0"};
    const DisplaySession::Environment withXWayland{{}, "wayland", ":0", "wayland-0"};
    const DisplaySession::Environment x11{{}, "x11", ":0", {}};
    const DisplaySession::Environment userWayland{"wayland-egl", {}, {}, "wayland-0"};
    const DisplaySession::Environment userXcb{"xcb", "wayland", ":0", "wayland-0"};
    // The probe is a callback, so each row checks the decision as well as the result. For example,
    // "xcb;wayland" with no input method names Wayland as a fallback, so the seat is asked for,
    // and the answer false gives "compose". With "ibus" set the probe must not run at all.
    const struct {
        const char *name;
        DisplaySession::Environment environment;
        QByteArray platform;
        QByteArray inputMethod;
        // What the probe would answer. In rows where asked is false it is never read.
        std::optional<bool> seat;
        bool asked;
        // Empty means that the input method is left as it is.
        QByteArray expected;
    } cases[] = {
        {"no seat", waylandOnly, "wayland", {}, false, true, "compose"},
        {"a seat", waylandOnly, "wayland", {}, true, true, {}},
        {"no answer", waylandOnly, "wayland", {}, std::nullopt, true, {}},
        {"the user's input method", waylandOnly, "wayland", "ibus", false, false, {}},
        {"the user's compose", waylandOnly, "wayland", "compose", false, false, {}},
        // "wayland" is Qt's Wayland text input itself, the one that crashes without a seat.
        {"the user's Wayland text input without a seat", waylandOnly, "wayland", "wayland", false, true, "compose"},
        {"the user's Wayland text input with a seat", waylandOnly, "wayland", "wayland", true, true, {}},
        {"the user's Wayland text input, no answer", waylandOnly, "wayland", "wayland", std::nullopt, true, {}},
        {"the user's Wayland text input, Wayland as the fallback", withXWayland, "xcb;wayland", "wayland", false, true,
         "compose"},
        {"the user's Wayland text input in an X11 session", x11, {}, "wayland", false, false, {}},
        {"an input method named like it", waylandOnly, "wayland", "wayland-ime", false, false, {}},
        {"Wayland as the fallback", withXWayland, "xcb;wayland", {}, false, true, "compose"},
        {"an X11 session", x11, {}, {}, false, false, {}},
        {"the user's Wayland plugin", userWayland, {}, {}, false, true, "compose"},
        {"the user's X11 plugin", userXcb, {}, {}, false, false, {}},
        {"Qt's own choice in a Wayland session",
         DisplaySession::Environment{{}, "wayland", {}, {}},
         {},
         {},
         false,
         true,
         "compose"},
    };
    for (const auto &c : cases) {
        bool asked = false;
        const QByteArray method =
            WaylandSeat::inputMethodFor(c.environment, c.platform, c.inputMethod, [&]() -> std::optional<bool> {
                asked = true;
                return c.seat;
            });
        EXPECT_EQ(method, c.expected) << c.name;
        // Needed beside the result: an empty method can come from a seat that was found or from a
        // probe that was never made.
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

TEST(WaylandSeat, TheGuardSetsTheInputMethodForThisProcessUnlessTheUserChoseOne) {
    Compositor seatless(false);
    ASSERT_TRUE(seatless.isRunning());
    // The socket path points the guard's probe at the compositor above and not at the session the
    // tests run in.
    const DisplaySession::Environment environment{{}, "wayland", {}, seatless.path()};
    {
        const ScopedEnvironment socket("WAYLAND_SOCKET", std::nullopt);
        const ScopedEnvironment chosen("QT_IM_MODULE", QByteArray("ibus"));
        // An empty return means nothing was changed; otherwise the text is the line to log.
        EXPECT_TRUE(WaylandSeat::guardThisProcess(environment, "wayland").isEmpty());
        EXPECT_EQ(qgetenv("QT_IM_MODULE"), QByteArray("ibus"));
    }
    {
        // The one connection WAYLAND_SOCKET hands over is Qt's: no probe, nothing set.
        const ScopedEnvironment socket("WAYLAND_SOCKET", QByteArray("99"));
        const ScopedEnvironment unset("QT_IM_MODULE", std::nullopt);
        // The compositor here has no seat, so a probe would have led to "compose". The empty line
        // and the unset variable show that WAYLAND_SOCKET alone held the guard back.
        EXPECT_TRUE(WaylandSeat::guardThisProcess(environment, "wayland").isEmpty());
        EXPECT_FALSE(qEnvironmentVariableIsSet("QT_IM_MODULE"));
    }
    // Stays in force for both remaining cases, which need the probe to run.
    const ScopedEnvironment socket("WAYLAND_SOCKET", std::nullopt);
    {
        // The user's "wayland" is the text input that crashes here: replaced, and the log says whose choice it was.
        const ScopedEnvironment chosen("QT_IM_MODULE", QByteArray("wayland"));
        // The guard writes to the environment of this process, so both the variable and the
        // returned line are checked.
        const QString line = WaylandSeat::guardThisProcess(environment, "wayland");
        EXPECT_EQ(qgetenv("QT_IM_MODULE"), QByteArray("compose"));
        EXPECT_EQ(line, QStringLiteral("Display: the Wayland compositor offers no input seat, so text input uses the "
                                       "compose input method in place of the QT_IM_MODULE \"wayland\" that was set: "
                                       "Qt's Wayland text input crashes the app without a seat (any other "
                                       "QT_IM_MODULE is kept)"));
    }
    // With no earlier value the same answer still sets "compose", but the line must not claim that
    // a choice was replaced.
    const ScopedEnvironment unset("QT_IM_MODULE", std::nullopt);
    const QString line = WaylandSeat::guardThisProcess(environment, "wayland");
    EXPECT_EQ(qgetenv("QT_IM_MODULE"), QByteArray("compose"));
    EXPECT_TRUE(line.startsWith(QStringLiteral("Display: the Wayland compositor offers no input seat")))
        << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("in place of"))) << line.toStdString();
}
