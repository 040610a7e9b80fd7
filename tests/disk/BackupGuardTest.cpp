/*
 * Lays small home folders on disk and checks which folders BackupGuard counts as rebuildable,
 * which group each falls in, and how the CACHEDIR.TAG in them is written, read and removed. The
 * walk tests share one path: a TempHome gets folders and marker files, BackupGuard::folders takes
 * repository paths and the home, and found turns the result into home-relative rows. Those rows
 * are compared as ordered lists, so the order of the result is tested along with its content.
 * Later tests put single paths to the name, marker and tag checks without a walk. Tests that touch
 * the disk build their own TempHome, so nothing carries over between them.
 */
#include "disk/BackupGuard.h"

#include "QtPrinters.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

using tarnwick::BackupGuard;
using tarnwick::test::TempHome;
using Group = BackupGuard::Group;

namespace {

// Takes the target first and the link second, as POSIX does. The target need not exist, which the
// tag tests use to lay a dangling link. This name hides the system call inside the namespace, so
// the body has to write ::symlink.
void symlink(const QString &target, const QString &link) {
    // A failed ASSERT returns from this helper only: the calling test is marked failed but runs on
    // without the link.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// path (relative to the home) -> group, repository
using Found = QList<std::tuple<QString, Group, std::optional<QString>>>;

// Keeps the order in which BackupGuard returned the folders and sorts nothing, so a change of
// order there fails the comparisons.
Found found(const TempHome &temp, const QList<BackupGuard::Folder> &folders) {
    Found rows;
    for (const auto &folder : folders) {
        // The extra 1 drops the slash after the home: with a home of /tmp/h, /tmp/h/.npm is cut at
        // 7 and gives .npm.
        rows.append({folder.path.mid(temp.path().size() + 1), folder.group, folder.repository});
        // A listing carries no size yet; a folder that came with one would fail here, whichever
        // test asked.
        EXPECT_FALSE(folder.bytes);
    }
    return rows;
}

// The repository is named by the last part of its path, so Code/app and Other/app both give this
// value. It is an optional because cache rows belong to no repository and hold nullopt.
const std::optional<QString> app = QStringLiteral("app");

TEST(BackupGuardTest, DependencyFoldersAreRecordedAndNotEntered) {
    TempHome temp;
    // The inner node_modules must not get a row of its own: the outer one already covers it.
    temp.mkdir("Code/app/node_modules/inner/node_modules");
    // With its pyvenv.cfg this .venv would be a python row anywhere else. Its absence from the
    // result shows that the walk stops at node_modules.
    temp.mkdir("Code/app/packages/app/node_modules/.venv");
    temp.write("Code/app/packages/app/node_modules/.venv/pyvenv.cfg", "home = /usr\n");
    EXPECT_EQ(found(temp, BackupGuard::folders({temp.file("Code/app")}, temp.path())),
              (Found{{"Code/app/node_modules", Group::dependencies, app},
                     {"Code/app/packages/app/node_modules", Group::dependencies, app}}));
}

TEST(BackupGuardTest, MarkersDecideEnvironmentsAndBuilds) {
    TempHome temp;
    // venv without pyvenv.cfg is an ordinary folder; .venv without it is hidden and left alone.
    temp.mkdir("Code/app/venv/lib/node_modules");
    // If the walk entered this unmarked .venv, the node_modules in it would appear as an extra
    // row.
    temp.mkdir("Code/app/.venv/node_modules");
    temp.mkdir("Code/app/py/.venv");
    // An empty pyvenv.cfg is enough: its presence decides, not its content. It lies inside the
    // environment, while Cargo.toml, Package.swift and package.json lie beside the folder they
    // vouch for.
    temp.write("Code/app/py/.venv/pyvenv.cfg", "");
    // target without Cargo.toml is walked; .build without Package.swift is not.
    temp.mkdir("Code/app/target/node_modules");
    temp.mkdir("Code/app/.build/node_modules");
    temp.mkdir("Code/app/rust/target");
    temp.write("Code/app/rust/Cargo.toml", "");
    temp.mkdir("Code/app/swift/.build");
    temp.write("Code/app/swift/Package.swift", "");
    // One package.json beside them vouches for both .next and .turbo.
    temp.mkdir("Code/app/web/.next");
    temp.mkdir("Code/app/web/.turbo");
    temp.write("Code/app/web/package.json", "{}");
    // No package.json lies beside this one, so it must be missing from the expected rows.
    temp.mkdir("Code/app/bare/.svelte-kit");
    // Listed as xcode although no marker is laid in it or beside it.
    temp.mkdir("Code/app/ios/DerivedData");
    EXPECT_EQ(found(temp, BackupGuard::folders({temp.file("Code/app")}, temp.path())),
              (Found{{"Code/app/ios/DerivedData", Group::xcode, app},
                     {"Code/app/py/.venv", Group::python, app},
                     {"Code/app/rust/target", Group::build, app},
                     {"Code/app/swift/.build", Group::build, app},
                     {"Code/app/target/node_modules", Group::dependencies, app},
                     {"Code/app/venv/lib/node_modules", Group::dependencies, app},
                     {"Code/app/web/.next", Group::build, app},
                     {"Code/app/web/.turbo", Group::build, app}}));
}

TEST(BackupGuardTest, LinksAndDepthBoundTheWalk) {
    TempHome temp;
    // Lies outside the repository handed to folders, so only a followed link could bring it into
    // the result.
    temp.mkdir("elsewhere/node_modules");
    // The deepest place still found: a, b, c and then node_modules, four levels below the
    // repository. The next line lays one a level deeper, under d, which must not be listed.
    temp.mkdir("Code/app/a/b/c/node_modules");
    temp.mkdir("Code/app/a/b/c/d/node_modules");
    temp.mkdir("Code/app/linked");
    // Two kinds of link: this one is itself named node_modules, the next is a plain name leading
    // to a folder that holds a real one. Neither may give a row.
    symlink(temp.file("elsewhere/node_modules"), temp.file("Code/app/linked/node_modules"));
    symlink(temp.file("elsewhere"), temp.file("Code/app/through"));
    EXPECT_EQ(found(temp, BackupGuard::folders({temp.file("Code/app")}, temp.path())),
              (Found{{"Code/app/a/b/c/node_modules", Group::dependencies, app}}));
}

// Folders under .claude/worktrees are walked although .claude is hidden, but only when .claude,
// worktrees and the entry itself are all real folders. A link at any of these three steps would
// lead into the user's own folders, so each step has its own case.
TEST(BackupGuardTest, WorktreesAreTakenAsTheDiscoveryFindsThem) {
    struct Case {
        const char *name;
        // Lays Code/app's worktrees and the user's folders some of them lead into.
        std::function<void(const TempHome &)> lay;
        // Empty where nothing may be found.
        Found expected;
    };
    const std::vector<Case> cases = {
        {"a real worktree",
         [](const TempHome &temp) { temp.mkdir("Code/app/.claude/worktrees/fix/node_modules"); },
         {{"Code/app/.claude/worktrees/fix/node_modules", Group::dependencies, app}}},
        {"a linked holder",
         [](const TempHome &temp) {
             temp.mkdir("Code/app/.claude");
             temp.mkdir("user/site/node_modules");
             symlink(temp.file("user"), temp.file("Code/app/.claude/worktrees"));
         },
         {}},
        {"a linked .claude",
         [](const TempHome &temp) {
             // The target has its own worktrees folder, so .claude/worktrees/site does resolve
             // through the link; only the refusal to follow it keeps the result empty.
             temp.mkdir("user/worktrees/site/node_modules");
             symlink(temp.file("user"), temp.file("Code/app/.claude"));
         },
         {}},
        {"a linked entry",
         [](const TempHome &temp) {
             temp.mkdir("Code/app/.claude/worktrees");
             temp.mkdir("user/site/node_modules");
             symlink(temp.file("user/site"), temp.file("Code/app/.claude/worktrees/site"));
         },
         {}},
        {"links inside a worktree",
         [](const TempHome &temp) {
             // The real node_modules proves that the worktree was walked, so the missing rows for
             // the two links below come from the links and not from a walk that never ran.
             temp.mkdir("Code/app/.claude/worktrees/fix/node_modules");
             temp.mkdir("Code/app/.claude/worktrees/fix/packages");
             temp.mkdir("user/site/node_modules");
             temp.mkdir("user/modules");
             symlink(temp.file("user/site"), temp.file("Code/app/.claude/worktrees/fix/site"));
             symlink(temp.file("user/modules"), temp.file("Code/app/.claude/worktrees/fix/packages/node_modules"));
         },
         {{"Code/app/.claude/worktrees/fix/node_modules", Group::dependencies, app}}},
        {"a hidden entry",
         [](const TempHome &temp) { temp.mkdir("Code/app/.claude/worktrees/.aside/node_modules"); },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome temp;
        // Makes Code/app exist before the case is laid. The linked .claude case creates nothing
        // else there, and its link could not be made without the parent folder.
        temp.mkdir("Code/app/src");
        c.lay(temp);
        EXPECT_EQ(found(temp, BackupGuard::folders({temp.file("Code/app")}, temp.path())), c.expected);
    }
}

// Calls the walk directly, since the start path gets no check from a parent folder's listing: a
// repository folder swapped for a link must be noticed by the walk itself.
TEST(BackupGuardTest, AWalkNeverStartsThroughALink) {
    TempHome temp;
    temp.mkdir("user/node_modules");
    temp.mkdir("Code");
    symlink(temp.file("user"), temp.file("Code/swapped"));
    BackupGuard::PathMap map;
    BackupGuard::rebuildable(temp.file("Code/swapped"), 0, map, app);
    EXPECT_TRUE(map.empty());
    // The same folder by its real path does give an entry, so the link alone made the first call
    // come back empty. The map is shared, and the size of 1 counts this call's find only.
    BackupGuard::rebuildable(temp.file("user"), 0, map, app);
    EXPECT_EQ(map.size(), 1u);
}

TEST(BackupGuardTest, WorktreesCachesAndPlainPathOrder) {
    TempHome temp;
    temp.mkdir("Code/app/node_modules");
    temp.mkdir("Code/app/.claude/worktrees/fix-1/node_modules");
    temp.mkdir("Other/app/node_modules");
    // The row expected is .npm itself, not the _cacache inside it.
    temp.mkdir(".npm/_cacache");
    temp.mkdir(".local/share/pnpm");
    temp.mkdir("go/pkg/mod");
    temp.mkdir(".cargo");
    // A cache path counts only when it is a real folder: this one is a file and .pnpm-store below
    // is a link, so neither is listed.
    temp.write(".cargo/registry", "a file, not a folder");
    symlink(temp.file("Code"), temp.file(".pnpm-store"));
    // Caches and repository folders are merged into one order by plain character codes: the dot
    // sorts before capitals and capitals before small letters. So go/pkg/mod comes after
    // Other/app, where an order that ignores case would put it before.
    EXPECT_EQ(found(temp, BackupGuard::folders({temp.file("Code/app"), temp.file("Other/app")}, temp.path())),
              (Found{{".local/share/pnpm", Group::caches, std::nullopt},
                     {".npm", Group::caches, std::nullopt},
                     {"Code/app/.claude/worktrees/fix-1/node_modules", Group::dependencies, app},
                     {"Code/app/node_modules", Group::dependencies, app},
                     {"Other/app/node_modules", Group::dependencies, app},
                     {"go/pkg/mod", Group::caches, std::nullopt}}));
}

TEST(BackupGuardTest, GroupsByTheirStoredNames) {
    EXPECT_EQ(BackupGuard::allGroups(),
              (QList<Group>{Group::dependencies, Group::python, Group::build, Group::xcode, Group::caches}));
    // Every group must survive the trip to its stored name and back, or a saved choice would be
    // read as another group or none.
    for (const Group group : BackupGuard::allGroups()) {
        EXPECT_EQ(BackupGuard::fromRawValue(BackupGuard::rawValue(group)), group);
    }
    // A text that is no stored name gives an empty optional, not a default group.
    EXPECT_EQ(BackupGuard::fromRawValue(QStringLiteral("Caches")), std::nullopt);
}

struct TagCase {
    // Becomes the last part of the test's name, where GoogleTest takes only letters, digits and
    // underscores; hence otherText without a space.
    const char *name;
    // Sets up CACHEDIR.TAG in the folder.
    std::function<void(const TempHome &, const QString &folder)> make;
    // Expected both from isSkipped on the folder and from the skipped flag in the listing, which
    // must agree.
    bool skipped;
};

class TagTest : public testing::TestWithParam<TagCase> {};

TEST_P(TagTest, OnlyARegularFileWithTheSignatureSkips) {
    TempHome temp;
    const QString folder = temp.mkdir("Code/app/node_modules");
    GetParam().make(temp, folder);
    EXPECT_EQ(BackupGuard::isSkipped(folder), GetParam().skipped);
    const auto folders = BackupGuard::folders({temp.file("Code/app")}, temp.path());
    // An ASSERT, because the next line reads folders[0]. It also shows that a tagged folder stays
    // in the list: the tag sets a flag and does not filter.
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders[0].skipped, GetParam().skipped);
}

INSTANTIATE_TEST_SUITE_P(Cases, TagTest,
                         testing::Values(TagCase{"none", [](const TempHome &, const QString &) {}, false},
                                         TagCase{"signature",
                                                 [](const TempHome &home, const QString &) {
                                                     // No newline follows the signature, and the tag
                                                     // still counts.
                                                     home.write("Code/app/node_modules/CACHEDIR.TAG",
                                                                "Signature: 8a477f597d28d172789f06886806bc55");
                                                 },
                                                 true},
                                         TagCase{"otherText",
                                                 [](const TempHome &home, const QString &) {
                                                     home.write("Code/app/node_modules/CACHEDIR.TAG",
                                                                "Signature: 0000\n");
                                                 },
                                                 false},
                                         TagCase{"cutShort",
                                                 [](const TempHome &home, const QString &) {
                                                     // The last digit is missing, so a partly written
                                                     // signature does not count.
                                                     home.write("Code/app/node_modules/CACHEDIR.TAG",
                                                                "Signature: 8a477f597d28d172789f06886806bc5");
                                                 },
                                                 false},
                                         TagCase{"link",
                                                 [](const TempHome &home, const QString &folder) {
                                                     // The link leads to a complete, valid tag, so the
                                                     // result is false only because the tag itself is a
                                                     // link.
                                                     const QString real =
                                                         home.write("real.tag", BackupGuard::tagContents());
                                                     symlink(real, folder + "/CACHEDIR.TAG");
                                                 },
                                                 false},
                                         TagCase{"folder",
                                                 [](const TempHome &home, const QString &) {
                                                     home.mkdir("Code/app/node_modules/CACHEDIR.TAG");
                                                 },
                                                 false}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(BackupGuardTest, WritingAndRemovingTheTag) {
    TempHome temp;
    const QString folder = temp.mkdir("Code/app/node_modules");
    // This mask would turn a requested 0644 into 0600 (0644 & ~077). The mode check further down
    // therefore shows that writeTag gives 0644 whatever the mask is.
    const mode_t old = ::umask(077);
    // An EXPECT, since an ASSERT would return before the mask is put back and leave 077 set for
    // the rest of the process.
    EXPECT_TRUE(BackupGuard::writeTag(folder));
    ::umask(old);
    EXPECT_TRUE(BackupGuard::isSkipped(folder));
    const QByteArray tag = temp.read("Code/app/node_modules/CACHEDIR.TAG");
    EXPECT_TRUE(tag.startsWith(BackupGuard::tagSignature() + "\n# "));
    EXPECT_EQ(tag, BackupGuard::tagContents());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder + "/CACHEDIR.TAG").constData(), &info), 0);
    // The & 07777 drops the file type bits from st_mode and leaves the permissions to compare.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // Writing again keeps the tag that is there.
    EXPECT_TRUE(BackupGuard::writeTag(folder));
    EXPECT_TRUE(BackupGuard::removeTag(folder));
    EXPECT_FALSE(temp.exists("Code/app/node_modules/CACHEDIR.TAG"));
    // Removing a tag that is already gone counts as success, so a repeated call does no harm.
    EXPECT_TRUE(BackupGuard::removeTag(folder));
}

TEST(BackupGuardTest, TagsNeverGoOverOrThroughSomethingElse) {
    TempHome temp;
    // A file of that name that is no tag stays as it is, and no tag is written over it.
    const QString own = temp.mkdir("Code/a/node_modules");
    temp.write("Code/a/node_modules/CACHEDIR.TAG", "mine\n");
    EXPECT_FALSE(BackupGuard::writeTag(own));
    EXPECT_EQ(temp.read("Code/a/node_modules/CACHEDIR.TAG"), QByteArray("mine\n"));
    // True here means that no tag is left, not that a file was deleted: the user's file stays, as
    // the next line checks.
    EXPECT_TRUE(BackupGuard::removeTag(own));
    EXPECT_EQ(temp.read("Code/a/node_modules/CACHEDIR.TAG"), QByteArray("mine\n"));

    // A link in the tag's place is not written through.
    const QString linked = temp.mkdir("Code/b/node_modules");
    // target.txt does not exist, so an open that followed the link and created the file would make
    // it appear. Its absence afterwards is the proof.
    symlink(temp.file("target.txt"), linked + "/CACHEDIR.TAG");
    EXPECT_FALSE(BackupGuard::writeTag(linked));
    EXPECT_FALSE(temp.exists("target.txt"));

    // A folder that became a link is not opened.
    temp.mkdir("real");
    temp.mkdir("Code/c");
    symlink(temp.file("real"), temp.file("Code/c/node_modules"));
    EXPECT_FALSE(BackupGuard::writeTag(temp.file("Code/c/node_modules")));
    EXPECT_FALSE(temp.exists("real/CACHEDIR.TAG"));
}

// The check made again for a folder listed earlier: the path must still exist, fit the group it
// was listed under and have its marker now.
TEST(BackupGuardTest, StillRebuildableChecksNameAndMarker) {
    TempHome temp;
    temp.mkdir("Code/app/node_modules");
    temp.mkdir("Code/app/target");
    temp.mkdir("Code/app/.venv");
    temp.mkdir(".npm");
    temp.mkdir("Code/app/src");
    EXPECT_TRUE(BackupGuard::stillRebuildable(temp.file("Code/app/node_modules"), Group::dependencies, temp.path()));
    EXPECT_FALSE(BackupGuard::stillRebuildable(temp.file("Code/app/node_modules"), Group::build, temp.path()));
    // The same path is asked about before and after Cargo.toml appears. The answer turns from
    // false to true, so it is read from disk at each call and not remembered.
    EXPECT_FALSE(BackupGuard::stillRebuildable(temp.file("Code/app/target"), Group::build, temp.path()));
    temp.write("Code/app/Cargo.toml", "");
    EXPECT_TRUE(BackupGuard::stillRebuildable(temp.file("Code/app/target"), Group::build, temp.path()));
    EXPECT_FALSE(BackupGuard::stillRebuildable(temp.file("Code/app/.venv"), Group::python, temp.path()));
    // A cache is known by its place below the home passed in, which is why src inside a repository
    // fails for the same group.
    EXPECT_TRUE(BackupGuard::stillRebuildable(temp.file(".npm"), Group::caches, temp.path()));
    EXPECT_FALSE(BackupGuard::stillRebuildable(temp.file("Code/app/src"), Group::caches, temp.path()));
    EXPECT_FALSE(BackupGuard::stillRebuildable(temp.file("Code/app/gone"), Group::dependencies, temp.path()));
    EXPECT_TRUE(BackupGuard::timeMachineSetUp());
}

TEST(BackupGuardTest, RebuildableGroupTellsAFolderByItsNameAndMarker) {
    TempHome temp;
    // app/build has package.json and Cargo.toml beside it and still belongs to no group, while
    // swift/.build has a known name but no Package.swift.
    for (const char *folder : {"app/node_modules", "app/target", "app/.next", "app/venv", "app/DerivedData",
                               "app/build", "swift/.build", "elsewhere"}) {
        temp.mkdir(folder);
    }
    temp.write("app/Cargo.toml", "");
    temp.write("app/package.json", "{}");
    temp.write("app/venv/pyvenv.cfg", "");
    // A regular file whose name is close to .venv; it must never pass for an environment.
    temp.write("app/.env", "SECRET=1\n");
    // package.json lies beside it, so name and marker both fit and only its being a link rules it
    // out.
    symlink(temp.file("elsewhere"), temp.file("app/.turbo"));
    const std::vector<std::pair<const char *, std::optional<Group>>> cases = {
        {"app/node_modules", Group::dependencies},
        {"app/target", Group::build},
        {"app/.next", Group::build},
        {"app/venv", Group::python},
        {"app/DerivedData", Group::xcode},
        {"app/build", std::nullopt},
        {"swift/.build", std::nullopt},
        {"app/.env", std::nullopt},
        {"app/.turbo", std::nullopt},
        {"app/missing", std::nullopt},
    };
    for (const auto &[folder, group] : cases) {
        EXPECT_EQ(BackupGuard::rebuildableGroup(temp.file(folder)), group) << folder;
    }
}

TEST(BackupGuardTest, APathIsRebuildableOnlyAtOrBelowAFolderOfAGroup) {
    TempHome temp;
    temp.write("tree/node_modules/pkg/index.js", "x");
    temp.write("tree/py/.venv/pyvenv.cfg", "");
    temp.write("tree/py/.venv/lib/site.py", "");
    // Without pyvenv.cfg this venv is the user's own folder, so neither it nor the notes in it may
    // count as rebuildable.
    temp.write("tree/venv/NOTES.md", "the user's notes\n");
    temp.write("tree/.venv/.env", "SECRET=1\n");
    temp.write("tree/Cargo.toml", "");
    temp.write("tree/target/debug/app", "");
    temp.write("tree/notes.md", "");
    temp.mkdir("elsewhere/node_modules");
    temp.mkdir("elsewhere/deps/node_modules");
    // Real node_modules folders lie behind this link. A path that passes through it is refused
    // even though its last part is a genuine match.
    symlink(temp.file("elsewhere"), temp.file("tree/linked"));
    symlink(temp.file("elsewhere/node_modules"), temp.file("tree/shared"));
    // Paths are relative to tree, and the empty one means tree itself. py/../node_modules would
    // shorten to node_modules, which is true on its own, yet a path with .. in it is refused.
    const std::vector<std::pair<const char *, bool>> cases = {
        {"node_modules", true},
        {"node_modules/pkg/index.js", true},
        {"py/.venv", true},
        {"py/.venv/lib/site.py", true},
        {"target/debug/app", true},
        {"venv", false},
        {"venv/NOTES.md", false},
        {".venv", false},
        {".venv/.env", false},
        {"notes.md", false},
        {"shared", false},
        {"linked/node_modules", false},
        {"linked/deps/node_modules", false},
        {"py/../node_modules", false},
        {"missing/node_modules", false},
        {"", false},
    };
    for (const auto &[relative, rebuildable] : cases) {
        EXPECT_EQ(BackupGuard::isRebuildable(temp.file("tree"), QString::fromUtf8(relative)), rebuildable) << relative;
    }
}

} // namespace
