/*
 * Runs TreeRemoval on real trees in a temporary folder and checks two things after a call: the
 * text it returns, where a default QString means success, and which entries are left on disk.
 * Small helpers build files and symbolic links and look at an entry without following it. Tests
 * that need a mount skip themselves when BindMount reports that it could not make one.
 */
#include "platform/TreeRemoval.h"

#include "BindMount.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using tarnwick::platform::TreeRemoval;
using tarnwick::test::BindMount;

namespace {

// lstat looks at the entry itself, so a dangling link still counts as present and a link to a
// folder is not mistaken for that folder.
bool present(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Missing parent folders are made first, since opening a file does not create them. ASSERT_TRUE
// needs a void function, and a failure leaves only this helper while the calling test runs on. The
// bytes are on disk at return because QFile closes in its destructor.
void write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The target comes first and need not exist, which is how the dangling link is made. The folder
// that holds the new link must already be there.
void link(const QString &target, const QString &at) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

// GoogleTest builds a new fixture for each test, so no test sees entries left by another.
class TreeRemovalTest : public testing::Test {
protected:
    QString path(const QString &relative) const { return dir.filePath(relative); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(TreeRemovalTest, RemovesAWholeTreeWithHiddenEntries) {
    write(path("tree/a/b/c.txt"), "c");
    write(path("tree/.hidden/d"), "d");
    QDir().mkpath(path("tree/empty/deeper"));
    EXPECT_EQ(TreeRemoval::remove(path("tree")), QString());
    EXPECT_FALSE(present(path("tree")));
    EXPECT_TRUE(present(dir.path()));
}

TEST_F(TreeRemovalTest, LinksInsideAreRemovedAsLinks) {
    write(path("outside/keep.txt"), "keep");
    write(path("outside/sub/also.txt"), "also");
    write(path("tree/file"), "x");
    // Following this link would delete the files under outside, so it is the trap of the test,
    // while the dangling one checks that a link without a target can still go.
    link(path("outside"), path("tree/to-folder"));
    link(path("outside/keep.txt"), path("tree/to-file"));
    link(path("nowhere"), path("tree/dangling"));
    EXPECT_EQ(TreeRemoval::remove(path("tree")), QString());
    EXPECT_FALSE(present(path("tree")));
    EXPECT_TRUE(present(path("outside/keep.txt")));
    EXPECT_TRUE(present(path("outside/sub/also.txt")));
}

TEST_F(TreeRemovalTest, ALinkGivenIsRemovedItselfNotWhatItNames) {
    write(path("outside/keep.txt"), "keep");
    link(path("outside"), path("link"));
    EXPECT_EQ(TreeRemoval::remove(path("link")), QString());
    EXPECT_FALSE(present(path("link")));
    EXPECT_TRUE(present(path("outside/keep.txt")));

    link(path("outside"), path("slashed"));
    // With a trailing slash the system resolves a link to the folder behind it. The link must
    // still be taken as the item, so the slash may not reach the lookup of the last name.
    EXPECT_EQ(TreeRemoval::remove(path("slashed") + "/"), QString());
    EXPECT_FALSE(present(path("slashed")));
    EXPECT_TRUE(present(path("outside/keep.txt")));
}

TEST_F(TreeRemovalTest, FilesAndMissingPaths) {
    write(path("file"), "x");
    EXPECT_EQ(TreeRemoval::remove(path("file")), QString());
    EXPECT_FALSE(present(path("file")));
    // A path that is already gone counts as removed, even when its parent is missing too.
    EXPECT_EQ(TreeRemoval::remove(path("missing")), QString());
    EXPECT_EQ(TreeRemoval::remove(path("missing/deeper")), QString());
}

TEST_F(TreeRemovalTest, RefusesPathsWithoutALastComponent) {
    // The folder tree is never created here, yet the last two give an error and not the success of
    // a missing path: the form of the path is judged before what exists.
    for (const QString &given : {QString(), QStringLiteral("/"), path("tree/.."), path("tree/.")}) {
        EXPECT_EQ(TreeRemoval::remove(given), QStringLiteral("Invalid argument")) << given.toStdString();
    }
}

TEST_F(TreeRemovalTest, AFailureIsTheSystemsTextAndStopsThere) {
    write(path("tree/a"), "a");
    // A parent that is a file: the system says so.
    EXPECT_EQ(TreeRemoval::remove(path("tree/a/b")), QStringLiteral("Not a directory"));
    EXPECT_TRUE(present(path("tree/a")));
}

TEST_F(TreeRemovalTest, ABindMountOfTheSameFileSystemIsNeverEnteredAndNothingIsRemoved) {
    // The mounted folder shares the device number of the tree around it: only its mount id tells it apart.
    write(path("precious/work.txt"), "work");
    write(path("precious/deeper/more.txt"), "more");
    struct Case {
        const char *name;
        QString mountPoint; // inside `tree`, or `tree` itself
        QString removed;
        bool fromBase;
    };
    const Case cases[] = {
        {"a mount deep inside", "tree/node_modules/bound", "tree", false},
        {"a mount deep inside, walked from a base", "tree/node_modules/bound", "tree", true},
        {"the item itself is a mount point", "tree", "tree", false},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        write(path("tree/own.txt"), "own");
        QDir().mkpath(path(each.mountPoint));
        BindMount bound(path("precious"), path(each.mountPoint));
        if (!bound.mounted()) {
            GTEST_SKIP() << "bind mounts need root and a private mount namespace";
        }
        // The third case asks about tree while tree itself is the mount point, so the answer has
        // to include the path given and not just what lies below it.
        EXPECT_FALSE(TreeRemoval::mountPointsInside(path(each.removed)).isEmpty());
        // The walk from a base and the direct call must refuse with the same text.
        const QString failure = each.fromBase ? TreeRemoval::remove(path(each.removed), dir.path())
                                              : TreeRemoval::remove(path(each.removed));
        EXPECT_EQ(failure, TreeRemoval::mountText());
        // Nothing of the tree went, and nothing of what is mounted in it.
        if (each.mountPoint != each.removed) {
            // Checked only when the mount lies deeper. In the third case the mount covers tree, so
            // own.txt is hidden beneath it and would look missing although nothing removed it.
            EXPECT_TRUE(present(path("tree/own.txt")));
        }
        EXPECT_TRUE(present(path("precious/work.txt")));
        EXPECT_TRUE(present(path("precious/deeper/more.txt")));
    }
}

TEST_F(TreeRemovalTest, MountPointsInsideReadsTheEscapedMountTable) {
    write(path("precious/work.txt"), "work");
    // The kernel's mount table writes space, tab, newline and backslash as octal escapes, a space
    // being \040. The name holds all four, so the paths below match only if each one is decoded.
    const QString odd = path("tree/with space\nand\ttab\\slash");
    QDir().mkpath(odd);
    QDir().mkpath(path("tree-sibling"));
    BindMount bound(path("precious"), odd);
    if (!bound.mounted()) {
        GTEST_SKIP() << "bind mounts need root and a private mount namespace";
    }
    EXPECT_EQ(TreeRemoval::mountPointsInside(path("tree")), QStringList{odd});
    EXPECT_EQ(TreeRemoval::mountPointsInside(path("tree") + "/"), QStringList{odd});
    // A mount point counts as inside itself.
    EXPECT_EQ(TreeRemoval::mountPointsInside(odd), QStringList{odd});
    // A sibling whose name merely starts the same holds none, and a link holds none whatever it points at.
    EXPECT_TRUE(TreeRemoval::mountPointsInside(path("tree-sibling")).isEmpty());
    link(path("tree"), path("link-to-tree"));
    EXPECT_TRUE(TreeRemoval::mountPointsInside(path("link-to-tree")).isEmpty());
    EXPECT_TRUE(TreeRemoval::mountPointsInside(path("missing")).isEmpty());
}

TEST_F(TreeRemovalTest, AFolderOnTheWaySwappedForALinkIsNotFollowed) {
    // The pile was looked at as a real folder; then it was swapped for a link to a twin with the same names.
    write(path("twin/session/notes.txt"), "keep");
    QDir().mkpath(path("home"));
    link(path("twin"), path("home/pile"));
    // home/pile is now a link, so a plain path lookup of home/pile/session would land in
    // twin/session and delete the notes. The walk has to stop at pile with its own text.
    EXPECT_EQ(TreeRemoval::remove(path("home/pile/session"), path("home")), TreeRemoval::swappedText());
    EXPECT_TRUE(present(path("twin/session/notes.txt")));
    // Deeper down too.
    write(path("home/real/inner/x"), "x");
    write(path("twin2/y/z"), "z");
    // This time the first step, real, is a true folder and the second, inner, is the link, so
    // checking only the step right below the base would not be enough.
    QDir(path("home/real")).rename("inner", "inner-moved");
    link(path("twin2"), path("home/real/inner"));
    EXPECT_EQ(TreeRemoval::remove(path("home/real/inner/y"), path("home")), TreeRemoval::swappedText());
    EXPECT_TRUE(present(path("twin2/y/z")));
    // A link as the item itself is only unlinked, walked from a base or not.
    EXPECT_EQ(TreeRemoval::remove(path("home/pile"), path("home")), QString());
    EXPECT_FALSE(present(path("home/pile")));
    EXPECT_TRUE(present(path("twin/session/notes.txt")));
}

TEST_F(TreeRemovalTest, WalkingFromABaseRemovesOnlyWhatLiesInside) {
    write(path("home/a/b/c.txt"), "c");
    // A leading dash, a newline and non-ASCII letters must all pass through as plain parts of a
    // name.
    write(path("home/-dash\nnewline/\u00e9t\u00e9"), "x");
    EXPECT_EQ(TreeRemoval::remove(path("home/a/b"), path("home")), QString());
    EXPECT_FALSE(present(path("home/a/b")));
    EXPECT_TRUE(present(path("home/a")));
    // Doubled and trailing slashes are accepted in both the item and the base.
    EXPECT_EQ(TreeRemoval::remove(path("home//-dash\nnewline/"), path("home/")), QString());
    EXPECT_FALSE(present(path("home/-dash\nnewline")));
    EXPECT_EQ(TreeRemoval::remove(path("home/missing/x"), path("home")), QString());
    // The base itself is refused, and so is homework, which a bare text comparison with home would
    // let through. Dot components are refused even where the path would still end inside, as in
    // home/a/./x.
    for (const QString &outside :
         {path("elsewhere/x"), path("home"), path("homework/x"), path("home/../x"), path("home/a/./x")}) {
        EXPECT_EQ(TreeRemoval::remove(outside, path("home")), QStringLiteral("Invalid argument"))
            << outside.toStdString();
    }
    EXPECT_TRUE(present(path("home/a")));
}
