/*
 * Pins the two steps that find repositories inside synced folders: syncedRoots reads the sync
 * clients' settings and the mount table into a list of roots, and syncedRepositories matches
 * session folders against such a list. Both are driven by tables whose paths are written for a
 * fixed home. Each fixture moves inputs and expected results into a TempHome before comparing, so
 * a case never depends on the machine's own folders. Single tests after the tables cover settings
 * that cannot be read, the machine's live mount table and the text handed to an agent.
 */
#include "disk/SyncedFolders.h"
#include "disk/MacSpeedMonitor.h"
#include "platform/RegularFile.h"

#include "QtPrinters.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>

#include <ostream>
#include <sys/stat.h>
#include <utility>
#include <vector>

using tarnwick::MacSpeedMonitor;
using tarnwick::SyncedFolders;
using tarnwick::test::TempHome;
using Repository = SyncedFolders::Repository;
using Root = SyncedFolders::Root;

namespace tarnwick {
// GoogleTest finds PrintTo through the namespace of the printed type, so both overloads must stand
// in tarnwick and not in the unnamed namespace below. They make a failed list comparison readable.
inline void PrintTo(const SyncedFolders::Repository &r, std::ostream *out) {
    *out << '{' << r.path.toStdString() << ", " << r.place.toStdString() << ", " << r.worktrees << '}';
}
inline void PrintTo(const SyncedFolders::Root &r, std::ostream *out) {
    *out << '{' << r.path.toStdString() << ", " << r.tool.toStdString() << '}';
}
} // namespace tarnwick

namespace {

// These begin with "/home/me", the text that the fixture swaps for the temporary home. A path
// written with another beginning would not be moved and would point at the real machine.
const QString dropbox = QStringLiteral("/home/me/Dropbox");
const QString sync = QStringLiteral("/home/me/Sync");
const QString nextcloud = QStringLiteral("/home/me/Nextcloud");

struct SyncedCase {
    const char *name;
    QStringList sessions;
    // The order matters: where one root lies inside another, the first in the list that holds the
    // session counts.
    QList<Root> roots;
    // Compared in order, with the number of different worktrees as the last value of each entry.
    QList<Repository> expected;
    // The folders that hold a ".git" (Claude Code worktrees' repositories are told by their path alone).
    QStringList repositories = {};
};

class SyncedRepositoriesTest : public testing::TestWithParam<SyncedCase> {};

// Laid in a temporary home that stands for /home/me.
TEST_P(SyncedRepositoriesTest, RepositoriesInsideSyncedRoots) {
    TempHome home;
    // Takes its path by value, because replace changes the string in place and the callers pass
    // constant parameters.
    const auto here = [&home](QString path) { return path.replace(QStringLiteral("/home/me"), home.path()); };
    for (const QString &repository : GetParam().repositories) {
        // mkdir wants a path relative to the home, so the home and the slash after it are cut off:
        // with a home of "/tmp/x", "/tmp/x/Sync/app" becomes "Sync/app". An empty ".git" folder is
        // enough to make a repository here.
        home.mkdir(here(repository).mid(home.path().size() + 1) + "/.git");
    }
    QStringList sessions;
    for (const QString &session : GetParam().sessions) {
        sessions.append(here(session));
    }
    // A copy, as GetParam() is constant and the paths have to be rewritten. The expected list is
    // copied for the same reason.
    QList<Root> roots = GetParam().roots;
    for (Root &root : roots) {
        root.path = here(root.path);
    }
    QList<Repository> expected = GetParam().expected;
    for (Repository &repository : expected) {
        repository.path = here(repository.path);
    }
    EXPECT_EQ(MacSpeedMonitor::syncedRepositories(sessions, roots), expected);
}

// Worktrees are counted by name: three sessions in fix-1 and one in fix-2 give 2, a session in the
// repository itself adds none, and an empty name after "worktrees/" gives a row with 0. A session
// at the root itself gives no row even though the root holds a ".git", and "Dropbox-old" is not
// inside "Dropbox". The rows are sorted by name across roots, ignoring case and with numbers by
// value: alpha, app9, app10, Zeta.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncedRepositoriesTest,
    testing::Values(
        SyncedCase{"noRoots", {sync + "/app"}, {}, {}, {sync + "/app"}},
        SyncedCase{"outsideEveryRoot",
                   {sync + "/app", "/home/me/Code/app"},
                   {{dropbox, "Dropbox"}},
                   {},
                   {sync + "/app", "/home/me/Code/app"}},
        SyncedCase{"rootItself", {dropbox, dropbox + "/"}, {{dropbox, "Dropbox"}}, {}, {dropbox}},
        SyncedCase{"sameNameBesideTheRoot", {dropbox + "-old/app"}, {{dropbox, "Dropbox"}}, {}, {dropbox + "-old/app"}},
        SyncedCase{"worktreeCountsOnce",
                   {sync + "/app", sync + "/app/.claude/worktrees/fix-1/src"},
                   {{dropbox, "Dropbox"}, {sync, "Syncthing"}},
                   {{sync + "/app", "Syncthing", 1}},
                   {sync + "/app"}},
        SyncedCase{"twoWorktrees",
                   {sync + "/app/.claude/worktrees/fix-1", sync + "/app/.claude/worktrees/fix-2",
                    sync + "/app/.claude/worktrees/fix-1/a", sync + "/app/.claude/worktrees/fix-1/b"},
                   {{sync, "Syncthing"}},
                   {{sync + "/app", "Syncthing", 2}}},
        SyncedCase{"emptyWorktreeName",
                   {sync + "/app/.claude/worktrees/"},
                   {{sync, "Syncthing"}},
                   {{sync + "/app", "Syncthing", 0}}},
        SyncedCase{"theNearestRepositoryOnThePath",
                   {nextcloud + "/work/shop/src"},
                   {{nextcloud, "Nextcloud"}},
                   {{nextcloud + "/work/shop", "Nextcloud", 0}},
                   {nextcloud + "/work/shop"}},
        SyncedCase{"aPlainFolderIsNoRepository",
                   {nextcloud + "/notes", nextcloud + "/work/drafts"},
                   {{nextcloud, "Nextcloud"}},
                   {}},
        SyncedCase{"theFirstRootThatHoldsItCounts",
                   {nextcloud + "/code/app/src"},
                   {{nextcloud + "/code", "Syncthing"}, {nextcloud, "Nextcloud"}},
                   {{nextcloud + "/code/app", "Syncthing", 0}},
                   {nextcloud + "/code/app"}},
        SyncedCase{"fileManagerOrder",
                   {sync + "/app10", dropbox + "/Zeta", sync + "/app9", dropbox + "/alpha"},
                   {{dropbox, "Dropbox"}, {sync, "Syncthing"}},
                   {{dropbox + "/alpha", "Dropbox", 0},
                    {sync + "/app9", "Syncthing", 0},
                    {sync + "/app10", "Syncthing", 0},
                    {dropbox + "/Zeta", "Dropbox", 0}},
                   {sync + "/app10", dropbox + "/Zeta", sync + "/app9", dropbox + "/alpha"}}),
    [](const auto &param) { return std::string(param.param.name); });

// The clients' own settings, laid in a temporary home: which folders each says it syncs.
struct SettingsCase {
    const char *name;
    std::vector<std::pair<QString, QByteArray>> files; // relative to the home; "proc/self/mounts" is the table
    // The roots, with "~" for the home.
    QList<Root> expected;
};

class SyncedRootsTest : public testing::TestWithParam<SettingsCase> {};

// In each case with several roots the longer path is expected first. That order carries meaning,
// since syncedRepositories takes the first root that holds a session: an inner synced folder
// thereby wins over the one around it.
TEST_P(SyncedRootsTest, ReadsEachClientsSettings) {
    TempHome home;
    for (const auto &[relative, bytes] : GetParam().files) {
        // The settings need absolute paths, known only once the temporary home exists, so "HOME"
        // in the bytes is filled in here. The bytes are copied first because the parameter is
        // constant.
        home.write(relative, QByteArray(bytes).replace("HOME", home.path().toUtf8()));
    }
    QList<Root> expected = GetParam().expected;
    for (Root &root : expected) {
        // Every "~" is replaced, not just a leading one, so an expected folder name must not hold
        // a tilde of its own.
        root.path.replace(QLatin1Char('~'), home.path());
    }
    // The second argument puts the process folder inside the home, so the mount table read is the
    // case's "proc/self/mounts" and not the machine's.
    EXPECT_EQ(SyncedFolders::syncedRoots(SyncedFolders::places(home.path(), home.file("proc"))), expected);
}

// Two accounts, with their folders under two different group names, both of which count. The
// targetPath and journalPath lines must not be taken for local folders, and account 1's third
// folder has no localPath and so gives nothing. The slash ending "HOME/Nextcloud/" is dropped in
// the result.
const QByteArray nextcloudCfg = "[General]\nclientVersion=3.9.0\n\n[Accounts]\n0\\version=1\n"
                                "0\\Folders\\1\\localPath=HOME/Nextcloud/\n0\\Folders\\1\\targetPath=/\n"
                                "0\\Folders\\1\\journalPath=.sync_1.db\n"
                                "1\\FoldersWithPlaceholders\\2\\localPath=HOME/Work Files\n"
                                "1\\Folders\\3\\ignoreHiddenFiles=true\n";

// Escapes are undone by each format's own rules: in the Nextcloud value \x4e becomes N and the
// pair \xd83d\xde00 becomes the single character U+1F600, while \040 in the mount table is a
// space. A OneDrive sign-in without a config means ~/OneDrive, but a malformed config gives
// nothing even with the sign-in beside it. The same goes for the other clients: a file that does
// not parse adds none of its folders. Two clients naming one folder give one root, here under
// Dropbox.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncedRootsTest,
    testing::Values(
        SettingsCase{"nothingSetUp", {}, {}},
        SettingsCase{"dropboxPersonalAndBusiness",
                     {{".dropbox/info.json", R"x({"personal": {"path": "HOME/Dropbox", "host": 1},
                                              "business": {"path": "HOME/Dropbox (Acme)", "is_team": true}})x"}},
                     {{"~/Dropbox (Acme)", "Dropbox"}, {"~/Dropbox", "Dropbox"}}},
        SettingsCase{"nextcloud",
                     {{".config/Nextcloud/nextcloud.cfg", nextcloudCfg}},
                     {{"~/Work Files", "Nextcloud"}, {"~/Nextcloud", "Nextcloud"}}},
        SettingsCase{"ownCloudWithCrlfEnds",
                     {{".config/ownCloud/owncloud.cfg",
                       "[Accounts]\r\n0\\Folders\\1\\localPath=HOME/ownCloud\r\n0\\Folders\\1\\paused=false\r\n"}},
                     {{"~/ownCloud", "ownCloud"}}},
        SettingsCase{"quotedAndEscapedValue",
                     {{".config/Nextcloud/nextcloud.cfg",
                       "[Accounts]\n0\\Folders\\1\\localPath=\"HOME/a, b\\\\c \\x4e\\xd83d\\xde00\"\n"}},
                     {{QStringLiteral("~/a, b\\c N\U0001F600"), "Nextcloud"}}},
        SettingsCase{
            "aZeroWidthNoBreakSpaceAfterAnEscapeStaysInTheName",
            {{".config/Nextcloud/nextcloud.cfg", "[Accounts]\n0\\Folders\\1\\localPath=HOME/\\x11\xEF\xBB\xBFNotes\n"}},
            {{QStringLiteral("~/\x11\uFEFFNotes"), "Nextcloud"}}},
        SettingsCase{"aPathLedByAZeroWidthNoBreakSpaceIsNotAbsolute",
                     {{".dropbox/info.json", "{\"personal\": {\"path\": \"\xEF\xBB\xBFHOME/Dropbox\"}}"},
                      {".config/onedrive/config", "sync_dir = \"\xEF\xBB\xBFHOME/Cloud\"\n"}},
                     {}},
        SettingsCase{"foldersOutsideTheAccountsSectionDoNotCount",
                     {{".config/Nextcloud/nextcloud.cfg", "[Other]\n0\\Folders\\1\\localPath=HOME/Nope\n"}},
                     {}},
        SettingsCase{"syncthingTheConfigurationsFoldersNotTheDefaults",
                     {{".config/syncthing/config.xml",
                       R"(<configuration version="37">
                            <folder id="a" label="Sync" path="~/Sync" type="sendreceive"><device id="X"/></folder>
                            <folder id="b" path="HOME/Shared code/" type="receiveonly"></folder>
                            <folder id="c" path="relative/folder"></folder>
                            <defaults><folder id="" path="~"></folder></defaults>
                          </configuration>)"}},
                     {{"~/Shared code", "Syncthing"}, {"~/Sync", "Syncthing"}}},
        SettingsCase{"syncthingInTheStateFolder",
                     {{".local/state/syncthing/config.xml",
                       R"(<configuration><folder id="a" path="~/Phone"/></configuration>)"}},
                     {{"~/Phone", "Syncthing"}}},
        SettingsCase{"oneDriveSyncDir",
                     {{".config/onedrive/config", "# sync_dir = \"~/Old\"\nsync_dir = \"~/Cloud Drive\"\n"
                                                  "skip_file = \"~*|.~*\"\n"}},
                     {{"~/Cloud Drive", "OneDrive"}}},
        SettingsCase{"oneDriveSignedInWithoutAConfig",
                     {{".config/onedrive/refresh_token", "token"}},
                     {{"~/OneDrive", "OneDrive"}}},
        SettingsCase{
            "oneDriveConfigWithoutSyncDirNorSignIn", {{".config/onedrive/config", "monitor_interval = \"300\"\n"}}, {}},
        SettingsCase{"rcloneAndOnedriverMounts",
                     {{"proc/self/mounts", "sysfs /sys sysfs rw 0 0\n"
                                           "gdrive: HOME/Google\\040Drive fuse.rclone rw,nosuid,nodev 0 0\n"
                                           "onedriver HOME/od fuse.onedriver rw 0 0\n"
                                           "portal /run/user/0/doc fuse.portal rw 0 0\n"}},
                     {{"~/Google Drive", "rclone"}, {"~/od", "OneDrive"}}},
        SettingsCase{
            "oneFolderOnce",
            {{".dropbox/info.json", R"({"personal": {"path": "HOME/Shared"}})"},
             {".config/syncthing/config.xml", R"(<configuration><folder path="HOME/Shared/"/></configuration>)"}},
            {{"~/Shared", "Dropbox"}}},
        SettingsCase{"malformedDropbox", {{".dropbox/info.json", R"({"personal": {"path": "HOME/Dropbox")"}}, {}},
        SettingsCase{"dropboxPathOfTheWrongType", {{".dropbox/info.json", R"({"personal": {"path": 12}})"}}, {}},
        SettingsCase{"relativeAndRootPathsDoNotCount",
                     {{".dropbox/info.json", R"({"personal": {"path": "Dropbox"}, "business": {"path": "/"}})"}},
                     {}},
        SettingsCase{"malformedSyncthing",
                     {{".config/syncthing/config.xml", R"(<configuration><folder path="~/Sync"></configuration>)"}},
                     {}},
        SettingsCase{"malformedNextcloud",
                     {{".config/Nextcloud/nextcloud.cfg", "[Accounts\n0\\Folders\\1\\localPath=HOME/Nextcloud\n"}},
                     {}},
        SettingsCase{"unclosedQuoteInNextcloud",
                     {{".config/Nextcloud/nextcloud.cfg", "[Accounts]\n0\\Folders\\1\\localPath=\"HOME/Nextcloud\n"}},
                     {}},
        SettingsCase{
            "malformedOneDrive",
            {{".config/onedrive/config", "sync_dir \"~/OneDrive\"\n"}, {".config/onedrive/refresh_token", "token"}},
            {}},
        SettingsCase{"binaryGarbageEverywhere",
                     {{".dropbox/info.json", QByteArray("\0\xff\xfe{", 4)},
                      {".config/Nextcloud/nextcloud.cfg", QByteArray("\xff\0[\\", 4)},
                      {".config/syncthing/config.xml", QByteArray("<\0\xff", 3)},
                      {".config/onedrive/config", QByteArray("\xff=\0", 3)},
                      {"proc/self/mounts", QByteArray("\\\\\\ \\0 fuse.rclone")}},
                     {}}),
    [](const auto &param) { return std::string(param.param.name); });

// A plain TEST beside the TEST_P of the same name: it does not use the fixture class and has no
// GetParam(). The table's runs are listed under "Cases/SyncedRootsTest", these under
// "SyncedRootsTest".
TEST(SyncedRootsTest, SettingsThatAreNoFileOrTooLargeAddNothingAndNeverHang) {
    TempHome home;
    // A FIFO where Dropbox's settings belong would hold a plain open for ever.
    home.mkdir(".dropbox");
    // Nothing ever opens the writing end, so a blocking open for reading would wait without end
    // and the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file(".dropbox/info.json")).constData(), 0600), 0);
    // A folder in the place of a settings file: the path exists but holds no bytes to read.
    home.mkdir(".config/Nextcloud/nextcloud.cfg");
    // The spaces alone are as many as the limit, and the tags around them take the file past it.
    // The XML is otherwise well formed and names a folder, so only its size can keep that folder
    // out.
    home.write(".config/syncthing/config.xml", "<configuration><folder path=\"~/Sync\"/>" +
                                                   QByteArray(int(SyncedFolders::maxSettingsBytes), ' ') +
                                                   "</configuration>");
    // A config the onedrive client cannot be read from tells nothing, even once it is signed in.
    home.mkdir(".config/onedrive/config");
    // On its own this token would give ~/OneDrive, as in the case oneDriveSignedInWithoutAConfig;
    // the unreadable config beside it must prevent that.
    home.write(".config/onedrive/refresh_token", "token");
    // Syncthing's unreadable settings in the config folder are not passed over for the state folder's.
    home.write(".local/state/syncthing/config.xml", "<configuration><folder path=\"~/Old\"/></configuration>");
    home.mkdir("proc/self/mounts");
    // Every source is present but unusable, so any root returned here means that one of them was
    // read or passed over for a default.
    EXPECT_TRUE(SyncedFolders::syncedRoots(SyncedFolders::places(home.path(), home.file("proc"))).isEmpty());
}

TEST(SyncedRootsTest, TheLiveMountTableIsRead) {
    TempHome home;
    // Without a second argument the process folder is the real one, while the settings still come
    // from the empty temporary home. Only the mount table therefore depends on the machine.
    const SyncedFolders::Places places = SyncedFolders::places(home.path());
    EXPECT_EQ(places.mounts, QStringLiteral("/proc/self/mounts"));
    EXPECT_EQ(places.configHome, home.file(".config"));
    // The kernel's table has no size of its own; it is read to its end all the same.
    const std::optional<QByteArray> table =
        tarnwick::platform::RegularFile::bytes(places.mounts, 0, SyncedFolders::maxSettingsBytes);
    // Stops the test when the table could not be read, as the next line dereferences the optional.
    ASSERT_TRUE(table);
    // The mount point is the second field of a line, set between spaces, so " / " finds the line
    // of the root folder itself and not merely a path with a slash in it.
    EXPECT_TRUE(table->contains(" / ")) << "every mount table holds the root";
    // Whatever this machine mounts, reading its table ends and gives absolute folders.
    for (const Root &root : SyncedFolders::syncedRoots(places)) {
        // The machine's mounts are unknown and may include no synced folder, in which case the
        // loop runs zero times. So only a property that holds for every root is checked, not a
        // number of roots.
        EXPECT_TRUE(root.path.startsWith(QLatin1Char('/'))) << root.path.toStdString();
    }
}

// The destination is ~/Code with the last name of the path: Dropbox/shop becomes ~/Code/shop. The
// repair step is there because git by default links a repository and its worktrees by absolute
// paths, which a move leaves pointing at the old place. The whole text is compared, so any change
// of wording has to be made here too.
TEST(SyncedFoldersTest, PromptAsksAnAgentToMoveTheProject) {
    EXPECT_EQ(SyncedFolders::prompt(QStringLiteral("/home/me/Dropbox/shop")),
              QStringLiteral("Move the repository at /home/me/Dropbox/shop to ~/Code/shop. Check no session or dev "
                             "server is using it first, then move it, run `git worktree repair` so its worktrees "
                             "point at the new place, and tell me what else referenced the old path."));
}

} // namespace
