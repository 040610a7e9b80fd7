/*
 * Checks how much disk space a folder is said to take and how much deleting it would free, using
 * real files, links and mounts in a temporary home. The expected values are read back from the
 * file system with lstat instead of being worked out from the bytes written. allocated and freed
 * agree until a file inside has a hard link outside the folder, and both give nullopt for a path
 * that cannot be walked.
 */
#include "worktrees/FolderSize.h"

#include "BindMount.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using tarnwick::FolderSize;
using tarnwick::test::BindMount;
using tarnwick::test::TempHome;

namespace {

// Uses lstat, so a symlink would be measured itself and not its target. If the call fails, the
// test is marked as failed and the zeroed struct gives 0.
qint64 allocatedBytes(const QString &path) {
    struct stat info = {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    // st_blocks counts units of 512 bytes whatever the block size of the file system. The result
    // can differ from the file's length: a file of 1 byte may take up a whole block.
    return qint64(info.st_blocks) * 512;
}

// ASSERT_EQ needs a function returning void, and on failure it leaves only this helper, not the
// test that called it. The leading :: below picks the system call over this function.
void symlink(const QString &target, const QString &link) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

} // namespace

TEST(FolderSize, SumsTheAllocatedBytesOfEveryRegularFile) {
    TempHome home;
    const QString folder = home.mkdir(QStringLiteral("tree"));
    const QString files[] = {
        home.write(QStringLiteral("tree/a.txt"), QByteArray(10, 'a')),
        home.write(QStringLiteral("tree/.hidden"), QByteArray(5000, 'h')),
        home.write(QStringLiteral("tree/node_modules/pkg/index.js"), QByteArray(70000, 'j')),
        home.write(QStringLiteral("tree/deep/er/still/file"), QByteArray(1, 'x')),
    };
    // The empty file and the empty folder are left out of `files`, so the test fails if either
    // adds to the sum.
    home.write(QStringLiteral("tree/empty"), {});
    home.mkdir(QStringLiteral("tree/empty-folder"));
    qint64 expected = 0;
    for (const QString &file : files) {
        expected += allocatedBytes(file);
    }
    // If the file system reported no blocks for these files, the comparisons below would hold as 0
    // == 0 and prove nothing.
    ASSERT_GT(expected, 0);
    EXPECT_EQ(FolderSize::allocated(folder), expected);
    EXPECT_EQ(FolderSize::allocated(folder + QStringLiteral("/")), expected);
    // An empty folder is a measured 0, which is not the same as the nullopt given for a path that
    // cannot be walked.
    EXPECT_EQ(FolderSize::allocated(home.file(QStringLiteral("tree/empty-folder"))), 0);
}

TEST(FolderSize, FollowsNoSymlinkBelowTheFolder) {
    TempHome home;
    const QString folder = home.mkdir(QStringLiteral("tree"));
    const QString own = home.write(QStringLiteral("tree/own"), QByteArray(100, 'o'));
    const QString large = home.write(QStringLiteral("outside/large.bin"), QByteArray(4 * 1024 * 1024, 'L'));
    home.write(QStringLiteral("outside/more/file"), QByteArray(1024 * 1024, 'M'));
    // The target must really take up its 4 MiB, or following the link to it would not change the
    // sum.
    ASSERT_GE(allocatedBytes(large), 4 * 1024 * 1024);
    symlink(large, home.file(QStringLiteral("tree/link-to-large")));
    symlink(home.file(QStringLiteral("outside")), home.file(QStringLiteral("tree/link-to-folder")));
    // A link back to its own parent: a walk that followed it would come round to the same files
    // again.
    symlink(home.file(QStringLiteral("tree")), home.file(QStringLiteral("tree/loop")));
    EXPECT_EQ(FolderSize::allocated(folder), allocatedBytes(own));

    // The folder named may itself be a link: the folder it leads to is measured.
    symlink(folder, home.file(QStringLiteral("linked-tree")));
    EXPECT_EQ(FolderSize::allocated(home.file(QStringLiteral("linked-tree"))), allocatedBytes(own));
}

TEST(FolderSize, WhatCannotBeWalkedIsAbsent) {
    TempHome home;
    const QString file = home.write(QStringLiteral("a-file"), "x");
    symlink(home.file(QStringLiteral("nowhere")), home.file(QStringLiteral("dangling")));
    for (const QString &path :
         {home.file(QStringLiteral("missing")), file, home.file(QStringLiteral("dangling")), QString()}) {
        // Covers a missing path, a regular file, a link leading nowhere and a null string. A size
        // of 0 would wrongly present them as empty folders.
        EXPECT_EQ(FolderSize::allocated(path), std::nullopt) << path.toStdString();
    }
}

TEST(FolderSize, HardLinksCountOnceAndLinksOutsideFreeNothing) {
    // A package store's way: one file's data reached through many names.
    TempHome home;
    const QString folder = home.mkdir(QStringLiteral("pile"));
    const QString shared = home.write(QStringLiteral("pile/store/blob"), QByteArray(256 * 1024, 'b'));
    for (int index = 0; index < 8; ++index) {
        const QString name = home.file(QStringLiteral("pile/copy-%1").arg(index));
        // Hard links share one inode. Adding up by name would count the 256 KiB nine times, for
        // the blob and its 8 copies.
        ASSERT_EQ(::link(QFile::encodeName(shared).constData(), QFile::encodeName(name).constData()), 0);
    }
    const QString own = home.write(QStringLiteral("pile/own"), QByteArray(9000, 'o'));
    const qint64 blob = allocatedBytes(shared);
    // With a blob of size 0, counting it once or nine times would give the same sum.
    ASSERT_GT(blob, 0);
    // All nine links lie inside: counted once, and freed once.
    EXPECT_EQ(FolderSize::allocated(folder), blob + allocatedBytes(own));
    EXPECT_EQ(FolderSize::freed(folder), blob + allocatedBytes(own));

    // One more link outside keeps the data on the disk whatever happens to the folder.
    ASSERT_EQ(::link(QFile::encodeName(shared).constData(),
                     QFile::encodeName(home.file(QStringLiteral("elsewhere"))).constData()),
              0);
    // The outside link changes nothing here, since the data still lies in the folder.
    EXPECT_EQ(FolderSize::allocated(folder), blob + allocatedBytes(own));
    // The blob now has ten names and only nine of them are inside. Deleting the folder leaves the
    // tenth, so only the blocks of `own` come free.
    EXPECT_EQ(FolderSize::freed(folder), allocatedBytes(own));
    EXPECT_EQ(FolderSize::freed(home.file(QStringLiteral("missing"))), std::nullopt);
}

TEST(FolderSize, AFolderMountedInsideIsNotMeasured) {
    // A bind mount keeps the device number of the tree around it: only the mount table tells it apart.
    TempHome home;
    const QString own = home.write(QStringLiteral("pile/own"), QByteArray(9000, 'o'));
    // At 1 MiB this is far larger than the 9000 bytes of `own`, so a walk into the mount would
    // show clearly in the sum.
    home.write(QStringLiteral("elsewhere/large.bin"), QByteArray(1024 * 1024, 'L'));
    const QString point = home.mkdir(QStringLiteral("pile/node_modules/bound"));
    BindMount bound(home.file(QStringLiteral("elsewhere")), point);
    // Where the mount could not be made, the test is reported as skipped and not as failed.
    if (!bound.mounted()) {
        GTEST_SKIP() << "bind mounts need root and a private mount namespace";
    }
    EXPECT_EQ(FolderSize::allocated(home.file(QStringLiteral("pile"))), allocatedBytes(own));
    // The trailing slash is deliberate: the mount inside must be recognised with this spelling of
    // the path too.
    EXPECT_EQ(FolderSize::freed(home.file(QStringLiteral("pile/"))), allocatedBytes(own));
    // The mounted folder measured on its own is what it holds.
    EXPECT_GE(FolderSize::allocated(point).value_or(0), 1024 * 1024);
}
