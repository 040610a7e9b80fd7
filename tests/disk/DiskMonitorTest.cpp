/*
 * Runs a real disk monitor over scratch folders in a temporary home and checks what it finds,
 * clears, announces and logs; its static rules are checked on plain values. A fake worktree
 * monitor stands beside it, so worktree sizes and outcomes are set by the tests while scratch
 * folders are really measured and deleted. The manual clock runs ahead of the real time, so a
 * folder made now counts as long unused until a test moves its date up to the clock. Items come
 * only from a refresh, so a test scans first, takes the safe items, then clears them. The log and
 * the preferences show afterwards what a run did.
 */
#include "disk/DiskMonitor.h"

#include "disk/DiskAutoClean.h"
#include "disk/DiskScanner.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "worktrees/IdleWorktreeMonitor.h"
#include "worktrees/WorktreeMonitoring.h"

#include "../worktrees/FakeWorktreeMonitor.h"
#include "DiskMonitorHome.h"
#include "RunTask.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>
#include <QUuid>

#include <memory>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

using tarnwick::DebugLog;
using tarnwick::DiskAutoClean;
using tarnwick::DiskItem;
using tarnwick::DiskMonitor;
using tarnwick::DiskScanner;
using tarnwick::Worktree;
using tarnwick::WorktreeMonitoring;
using tarnwick::WorktreeSnapshot;
using tarnwick::platform::Preferences;
using tarnwick::test::runTask;
using tarnwick::test::FakeWorktreeMonitor;
using tarnwick::test::TempHome;
using namespace std::chrono_literals;

namespace {

// Sets the access and the modification time, to the whole second. lutimes dates a link itself and
// not what it names, which the test with a link inside a session needs. A failed ASSERT ends only
// this helper: the test is marked as failed but goes on.
void setDate(const QString &path, const QDateTime &date) {
    const timeval times[2] = {{date.toSecsSinceEpoch(), 0}, {date.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0);
}

// The home is a base class, so its log, clock and worktree monitor are built before the members
// below and outlive them. That lets `start` read the clock and `monitor_` hold pointers into the
// home.
class DiskMonitorTest : public testing::Test, public tarnwick::test::DiskMonitorHome<FakeWorktreeMonitor> {
protected:
    // A refresh finds no worktrees, as on a machine without any.
    DiskMonitorTest() {
        // Publishes only when there is no snapshot yet, so one that a test has set stays. Without
        // any snapshot the monitor would never count as measured.
        worktrees.onRefresh = [this] {
            if (!worktrees.snapshot_) {
                worktrees.publish(WorktreeSnapshot{});
            }
        };
    }

    // Made at the first call, so a test can still date folders and set preferences before the
    // monitor exists, as the automatic runs do.
    DiskMonitor &monitor() {
        if (!monitor_) {
            monitor_ = make();
        }
        return *monitor_;
    }

    // Matches the start of the message only, so a test can count a sort of line without knowing
    // the title or size in it.
    QStringList lines(const QString &prefix) const {
        QStringList found;
        for (const auto &entry : log.entries()) {
            if (entry.message.startsWith(prefix)) {
                found << entry.message;
            }
        }
        return found;
    }

    // Null means either that nothing has been scanned or that the path is not held; check items()
    // to tell them apart. Look the item up again after each refresh or clear instead of holding on
    // to the pointer, as the list changes.
    const DiskItem *item(const QString &path) {
        if (!monitor().items()) {
            return nullptr;
        }
        for (const DiskItem &held : *monitor().items()) {
            if (held.path == path) {
                return &held;
            }
        }
        return nullptr;
    }

    // Where the clock stands when the test begins; every session made here was last used long before it.
    const QDateTime start = clock.now();
    // Declared last, so it is destroyed first, while the worktree monitor, clock and log it points
    // to are still there.
    std::unique_ptr<DiskMonitor> monitor_;
};

// An item without a given path gets a fresh UUID, so two made items are not taken for the same
// one. Without a size, `bytes` stays empty, which means not measured and is different from 0.
DiskItem made(DiskItem::Kind kind, bool clearable, std::optional<qint64> bytes, QString path = QString()) {
    DiskItem item;
    item.path = path.isEmpty() ? QUuid::createUuid().toString() : path;
    item.kind = kind;
    item.title = QStringLiteral("Item");
    item.state = clearable ? DiskItem::State::clearable() : DiskItem::State::kept(DiskItem::inUse());
    item.bytes = bytes;
    return item;
}

} // namespace

// Before the first scan the optional values are empty, while the reclaimable bytes are a plain 0.
TEST_F(DiskMonitorTest, StartsIdleAndNeverScanned) {
    EXPECT_FALSE(monitor().scannedAt());
    EXPECT_FALSE(monitor().isBusy());
    EXPECT_FALSE(monitor().statusLine());
    EXPECT_FALSE(monitor().items());
    EXPECT_FALSE(monitor().historyBytes());
    EXPECT_FALSE(monitor().isMeasured());
    EXPECT_FALSE(monitor().notice());
    EXPECT_EQ(monitor().reclaimableBytes(), 0);
    // A property cannot be an empty optional, so a missing date reads as an invalid one and a
    // missing status line as an empty string.
    EXPECT_FALSE(monitor().property("scannedAt").toDateTime().isValid());
    EXPECT_EQ(monitor().property("statusLine").toString(), QString());
}

// The rule is a static function of five values, so the order in which they win can be checked
// without a running monitor.
TEST(DiskMonitorRules, StatusLine) {
    using P = std::optional<DiskMonitor::Progress>;
    struct Case {
        P worktrees;
        P own;
        bool refreshing;
        bool looking;
        bool measured;
        std::optional<QString> line;
    };
    // Worktree progress wins over the monitor's own, and either wins over a refresh. Progress
    // holds how many are done, and the line names the one being worked on: 2 done of 5 reads "3 of
    // 5", while 3 done of 3 stays at 3. Looking counts only during a refresh and wins over
    // measured, which otherwise chooses between "Checking" and "Measuring".
    const std::vector<Case> cases = {
        {P({2, 5}), P({1, 3}), false, false, false, QStringLiteral("Removing 3 of 5")},
        {std::nullopt, P({3, 3}), false, false, false, QStringLiteral("Clearing 3 of 3")},
        {std::nullopt, P({0, 3}), true, true, false, QStringLiteral("Clearing 1 of 3")},
        {std::nullopt, std::nullopt, false, true, false, std::nullopt},
        {std::nullopt, std::nullopt, true, true, true, QStringLiteral("Looking")},
        {std::nullopt, std::nullopt, true, false, false, QStringLiteral("Measuring")},
        {std::nullopt, std::nullopt, true, false, true, QStringLiteral("Checking")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DiskMonitor::statusLine(c.worktrees, c.own, c.refreshing, c.looking, c.measured), c.line)
            << c.line.value_or("none").toStdString();
    }
}

// One item in use, one simulator and one item without a size: each is treated differently by the
// three rules.
TEST(DiskMonitorRules, SafeItemsReclaimableAndMeasured) {
    const QList<DiskItem> items = {made(DiskItem::Kind::scratch, false, 5'000'000'000),
                                   made(DiskItem::Kind::simulator, true, 1'000'000'000),
                                   made(DiskItem::Kind::npx, true, std::nullopt)};
    // Only the npx item is safe. The scratch item is in use, and the simulator is left out
    // although it is clearable. A missing size does not make an item unsafe.
    const QList<DiskItem> safe = DiskMonitor::safeItems(items);
    ASSERT_EQ(safe.size(), 1);
    EXPECT_EQ(safe.first().kind, DiskItem::Kind::npx);
    // The one safe item has no size yet and adds nothing, so the sum is 0 and not unknown.
    EXPECT_EQ(DiskMonitor::reclaimableBytes(std::nullopt, items), 0);

    WorktreeSnapshot snapshot;
    snapshot.repositories.resize(1);
    Worktree merged;
    merged.state = Worktree::State::merged();
    merged.bytes = 300;
    Worktree unmerged;
    unmerged.bytes = 7000;
    snapshot.repositories[0].trees = {merged, unmerged};
    // Only the merged worktree's 300 count. The 7000 belong to a tree that is not merged, and
    // neither of the two items passed is safe.
    EXPECT_EQ(DiskMonitor::reclaimableBytes(snapshot, items.mid(0, 2)), 300);

    // Leaves out the npx item, the only one without a size. Being measured takes a snapshot, a
    // history size and a size for each item and tree; a history of 0 bytes is a known size, an
    // empty one is not.
    const QList<DiskItem> sized = items.mid(0, 2);
    EXPECT_FALSE(DiskMonitor::isMeasured(snapshot, sized, std::nullopt));
    EXPECT_TRUE(DiskMonitor::isMeasured(snapshot, sized, 0));
    EXPECT_FALSE(DiskMonitor::isMeasured(std::nullopt, sized, 0));
    EXPECT_FALSE(DiskMonitor::isMeasured(snapshot, items, 0));
    // Takes the size from the unmerged tree. It would not be cleared, yet its missing size still
    // leaves the whole unmeasured.
    snapshot.repositories[0].trees[1].bytes.reset();
    EXPECT_FALSE(DiskMonitor::isMeasured(snapshot, sized, 0));
}

// An item without a last use is not called unused, however old it may be. The limit itself counts:
// 30 days are 30 × 86,400 = 2,592,000 seconds, so one second less is still in use. A kept item
// does not count at any age.
TEST(DiskMonitorRules, IsUnused) {
    DiskItem item = made(DiskItem::Kind::scratch, true, 1);
    const QDateTime now = QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    EXPECT_FALSE(DiskMonitor::isUnused(item, 30, now));
    item.lastUsed = now.addSecs(-2'591'999);
    EXPECT_FALSE(DiskMonitor::isUnused(item, 30, now));
    item.lastUsed = now.addSecs(-2'592'000);
    EXPECT_TRUE(DiskMonitor::isUnused(item, 30, now));
    item.state = DiskItem::State::kept(DiskItem::inUse());
    EXPECT_FALSE(DiskMonitor::isUnused(item, 30, now));
}

// An age of 0 scans again at once, while a larger one accepts a scan that is recent enough. The
// clock moves only by advance(), so the times can be compared exactly.
TEST_F(DiskMonitorTest, RefreshesByAgeAndAsksTheOthersWithTheirAges) {
    const QString first = session(1);
    runTask(monitor().refresh(0));
    ASSERT_TRUE(monitor().scannedAt());
    EXPECT_EQ(*monitor().scannedAt(), start);
    ASSERT_TRUE(item(first));
    EXPECT_GT(item(first)->bytes.value_or(0), 0);
    EXPECT_TRUE(monitor().historyBytes());
    EXPECT_TRUE(monitor().isMeasured());
    EXPECT_FALSE(monitor().isBusy());
    EXPECT_FALSE(monitor().statusLine());
    const std::optional<QDateTime> looked = monitor().speed().lookedAt();
    ASSERT_TRUE(looked);

    // Ten seconds are too old for the scan, asked with 0, but recent enough for the speed facts,
    // whose time of looking stays the same.
    clock.advance(10s);
    runTask(monitor().refresh(0));
    EXPECT_EQ(*monitor().scannedAt(), start.addSecs(10));
    EXPECT_EQ(monitor().speed().lookedAt(), looked); // asked with 30

    // The last scan is now 100 seconds old and the speed facts 110, both under the 600 allowed, so
    // neither is looked at again.
    clock.advance(100s);
    runTask(monitor().refresh(600));
    EXPECT_EQ(*monitor().scannedAt(), start.addSecs(10));
    EXPECT_EQ(monitor().speed().lookedAt(), looked); // asked with 600
    // The worktree monitor is asked at each of the three refreshes, also when the disk scan itself
    // is skipped, and gets the caller's age unchanged.
    ASSERT_EQ(worktrees.refreshes.size(), 3u);
    EXPECT_EQ(worktrees.refreshes[2], std::make_pair(true, 600.0));
}

TEST_F(DiskMonitorTest, AStatusLineWhileLookingThenMeasuring) {
    session(1);
    QStringList seen;
    // The line is read inside the handler, since by the end of the refresh the earlier ones are
    // gone.
    QObject::connect(&monitor(), &DiskMonitor::statusLineChanged,
                     [&] { seen << monitor().statusLine().value_or(QStringLiteral("none")); });
    runTask(monitor().refresh(0));
    // Only the first and last lines and one between are fixed; repeats or further lines on the way
    // do not matter.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), QStringLiteral("Looking"));
    EXPECT_TRUE(seen.contains(QStringLiteral("Measuring")));
    EXPECT_EQ(seen.last(), QStringLiteral("none"));
}

TEST_F(DiskMonitorTest, ASecondLeftoverRefreshWhileOneRunsChangesNothing) {
    session(1);
    // Every worker of the pool the scan runs on is held, so the first refresh still waits on its scan when the
    // second one comes: a scan this small may otherwise be over before the refresh looks at it, and the refresh
    // then ends at once.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int workers = pool->maxThreadCount();
    QSemaphore held;
    QSemaphore release;
    for (int i = 0; i < workers; ++i) {
        // Each job reports that it has started and then blocks its worker. From here to the
        // release the test uses EXPECT only: leaving early would destroy both semaphores while the
        // workers still wait on them.
        pool->start([&] {
            held.release();
            release.acquire();
        });
    }
    // Waits until each worker is really held. Without this one might still be free to take the
    // scan.
    held.acquire(workers);
    // The task runs up to its first wait without being awaited, so the monitor is already
    // refreshing on the next line.
    QCoro::Task<> first = monitor().refreshItems(false, 0);
    EXPECT_TRUE(monitor().isRefreshing());
    int changes = 0;
    QObject::connect(&monitor(), &DiskMonitor::changed, [&] { ++changes; });
    QCoro::Task<> second = monitor().refreshItems(false, 0);
    // The second call ends at once instead of joining the first, and sends no change.
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(changes, 0);
    // Must come before the first refresh is awaited, as its scan cannot start while the workers
    // are held.
    release.release(workers);
    runTask(std::move(second));
    runTask(std::move(first));
    EXPECT_FALSE(monitor().isRefreshing());
}

TEST_F(DiskMonitorTest, KnownSizesAreKeptWhileTheLastUseIsUnchanged) {
    const QString path = session(1);
    const QString deep = temp.write("scratch/project/" + path.section('/', -1) + "/a/b/c.bin", QByteArray(4000, 'c'));
    // Dated after the deep file is written, as adding `a` changes the folder's own date. Three
    // days before the clock is still later than the real time the files carry, so this is the
    // newest date in the folder.
    setDate(path, start.addDays(-3));
    runTask(monitor().refreshItems(false, 0));
    ASSERT_TRUE(item(path));
    const qint64 measured = item(path)->bytes.value_or(-1);

    // More bytes three levels down leave the last use as it was.
    QFile file(deep);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(400000, 'd'));
    file.close();
    clock.advance(60s);
    runTask(monitor().refreshItems(false, 0));
    // The size from the first scan is used again although 400,000 bytes were added, because the
    // last use is the same.
    EXPECT_EQ(item(path)->bytes, measured);

    // Moving the last use on by a day makes the held size out of date, so the next scan measures
    // again and finds the added bytes.
    setDate(path, start.addDays(-2));
    runTask(monitor().refreshItems(false, 0));
    EXPECT_GT(item(path)->bytes.value_or(0), measured);
}

TEST_F(DiskMonitorTest, ClearingRemovesThoseStillUnusedAndKeepsTheOne) {
    const QString one = session(1);
    const QString two = session(2);
    const QString three = session(3);
    runTask(monitor().refreshItems(false, 0));
    ASSERT_EQ(monitor().safeItems().size(), 3);
    // Taken before the date changes, so the second session is still listed as safe when the clear
    // begins and has to be checked again there.
    const QList<DiskItem> chosen = monitor().safeItems();
    setDate(two, start); // came into use

    std::vector<std::optional<DiskMonitor::Progress>> progress;
    QObject::connect(&monitor(), &DiskMonitor::changed, [&] {
        // The signal also comes for other changes, so a progress equal to the last one recorded is
        // skipped.
        if (progress.empty() || progress.back() != monitor().progress()) {
            progress.push_back(monitor().progress());
        }
    });
    const DiskMonitor::Cleared cleared = runTask(monitor().clearItems(chosen));
    EXPECT_EQ(cleared.removed, 2);
    // Counts on the sessions being listed in the order they were made: index 1 is the kept one and
    // its size is left out.
    EXPECT_EQ(cleared.freed, chosen[0].bytes.value_or(0) + chosen[2].bytes.value_or(0));
    // The kept item counts as done too, so progress reaches 3 of 3 with only two removed. It is
    // empty again once the run is over.
    const std::vector<std::optional<DiskMonitor::Progress>> expected = {
        DiskMonitor::Progress(0, 3), DiskMonitor::Progress(1, 3), DiskMonitor::Progress(2, 3),
        DiskMonitor::Progress(3, 3), std::nullopt};
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(lines("Disk: cleared ").size(), 2);
    ASSERT_EQ(lines("Disk: kept ").size(), 1);
    EXPECT_EQ(lines("Disk: kept ").first(),
              QStringLiteral("Disk: kept scratch Untitled session: It has come into use since it was checked."));
    ASSERT_EQ(monitor().kept().size(), 1);
    EXPECT_TRUE(monitor().kept().first().endsWith("It has come into use since it was checked."));
    EXPECT_TRUE(monitor().clearing().isEmpty());
    EXPECT_FALSE(QFile::exists(one));
    EXPECT_TRUE(QFile::exists(two));
    EXPECT_FALSE(QFile::exists(three));
    // Removed items leave the held list without a new scan, while the kept one stays in it.
    EXPECT_FALSE(item(one));
    EXPECT_TRUE(item(two));
}

TEST_F(DiskMonitorTest, NothingToClearOrAnotherRunChangesNothing) {
    session(1);
    runTask(monitor().refreshItems(false, 0));
    EXPECT_EQ(runTask(monitor().clearItems({})), DiskMonitor::Cleared());
    EXPECT_FALSE(monitor().progress());

    // Started but not awaited: the run stops at its first wait with nothing done yet, which leaves
    // time for a second call.
    QCoro::Task<DiskMonitor::Cleared> running = monitor().clearItems(monitor().safeItems());
    ASSERT_FALSE(running.isReady());
    const QSet<QString> clearing = monitor().clearing();
    // The second call returns an empty result and leaves the first run's set and its progress of 0
    // of 1 alone.
    EXPECT_EQ(runTask(monitor().clearItems(monitor().safeItems())), DiskMonitor::Cleared());
    EXPECT_EQ(monitor().clearing(), clearing);
    EXPECT_EQ(monitor().progress(), DiskMonitor::Progress(0, 1));
    EXPECT_EQ(runTask(std::move(running)).removed, 1);
}

TEST_F(DiskMonitorTest, AnItemRemovedByHandIsKept) {
    const QString path = session(1);
    runTask(monitor().refreshItems(false, 0));
    // The monitor still lists the folder from its scan, but nothing is at that path now.
    ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(temp.file("moved")).constData()), 0);
    const DiskMonitor::Cleared cleared = runTask(monitor().clearItems(monitor().safeItems()));
    EXPECT_EQ(cleared, DiskMonitor::Cleared());
    ASSERT_EQ(monitor().kept().size(), 1);
    EXPECT_EQ(monitor().kept().first(),
              QStringLiteral("Untitled session: It is not where the app looks for leftovers."));
    // The clear does not follow the folder to its new place.
    EXPECT_TRUE(QFile::exists(temp.file("moved/data.bin")));
}

TEST_F(DiskMonitorTest, ALinkInsideIsRemovedAndWhatItNamesStays) {
    const QString path = session(1);
    temp.write("outside/keep.txt", "keep");
    ASSERT_EQ(::symlink(QFile::encodeName(temp.file("outside")).constData(),
                        QFile::encodeName(path + "/outside").constData()),
              0);
    // Dates the link, not the folder outside. The session comes second, as making the link changed
    // the session's own date.
    setDate(path + "/outside", start.addDays(-5));
    setDate(path, start.addDays(-5));
    runTask(monitor().refreshItems(false, 0));
    EXPECT_EQ(runTask(monitor().clearItems(monitor().safeItems())).removed, 1);
    // lstat does not follow links, so a failure means that the session folder itself is gone.
    struct stat info {};
    EXPECT_NE(::lstat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(temp.read("outside/keep.txt"), QByteArray("keep"));
}

TEST_F(DiskMonitorTest, Notices) {
    // The values are the bytes freed, the number removed, the number moved to the Trash and the
    // bytes they hold there. With all of them 0 no notice is made.
    monitor().announce(0, 0, 0, 0);
    EXPECT_FALSE(monitor().notice());
    monitor().announce(0, 0, 1, 400'000'000);
    ASSERT_TRUE(monitor().notice());
    EXPECT_EQ(monitor().notice()->text, QStringLiteral("Moved to the Trash"));
    EXPECT_EQ(monitor().notice()->trashedBytes, 400'000'000);
    // Each notice gets an id of its own, so one can be told from another even when both have the
    // same text.
    const QUuid firstId = monitor().notice()->id;
    monitor().announce(0, 0, 3, 5);
    EXPECT_EQ(monitor().notice()->text, QStringLiteral("Moved 3 to the Trash"));
    EXPECT_NE(monitor().notice()->id, firstId);
    monitor().announce(1'500'000'000, 2, 0, 0);
    EXPECT_EQ(monitor().notice()->text, QStringLiteral("Freed 1.5 GB"));
    const DiskMonitor::Notice earlier = *monitor().notice();

    // Nothing removed keeps the notice as it was.
    runTask(monitor().clear({made(DiskItem::Kind::scratch, true, 1, temp.file("nowhere"))}));
    EXPECT_EQ(monitor().notice(), earlier);
    EXPECT_EQ(monitor().notice()->text, earlier.text);

    // Worktrees only moved to the Trash, no safe items: no notice.
    monitor().setNotice(std::nullopt);
    worktrees.outcome.trashed = 2;
    worktrees.outcome.trashedBytes = 900;
    runTask(monitor().clearEverythingSafe());
    // The worktree monitor was asked, so the missing notice comes from its outcome and not from a
    // run that never started.
    EXPECT_EQ(worktrees.removals.size(), 1u);
    EXPECT_FALSE(monitor().notice());
}

TEST_F(DiskMonitorTest, ClearEverythingSafeFreesWorktreesAndItems) {
    session(1, 100000);
    runTask(monitor().refreshItems(false, 0));
    const qint64 bytes = monitor().safeItems().first().bytes.value_or(0);
    worktrees.outcome.removed = 1;
    // The session's size on disk varies with the file system, so the worktrees' share is chosen to
    // bring the sum to exactly 12.4 GB.
    worktrees.outcome.freed = 12'400'000'000 - bytes;
    runTask(monitor().clearEverythingSafe());
    ASSERT_TRUE(monitor().notice());
    EXPECT_EQ(monitor().notice()->text, QStringLiteral("Freed 12.4 GB"));
    EXPECT_TRUE(monitor().safeItems().isEmpty());
}

TEST_F(DiskMonitorTest, AutomaticRunClearsWhatWentUnusedLongEnough) {
    const QString old = session(1);
    const QString recent = session(2);
    // Both dates are later than the real time on the files inside, so the folders' own dates
    // decide. 31 days is over the limit of 30 and 29 is under it.
    setDate(old, start.addDays(-31));
    setDate(recent, start.addDays(-29));
    preferences.setValue(DiskAutoClean::enabledKey(DiskAutoClean::Target::scratch), true);
    // The run does not use the 45 stored here but falls back to 30, as its log line shows. With 45
    // the folder unused for 31 days would have stayed.
    preferences.setValue(DiskAutoClean::daysKey(DiskAutoClean::Target::scratch), qint64(45));
    runTask(monitor().refresh(0));
    EXPECT_EQ(lines("Disk: clearing "), QStringList{"Disk: clearing 1 scratch unused for 30 days"});
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(recent));
    const std::optional<QVariantList> record =
        preferences.arrayValue(DiskAutoClean::lastKey(DiskAutoClean::Target::scratch));
    // The record holds the time of the run in seconds, the number removed and the bytes freed. The
    // time is stored as a double, so its milliseconds are kept as a fraction.
    ASSERT_TRUE(record);
    ASSERT_EQ(record->size(), 3);
    EXPECT_EQ(record->at(0).typeId(), QMetaType::Double);
    EXPECT_EQ(record->at(0).toDouble(), double(start.toMSecsSinceEpoch()) / 1000.0);
    EXPECT_EQ(record->at(1).toDouble(), 1.0);
    EXPECT_GT(record->at(2).toDouble(), 0.0);
    EXPECT_FALSE(monitor().isBusy());
}

TEST_F(DiskMonitorTest, AnAutomaticRunThatKeptEverythingWritesNoRecord) {
    const QString old = session(1);
    setDate(old, start.addDays(-31));
    preferences.setValue(DiskAutoClean::enabledKey(DiskAutoClean::Target::scratch), true);
    // Gone by hand after the scan, before the run.
    QObject::connect(&monitor(), &DiskMonitor::scannedAtChanged, [&] {
        ::rename(QFile::encodeName(old).constData(), QFile::encodeName(temp.file("x")).constData());
    });
    runTask(monitor().refresh(0));
    // The line about clearing is logged before the folders are checked again, so it appears even
    // when nothing is removed. The record is written only for a run that removed something.
    EXPECT_EQ(lines("Disk: clearing ").size(), 1);
    EXPECT_EQ(lines("Disk: kept ").size(), 1);
    EXPECT_FALSE(preferences.contains(DiskAutoClean::lastKey(DiskAutoClean::Target::scratch)));
}

TEST(DiskMonitorMaking, OnlyAMonitorThatMakesItsOwnWorktreeMonitorMigrates) {
    TempHome temp;
    Preferences preferences{temp.file("config/preferences.json")};
    preferences.setValue(DiskAutoClean::formerWorktreesKey(), true);
    DiskMonitor::Options options;
    options.home = temp.path();
    options.defaults = &preferences;
    {
        // With a worktree monitor passed in, the old key is left alone. The scope ends this pair
        // before the second monitor is made on the same preferences.
        tarnwick::IdleWorktreeMonitor given(preferences);
        DiskMonitor monitor(&given, temp.file(".claude"), DiskScanner::Places(), options);
        EXPECT_TRUE(preferences.contains(DiskAutoClean::formerWorktreesKey()));
    }
    // A null worktree monitor makes this one create its own. During construction the old key is
    // removed and its value moves to the worktrees' automatic clean-up.
    DiskMonitor monitor(nullptr, temp.file(".claude"), DiskScanner::Places(), options);
    EXPECT_FALSE(preferences.contains(DiskAutoClean::formerWorktreesKey()));
    EXPECT_EQ(preferences.boolValue(DiskAutoClean::enabledKey(DiskAutoClean::Target::worktrees)), true);
    EXPECT_EQ(&monitor.worktrees().defaults(), &preferences);
    // Making the monitor does not look for worktrees. The snapshot comes with the first refresh
    // and is empty here, as the home has no repositories.
    EXPECT_FALSE(monitor.worktrees().snapshot());
    runTask(monitor.worktrees().refresh(true, 0));
    ASSERT_TRUE(monitor.worktrees().snapshot());
    EXPECT_TRUE(monitor.worktrees().snapshot()->allTrees().empty());
}
