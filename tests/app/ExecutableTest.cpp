// The tarnwick program itself: it starts, stays up with no window, and ends cleanly on a signal; with no display
// at all it says so and ends.
#include "RunTask.h"
#include "SanitizerOptions.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <csignal>
#include <cstring>

using namespace std::chrono_literals;

class Executable : public ::testing::TestWithParam<int> {};

TEST_P(Executable, StaysUpUntilASignalEndsItCleanly) {
    tarnwick::test::TempHome home;
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    tarnwick::test::recordAllocationStacks(environment);
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(TARNWICK_EXECUTABLE, {});
    ASSERT_TRUE(app.waitForStarted(5000));
    // The display line is logged once the signal watcher stands: a signal sent earlier would meet a program that
    // has not reached its own code yet (a sanitizer build on a loaded machine can take seconds to get there).
    const QString logFile = home.file(QStringLiteral(".local/state/Tarnwick/debug.log"));
    const auto watching = [&] {
        QFile debugLog(logFile);
        return debugLog.open(QIODevice::ReadOnly) && debugLog.readAll().contains("Display: running on");
    };
    ASSERT_TRUE(tarnwick::test::waitUntil([&] { return app.state() != QProcess::Running || watching(); }, 60s));
    ASSERT_EQ(app.state(), QProcess::Running) << "the app quit on its own";
    ::kill(static_cast<pid_t>(app.processId()), GetParam());
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // A stop, never to be mistaken for a crash: the log names the signal that asked for it.
    QFile debugLog(logFile);
    ASSERT_TRUE(debugLog.open(QIODevice::ReadOnly));
    const QByteArray line = QByteArray("Quitting: SIG") + ::sigabbrev_np(GetParam()) + " received\n";
    EXPECT_EQ(debugLog.readAll().count(line), 1) << line.constData();
}

INSTANTIATE_TEST_SUITE_P(Signals, Executable, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

// No display at all: one sentence naming the Wayland socket and the missing X server, and exit status 1, before Qt
// could abort.
TEST(ExecutableWithoutADisplay, SaysSoAndEnds) {
    const tarnwick::test::TempHome home;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const struct {
        const char *name;
        const char *sessionType;
        const char *waylandDisplay;
        QString socket;
    } cases[] = {
        {"nothing at the named socket", "wayland", "wayland-nobody", runtime + QStringLiteral("/wayland-nobody")},
        {"neither named", nullptr, nullptr, runtime + QStringLiteral("/wayland-0")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name :
             {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_SESSION_TYPE"}) {
            environment.remove(QString::fromLatin1(name));
        }
        if (c.sessionType != nullptr) {
            environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QString::fromLatin1(c.sessionType));
        }
        if (c.waylandDisplay != nullptr) {
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(c.waylandDisplay));
        }
        QProcess app;
        app.setProcessEnvironment(environment);
        app.start(TARNWICK_EXECUTABLE, {});
        ASSERT_TRUE(app.waitForStarted(5000));
        ASSERT_TRUE(app.waitForFinished(60000));
        const QByteArray err = app.readAllStandardError();
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << err.constData();
        EXPECT_EQ(app.exitCode(), 1) << err.constData();
        EXPECT_EQ(err.toStdString(),
                  QStringLiteral("tarnwick: Tarnwick has no display to start on: there is no Wayland compositor at %1 "
                                 "and no X server (DISPLAY is not set).\n")
                      .arg(c.socket)
                      .toStdString());
        EXPECT_TRUE(app.readAllStandardOutput().isEmpty());
    }
}
