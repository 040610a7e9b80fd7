// The autostart entry that starts the app when the user logs in.
#include "app/LoginItem.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"

#include "FifoWatchdog.h"
#include "LogMark.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using tarnwick::DebugLog;
using tarnwick::LoginItem;
using tarnwick::platform::Paths;
using tarnwick::platform::Preferences;
using namespace tarnwick::test;

namespace {

// The LoginItem calls take no folder, so where the entry lands depends on the config home that
// TempHome sets up. GoogleTest builds a new fixture for each test, so a test starts without an
// entry and without stored preferences.
class LoginItemTest : public ::testing::Test {
protected:
    static QString relativePath() { return QStringLiteral(".config/autostart/tarnwick.desktop"); }
    QByteArray entry() const { return home.read(relativePath()); }
    bool exists() const { return home.exists(relativePath()); }

    // Tells whether the entry was written again, even with the same bytes. Replacing the file by a
    // new one changes the inode and writing in place changes the modification time, so the two are
    // compared together.
    struct Stamp {
        ino_t inode = 0;
        long long modifiedNs = 0;
        // The defaulted operator compares both fields, and C++20 derives the != that EXPECT_NE
        // needs from it.
        bool operator==(const Stamp &) const = default;
    };
    Stamp stamp() const {
        struct stat info {};
        // EXPECT is used because ASSERT returns without a value and does not compile here. If stat
        // fails, info is still all zeros, so the stamp has a defined value.
        EXPECT_EQ(::stat(QFile::encodeName(home.file(relativePath())).constData(), &info), 0);
        // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The cast comes
        // before the multiplication so that it is done in 64 bits.
        return {info.st_ino, static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
    }

    // Must stay the first member: members are initialised in order of declaration, and the two
    // below build their paths from it.
    TempHome home;
    // Kept as a member so that a test can open a second Preferences on the same file, as a later
    // launch would.
    QString preferencesFile = home.file(QStringLiteral("preferences.json"));
    Preferences preferences{preferencesFile};
};

// Passed explicitly so that the expected text does not depend on where the test binary lies.
const QString program = QStringLiteral("/usr/bin/tarnwick");

} // namespace

TEST_F(LoginItemTest, LivesInTheAutostartFolderOfTheConfigHome) {
    EXPECT_EQ(LoginItem::fileName(), QStringLiteral("tarnwick.desktop"));
    // Also shows that the config home lies inside the temporary home. The other tests rely on this
    // when they read, plant or remove the entry through home.
    EXPECT_EQ(LoginItem::filePath(), home.file(relativePath()));
    EXPECT_EQ(LoginItem::filePath(), Paths::configHome() + QStringLiteral("/autostart/tarnwick.desktop"));
}

TEST_F(LoginItemTest, TheEntryStartsTheProgramAndItsSwitchedOffFormIsHidden) {
    // The whole text is compared, so the order of the keys and the final newline count too.
    EXPECT_EQ(LoginItem::desktopEntry(program), QByteArray("[Desktop Entry]\n"
                                                           "Type=Application\n"
                                                           "Name=Tarnwick\n"
                                                           "Comment=Starts Tarnwick when you log in\n"
                                                           "Exec=/usr/bin/tarnwick\n"
                                                           "Terminal=false\n"
                                                           "X-GNOME-Autostart-enabled=true\n"));
    // The switched-off form keeps the Exec line, turns the GNOME key to false and adds Hidden=true
    // at the end.
    EXPECT_EQ(LoginItem::desktopEntry(program, false), QByteArray("[Desktop Entry]\n"
                                                                  "Type=Application\n"
                                                                  "Name=Tarnwick\n"
                                                                  "Comment=Starts Tarnwick when you log in\n"
                                                                  "Exec=/usr/bin/tarnwick\n"
                                                                  "Terminal=false\n"
                                                                  "X-GNOME-Autostart-enabled=false\n"
                                                                  "Hidden=true\n"));
    // Reading back what desktopEntry wrote ties the writer to the parser: a key changed in one of
    // them alone fails here.
    EXPECT_EQ(LoginItem::statusOf(LoginItem::desktopEntry(program)), LoginItem::Status::enabled);
    EXPECT_EQ(LoginItem::statusOf(LoginItem::desktopEntry(program, false)), LoginItem::Status::switchedOff);
}

TEST_F(LoginItemTest, TheExecLineIsQuotedByTheDesktopEntryRules) {
    struct Case {
        const char *executable;
        const char *exec;
    };
    // Two layers of escaping apply. Inside the quotes a $ or a double quote gets a backslash, and
    // the desktop file's string rules then double that backslash: a$b becomes a\$b and then a\\$b.
    // A percent sign starts a field code, so it is doubled, but neither it nor ü calls for quotes.
    // The raw strings show the text as it stands in the file.
    const Case cases[] = {
        {"/opt/My Apps/tarnwick", R"(Exec="/opt/My Apps/tarnwick")"},
        {"/opt/a$b/tarnwick", R"(Exec="/opt/a\\$b/tarnwick")"},
        {R"(/opt/a"b/tarnwick)", R"(Exec="/opt/a\\"b/tarnwick")"},
        {"/opt/100%/tarnwick", "Exec=/opt/100%%/tarnwick"},
        {"/opt/ü/tarnwick", "Exec=/opt/ü/tarnwick"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.executable);
        const QByteArray entry = LoginItem::desktopEntry(QString::fromUtf8(c.executable));
        // Splitting first compares the complete line, so extra text after the path fails too.
        EXPECT_TRUE(entry.split('\n').contains(QByteArray(c.exec))) << entry.toStdString();
    }
}

TEST_F(LoginItemTest, PathsThatCannotBeWrittenIntoAnEntryAreRefused) {
    // The first path is empty and the next two are relative. The last two hold control characters;
    // a raw newline would end the Exec line early and turn the rest of the path into a line of its
    // own.
    for (const QString &bad : {QString(), QStringLiteral("tarnwick"), QStringLiteral("bin/tarnwick"),
                               QStringLiteral("/usr/bin/tarn\nwick"), QStringLiteral("/usr/bin/tarn\twick")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_TRUE(LoginItem::desktopEntry(bad).isEmpty());
        // The empty path is tried on desktopEntry alone, not on registerMainApp.
        if (!bad.isEmpty()) {
            EXPECT_FALSE(LoginItem::registerMainApp(bad));
        }
    }
    // Checked once after the loop, which is enough to show that no refused path left a file
    // behind.
    EXPECT_FALSE(exists());
}

TEST_F(LoginItemTest, RegisteringWritesTheEntryWithAQuotedPathWithASpace) {
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::notRegistered);
    const QString spaced = home.file(QStringLiteral("My Programs/tarnwick"));
    ASSERT_TRUE(LoginItem::registerMainApp(spaced));
    EXPECT_EQ(entry(), LoginItem::desktopEntry(spaced));
    // The path is joined in unescaped, so this holds while the temporary home's own path has no
    // character that needs escaping.
    EXPECT_TRUE(entry().contains("Exec=\"" + spaced.toUtf8() + "\"\n"));
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::enabled);
    // This is mode 0644. Qt reports the owner's rights and the current user's rights as separate
    // flags, so both sets appear for a file the user owns.
    EXPECT_EQ(QFile::permissions(home.file(relativePath())), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                                 QFile::WriteUser | QFile::ReadGroup |
                                                                 QFile::ReadOther);
}

TEST_F(LoginItemTest, TheRunningProgramIsTheDefault) {
    ASSERT_TRUE(LoginItem::registerMainApp());
    EXPECT_EQ(entry(), LoginItem::desktopEntry(QCoreApplication::applicationFilePath()));
}

TEST_F(LoginItemTest, AnUnchangedEntryIsNotRewrittenAndAChangedOneIs) {
    ASSERT_TRUE(LoginItem::registerMainApp(program));
    const Stamp first = stamp();
    ASSERT_TRUE(LoginItem::registerMainApp(program));
    // The launch call answers true although it writes nothing: true means that the entry is in
    // place and enabled, not that it was written.
    ASSERT_TRUE(LoginItem::registerAtLaunch(preferences, program));
    EXPECT_EQ(stamp(), first);

    // The program moved, or someone edited the entry: it is put right.
    ASSERT_TRUE(LoginItem::registerMainApp(QStringLiteral("/opt/tarnwick/bin/tarnwick")));
    EXPECT_NE(stamp(), first);
    EXPECT_EQ(entry(), LoginItem::desktopEntry(QStringLiteral("/opt/tarnwick/bin/tarnwick")));
    // The planted text has no key that switches it off, so it counts as enabled and the launch may
    // replace it.
    home.write(relativePath(), "[Desktop Entry]\nExec=/somewhere/else\n");
    ASSERT_TRUE(LoginItem::registerAtLaunch(preferences, program));
    EXPECT_EQ(entry(), LoginItem::desktopEntry(program));
}

TEST_F(LoginItemTest, FailuresAnswerFalseAndLogNothing) {
    // Remembered before the first failure, so the comparison at the end covers all the cases
    // below.
    const QUuid logged = newestLogEntry();
    // A folder where the entry should be.
    home.mkdir(relativePath());
    EXPECT_FALSE(LoginItem::registerMainApp(program));
    EXPECT_FALSE(LoginItem::registerAtLaunch(preferences, program));
    EXPECT_FALSE(LoginItem::unregisterMainApp(program));
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::notRegistered);
    // Removes the folder itself and not just its content, because the next case needs a plain file
    // under that name.
    ASSERT_TRUE(QDir(home.file(QStringLiteral(".config/autostart"))).removeRecursively());

    // A file where the autostart folder should be.
    home.write(QStringLiteral(".config/autostart"), "not a folder");
    EXPECT_FALSE(LoginItem::registerMainApp(program));
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::notRegistered);
    ASSERT_TRUE(QFile::remove(home.file(QStringLiteral(".config/autostart"))));

    // A FIFO where the entry should be, read at every launch: never waited on, never replaced.
    home.mkdir(QStringLiteral(".config/autostart"));
    const QString fifo = home.file(relativePath());
    // Opening a FIFO for reading normally blocks until someone opens it for writing, so code that
    // opened it like a file could hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    {
        FifoWatchdog watchdog({fifo});
        EXPECT_EQ(LoginItem::status(), LoginItem::Status::notRegistered);
        EXPECT_FALSE(LoginItem::registerMainApp(program));
        EXPECT_TRUE(watchdog.finish()) << "the FIFO was opened as a file";
    }
    // A regular file here would mean that the entry had been written over the FIFO.
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_EQ(newestLogEntry(), logged) << "nothing logged";
}

TEST_F(LoginItemTest, ASwitchOffIsRememberedAcrossLaunches) {
    ASSERT_TRUE(LoginItem::registerMainApp(program));
    // Switching off rewrites the entry in its hidden form instead of deleting it, so the file
    // itself carries the choice to the next launch.
    ASSERT_TRUE(LoginItem::unregisterMainApp(program));
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::switchedOff);
    const QByteArray switchedOff = entry();
    EXPECT_EQ(switchedOff, LoginItem::desktopEntry(program, false));

    // The next launch, even from another place, leaves the choice alone.
    EXPECT_FALSE(LoginItem::registerAtLaunch(preferences, program));
    EXPECT_FALSE(LoginItem::registerAtLaunch(preferences, QStringLiteral("/opt/tarnwick/bin/tarnwick")));
    // One comparison covers both launches: the new program path is not even written into the
    // switched-off entry.
    EXPECT_EQ(entry(), switchedOff);

    // Switching it on again is the user's choice too.
    ASSERT_TRUE(LoginItem::registerMainApp(program));
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::enabled);
    EXPECT_TRUE(LoginItem::registerAtLaunch(preferences, program));
}

TEST_F(LoginItemTest, SwitchingOffWithoutAnEntryStillRemembersIt) {
    // There is no file yet, so one is created in the switched-off form. Without it the state would
    // be notRegistered, and a first launch would register the app.
    ASSERT_TRUE(LoginItem::unregisterMainApp(program));
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::switchedOff);
    EXPECT_FALSE(LoginItem::registerAtLaunch(preferences, program));
}

TEST_F(LoginItemTest, AnEntrySwitchedOffByTheDesktopCountsAsSwitchedOff) {
    struct Case {
        const char *entry;
        LoginItem::Status status;
    };
    // The keys count in the [Desktop Entry] group alone, with spaces around key and value ignored.
    // A commented line, the same key in another group and the localised Hidden[de] do not switch
    // the entry off. A file with no such key, even an empty one, is enabled.
    const Case cases[] = {
        {"[Desktop Entry]\nExec=/usr/bin/tarnwick\n", LoginItem::Status::enabled},
        {"[Desktop Entry]\nHidden=true\n", LoginItem::Status::switchedOff},
        {"[Desktop Entry]\n  Hidden = true  \n", LoginItem::Status::switchedOff},
        {"[Desktop Entry]\nHidden=false\n", LoginItem::Status::enabled},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", LoginItem::Status::switchedOff},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", LoginItem::Status::enabled},
        {"[Desktop Entry]\n# Hidden=true\n", LoginItem::Status::enabled},
        {"[Desktop Action quit]\nHidden=true\n[Desktop Entry]\nExec=x\n", LoginItem::Status::enabled},
        {"[Desktop Entry]\nHidden[de]=true\n", LoginItem::Status::enabled},
        {"", LoginItem::Status::enabled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(LoginItem::statusOf(QByteArray(c.entry)), c.status);
        // Planting the text anew for each row undoes what the launch call of the row before wrote.
        // It also means that an entry is in place at each launch, so the remembered registration
        // does not get in the way.
        home.write(relativePath(), QByteArray(c.entry));
        EXPECT_EQ(LoginItem::status(), c.status);
        EXPECT_EQ(LoginItem::registerAtLaunch(preferences, program), c.status == LoginItem::Status::enabled);
    }
}

TEST_F(LoginItemTest, TheLaunchRegistrationRunsOnAWorker) {
    EXPECT_TRUE(runTask(LoginItem::registerAtLaunchInBackground(preferences)));
    EXPECT_EQ(entry(), LoginItem::desktopEntry(QCoreApplication::applicationFilePath()));
    ASSERT_TRUE(LoginItem::unregisterMainApp());
    // The worker answers false for a switched-off entry, just as the direct call does.
    EXPECT_FALSE(runTask(LoginItem::registerAtLaunchInBackground(preferences)));
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::switchedOff);
}

TEST_F(LoginItemTest, AnEntryTheUserRemovedIsNotWrittenAgain) {
    // The key is spelled out because it is stored in preference files: under another name, earlier
    // registrations would be forgotten.
    EXPECT_EQ(LoginItem::registeredKey(), QStringLiteral("loginItemRegistered"));
    EXPECT_FALSE(preferences.contains(LoginItem::registeredKey()));
    // The first launch puts the entry in place and remembers that it did.
    ASSERT_TRUE(LoginItem::registerAtLaunch(preferences, program));
    EXPECT_EQ(preferences.boolValue(LoginItem::registeredKey()), true);

    // The desktop's startup settings delete it: that is the user's choice, at this launch and the next ones.
    ASSERT_TRUE(QFile::remove(home.file(relativePath())));
    EXPECT_FALSE(LoginItem::registerAtLaunch(preferences, program));
    EXPECT_FALSE(exists());
    // A second object on the same file shows that the memory is on disk and not just in the first
    // object.
    Preferences nextLaunch(preferencesFile);
    EXPECT_FALSE(LoginItem::registerAtLaunch(nextLaunch, program));
    EXPECT_FALSE(exists());
    // A deleted entry reads as notRegistered, not as switchedOff. Only the stored key tells it
    // apart from a first launch.
    EXPECT_EQ(LoginItem::status(), LoginItem::Status::notRegistered);

    // Switching it on again (the settings page) writes it, and launches keep it up to date again.
    ASSERT_TRUE(LoginItem::registerMainApp(program));
    EXPECT_TRUE(LoginItem::registerAtLaunch(nextLaunch, QStringLiteral("/opt/tarnwick/bin/tarnwick")));
    EXPECT_EQ(entry(), LoginItem::desktopEntry(QStringLiteral("/opt/tarnwick/bin/tarnwick")));
}

TEST_F(LoginItemTest, OnlyAnEntryInPlaceIsRemembered) {
    struct Case {
        const char *what;
        bool registeredBefore;
        bool entryBefore;
        // Serves twice: as the expected answer and as whether the entry exists afterwards.
        bool registered;
    };
    // An entry from a build that did not remember yet is still kept up to date; only a missing one after
    // a registration is left missing.
    const Case cases[] = {
        {"first launch", false, false, true},
        {"entry of an older build", false, true, true},
        {"registered and in place", true, true, true},
        {"registered and removed", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The result is ignored because there may be nothing to remove, as in the first row.
        QFile::remove(home.file(relativePath()));
        if (c.entryBefore) {
            home.write(relativePath(), "[Desktop Entry]\nExec=/somewhere/else\n");
        }
        // This overload takes the remembered state as a bool, so the loop leaves preferences
        // untouched and the key is still absent for the checks below.
        EXPECT_EQ(LoginItem::registerAtLaunch(c.registeredBefore, program), c.registered);
        EXPECT_EQ(exists(), c.registered);
    }

    // A first registration that failed is not remembered: the next launch tries again.
    home.mkdir(relativePath());
    EXPECT_FALSE(LoginItem::registerAtLaunch(preferences, program));
    EXPECT_FALSE(preferences.contains(LoginItem::registeredKey()));
    ASSERT_TRUE(QDir(home.file(relativePath())).removeRecursively());
    EXPECT_TRUE(LoginItem::registerAtLaunch(preferences, program));
    EXPECT_EQ(preferences.boolValue(LoginItem::registeredKey()), true);
}

TEST_F(LoginItemTest, TheLaunchRegistrationInTheBackgroundRemembersItToo) {
    ASSERT_TRUE(runTask(LoginItem::registerAtLaunchInBackground(preferences)));
    // Read right after the task has ended, so the key must be stored by the time its result
    // arrives.
    EXPECT_EQ(preferences.boolValue(LoginItem::registeredKey()), true);
    ASSERT_TRUE(QFile::remove(home.file(relativePath())));
    EXPECT_FALSE(runTask(LoginItem::registerAtLaunchInBackground(preferences)));
    EXPECT_FALSE(exists());
}
