// The saver watch against a mock org.freedesktop.ScreenSaver on the private session bus, a display double and a
// fake xscreensaver-command.
#include "saver-app/ScreensaverWatch.h"

#include "platform/DisplayPower.h"
#include "saver-app/ScreensaverInstaller.h"

#include "DBusHarness.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#include <signal.h>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

const QString screenSaverName = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// A display whose answers the test sets.
class SetDisplay : public platform::DisplayPower {
public:
    bool asleep = false;
    bool blanked = false;
    bool displaysAsleep() override { return asleep; }
    bool screenSaverBlanked() override { return blanked; }
};

// The session's screen saver: GetActive answers `active`; the test emits ActiveChanged.
class ScreenSaverMock {
public:
    explicit ScreenSaverMock(bool active)
        : mock_(DBusMock::Object{screenSaverName, screenSaverPath, screenSaverName}) {
        mock_.callMock(screenSaverPath, QStringLiteral("AddMethod"),
                       {screenSaverName, QStringLiteral("GetActive"), QString(), QStringLiteral("b"),
                        active ? QStringLiteral("ret = True") : QStringLiteral("ret = False")});
    }
    void activeChanged(bool active) const {
        mock_.callMock(
            screenSaverPath, QStringLiteral("EmitSignal"),
            {screenSaverName, QStringLiteral("ActiveChanged"), QStringLiteral("b"), QVariant(QVariantList{active})});
    }

private:
    DBusMock mock_;
};

class ScreensaverWatchTest : public ::testing::Test {
protected:
    TempHome home;
    SetDisplay display;
    int starts = 0;
    int taken = 0;
    int answered = 0;

    std::unique_ptr<ScreensaverWatch> makeWatch(std::optional<QDBusConnection> bus = QDBusConnection::sessionBus(),
                                                QString xscreensaverCommand = {}) {
        ScreensaverWatch::Sources sources;
        sources.bus = std::move(bus);
        sources.display = &display;
        sources.xscreensaverCommand = std::move(xscreensaverCommand);
        sources.restartDelay = 10ms;
        auto watch = std::make_unique<ScreensaverWatch>(sources);
        watch->setOnStart([this] { ++starts; });
        QObject::connect(watch.get(), &ScreensaverWatch::announcementTaken, [this] { ++taken; });
        QObject::connect(watch.get(), &ScreensaverWatch::activeAnswered, [this] { ++answered; });
        return watch;
    }
    // Waits for the watch to take in `count` announcements in all.
    bool waitForTaken(int count) {
        return waitUntil([&] { return taken >= count; }, 10s);
    }
    void install() const { ASSERT_TRUE(QDir().mkpath(ScreensaverInstaller::installedPath())); }
    // Starts the watch and waits for its GetActive answer.
    void startAndSettle(ScreensaverWatch &watch) {
        const int before = answered;
        watch.start();
        ASSERT_TRUE(waitUntil([&] { return answered > before; }, 10s));
    }
};

} // namespace

TEST_F(ScreensaverWatchTest, NotInstalledAStartSetsTheFlagButCallsNothing) {
    ScreenSaverMock mock(false);
    auto watch = makeWatch();
    startAndSettle(*watch);
    mock.activeChanged(true);
    ASSERT_TRUE(waitForTaken(1));
    EXPECT_TRUE(watch->notifiedShowing());
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(watch->isShowing()) << "an announcement alone never shows a missing saver";

    install();
    EXPECT_TRUE(watch->isShowing()) << "installed while showing: no new announcement needed";
}

TEST_F(ScreensaverWatchTest, InstalledEachStartCallsOnStartAndAStopClearsTheFlag) {
    install();
    ScreenSaverMock mock(false);
    auto watch = makeWatch();
    startAndSettle(*watch);
    EXPECT_FALSE(watch->isShowing());
    mock.activeChanged(true);
    mock.activeChanged(true);
    ASSERT_TRUE(waitForTaken(2));
    EXPECT_EQ(starts, 2) << "no debounce";
    EXPECT_TRUE(watch->isShowing());

    display.asleep = true;
    EXPECT_FALSE(watch->isShowing()) << "displays asleep";
    display.asleep = false;
    EXPECT_TRUE(watch->isShowing()) << "awake again while the start stands";

    mock.activeChanged(false);
    ASSERT_TRUE(waitForTaken(3));
    EXPECT_FALSE(watch->notifiedShowing());
    EXPECT_FALSE(watch->isShowing());
    display.blanked = true;
    EXPECT_TRUE(watch->isShowing()) << "XScreenSaver's root-window status says it blanks";
}

TEST_F(ScreensaverWatchTest, AnActiveScreenSaverWithoutAnnouncementShows) {
    install();
    ScreenSaverMock mock(true);
    auto watch = makeWatch();
    startAndSettle(*watch);
    EXPECT_TRUE(watch->sessionActive());
    EXPECT_FALSE(watch->notifiedShowing());
    EXPECT_TRUE(watch->isShowing());
    EXPECT_EQ(starts, 0) << "an answer is no start";

    display.asleep = true;
    EXPECT_FALSE(watch->isShowing());
    display.asleep = false;
    watch->stop();
    EXPECT_FALSE(watch->isShowing()) << "stopped: nothing keeps the bus's answer current";
    EXPECT_FALSE(watch->isObserving());
}

TEST_F(ScreensaverWatchTest, StartingTwiceLeavesOneSetOfConnections) {
    install();
    ScreenSaverMock mock(false);
    auto watch = makeWatch();
    watch->start();
    startAndSettle(*watch); // the second start() in a row
    mock.activeChanged(true);
    ASSERT_TRUE(waitForTaken(1));
    // A later signal orders after any duplicate delivery of the first.
    mock.activeChanged(false);
    ASSERT_TRUE(waitForTaken(2));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(taken, 2);
}

TEST_F(ScreensaverWatchTest, AStoppedOrReleasedWatchIgnoresLateDeliveries) {
    install();
    ScreenSaverMock mock(false);
    auto watch = makeWatch();
    startAndSettle(*watch);
    watch->stop();
    auto second = makeWatch(); // a watch still listening proves the signal went out
    startAndSettle(*second);
    second->setOnStart({});
    mock.activeChanged(true);
    ASSERT_TRUE(waitForTaken(1));
    EXPECT_EQ(taken, 1) << "only the started watch took it";
    EXPECT_FALSE(watch->notifiedShowing());
    EXPECT_EQ(starts, 0);

    watch->start();
    watch.reset();
    mock.activeChanged(true);
    ASSERT_TRUE(waitForTaken(2));
    EXPECT_EQ(starts, 0) << "the released watch's handler never ran";
}

TEST_F(ScreensaverWatchTest, FollowsXScreenSaverThroughItsWatchCommand) {
    install();
    const QString go = home.file(QStringLiteral("go"));
    const QString pidFile = home.file(QStringLiteral("pid"));
    const QString command = home.write(QStringLiteral("bin/xscreensaver-command"),
                                       "#!/bin/sh\n"
                                       "[ \"$1\" = -watch ] || exit 2\n"
                                       "echo $$ > '" +
                                           pidFile.toUtf8() +
                                           "'\n"
                                           "echo 'BLANK Sun Dec 27 07:30:00 2026'\n"
                                           "while [ ! -e '" +
                                           go.toUtf8() +
                                           "' ]; do sleep 0.05; done\n"
                                           "echo 'RUN 3'\n"
                                           "echo 'UNBLANK Sun Dec 27 07:31:00 2026'\n"
                                           "echo 'LOCK Sun Dec 27 07:32:00 2026'\n"
                                           "exec sleep 600\n",
                                       0755);
    auto watch = makeWatch(QDBusConnection(QStringLiteral("no bus")), command);
    watch->start();
    ASSERT_TRUE(waitForTaken(1));
    EXPECT_TRUE(watch->notifiedShowing());
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(watch->isShowing());

    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitForTaken(3));
    EXPECT_EQ(starts, 2) << "LOCK is a start too";
    EXPECT_TRUE(watch->notifiedShowing());

    const qint64 pid = home.read(QStringLiteral("pid")).trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    watch->stop();
    EXPECT_NE(::kill(pid_t(pid), 0), 0) << "stop() ends the child";
    EXPECT_FALSE(watch->notifiedShowing());
}

TEST_F(ScreensaverWatchTest, AWatchCommandThatEndsIsStartedAgain) {
    install();
    const QString runs = home.file(QStringLiteral("runs"));
    const QString command = home.write(QStringLiteral("bin/xscreensaver-command"),
                                       "#!/bin/sh\necho run >> '" + runs.toUtf8() + "'\necho 'BLANK now'\n", 0755);
    auto watch = makeWatch(QDBusConnection(QStringLiteral("no bus")), command);
    watch->start();
    ASSERT_TRUE(waitForTaken(3));
    EXPECT_GE(home.read(QStringLiteral("runs")).count("run"), 3);
    watch->stop();
    EXPECT_FALSE(watch->isObserving());
}
