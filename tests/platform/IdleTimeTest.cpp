#include "ScopedEnvironment.h"
#include "platform/IdleTime.h"

#include "RunTask.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <xcb/xcb.h>

#include <csignal>
#include <optional>
#include <sys/prctl.h>

using tarnwick::platform::IdleTime;
using namespace std::chrono_literals;

using tarnwick::test::ScopedEnvironment;
namespace {


// An X server of the test's own: Xvfb picks a free display number itself (-displayfd) and is killed
// when this goes away, or with the test process if that dies first.
class Xvfb {
public:
    explicit Xvfb(const QStringList &extraArguments = {}) {
        process_.setProgram(QStringLiteral("Xvfb"));
        process_.setArguments(QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("320x240x24")} +
                              extraArguments);
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process_.start();
        if (!process_.waitForStarted(10000)) {
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (!process_.canReadLine() && waited.elapsed() < 15000 && process_.state() == QProcess::Running) {
            process_.waitForReadyRead(500);
        }
        const QByteArray number = process_.readLine().trimmed();
        if (!number.isEmpty()) {
            display_ = ":" + number;
        }
    }
    ~Xvfb() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;

    QByteArray display() const { return display_; }

private:
    QProcess process_;
    QByteArray display_;
};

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

    tarnwick::test::waitUntil([] { return false; }, 1200ms);
    const std::optional<double> later = idle.secondsSinceLastInput();
    ASSERT_TRUE(later.has_value());
    EXPECT_GE(*later - *first, 1.0) << "the idle time grows while nothing happens";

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
