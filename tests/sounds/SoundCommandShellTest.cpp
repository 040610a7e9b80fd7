// The play commands run by /bin/sh (dash on Debian), as the agents run them, with a fake player and a fake
// `date` first on PATH.
#include "SoundsTestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

#include <gtest/gtest.h>

using namespace tarnwick;
using tarnwick::test::SoundPlaces;

namespace {

// Each test has the installer build a command, lets run() execute it in a real shell, and reads
// what the fake player logged through playedLines(). This catches quoting and syntax errors that
// comparing command text cannot.
class SoundCommandShellTest : public ::testing::Test {
protected:
    SoundPlaces places;

    // The script ignores its arguments, so `date +%H%M` in a command prints whatever FAKE_TIME
    // holds.
    void SetUp() override { places.write("fakebin/date", "#!/bin/sh\nprintf '%s\\n' \"$FAKE_TIME\"\n", 0755); }

    // Runs `command` the way an agent runs a hook and returns its exit status.
    int run(const QString &command, const QString &time = QStringLiteral("1200")) {
        QProcess shell;
        QProcessEnvironment environment;
        // The environment starts empty, so the shell gets just these three variables. fakebin must
        // come first to hide the system `date`; the other folders supply tools such as od and
        // sleep.
        environment.insert("PATH", places.path("fakebin") + ":/usr/bin:/bin");
        environment.insert("FAKE_TIME", time);
        environment.insert("HOME", places.path("home"));
        shell.setProcessEnvironment(environment);
        shell.start("/bin/sh", {"-c", command});
        EXPECT_TRUE(shell.waitForFinished(-1));
        EXPECT_EQ(shell.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(shell.readAllStandardOutput(), QByteArray()) << "a hook prints nothing";
        return shell.exitCode();
    }

    QStringList playedLines() const {
        // A log of one line splits into two parts at its newline; skipping the empty one keeps the
        // count right.
        return QString::fromUtf8(places.read("player.log")).split('\n', Qt::SkipEmptyParts);
    }
};

} // namespace

TEST_F(SoundCommandShellTest, thePlayerGetsTheVolumeAndOnePathOfThePool) {
    places.fakePlayer();
    const SoundCueInstaller installer = places.installer();
    const QStringList pool{places.path("S/a-1.wav"), places.path("S/Bob's a-2.wav"), places.path("S/a-3.wav")};

    // This path holds a space and an apostrophe, so it arrives whole only if the quoting survives
    // the shell.
    EXPECT_EQ(run(installer.command({pool[1]}, {}, false, 0.7)), 0);
    EXPECT_EQ(playedLines(), QStringList({"--volume 0.70 " + pool[1]}));

    // Over many runs every path of the pool is picked; none outside it ever is.
    QSet<QString> picked;
    const QString command = installer.command(pool, {}, false, 0.3);
    // Three near-equal choices leave one unpicked after 300 runs with a chance below one in 10^50,
    // so the bound does not make the test flaky.
    for (int i = 0; i < 300 && picked.size() < 3; ++i) {
        // The player appends to its log, so without this the count below would include earlier
        // runs.
        QFile::remove(places.path("player.log"));
        ASSERT_EQ(run(command), 0);
        const QStringList lines = playedLines();
        ASSERT_EQ(lines.size(), 1);
        ASSERT_TRUE(lines[0].startsWith("--volume 0.30 ")) << lines[0].toStdString();
        // "--volume 0.30 " is 14 characters long. Cutting there, not at spaces, keeps "Bob's
        // a-2.wav" in one piece.
        const QString path = lines[0].mid(14);
        ASSERT_TRUE(pool.contains(path)) << path.toStdString();
        picked.insert(path);
    }
    EXPECT_EQ(picked.size(), 3);
}

TEST_F(SoundCommandShellTest, nothingPlaysInAQuietTime) {
    places.fakePlayer();
    const SoundCueInstaller installer = places.installer();
    // In minutes after midnight: 2200 to 0800 across midnight, 1200 to 1300, and 1500 to 1500,
    // which covers no time at all. The times below sit on the edges: a start is quiet, an end
    // plays again.
    const std::vector<QuietTime> quiet{{QUuid(), 1320, 480}, {QUuid(), 720, 780}, {QUuid(), 900, 900}};
    const std::vector<std::pair<QString, bool>> times{
        {"2200", false}, {"2359", false}, {"0000", false}, {"0759", false}, {"0800", true}, {"1159", true},
        {"1200", false}, {"1259", false}, {"1300", true},  {"1500", true},  {"2159", true}};
    for (bool background : {false, true}) {
        const QString command = installer.command({places.path("S/x.wav")}, quiet, background, 1.0);
        for (const auto &[time, plays] : times) {
            QFile::remove(places.path("player.log"));
            EXPECT_EQ(run(command, time), 0) << time.toStdString();
            if (background && plays) {
                // The background player may still be starting: wait for its line.
                QProcess wait;
                // `-s` waits for content, because the file may exist before its line is written.
                wait.start("/bin/sh",
                           {"-c", "while [ ! -s '" + places.path("player.log") + "' ]; do sleep 0.01; done"});
                ASSERT_TRUE(wait.waitForFinished(-1));
            }
            EXPECT_EQ(playedLines().size(), plays ? 1 : 0) << time.toStdString() << (background ? " background" : "");
        }
    }
}

TEST_F(SoundCommandShellTest, theBackgroundFormReturnsWhileThePlayerStillPlays) {
    const QString release = places.path("release");
    const QString finished = places.path("finished");
    // The player blocks until the release file exists. If the command waited for it, run() would
    // hang, since the release is written after run() returns.
    places.fakePlayer("pw-play", "while [ ! -e '" + QFile::encodeName(release) + "' ]; do sleep 0.01; done\ntouch '" +
                                     QFile::encodeName(finished) + "'\n");
    const QString command = places.installer().command({places.path("S/x.wav")}, {}, true, 1.0);
    // The shell is back while the player waits for the release, which only comes after.
    EXPECT_EQ(run(command), 0);
    EXPECT_FALSE(QFileInfo::exists(finished));
    places.write("release", "");
    QProcess wait;
    wait.start("/bin/sh", {"-c", "while [ ! -e '" + finished + "' ]; do sleep 0.01; done"});
    ASSERT_TRUE(wait.waitForFinished(-1));
    EXPECT_EQ(playedLines().size(), 1);
}

TEST_F(SoundCommandShellTest, theWaitingFormExitsZeroWhenThePlayerFails) {
    places.fakePlayer("paplay", "exit 3\n");
    const SoundCueInstaller installer = places.installer();
    EXPECT_EQ(run(installer.command({places.path("S/x.wav")}, {}, false, 1.0)), 0);
    // Quiet from 0100 to 0200, so the default time of 1200 plays and the failing player is reached
    // inside the `if` too.
    EXPECT_EQ(
        run(installer.command({places.path("S/x.wav"), places.path("S/y.wav")}, {{QUuid(), 60, 120}}, false, 1.0)), 0);
    // The player logs before its `exit 3`, so both runs leave a line.
    EXPECT_EQ(playedLines().size(), 2);
    EXPECT_TRUE(playedLines()[0].startsWith("--volume=65536 "));
}
