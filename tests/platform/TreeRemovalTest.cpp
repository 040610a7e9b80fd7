#include "platform/TreeRemoval.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using tarnwick::platform::TreeRemoval;

namespace {

bool present(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

void write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void link(const QString &target, const QString &at) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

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
    EXPECT_EQ(TreeRemoval::remove(path("slashed") + "/"), QString());
    EXPECT_FALSE(present(path("slashed")));
    EXPECT_TRUE(present(path("outside/keep.txt")));
}

TEST_F(TreeRemovalTest, FilesAndMissingPaths) {
    write(path("file"), "x");
    EXPECT_EQ(TreeRemoval::remove(path("file")), QString());
    EXPECT_FALSE(present(path("file")));
    EXPECT_EQ(TreeRemoval::remove(path("missing")), QString());
    EXPECT_EQ(TreeRemoval::remove(path("missing/deeper")), QString());
}

TEST_F(TreeRemovalTest, RefusesPathsWithoutALastComponent) {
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
