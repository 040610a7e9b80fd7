#include "platform/FileWatcher.h"

#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using tarnwick::platform::FileWatcher;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// Everything a watcher says, in order.
struct Recorder {
    explicit Recorder(FileWatcher &watcher) {
        QObject::connect(&watcher, &FileWatcher::changed, [this](const QStringList &paths) { batches.append(paths); });
        QObject::connect(&watcher, &FileWatcher::overflowed, [this] { ++overflows; });
        QObject::connect(&watcher, &FileWatcher::watchLimitReached,
                         [this](const QString &path) { limits.append(path); });
        QObject::connect(&watcher, &FileWatcher::error, [this](const QString &message) { errors.append(message); });
    }

    QSet<QString> reported() const {
        QSet<QString> all;
        for (const QStringList &batch : batches) {
            all.unite(QSet<QString>(batch.cbegin(), batch.cend()));
        }
        return all;
    }

    bool waitFor(const QStringList &paths, std::chrono::milliseconds limit = 10s) const {
        return waitUntil([&] { return reported().contains(QSet<QString>(paths.cbegin(), paths.cend())); }, limit);
    }

    QList<QStringList> batches;
    int overflows = 0;
    QStringList limits;
    QStringList errors;
};

void write(const QString &path, const QByteArray &bytes = "x") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Until the watcher has read what was done to the files so far and acted on it. The kernel queues an event within
// the call that causes it, so the descriptor is readable by now, and one turn of the event loop reads it; what
// the watcher does about it (a scan of a folder that came) is over once it is not scanning any more.
bool settle(const FileWatcher &watcher) {
    return waitUntil([&] { return !watcher.isScanning(); }) && tarnwick::test::waitForQueuedEvents() &&
           waitUntil([&] { return !watcher.isScanning(); });
}

// A watcher whose inotify watches run out after `limit`, as the per-user limit would.
class LimitedWatcher : public FileWatcher {
public:
    explicit LimitedWatcher(int limit)
        : limit_(limit) {}
    QStringList refused;

protected:
    int addWatch(const QByteArray &path, quint32 mask) override {
        if (watchCount() >= limit_) {
            refused.append(QFile::decodeName(path));
            return -ENOSPC;
        }
        return FileWatcher::addWatch(path, mask);
    }

private:
    int limit_;
};

// A watcher on the temporary home's "watched" folder, quick to deliver, and what it says. The folder is made
// first; each test adds it (or something else) itself.
class FileWatcherTest : public ::testing::Test {
protected:
    FileWatcherTest() { watcher.setLatency(20ms); }

    // Adds the root and waits until its scan is over.
    ::testing::AssertionResult watchRootAndSettle(bool recursive = true) {
        if (!watcher.addPath(root, recursive)) {
            return ::testing::AssertionFailure() << "the root was refused: " << root.toStdString();
        }
        if (!settle(watcher)) {
            return ::testing::AssertionFailure() << "the scan of the root did not finish";
        }
        return ::testing::AssertionSuccess();
    }

    TempHome home;
    const QString root = home.mkdir("watched");
    FileWatcher watcher;
    Recorder recorder{watcher};
};

} // namespace

TEST_F(FileWatcherTest, ABurstOfWritesWithinTheLatencyIsOneBatch) {
    watcher.setLatency(3s);
    ASSERT_TRUE(watcher.addPath(root));

    QElapsedTimer elapsed;
    elapsed.start();
    const QStringList files{root + "/c.log", root + "/a.log", root + "/b.log"};
    for (int i = 0; i < 100; ++i) {
        write(files[i % 3], QByteArray::number(i));
        QCoreApplication::processEvents(); // let the watcher read as the writes come
    }
    // The window is a real timer of the watcher's, with no clock to drive: that nothing comes before it closes can
    // only be seen over a stretch of real time, well inside the window.
    EXPECT_FALSE(waitUntil([&] { return !recorder.batches.isEmpty(); }, 100ms))
        << "nothing is delivered before the latency has passed";
    ASSERT_LT(elapsed.elapsed(), 2500) << "the writes took longer than the latency: the test says nothing";

    ASSERT_TRUE(waitUntil([&] { return !recorder.batches.isEmpty(); }));
    // A change made after the batch, in a short window of its own: any event of the burst still to come would have
    // been read before it, and delivered with it at the latest.
    watcher.setLatency(20ms);
    write(root + "/marker");
    ASSERT_TRUE(recorder.waitFor({root + "/marker"}));
    ASSERT_EQ(recorder.batches.size(), 2);
    EXPECT_EQ(recorder.batches.first(), (QStringList{root + "/a.log", root + "/b.log", root + "/c.log"}))
        << "each path once, sorted";
    EXPECT_EQ(recorder.batches.last(), QStringList{root + "/marker"}) << "the burst came in one batch";
}

TEST_F(FileWatcherTest, ChangesAfterTheLatencyComeInALaterBatch) {
    ASSERT_TRUE(watcher.addPath(root));
    write(root + "/one");
    ASSERT_TRUE(recorder.waitFor({root + "/one"}));
    write(root + "/two");
    ASSERT_TRUE(recorder.waitFor({root + "/two"}));
    ASSERT_EQ(recorder.batches.size(), 2);
    EXPECT_EQ(recorder.batches.last(), QStringList{root + "/two"});
}

TEST_F(FileWatcherTest, ANewSubfolderOfARecursiveRootIsWatched) {
    ASSERT_TRUE(watchRootAndSettle());

    ASSERT_TRUE(QDir().mkdir(root + "/sub"));
    ASSERT_TRUE(recorder.waitFor({root + "/sub"}));
    ASSERT_TRUE(settle(watcher));
    EXPECT_EQ(watcher.watchCount(), 2);

    write(root + "/sub/file.jsonl");
    EXPECT_TRUE(recorder.waitFor({root + "/sub/file.jsonl"}));
    EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(FileWatcherTest, ATreeMadeInOneGoIsReportedToTheLastFile) {
    ASSERT_TRUE(watcher.addPath(root, true));

    // As `mkdir -p a/b/c && touch a/b/c/f`: all made before the watcher hears of "a".
    ASSERT_TRUE(QDir().mkpath(root + "/a/b/c"));
    write(root + "/a/b/c/f");
    ASSERT_TRUE(recorder.waitFor({root + "/a", root + "/a/b", root + "/a/b/c", root + "/a/b/c/f"}));
    ASSERT_TRUE(settle(watcher));
    EXPECT_EQ(watcher.watchCount(), 4);

    write(root + "/a/b/c/later");
    EXPECT_TRUE(recorder.waitFor({root + "/a/b/c/later"})) << "the deepest folder is watched now";
}

TEST_F(FileWatcherTest, ANonRecursiveRootReportsOnlyItsOwnEntries) {
    home.mkdir("watched/existing");
    ASSERT_TRUE(watcher.addPath(root, false));
    EXPECT_FALSE(watcher.isScanning());
    EXPECT_EQ(watcher.watchCount(), 1);

    ASSERT_TRUE(QDir().mkdir(root + "/sub"));
    write(root + "/existing/deep");
    // The new folder has been heard of, and anything the watcher does about it done, before anything is made in it.
    ASSERT_TRUE(recorder.waitFor({root + "/sub"}));
    ASSERT_TRUE(settle(watcher));
    write(root + "/sub/deep");
    write(root + "/top");
    // Events come in the order of the changes: the deep ones, if watched, would have been read before this one.
    ASSERT_TRUE(recorder.waitFor({root + "/top"}));
    EXPECT_FALSE(recorder.reported().contains(root + "/sub/deep"));
    EXPECT_FALSE(recorder.reported().contains(root + "/existing/deep"));
    EXPECT_EQ(watcher.watchCount(), 1);
}

TEST_F(FileWatcherTest, AFolderMovedInIsScannedAndOneMovedOutIsLetGo) {
    home.write("outside/tree/x/file", "1");
    ASSERT_TRUE(watchRootAndSettle());

    ASSERT_TRUE(QDir().rename(home.file("outside/tree"), root + "/tree"));
    ASSERT_TRUE(recorder.waitFor({root + "/tree", root + "/tree/x", root + "/tree/x/file"}));
    ASSERT_TRUE(settle(watcher));
    EXPECT_EQ(watcher.watchCount(), 3);
    write(root + "/tree/x/new");
    ASSERT_TRUE(recorder.waitFor({root + "/tree/x/new"}));

    ASSERT_TRUE(QDir().rename(root + "/tree", home.file("gone")));
    ASSERT_TRUE(waitUntil([&] { return watcher.watchCount() == 1; })) << "the moved-out folders are unwatched";
    write(home.file("gone/x/after"));
    write(root + "/marker");
    // Events come in the order of the changes: one from outside, if watched, would have been read before this one.
    ASSERT_TRUE(recorder.waitFor({root + "/marker"}));
    const QSet<QString> reported = recorder.reported();
    EXPECT_TRUE(reported.contains(root + "/tree"));
    for (const QString &path : reported) {
        EXPECT_FALSE(path.endsWith("/after")) << path.toStdString() << ": a change outside the root";
    }
}

TEST_F(FileWatcherTest, AFolderRenamedInsideTheTreeIsWatchedUnderItsNewName) {
    home.mkdir("watched/old/inner");
    ASSERT_TRUE(watchRootAndSettle());

    ASSERT_TRUE(QDir().rename(root + "/old", root + "/new"));
    ASSERT_TRUE(recorder.waitFor({root + "/old", root + "/new", root + "/new/inner"}));
    ASSERT_TRUE(settle(watcher));
    EXPECT_EQ(watcher.watchCount(), 3);
    write(root + "/new/inner/file");
    ASSERT_TRUE(recorder.waitFor({root + "/new/inner/file"}));
    EXPECT_FALSE(recorder.reported().contains(root + "/old/inner/file"));
}

TEST_F(FileWatcherTest, ADeletedRootIsReportedAndWatchedForAgain) {
    home.write("watched/sub/file", "1");
    ASSERT_TRUE(watchRootAndSettle());

    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(recorder.waitFor({root, root + "/sub"}));
    EXPECT_EQ(watcher.paths(), QStringList{root});
    EXPECT_TRUE(recorder.errors.isEmpty());

    // Back again, made in one go: the root and what it holds are reported, and it is watched again.
    ASSERT_TRUE(QDir().mkpath(root + "/sub"));
    write(root + "/sub/again");
    ASSERT_TRUE(recorder.waitFor({root + "/sub/again"}));
    ASSERT_TRUE(settle(watcher));
    write(root + "/sub/after");
    EXPECT_TRUE(recorder.waitFor({root + "/sub/after"}));
    EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST(FileWatcher, ARootThatDoesNotExistYetIsWatchedUntilItAppears) {
    TempHome home;
    const QString root = home.file("not/there/yet");
    FileWatcher watcher;
    watcher.setLatency(20ms);
    Recorder recorder(watcher);
    ASSERT_TRUE(watcher.addPath(root, true));

    ASSERT_TRUE(QDir().mkpath(home.file("not")));
    ASSERT_TRUE(settle(watcher)); // the watcher has moved on to the folder that came before the next one comes
    ASSERT_TRUE(QDir().mkpath(root + "/deeper"));
    write(root + "/deeper/file");
    ASSERT_TRUE(recorder.waitFor({root, root + "/deeper", root + "/deeper/file"}));
    EXPECT_FALSE(recorder.reported().contains(home.file("not"))) << "only what is inside the root is reported";
}

TEST(FileWatcher, AFileThatComesInTheWayOfARootIsWaitedOut) {
    TempHome home;
    const QString root = home.mkdir("a/b");
    FileWatcher watcher;
    watcher.setLatency(20ms);
    Recorder recorder(watcher);
    ASSERT_TRUE(watcher.addPath(root, true));

    ASSERT_TRUE(QDir(home.file("a")).removeRecursively());
    home.write("a", "a file where a folder was");
    ASSERT_TRUE(recorder.waitFor({root}));
    ASSERT_TRUE(settle(watcher)); // the file in the way has been met before it goes
    ASSERT_TRUE(QFile::remove(home.file("a")));
    ASSERT_TRUE(QDir().mkpath(root));
    write(root + "/f");
    EXPECT_TRUE(recorder.waitFor({root + "/f"}));
    EXPECT_TRUE(recorder.errors.isEmpty()) << recorder.errors.join("; ").toStdString();
}

TEST(FileWatcher, AFileRootSeesAtomicReplacesAndDeletes) {
    TempHome home;
    const QString file = home.write("config/settings.json", "{}");
    home.write("config/other.json", "{}");
    FileWatcher watcher;
    watcher.setLatency(20ms);
    Recorder recorder(watcher);
    ASSERT_TRUE(watcher.addPath(file));

    write(home.file("config/other.json"));
    home.write("config/settings.json.tmp", "{\"a\":1}");
    ASSERT_EQ(::rename(QFile::encodeName(home.file("config/settings.json.tmp")).constData(),
                       QFile::encodeName(file).constData()),
              0); // over the old file, as atomic writers do
    ASSERT_TRUE(recorder.waitFor({file}));
    EXPECT_EQ(recorder.reported(), QSet<QString>{file}) << "the folder's other entries are not reported";

    recorder.batches.clear();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(recorder.waitFor({file}));
    recorder.batches.clear();
    home.write("config/settings.json", "{}");
    EXPECT_TRUE(recorder.waitFor({file})) << "a re-created file is still watched";
}

TEST(FileWatcher, APathBelowAFileIsRefusedWithAnError) {
    TempHome home;
    const QString file = home.write("plain", "x");
    FileWatcher watcher;
    Recorder recorder(watcher);
    EXPECT_FALSE(watcher.addPath(file + "/sub", true));
    EXPECT_FALSE(watcher.addPath(QString()));
    ASSERT_TRUE(waitUntil([&] { return recorder.errors.size() == 2; }));
    EXPECT_TRUE(recorder.errors.first().contains(file + "/sub")) << recorder.errors.first().toStdString();
    EXPECT_TRUE(watcher.paths().isEmpty());
    EXPECT_EQ(watcher.watchCount(), 0);
}

TEST_F(FileWatcherTest, AQueueOverflowIsReportedAndMissedFoldersAreWatchedAfterwards) {
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limitFile.open(QIODevice::ReadOnly));
    const int queueLimit = limitFile.readAll().trimmed().toInt();
    ASSERT_GT(queueLimit, 0);
    if (queueLimit > 200000) {
        GTEST_SKIP() << "max_queued_events is " << queueLimit << ": too many files to make for an overflow";
    }

    ASSERT_TRUE(watchRootAndSettle());

    // The event loop does not run in this loop, so the watcher reads nothing: each file made is two
    // events (create, close), and the queue overflows long before the end.
    const QByteArray folder = QFile::encodeName(root);
    for (int i = 0; i < queueLimit / 2 + 1000; ++i) {
        const QByteArray name = folder + "/f" + QByteArray::number(i);
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // Made while events are being lost: only the recovery can find this folder.
    ASSERT_TRUE(QDir().mkpath(root + "/late/inner"));

    ASSERT_TRUE(waitUntil([&] { return recorder.overflows >= 1; }));
    ASSERT_TRUE(settle(watcher));
    EXPECT_EQ(watcher.watchCount(), 3);
    write(root + "/late/inner/file");
    EXPECT_TRUE(recorder.waitFor({root + "/late/inner/file"}));
}

TEST(FileWatcher, TheWatchLimitIsReportedWithThePathThatCouldNotBeWatched) {
    TempHome home;
    const QString root = home.mkdir("watched");
    for (const char *folder : {"a", "b", "c", "d", "e"}) {
        home.mkdir(QStringLiteral("watched/") + QLatin1String(folder) + "/inner");
    }
    LimitedWatcher watcher(3);
    watcher.setLatency(20ms);
    Recorder recorder(watcher);
    ASSERT_TRUE(watcher.addPath(root, true)) << "the root itself is watched";
    ASSERT_TRUE(settle(watcher));
    EXPECT_EQ(watcher.watchCount(), 3);
    ASSERT_EQ(recorder.limits.size(), 1) << "once per scan, not once per folder";
    EXPECT_TRUE(watcher.refused.contains(recorder.limits.first()));
    EXPECT_TRUE(recorder.limits.first().startsWith(root + "/"));
    EXPECT_TRUE(recorder.errors.isEmpty());

    // A new folder that cannot be watched is reported again.
    ASSERT_TRUE(QDir().mkdir(root + "/f"));
    ASSERT_TRUE(waitUntil([&] { return recorder.limits.size() == 2; }));
    EXPECT_EQ(recorder.limits.last(), root + "/f");
}

TEST(FileWatcher, TheWatchLimitAtTheRootFailsTheAdd) {
    TempHome home;
    const QString root = home.mkdir("watched");
    LimitedWatcher watcher(0);
    Recorder recorder(watcher);
    const QString other = home.mkdir("other");
    EXPECT_FALSE(watcher.addPath(root, true));
    EXPECT_FALSE(watcher.addPath(other));
    ASSERT_TRUE(waitUntil([&] { return recorder.limits.size() == 2; }));
    EXPECT_EQ(recorder.limits, (QStringList{root, other}));
    EXPECT_TRUE(watcher.paths().isEmpty());
}

TEST_F(FileWatcherTest, RemovingAPathStopsItsReportsAndReleasesItsWatches) {
    home.mkdir("watched/a/b");
    const QString other = home.mkdir("other");
    ASSERT_TRUE(watcher.addPath(root, true));
    ASSERT_TRUE(watcher.addPath(other));
    ASSERT_TRUE(settle(watcher));
    EXPECT_EQ(watcher.paths(), (QStringList{other, root}));
    EXPECT_EQ(watcher.watchCount(), 4);

    EXPECT_TRUE(watcher.removePath(root + "/"));
    EXPECT_FALSE(watcher.removePath(root));
    EXPECT_EQ(watcher.paths(), QStringList{other});
    EXPECT_EQ(watcher.watchCount(), 1);
    write(root + "/a/b/file");
    write(other + "/marker");
    // Events come in the order of the changes: one below the removed root, if watched, would have come first.
    ASSERT_TRUE(recorder.waitFor({other + "/marker"}));
    EXPECT_EQ(recorder.reported(), QSet<QString>{other + "/marker"});
}

TEST_F(FileWatcherTest, ALargeTreeIsScannedInSlicesAndThenFullyWatched) {
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 10; ++j) {
            home.mkdir(QStringLiteral("watched/%1/%2").arg(i).arg(j));
        }
    }
    bool finished = false;
    QObject::connect(&watcher, &FileWatcher::scanFinished, [&] { finished = true; });
    ASSERT_TRUE(watcher.addPath(root, true));
    EXPECT_TRUE(watcher.isScanning()) << "the tree is scanned on the event loop, not inside addPath";
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_FALSE(watcher.isScanning());
    EXPECT_EQ(watcher.watchCount(), 1 + 40 + 400);
    EXPECT_TRUE(recorder.batches.isEmpty()) << "what was there before the watch began is not a change";

    write(root + "/39/9/file");
    EXPECT_TRUE(recorder.waitFor({root + "/39/9/file"}));
}

TEST(FileWatcher, OverlappingRootsShareWatchesAndOutliveEachOther) {
    TempHome home;
    const QString outer = home.mkdir("outer");
    const QString inner = home.mkdir("outer/inner");
    FileWatcher watcher;
    watcher.setLatency(20ms);
    Recorder recorder(watcher);
    ASSERT_TRUE(watcher.addPath(outer, true));
    ASSERT_TRUE(watcher.addPath(inner, false));
    ASSERT_TRUE(settle(watcher));
    EXPECT_EQ(watcher.watchCount(), 2);

    ASSERT_TRUE(watcher.removePath(outer));
    EXPECT_EQ(watcher.watchCount(), 1);
    write(inner + "/file");
    EXPECT_TRUE(recorder.waitFor({inner + "/file"}));
}
