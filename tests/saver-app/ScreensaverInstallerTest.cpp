/*
 * Drives the installer's static functions against real files in a temporary home and checks the
 * resulting tree, the debug log's new lines and the reload requests sent to the saver's host.
 * Tests lay out a carried saver, often an installed copy too, then install, update or uninstall
 * and look at what is left in the savers folder. The carried path, the picker hook and the system
 * answers are static state, so the fixture sets them before each test and clears them after it.
 * The log and reload recorders notice only what happens after they are made, so a test makes them
 * just before the call it checks. Parameterised suites cover blocked folders, items the copy
 * refuses, launch updates and build-info contents.
 */
#include "saver-app/ScreensaverInstaller.h"

#include "platform/Paths.h"
#include "saver-app/ScreensaverHostNotifier.h"
#include "service/DebugLog.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <compare>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using tarnwick::DebugLog;
using tarnwick::ScreensaverInstaller;
using tarnwick::test::TempHome;
using FileError = tarnwick::ScreensaverInstaller::FileError;
using InstallError = tarnwick::ScreensaverInstaller::InstallError;

namespace {

// The values are pasted in without escaping, so they must hold no quotes or backslashes. Damaged
// or unusual contents are written out by hand in the cases below.
QByteArray buildInfo(const QByteArray &build, const QByteArray &version = "1.0") {
    return "{\"build\": \"" + build + "\", \"version\": \"" + version + "\"}";
}

// The marker keeps a file that cannot be opened apart from an empty one and shows up plainly in a
// failed comparison.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Gives the link's text as it is stored, which QFileInfo would turn into an absolute path.
// readlink() adds no terminating zero, so the length must be passed on; a failed call gives a null
// string.
QString linkTarget(const QString &path) {
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : QString::fromUtf8(buffer, length);
}

// Makes the app's shared debug log before the test's temporary home exists, so that its writer thread keeps its
// file in the process's home and not in a folder the test removes; waits for its writes when the test ends.
struct SharedLogOutsideTestHome {
    SharedLogOutsideTestHome() { DebugLog::shared(); }
    ~SharedLogOutsideTestHome() { DebugLog::shared().flush(); }
    SharedLogOutsideTestHome(const SharedLogOutsideTestHome &) = delete;
    SharedLogOutsideTestHome &operator=(const SharedLogOutsideTestHome &) = delete;
};

// The debug log's lines written since it was made.
class LogLines {
public:
    // With no entries yet the id stays null, and lines() then returns the whole log.
    LogLines() {
        const QList<DebugLog::Entry> &entries = DebugLog::shared().entries();
        if (!entries.isEmpty()) {
            last_ = entries.last().id;
        }
    }
    QStringList lines() const {
        QStringList lines;
        const QList<DebugLog::Entry> &entries = DebugLog::shared().entries();
        qsizetype start = 0;
        // Searches from the end, where the remembered entry is likely to be near. With entries A,
        // B, C and B remembered, start becomes 2 and only C is returned. If the entry is no longer
        // in the list, start stays 0 and all entries are returned.
        for (qsizetype i = entries.size() - 1; !last_.isNull() && i >= 0; --i) {
            if (entries[i].id == last_) {
                start = i + 1;
                break;
            }
        }
        for (qsizetype i = start; i < entries.size(); ++i) {
            lines.append(entries[i].message);
        }
        return lines;
    }

private:
    QUuid last_;
};

// Counts the saver host's reload requests.
class HostReloads {
public:
    // The slot captures this object, so the destructor has to disconnect it and copying is
    // forbidden; the notifier lives on after the test and would otherwise call into a dead object.
    HostReloads() {
        connection_ =
            QObject::connect(&ScreensaverInstaller::notifier(), &tarnwick::ScreensaverHostNotifier::saverChanged,
                             [this](bool byUser) { requests.append(byUser); });
    }
    ~HostReloads() { QObject::disconnect(connection_); }
    HostReloads(const HostReloads &) = delete;
    HostReloads &operator=(const HostReloads &) = delete;

    // The byUser flag of each request in order of arrival, so one comparison checks both the
    // number and the kind.
    QList<bool> requests;

private:
    QMetaObject::Connection connection_;
};

class ScreensaverInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Names the place but creates nothing there: until makeCarried() runs, no saver is
        // carried.
        ScreensaverInstaller::setBundledSaverPath(carriedPath());
        ScreensaverInstaller::setPickerHook({});
        // The app hosts the saver here; XScreenSaver's side has tests of its own.
        ScreensaverInstaller::System system;
        system.xscreensaverInUse = [] { return false; };
        ScreensaverInstaller::setSystem(system);
    }
    void TearDown() override {
        // Without these resets the next test in the process would inherit a path into a home that
        // has been removed, or a hook whose captured variables are gone.
        ScreensaverInstaller::setBundledSaverPath({});
        ScreensaverInstaller::setPickerHook({});
        ScreensaverInstaller::setSystem({});
    }

    QString carriedPath() const { return home.file(QStringLiteral("app/share/tarnwick/Tarnwick.saver")); }
    QString saversFolder() const { return QFileInfo(ScreensaverInstaller::installedPath()).absolutePath(); }

    // A carried saver with a build-info file (unless `build` is empty), a nested file, an executable and a link.
    void makeCarried(const QByteArray &build, const QByteArray &version = "1.0") {
        const QString root = QStringLiteral("app/share/tarnwick/Tarnwick.saver/");
        if (!build.isEmpty()) {
            home.write(root + "build-info.json", buildInfo(build, version));
        } else {
            home.mkdir(root);
        }
        // The build is part of the contents, so a test can tell which carried saver a copied file
        // came from.
        home.write(root + "Resources/saver-den.png", "new sprite " + build);
        home.write(root + "bin/tarnwick-saver", "#!/bin/sh\n", 0755);
        // symlink() stores the relative text as given, so the link works from wherever the tree is
        // copied to.
        ASSERT_EQ(::symlink("Resources/saver-den.png", QFile::encodeName(carriedPath() + "/current").constData()), 0);
    }

    // An installed copy with its own build and a file the carried saver does not have.
    void makeInstalled(const QByteArray &build) {
        // Written directly and not through install(), so it adds no log line or reload request,
        // and the copy need not be a complete saver.
        const QString root = ScreensaverInstaller::installedPath() + "/";
        QDir().mkpath(root);
        if (!build.isEmpty()) {
            home.write(QDir(home.path()).relativeFilePath(root + "build-info.json"), buildInfo(build));
        }
        // Serves as a marker: it is gone after a replacement, still there if the old copy was left
        // alone, and would also betray a merge of the two trees.
        home.write(QDir(home.path()).relativeFilePath(root + "old-only.txt"), "from the old copy");
    }

    // Items in the savers folder other than the installed copy (the hidden copies an install makes).
    QStringList strayItems() const {
        // The hidden copies begin with a dot and would be skipped without Hidden; System adds
        // broken links and special files. A missing folder gives an empty list.
        QStringList items =
            QDir(saversFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        items.removeAll(QStringLiteral("Tarnwick.saver"));
        return items;
    }

    // Declared before the home, so it is made before it and destroyed after it.
    const SharedLogOutsideTestHome sharedLog;
    TempHome home;
};

TEST_F(ScreensaverInstallerTest, InstallsAFreshCopyWithItsTreeModesAndLinks) {
    makeCarried("7");
    ASSERT_TRUE(ScreensaverInstaller::isCarried());
    ASSERT_FALSE(ScreensaverInstaller::isInstalled());
    // Both recorders start after the setup, so they hold just what the install itself logs and
    // requests.
    const LogLines log;
    const HostReloads reloads;

    ScreensaverInstaller::install(true);

    const QString installed = ScreensaverInstaller::installedPath();
    EXPECT_EQ(installed, home.path() + "/.local/share/Tarnwick/Screen Savers/Tarnwick.saver");
    EXPECT_TRUE(ScreensaverInstaller::isInstalled());
    EXPECT_EQ(readAll(installed + "/Resources/saver-den.png"), "new sprite 7");
    EXPECT_EQ(readAll(installed + "/build-info.json"), buildInfo("7"));
    EXPECT_TRUE(QFileInfo(installed + "/current").isSymLink());
    EXPECT_EQ(linkTarget(installed + "/current"), "Resources/saver-den.png");
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(installed + "/bin/tarnwick-saver").constData(), &info), 0);
    // The copy keeps the exact permission bits: 0755 stays 0755, which the program needs to be
    // started.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_TRUE(strayItems().isEmpty()) << strayItems().join(", ").toStdString();
    EXPECT_EQ(log.lines(), QStringList{"Screensaver installed (build 7)"});
    EXPECT_EQ(reloads.requests, QList<bool>{true});
    EXPECT_EQ(ScreensaverInstaller::build(installed), "7");
}

TEST_F(ScreensaverInstallerTest, InstallingOverACopyReplacesItWhole) {
    makeCarried("12");
    makeInstalled("11");
    const LogLines log;
    const HostReloads reloads;

    // Installing by hand compares no builds; this argument is passed on as byUser, as the recorded
    // false below shows.
    ScreensaverInstaller::install(false);

    const QString installed = ScreensaverInstaller::installedPath();
    EXPECT_FALSE(QFileInfo::exists(installed + "/old-only.txt")) << "the old copy's contents are gone";
    EXPECT_EQ(readAll(installed + "/Resources/saver-den.png"), "new sprite 12");
    EXPECT_EQ(ScreensaverInstaller::build(installed), "12");
    EXPECT_TRUE(strayItems().isEmpty()) << "neither the hidden copy nor the old tree stays behind: "
                                        << strayItems().join(", ").toStdString();
    EXPECT_EQ(log.lines(), QStringList{"Screensaver installed (build 12)"});
    EXPECT_EQ(reloads.requests, QList<bool>{false});
}

TEST_F(ScreensaverInstallerTest, ReplacesAFileOrALinkAtTheInstalledPlaceWithoutTouchingTheLinksTarget) {
    makeCarried("3");
    const QString outside = home.write(QStringLiteral("elsewhere/keep.txt"), "not ours");
    QDir().mkpath(saversFolder());
    const QString installed = ScreensaverInstaller::installedPath();

    for (const bool asLink : {false, true}) {
        SCOPED_TRACE(asLink ? "link" : "file");
        // Clears what may be in the way for this round; remove() deletes files and links but not
        // folders, hence the recursive removal at the end of the loop.
        QFile::remove(installed);
        if (asLink) {
            // The link points to a whole folder outside. An install that followed it would write
            // into that folder or delete it; keep.txt shows that neither happened.
            ASSERT_TRUE(QFile::link(QFileInfo(outside).absolutePath(), installed));
        } else {
            home.write(QDir(home.path()).relativeFilePath(installed), "a stray file");
        }
        // A stray file or link at the installed place counts as installed, whatever it holds.
        ASSERT_TRUE(ScreensaverInstaller::isInstalled());

        ScreensaverInstaller::install(false);

        EXPECT_TRUE(QFileInfo(installed).isDir());
        EXPECT_FALSE(QFileInfo(installed).isSymLink());
        EXPECT_EQ(readAll(outside), "not ours");
        EXPECT_TRUE(strayItems().isEmpty()) << strayItems().join(", ").toStdString();
        // Leaves the place empty for the next round, in which a link has to be created there.
        QDir(installed).removeRecursively();
    }
}

TEST_F(ScreensaverInstallerTest, RemovesHiddenCopiesAnInterruptedInstallLeftButNothingElse) {
    makeCarried("8");
    const QString folder = QStringLiteral(".local/share/Tarnwick/Screen Savers/");
    // One leftover is a folder and the other a plain file, since an install copies either kind of
    // saver and may be cut short in both.
    home.write(folder + ".Tarnwick-0F8FAD5B-D9CB-469F-A165-70867728950E.saver/build-info.json", buildInfo("1"));
    home.write(folder + ".Tarnwick-7C9E6679-7425-40DE-944B-E07FC1F90AE7.saver", "half a file");
    // Each kept name misses the pattern in one way: lower-case letters in the UUID, no UUID at
    // all, no hidden prefix, and something after the .saver ending. A looser pattern would delete
    // files that no install made.
    const QStringList kept = {".Tarnwick-0f8fad5b-d9cb-469f-a165-70867728950e.saver", ".Tarnwick-backup.saver",
                              "Other.saver", ".Tarnwick-7C9E6679-7425-40DE-944B-E07FC1F90AE7.saver.keep"};
    for (const QString &name : kept) {
        home.write(folder + name, "not an install's");
    }

    ScreensaverInstaller::install(true);

    QStringList left = strayItems();
    left.sort();
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(left, expected);
}

TEST_F(ScreensaverInstallerTest, AnUnreadableBuildIsLoggedAsAQuestionMark) {
    // No build-info file is written, yet the install goes through; the build matters to the log
    // line, not to the copying.
    makeCarried("");
    const LogLines log;
    ScreensaverInstaller::install(true);
    EXPECT_EQ(log.lines(), QStringList{"Screensaver installed (build ?)"});
}

TEST_F(ScreensaverInstallerTest, ASingleFileSaverIsCopiedToo) {
    const QString carried = home.write(QStringLiteral("app/Tarnwick.saver"), "one file", 0644);
    ScreensaverInstaller::setBundledSaverPath(carried);
    ScreensaverInstaller::install(true);
    EXPECT_EQ(readAll(ScreensaverInstaller::installedPath()), "one file");
    EXPECT_TRUE(strayItems().isEmpty());
}

TEST_F(ScreensaverInstallerTest, ACarriedPathThatIsALinkIsFollowed) {
    makeCarried("4");
    const QString link = home.file(QStringLiteral("app/linked.saver"));
    ASSERT_TRUE(QFile::link(carriedPath(), link));
    // The carried path itself may be a link, unlike an escaping link inside the tree. The folder
    // behind it is copied, so the installed item is a real folder.
    ScreensaverInstaller::setBundledSaverPath(link);
    ScreensaverInstaller::install(true);
    EXPECT_TRUE(QFileInfo(ScreensaverInstaller::installedPath()).isDir());
    EXPECT_EQ(ScreensaverInstaller::build(ScreensaverInstaller::installedPath()), "4");
}

TEST_F(ScreensaverInstallerTest, WithoutTheCarriedSaverInstallSaysSoAndChangesNothing) {
    ScreensaverInstaller::setBundledSaverPath(home.file(QStringLiteral("nowhere/Tarnwick.saver")));
    EXPECT_FALSE(ScreensaverInstaller::isCarried());
    EXPECT_EQ(ScreensaverInstaller::bundledSaver(), std::nullopt);
    const LogLines log;
    const HostReloads reloads;

    try {
        ScreensaverInstaller::install(true);
        // FAIL() records the failure and returns from the test; it throws nothing, so the catch
        // below cannot swallow it.
        FAIL() << "installed without a carried saver";
    } catch (const InstallError &error) {
        EXPECT_EQ(error.kind(), InstallError::Kind::notBundled);
        // Two errors of the same kind compare equal.
        EXPECT_EQ(error, InstallError(InstallError::Kind::notBundled));
        EXPECT_EQ(error.userText(), "This build of Tarnwick does not include the screensaver.");
        EXPECT_STREQ(error.what(), "This build of Tarnwick does not include the screensaver.");
    }
    // The carried saver is looked for before any folder is made, so a failed install leaves no
    // trace.
    EXPECT_FALSE(QFileInfo::exists(saversFolder())) << "no folder made for nothing";
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(reloads.requests.isEmpty());

    makeInstalled("1");
    ScreensaverInstaller::updateIfInstalled();
    EXPECT_TRUE(log.lines().isEmpty()) << "the launch update does nothing either";
    EXPECT_TRUE(QFileInfo::exists(ScreensaverInstaller::installedPath() + "/old-only.txt"));
}

TEST_F(ScreensaverInstallerTest, ADanglingLinkIsNoCarriedSaverButCountsAsAnInstalledOne) {
    QDir().mkpath(home.file(QStringLiteral("app/share/tarnwick")));
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("gone")), carriedPath()));
    // The carried check follows the link and finds nothing to copy. The installed check looks at
    // the link itself, so a broken one can still be seen and replaced.
    EXPECT_FALSE(ScreensaverInstaller::isCarried());

    QDir().mkpath(saversFolder());
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("gone")), ScreensaverInstaller::installedPath()));
    EXPECT_TRUE(ScreensaverInstaller::isInstalled());
}

TEST_F(ScreensaverInstallerTest, TheDefaultCarriedSaverSitsBesideTheProgram) {
    ScreensaverInstaller::setBundledSaverPath({});
    // A precondition: the default path depends on where the test program lies, and a saver there
    // would make the next check meaningless.
    ASSERT_FALSE(QFileInfo::exists(tarnwick::platform::Paths::bundledSaver())) << "a saver beside the test program";
    EXPECT_FALSE(ScreensaverInstaller::isCarried());
}

struct FolderCase {
    std::string name;
    // Either the savers folder itself or its parent is a plain file, so the folder cannot be made.
    QString fileInTheWay; // relative to the data home
};

void PrintTo(const FolderCase &value, std::ostream *out) {
    *out << value.name;
}

class ScreensaverFolderFailure : public ScreensaverInstallerTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(ScreensaverFolderFailure, IsThrownWithThePathAndLeavesNothing) {
    makeCarried("2");
    home.write(QStringLiteral(".local/share/") + GetParam().fileInTheWay, "in the way");
    const LogLines log;
    try {
        ScreensaverInstaller::install(true);
        FAIL() << "installed into a file";
    } catch (const FileError &error) {
        EXPECT_EQ(error.kind(), FileError::Kind::createFolder);
        // The error names the savers folder even when its parent is what blocks it.
        EXPECT_EQ(error.path(), saversFolder());
        // Only the beginning is compared; the reason that follows the colon is left open.
        EXPECT_TRUE(error.userText().startsWith("Could not create the folder \"" + saversFolder() + "\": "))
            << error.userText().toStdString();
        EXPECT_EQ(QString::fromUtf8(error.what()), error.userText());
    }
    EXPECT_FALSE(ScreensaverInstaller::isInstalled());
    EXPECT_TRUE(log.lines().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(FileWhereAFolderBelongs, ScreensaverFolderFailure,
                         ::testing::Values(FolderCase{"saversFolder", "Tarnwick/Screen Savers"},
                                           FolderCase{"appFolder", "Tarnwick"}),
                         [](const auto &testInfo) { return testInfo.param.name; });

// One item that a copy must refuse, with the words that explain the refusal to the user.
struct RefusedItem {
    std::string name;
    QString item;   // inside the carried tree
    QString target; // link target; empty: a FIFO
    QString reason; // the end of the user text
};

void PrintTo(const RefusedItem &value, std::ostream *out) {
    *out << value.name;
}

class ScreensaverCopyFailure : public ScreensaverInstallerTest, public ::testing::WithParamInterface<RefusedItem> {
protected:
    void addRefusedItem() {
        const QString path = carriedPath() + "/" + GetParam().item;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (GetParam().target.isEmpty()) {
            // Reading a FIFO as a file would wait for a writer, so the copy has to recognise it by
            // its type.
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        } else {
            // The target is stored as text and need not exist, so a case can name places outside
            // the home without touching them.
            ASSERT_EQ(::symlink(QFile::encodeName(GetParam().target).constData(), QFile::encodeName(path).constData()),
                      0);
        }
    }
};

TEST_P(ScreensaverCopyFailure, LeavesNoHiddenCopyAndTheOldInstallIntact) {
    makeCarried("9");
    addRefusedItem();
    makeInstalled("8");
    const LogLines log;
    const HostReloads reloads;

    try {
        ScreensaverInstaller::install(true);
        FAIL() << "copied a tree with " << GetParam().name;
    } catch (const FileError &error) {
        EXPECT_EQ(error.kind(), FileError::Kind::copy);
        EXPECT_EQ(error.path(), carriedPath());
        // The message holds two paths: the carried saver that was being copied and the item in it
        // that was refused.
        const QString expected = "Could not copy the screensaver from \"" + carriedPath() + "\": \"" + carriedPath() +
                                 "/" + GetParam().item + "\" " + GetParam().reason;
        EXPECT_EQ(error.userText(), expected);
    }
    // The refusal comes before the old copy is touched, and the part already copied is cleared
    // away. The user keeps a working build 8.
    EXPECT_TRUE(strayItems().isEmpty()) << strayItems().join(", ").toStdString();
    EXPECT_EQ(ScreensaverInstaller::build(ScreensaverInstaller::installedPath()), "8");
    EXPECT_EQ(readAll(ScreensaverInstaller::installedPath() + "/old-only.txt"), "from the old copy");
    EXPECT_TRUE(log.lines().isEmpty()) << "the caller reports the failure";
    EXPECT_TRUE(reloads.requests.isEmpty());
}

TEST_P(ScreensaverCopyFailure, AtLaunchIsOneLogLine) {
    makeCarried("9");
    addRefusedItem();
    makeInstalled("8");
    const LogLines log;

    // The same failure that install() throws is caught at launch and written as a single line,
    // with the error's user text after the prefix.
    EXPECT_NO_THROW(ScreensaverInstaller::updateIfInstalled());

    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1) << lines.join(" | ").toStdString();
    EXPECT_EQ(lines.first(), "Screensaver update failed: Could not copy the screensaver from \"" + carriedPath() +
                                 "\": \"" + carriedPath() + "/" + GetParam().item + "\" " + GetParam().reason);
    EXPECT_EQ(ScreensaverInstaller::build(ScreensaverInstaller::installedPath()), "8");
    EXPECT_TRUE(strayItems().isEmpty());
}

// A link is judged step by step, not by where it ends. From Resources, ../../outside goes up to
// the root and then out. ../Tarnwick.saver/build-info.json is refused although it comes back in,
// since its first step leaves the tree. ../current/../../x goes to the root, into current, back to
// the root and out. From Resources/deep, ../../.. leaves with its third step.
INSTANTIATE_TEST_SUITE_P(Items, ScreensaverCopyFailure,
                         ::testing::Values(RefusedItem{"fifo", "Resources/pipe", "", "is not a file, folder or link"},
                                           RefusedItem{"absoluteLink", "Resources/passwords", "/etc/passwd",
                                                       "is a link that leads out of the screensaver"},
                                           RefusedItem{"climbingLink", "Resources/up", "../../outside",
                                                       "is a link that leads out of the screensaver"},
                                           RefusedItem{"topLevelClimb", "up", "../Tarnwick.saver/build-info.json",
                                                       "is a link that leads out of the screensaver"},
                                           RefusedItem{"climbAfterDescent", "Resources/sneaky", "../current/../../x",
                                                       "is a link that leads out of the screensaver"},
                                           RefusedItem{"emptyClimb", "Resources/deep/down", "../../..",
                                                       "is a link that leads out of the screensaver"}),
                         [](const auto &testInfo) { return testInfo.param.name; });

TEST_F(ScreensaverInstallerTest, LinksThatStayInsideAreCopiedAsLinks) {
    makeCarried("5");
    const QStringList links = {"Resources/up", "Resources/deep/top", "Resources/here", "Resources/sub/dir"};
    // All four stay inside: from Resources/deep, ../../bin climbs exactly to the root and down
    // again. A dot step and a doubled slash change no depth, and the last target is itself a link,
    // Resources/deep/top.
    const QStringList targets = {"../build-info.json", "../../bin/./tarnwick-saver", "./saver-den.png", "../deep//top"};
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QString path = carriedPath() + "/" + links[i];
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(QFile::link(targets[i], path)) << links[i].toStdString();
    }

    ScreensaverInstaller::install(true);

    for (qsizetype i = 0; i < links.size(); ++i) {
        const QString copied = ScreensaverInstaller::installedPath() + "/" + links[i];
        EXPECT_TRUE(QFileInfo(copied).isSymLink()) << links[i].toStdString();
        // The text is copied unchanged, with its dots and double slashes; it is not tidied or made
        // absolute.
        EXPECT_EQ(linkTarget(copied), targets[i]);
    }
    EXPECT_EQ(readAll(ScreensaverInstaller::installedPath() + "/Resources/up"), buildInfo("5"));
}

struct UpdateCase {
    std::string name;
    QByteArray carried;                  // carried build-info.json
    std::optional<QByteArray> installed; // installed build-info.json; none: no file
    bool reinstalls;
    // Read only in the cases that reinstall.
    QString loggedBuild;
};

void PrintTo(const UpdateCase &value, std::ostream *out) {
    *out << value.name;
}

class ScreensaverLaunchUpdate : public ScreensaverInstallerTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(ScreensaverLaunchUpdate, ReinstallsOnlyAnOutdatedCopy) {
    // The trees are made without build-info files, and the case's raw bytes are written
    // afterwards, because buildInfo() cannot make damaged contents.
    makeCarried("");
    home.write(QDir(home.path()).relativeFilePath(carriedPath() + "/build-info.json"), GetParam().carried);
    makeInstalled("");
    if (GetParam().installed) {
        home.write(QDir(home.path()).relativeFilePath(ScreensaverInstaller::installedPath() + "/build-info.json"),
                   *GetParam().installed);
    }
    const LogLines log;
    const HostReloads reloads;

    ScreensaverInstaller::updateIfInstalled();

    // The marker file answers whether the tree was replaced, even where both builds are equal or
    // unreadable.
    const bool oldCopyStays = QFileInfo::exists(ScreensaverInstaller::installedPath() + "/old-only.txt");
    if (GetParam().reinstalls) {
        EXPECT_FALSE(oldCopyStays);
        EXPECT_EQ(log.lines(), QStringList{"Screensaver installed (build " + GetParam().loggedBuild + ")"});
        EXPECT_EQ(reloads.requests, QList<bool>{false}) << "the quiet refresh is not the user's change";
    } else {
        EXPECT_TRUE(oldCopyStays);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(" | ").toStdString();
        EXPECT_TRUE(reloads.requests.isEmpty());
    }
    EXPECT_TRUE(strayItems().isEmpty());
}

// Builds compare by value: as text 100 would come before 99, and 1.10 before 1.9. An installed
// copy whose build cannot be read counts as outdated and is replaced. A carried saver without a
// readable build never replaces anything, since nothing shows it to be newer.
INSTANTIATE_TEST_SUITE_P(
    Builds, ScreensaverLaunchUpdate,
    ::testing::Values(UpdateCase{"newerByDigits", buildInfo("100"), buildInfo("99"), true, "100"},
                      UpdateCase{"older", buildInfo("99"), buildInfo("100"), false, ""},
                      UpdateCase{"equal", buildInfo("99"), buildInfo("99"), false, ""},
                      UpdateCase{"dottedNewer", buildInfo("1.10"), buildInfo("1.9"), true, "1.10"},
                      UpdateCase{"leadingZerosEqual", buildInfo("0042"), buildInfo("42"), false, ""},
                      UpdateCase{"installedWithoutFile", buildInfo("5"), std::nullopt, true, "5"},
                      UpdateCase{"installedWithoutBuild", buildInfo("5"), "{\"version\": \"1.0\"}", true, "5"},
                      UpdateCase{"installedBuildNotText", buildInfo("5"), "{\"build\": 99}", true, "5"},
                      UpdateCase{"installedDamaged", buildInfo("5"), "{\"build\": ", true, "5"},
                      UpdateCase{"carriedUnreadable", "not json", buildInfo("1"), false, ""},
                      UpdateCase{"carriedWithoutBuild", "{\"version\": \"2.0\"}", std::nullopt, false, ""}),
    [](const auto &testInfo) { return testInfo.param.name; });

TEST_F(ScreensaverInstallerTest, TheLaunchUpdateLeavesANotInstalledSaverAlone) {
    makeCarried("100");
    const LogLines log;
    ScreensaverInstaller::updateIfInstalled();
    EXPECT_FALSE(ScreensaverInstaller::isInstalled());
    // The update does not even create the savers folder for a user who never installed the saver.
    EXPECT_FALSE(QFileInfo::exists(saversFolder()));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ScreensaverInstallerTest, UninstallMovesTheCopyToTheTrash) {
    makeCarried("6");
    ScreensaverInstaller::install(true);
    // Made after the install, so its log line is not among those checked below.
    const LogLines log;
    const HostReloads reloads;

    ScreensaverInstaller::uninstall();

    EXPECT_FALSE(ScreensaverInstaller::isInstalled());
    // The trash folder of the home directory; the tree is moved there whole, so the user can bring
    // it back.
    const QString trashed = home.file(QStringLiteral(".local/share/Trash/files/Tarnwick.saver"));
    EXPECT_EQ(ScreensaverInstaller::build(trashed), "6") << "in the user's trash, whole";
    EXPECT_EQ(log.lines(), QStringList{"Screensaver moved to the Trash"});
    EXPECT_EQ(reloads.requests, QList<bool>{true});
}

TEST_F(ScreensaverInstallerTest, UninstallingNothingThrowsAndTellsNoOne) {
    // Nothing is installed here, so the move fails with the system's own message for a missing
    // file, and neither the log nor the host hears of it.
    const LogLines log;
    const HostReloads reloads;
    try {
        ScreensaverInstaller::uninstall();
        FAIL() << "removed nothing without a word";
    } catch (const FileError &error) {
        EXPECT_EQ(error.kind(), FileError::Kind::moveToTrash);
        EXPECT_EQ(error.path(), ScreensaverInstaller::installedPath());
        EXPECT_EQ(error.userText(), "Could not move \"" + ScreensaverInstaller::installedPath() +
                                        "\" to the Trash: No such file or directory");
    }
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(reloads.requests.isEmpty());
}

struct BuildInfoCase {
    std::string name;
    std::optional<QByteArray> contents; // none: a folder named build-info.json
    std::optional<QString> build;
    // The version falls back to the build when the file has no version text, so buildOnly expects
    // 412 for both.
    std::optional<QString> version;
};

void PrintTo(const BuildInfoCase &value, std::ostream *out) {
    *out << value.name;
}

class ScreensaverBuildInfo : public ScreensaverInstallerTest, public ::testing::WithParamInterface<BuildInfoCase> {};

TEST_P(ScreensaverBuildInfo, ReadsBuildAndVersion) {
    const QString info = ScreensaverInstaller::installedPath() + "/" + ScreensaverInstaller::buildInfoFileName();
    if (GetParam().contents) {
        home.write(QDir(home.path()).relativeFilePath(info), *GetParam().contents);
    } else {
        // A folder takes the place of the file, so there is something at the path but nothing to
        // read as one.
        QDir().mkpath(info);
    }
    EXPECT_EQ(ScreensaverInstaller::build(ScreensaverInstaller::installedPath()), GetParam().build);
    EXPECT_EQ(ScreensaverInstaller::installedVersion(), GetParam().version);
}

// Numbers are not accepted as text: with version 2 the build "3" is used instead, and a build of 3
// counts as none. The tooLarge case is valid JSON with a build, so its size alone, a little over
// 70000 bytes, must make it unreadable.
INSTANTIATE_TEST_SUITE_P(
    Files, ScreensaverBuildInfo,
    ::testing::Values(BuildInfoCase{"both", buildInfo("412", "1.8.0"), "412", "1.8.0"},
                      BuildInfoCase{"buildOnly", "{\"build\": \"412\"}", "412", "412"},
                      BuildInfoCase{"versionOnly", "{\"version\": \"1.8.0\"}", std::nullopt, "1.8.0"},
                      BuildInfoCase{"versionNotText", "{\"build\": \"3\", \"version\": 2}", "3", "3"},
                      BuildInfoCase{"neitherText", "{\"build\": 3, \"version\": [\"1\"]}", std::nullopt, std::nullopt},
                      BuildInfoCase{"notAnObject", "[\"412\"]", std::nullopt, std::nullopt},
                      BuildInfoCase{"damaged", "{\"build\": \"4", std::nullopt, std::nullopt},
                      BuildInfoCase{"empty", "", std::nullopt, std::nullopt},
                      BuildInfoCase{"tooLarge", "{\"build\": \"1\", \"pad\": \"" + QByteArray(70000, 'x') + "\"}",
                                    std::nullopt, std::nullopt},
                      BuildInfoCase{"aFolder", std::nullopt, std::nullopt, std::nullopt}),
    [](const auto &testInfo) { return testInfo.param.name; });

// A plain open of a FIFO for reading waits until someone opens it for writing, which no one does
// here; a reader that did not guard against this would hang the test, not fail it.
TEST_F(ScreensaverInstallerTest, BuildInfoThatIsAFifoIsNotWaitedFor) {
    QDir().mkpath(ScreensaverInstaller::installedPath());
    const QString info = ScreensaverInstaller::installedPath() + "/build-info.json";
    ASSERT_EQ(::mkfifo(QFile::encodeName(info).constData(), 0644), 0);
    EXPECT_EQ(ScreensaverInstaller::build(ScreensaverInstaller::installedPath()), std::nullopt);
    EXPECT_EQ(ScreensaverInstaller::installedVersion(), std::nullopt);
}

TEST_F(ScreensaverInstallerTest, NothingInstalledHasNoVersion) {
    EXPECT_EQ(ScreensaverInstaller::installedVersion(), std::nullopt);
    // An empty path is accepted and simply has no build.
    EXPECT_EQ(ScreensaverInstaller::build(QString()), std::nullopt);
}

struct OrderCase {
    QString left;
    QString right;
    std::strong_ordering expected;
};

TEST(ScreensaverBuildOrder, ComparesRunsOfDigitsByValue) {
    // In 1.9.2 against 1.10 the second run decides, 9 below 10, and the rest is not reached.
    // Leading zeros do not count, so 007 equals 7. A string that is the beginning of the other is
    // less: 1 comes before 1.0. The 30-digit pair is too large for a 64-bit integer and differs in
    // its last digit, so the runs cannot be turned into such numbers.
    const OrderCase cases[] = {
        {"100", "99", std::strong_ordering::greater},
        {"99", "100", std::strong_ordering::less},
        {"99", "99", std::strong_ordering::equal},
        {"10", "9", std::strong_ordering::greater},
        {"1.10", "1.9", std::strong_ordering::greater},
        {"1.9.2", "1.10", std::strong_ordering::less},
        {"007", "7", std::strong_ordering::equal},
        {"0", "00", std::strong_ordering::equal},
        {"1", "1.0", std::strong_ordering::less},
        {"", "0", std::strong_ordering::less},
        {"", "", std::strong_ordering::equal},
        {"b2", "a10", std::strong_ordering::greater},
        {"a10", "a9", std::strong_ordering::greater},
        {"2a", "10", std::strong_ordering::less},
        {"123456789012345678901234567890", "123456789012345678901234567889", std::strong_ordering::greater},
        {"1-beta", "1-alpha", std::strong_ordering::greater},
    };
    for (const OrderCase &entry : cases) {
        SCOPED_TRACE(entry.left.toStdString() + " vs " + entry.right.toStdString());
        EXPECT_EQ(ScreensaverInstaller::compareBuilds(entry.left, entry.right), entry.expected);
        // Comparing 0 with an ordering reverses it, so less becomes greater and equal stays. Each
        // pair is thus checked both ways round, as a consistent order needs.
        const std::strong_ordering reversed = 0 <=> ScreensaverInstaller::compareBuilds(entry.left, entry.right);
        EXPECT_EQ(ScreensaverInstaller::compareBuilds(entry.right, entry.left), reversed);
    }
}

TEST_F(ScreensaverInstallerTest, ThePickerIsTheAppsHookOrALogLine) {
    {
        const LogLines log;
        // No hook is set at this point, since SetUp cleared it, so the request ends as a log line.
        ScreensaverInstaller::openPicker();
        EXPECT_EQ(log.lines(), QStringList{"Screen saver picker: no settings window yet"});
    }
    {
        int opened = 0;
        // The hook refers to a local variable of this block; the next block replaces the hook
        // before anything calls it again.
        ScreensaverInstaller::setPickerHook([&opened] { ++opened; });
        const LogLines log;
        ScreensaverInstaller::openPicker();
        EXPECT_EQ(opened, 1);
        EXPECT_TRUE(log.lines().isEmpty());
    }
    {
        // An exception from the hook stops at openPicker() and its text goes into the log line, so
        // a failing window does not reach the caller.
        ScreensaverInstaller::setPickerHook([] { throw std::runtime_error("no window"); });
        const LogLines log;
        EXPECT_NO_THROW(ScreensaverInstaller::openPicker());
        EXPECT_EQ(log.lines(), QStringList{"Screen saver picker: could not open it (no window)"});
    }
}

} // namespace
