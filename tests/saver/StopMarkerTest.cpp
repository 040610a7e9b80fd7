// The saver's stop marker: where it lives without a session runtime folder, and that leaving it never writes
// through a link, into a FIFO or into anything but a regular file of our own.
#include "saver/program/StopMarker.h"

#include "ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwick;
using tarnwick::test::ScopedEnvironment;

namespace {

int modeOf(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

struct timespec modifiedOf(const QString &path) {
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mtim;
}

// Sets a file's modification time back to a fixed moment long ago, so that a touch shows without waiting.
void makeOld(const QString &path) {
    const struct timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

QByteArray contentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The saver's view of the folders: no session runtime folder, the temporary folder the test's own.
struct NoRuntimeFolder {
    QTemporaryDir temporary;
    ScopedEnvironment runtime{"XDG_RUNTIME_DIR", std::nullopt};
    ScopedEnvironment tmp{"TMPDIR", QFile::encodeName(temporary.path())};
    QString folder = temporary.path() + QStringLiteral("/tarnwick-saver-%1").arg(::geteuid());
};

} // namespace

TEST(StopMarker, LivesInTheSessionRuntimeFolderWhenItIsPrivate) {
    QTemporaryDir runtime;
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    ScopedEnvironment variable("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EXPECT_EQ(StopMarker::path(), runtime.path() + QStringLiteral("/tarnwick-saver-stopped"));
}

TEST(StopMarker, WithoutARuntimeFolderItLivesInAPrivateFolderOfItsOwn) {
    NoRuntimeFolder place;
    const QString path = StopMarker::path();
    EXPECT_EQ(path, place.folder + QStringLiteral("/tarnwick-saver-stopped"));
    EXPECT_TRUE(QFileInfo(place.folder).isDir());
    EXPECT_EQ(modeOf(place.folder), 0700);

    // A runtime folder others may enter does not count either.
    QTemporaryDir open;
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0755), 0);
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", QFile::encodeName(open.path()));
    EXPECT_EQ(StopMarker::path(), path);
}

TEST(StopMarker, AFolderOfThatNameThatIsNotOursAndPrivateGivesNoMarker) {
    struct Case {
        const char *name;
        void (*make)(const QString &folder, const QString &elsewhere);
    };
    const Case cases[] = {
        {"a link to a folder",
         [](const QString &folder, const QString &elsewhere) {
             ASSERT_TRUE(QDir().mkpath(elsewhere));
             ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
             ASSERT_TRUE(QFile::link(elsewhere, folder));
         }},
        {"a folder others may enter",
         [](const QString &folder, const QString &) {
             ASSERT_TRUE(QDir().mkpath(folder));
             ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
         }},
        {"a file",
         [](const QString &folder, const QString &) {
             QFile file(folder);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NoRuntimeFolder place;
        const QString elsewhere = place.temporary.path() + QStringLiteral("/elsewhere");
        c.make(place.folder, elsewhere);
        EXPECT_EQ(StopMarker::path(), QString());
        EXPECT_FALSE(StopMarker::touch(StopMarker::path()));
        EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/tarnwick-saver-stopped")));
    }
}

TEST(StopMarker, TouchMakesAnEmptyOwnerOnlyFileAndLaterOnlyMovesItsTime) {
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/tarnwick-saver-stopped");
    EXPECT_FALSE(StopMarker::modified(path));
    ASSERT_TRUE(StopMarker::touch(path));
    EXPECT_EQ(contentOf(path), QByteArray());
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_TRUE(StopMarker::modified(path));

    makeOld(path);
    ASSERT_EQ(StopMarker::modified(path), 1e9);
    ASSERT_TRUE(StopMarker::touch(path));
    EXPECT_GT(*StopMarker::modified(path), 1e9);
}

// A link in the marker's place, to a file or to nothing, is refused: its target keeps its bytes and its time, and
// nothing is made where a dangling link points. The link's own age is not the marker's either.
TEST(StopMarker, ALinkInItsPlaceIsRefusedAndItsTargetLeftAlone) {
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/tarnwick-saver-stopped");
    const QString precious = folder.path() + QStringLiteral("/precious.txt");
    {
        QFile file(precious);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me\n");
    }
    makeOld(precious);
    ASSERT_TRUE(QFile::link(precious, path));
    QString failure;
    EXPECT_FALSE(StopMarker::touch(path, &failure));
    EXPECT_EQ(failure, path + QStringLiteral(" is a symbolic link, so it was left alone"));
    EXPECT_EQ(contentOf(precious), QByteArray("keep me\n"));
    EXPECT_EQ(modifiedOf(precious).tv_sec, 1'000'000'000);
    EXPECT_FALSE(StopMarker::modified(path));

    ASSERT_TRUE(QFile::remove(path));
    const QString nowhere = folder.path() + QStringLiteral("/made-through-the-link");
    ASSERT_TRUE(QFile::link(nowhere, path));
    EXPECT_FALSE(StopMarker::touch(path));
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

// Nothing but a regular file takes the marker: a folder is refused, and a FIFO nobody reads is not waited on.
TEST(StopMarker, AFolderOrAFifoInItsPlaceIsRefusedWithoutWaiting) {
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/tarnwick-saver-stopped");
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_FALSE(StopMarker::touch(path));
    EXPECT_FALSE(StopMarker::modified(path));
    ASSERT_TRUE(QDir(path).removeRecursively());

    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Should the open wait for a reader after all, a reader comes after a generous while and frees it, and the
    // test then fails instead of hanging.
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool rescued = false;
    std::thread rescue([&] {
        std::unique_lock guard(lock);
        if (!changed.wait_for(guard, std::chrono::seconds(120), [&] { return done; })) {
            rescued = true;
            const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            changed.wait(guard, [&] { return done; });
            ::close(reader);
        }
    });
    const bool touched = StopMarker::touch(path);
    {
        std::lock_guard guard(lock);
        done = true;
    }
    changed.notify_all();
    rescue.join();
    EXPECT_FALSE(rescued) << "the marker's open waited on a FIFO";
    EXPECT_FALSE(touched);
    EXPECT_FALSE(StopMarker::modified(path));
}
