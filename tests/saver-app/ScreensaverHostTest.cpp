// The app as the saver's host: a mock org.freedesktop.ScreenSaver on the private session bus starts and stops a
// fake installed saver program.
#include "saver-app/ScreensaverHost.h"

#include "saver-app/ScreensaverHostNotifier.h"
#include "saver-app/ScreensaverInstaller.h"
#include "saver-app/ScreensaverWatch.h"
#include "service/DebugLog.h"

#include "DBusHarness.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QProcess>

#include <memory>

#include <signal.h>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// The same string serves as the bus name and as the interface name, so it is passed twice when the
// mock object is made.
const QString screenSaverName = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// GetActive answers False, so the watch's first question finds no active saver and each start in
// the tests comes from a signal or a preview.
class ScreenSaverMock {
public:
    ScreenSaverMock()
        : mock_(DBusMock::Object{screenSaverName, screenSaverPath, screenSaverName}) {
        mock_.callMock(screenSaverPath, QStringLiteral("AddMethod"),
                       {screenSaverName, QStringLiteral("GetActive"), QString(), QStringLiteral("b"),
                        QStringLiteral("ret = False")});
    }
    void activeChanged(bool active) const {
        // The signal's arguments travel as one list; the QVariant around it keeps that list a
        // single argument of EmitSignal.
        mock_.callMock(
            screenSaverPath, QStringLiteral("EmitSignal"),
            {screenSaverName, QStringLiteral("ActiveChanged"), QStringLiteral("b"), QVariant(QVariantList{active})});
    }

private:
    DBusMock mock_;
};

// Signals go from the mock to the watch and from there to the host, while the counters record what
// was heard and done. The home and the mock are declared first and so outlive the watch and the
// host.
class ScreensaverHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScreensaverWatch::Sources sources;
        sources.bus = QDBusConnection::sessionBus();
        sources.xscreensaverCommand = QString();
        watch = std::make_unique<ScreensaverWatch>(sources);
        QObject::connect(watch.get(), &ScreensaverWatch::sessionActiveChanged, [this] { ++heard; });
        QObject::connect(watch.get(), &ScreensaverWatch::activeAnswered, [this] { answered = true; });
        ScreensaverHost::Environment environment;
        // The lambda reads the member at each call, so a test can switch XScreenSaver on after the
        // host is made.
        environment.xscreensaverInUse = [this] { return xscreensaver; };
        host = std::make_unique<ScreensaverHost>(environment);
        host->follow(*watch);
        QObject::connect(host.get(), &ScreensaverHost::programStarted, [this] { ++started; });
        QObject::connect(host.get(), &ScreensaverHost::programEnded, [this] { ++ended; });
        // Started after all connections are made, so that the first answer cannot be missed.
        // Waiting for it means the watch is in touch with the bus before a test sends a signal.
        watch->start();
        ASSERT_TRUE(waitUntil([this] { return answered; }));
    }
    void TearDown() override {
        // The host follows the watch, so it goes first.
        host.reset();
        watch.reset();
    }

    // The installed program: records each start's arguments, then runs until it is ended.
    void install() const {
        // The exec replaces the shell by sleep under the same process id, so ending the process
        // the host started leaves no child behind. The arguments are appended, one line for each
        // start.
        home.write(QDir(home.path()).relativeFilePath(ScreensaverInstaller::installedProgram()),
                   "#!/bin/sh\necho \"$@\" >> '" + home.file("starts").toUtf8() + "'\nexec sleep 600\n", 0755);
    }
    // The count runs from the start of the test, not from the last call: a third signal is awaited
    // with hear(3).
    bool hear(int count) {
        return waitUntil([&] { return heard >= count; });
    }

    TempHome home;
    ScreenSaverMock mock;
    std::unique_ptr<ScreensaverWatch> watch;
    std::unique_ptr<ScreensaverHost> host;
    bool answered = false;
    bool xscreensaver = false;
    int heard = 0;
    int started = 0;
    int ended = 0;
};

} // namespace

TEST_F(ScreensaverHostTest, AStartLaunchesOneProgramAndAStopEndsIt) {
    install();
    mock.activeChanged(true);
    mock.activeChanged(true);
    ASSERT_TRUE(hear(2));
    EXPECT_EQ(started, 1) << "one at a time";
    ASSERT_TRUE(host->isRunning());
    ASSERT_TRUE(waitUntil([&] { return home.exists("starts"); }));
    // A single line also proves that the second signal started no second program.
    EXPECT_EQ(home.read("starts"), "-fullscreen\n");

    mock.activeChanged(false);
    ASSERT_TRUE(hear(3));
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }));
    EXPECT_FALSE(host->isRunning());

    mock.activeChanged(true);
    ASSERT_TRUE(hear(4));
    EXPECT_EQ(started, 2) << "the next start launches it again";
}

TEST_F(ScreensaverHostTest, AChangedInstallationOrThePreviewRequest) {
    install();
    emit ScreensaverInstaller::notifier().previewRequested();
    EXPECT_EQ(started, 1) << "a preview starts it at once";
    // A changed installation ends the running program, here one begun by the preview.
    emit ScreensaverInstaller::notifier().saverChanged(true);
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }));

    mock.activeChanged(true);
    // The preview and the change went through the notifier, not the bus, so this is the first
    // signal heard.
    ASSERT_TRUE(hear(1));
    ASSERT_EQ(started, 2);
    const qint64 pid = host->processId();
    ASSERT_GT(pid, 0);
    host.reset();
    // Signal 0 delivers nothing and just asks whether the process exists; the call fails once it
    // is gone.
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid_t(pid), 0) != 0; })) << "the host's end ends it";
}

TEST_F(ScreensaverHostTest, NotInstalledOrUnderXScreenSaverNothingStarts) {
    mock.activeChanged(true);
    // Waiting for the signal first makes the zero mean that the host declined, not that the news
    // is still on its way.
    ASSERT_TRUE(hear(1));
    EXPECT_EQ(started, 0);
    emit ScreensaverInstaller::notifier().previewRequested();
    EXPECT_EQ(started, 0);

    install();
    xscreensaver = true;
    mock.activeChanged(true);
    ASSERT_TRUE(hear(2));
    EXPECT_EQ(started, 0) << "XScreenSaver runs our entry itself";
}

TEST(BuiltSaver, InstallsAndRuns) {
    DebugLog::shared(); // before the test's home: its file stays outside the folder the test removes
    TempHome home;
    ScreensaverInstaller::System system;
    system.xscreensaverInUse = [] { return false; };
    ScreensaverInstaller::setSystem(system);
    ScreensaverInstaller::setBundledSaverPath(QStringLiteral(TARNWICK_SAVER_BUNDLE));
    ASSERT_EQ(ScreensaverInstaller::build(QStringLiteral(TARNWICK_SAVER_BUNDLE)), QStringLiteral(TARNWICK_BUILD));
    ScreensaverInstaller::install(false);
    // These settings are static and would reach later tests, so they are reset as soon as the
    // install is done. The installed version is read from the copy and does not need them.
    ScreensaverInstaller::setBundledSaverPath({});
    ScreensaverInstaller::setSystem({});
    EXPECT_EQ(ScreensaverInstaller::installedVersion(), QStringLiteral(TARNWICK_VERSION));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With no display, the offscreen platform and software rendering, the program runs on a
    // machine without a screen or graphics hardware.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.mkdir(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(ScreensaverInstaller::installedProgram(), {QStringLiteral("-window")});
    ASSERT_TRUE(program.waitForStarted(10000));
    QString seen;
    // Ends at the first lifecycle line or when the program has stopped, so an early crash is
    // reported at once with its output rather than after 30 seconds.
    ASSERT_TRUE(waitUntil(
        [&] {
            program.waitForReadyRead(100);
            seen += QString::fromUtf8(program.readAll());
            return seen.contains(QStringLiteral("lifecycle:")) || program.state() != QProcess::Running;
        },
        30s));
    EXPECT_EQ(program.state(), QProcess::Running) << seen.toStdString();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    // terminate() sends SIGTERM, whose default action kills the process and would be seen as
    // CrashExit. A normal exit shows that the program handles the signal and leaves by itself.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << seen.toStdString();
    DebugLog::shared().flush();
}
