#include "usage/ScannerCacheStore.h"

#include "LogCapture.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

using namespace std::chrono_literals;
using tarnwick::test::LogCapture;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using tarnwick::test::waitForQueuedEvents;
using tarnwick::test::waitUntil;

namespace {

// A small cache: entries, a stamp the end-of-scan tidying sets, a member a reset keeps, and a switch that makes
// its encoding throw. On disk "<stamp>;<kept>;<entries>", or with an "old:" prefix for a file to be written back.
struct TestCache {
    QStringList entries;
    int stamp = 0;
    QString kept;
    bool unencodable = false;

    bool operator==(const TestCache &) const = default;

    QByteArray encode() const {
        if (unencodable) {
            throw std::runtime_error("not encodable");
        }
        return QStringLiteral("%1;%2;%3").arg(stamp).arg(kept, entries.join(QLatin1Char(','))).toUtf8();
    }
};

void PrintTo(const TestCache &cache, std::ostream *out) {
    *out << '{' << cache.stamp << ';' << cache.kept.toStdString() << ';'
         << cache.entries.join(QLatin1Char(',')).toStdString() << (cache.unencodable ? " unencodable" : "") << '}';
}

TestCache cacheOf(QByteArray bytes) {
    if (bytes.startsWith("old:")) {
        bytes = bytes.mid(4);
    }
    const QStringList parts = QString::fromUtf8(bytes).split(QLatin1Char(';'));
    TestCache cache;
    if (parts.size() == 3) {
        cache.stamp = parts[0].toInt();
        cache.kept = parts[1];
        cache.entries = parts[2].isEmpty() ? QStringList{} : parts[2].split(QLatin1Char(','));
    }
    return cache;
}

using Store = tarnwick::ScannerCacheStore<TestCache>;

// Lets a test hold a hook on its worker until the test lets it go.
QSemaphore holdRead;
QSemaphore holdWrite;
std::atomic<bool> holdReads = false;
std::atomic<bool> holdWrites = false;

Store::Loaded decodeFile(const std::optional<QByteArray> &bytes) {
    if (holdReads) {
        holdRead.acquire();
    }
    if (!bytes) {
        return {TestCache{}, false};
    }
    return {cacheOf(*bytes), bytes->startsWith("old:")};
}

void keepOnlyKept(TestCache &cache) {
    const QString kept = cache.kept;
    cache = TestCache{};
    cache.kept = kept;
}

void stampAndDropGone(TestCache &cache) {
    if (holdWrites) {
        holdWrite.acquire();
    }
    cache.entries.removeAll(QStringLiteral("gone"));
    cache.stamp = 99;
}

const char *nameOf(Store::Handoff handoff) {
    switch (handoff) {
    case Store::Handoff::move:
        return "move";
    case Store::Handoff::copyAndAdopt:
        return "copyAndAdopt";
    case Store::Handoff::copyAndKeep:
        return "copyAndKeep";
    }
    return "?";
}

// Each handoff, and whether the cache in memory is the tidied one after a write at the end of a scan.
struct EndOfScanCase {
    Store::Handoff handoff;
    bool adoptsTheTidiedCache;
};
constexpr EndOfScanCase endOfScanCases[] = {
    {Store::Handoff::move, true},
    {Store::Handoff::copyAndAdopt, true},
    {Store::Handoff::copyAndKeep, false},
};

constexpr Store::Handoff allHandoffs[] = {Store::Handoff::move, Store::Handoff::copyAndAdopt,
                                          Store::Handoff::copyAndKeep};

class ScannerCacheStoreTest : public ::testing::Test {
protected:
    tarnwick::test::SharedLogOutsideTestHome sharedLog;
    TempHome home;

    void TearDown() override {
        // Workers still held by a test are let go and finished before the home folder goes.
        holdReads = false;
        holdWrites = false;
        holdRead.release(8);
        holdWrite.release(8);
        QThreadPool::globalInstance()->waitForDone();
        holdRead.acquire(holdRead.available());
        holdWrite.acquire(holdWrite.available());
    }

    QString path() const { return home.file(QStringLiteral(".cache/Tarnwick/test-cache.txt")); }
    QByteArray onDisk() const { return home.read(QStringLiteral(".cache/Tarnwick/test-cache.txt")); }
    void putOnDisk(const QByteArray &bytes) const {
        home.write(QStringLiteral(".cache/Tarnwick/test-cache.txt"), bytes);
    }

    static Store::Policy policy(Store::Handoff handoff) {
        Store::Policy p;
        p.logTag = QStringLiteral("[Test]");
        p.handoff = handoff;
        p.decode = decodeFile;
        p.reset = keepOnlyKept;
        p.finishScan = stampAndDropGone;
        return p;
    }
    // A store made with a short time-out gives up on a free read too when the machine is loaded; the scan is
    // then simply tried again later, so a read expected to succeed is tried scan after scan until it does.
    static bool prepareOnALaterScan(Store &store) {
        for (int scan = 0; scan < 200; ++scan) {
            if (runTask(store.prepareForScan())) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<Store> makeStore(Store::Handoff handoff, std::chrono::milliseconds timeout = 5min) const {
        Store::Policy p = policy(handoff);
        p.timeout = timeout;
        return std::make_unique<Store>(path(), p);
    }

    static TestCache sample() {
        TestCache cache;
        cache.entries = {QStringLiteral("a"), QStringLiteral("gone"), QStringLiteral("b")};
        cache.stamp = 1;
        cache.kept = QStringLiteral("k");
        return cache;
    }
    static TestCache tidied(TestCache cache) {
        stampAndDropGone(cache);
        return cache;
    }
};

} // namespace

TEST_F(ScannerCacheStoreTest, TheFileIsReadBeforeTheFirstScanAndAgainOnlyWhenAsked) {
    putOnDisk("3;k;a,b");
    auto store = makeStore(Store::Handoff::copyAndKeep);
    EXPECT_TRUE(store->isLoadPending());
    ASSERT_TRUE(runTask(store->prepareForScan()));
    EXPECT_FALSE(store->isLoadPending());
    EXPECT_EQ(store->cache().entries, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(store->cache().stamp, 3);

    putOnDisk("4;k;c");
    ASSERT_TRUE(runTask(store->prepareForScan()));
    EXPECT_EQ(store->cache().stamp, 3); // not read again

    store->loadBeforeNextScan();
    EXPECT_TRUE(store->isLoadPending());
    ASSERT_TRUE(runTask(store->prepareForScan()));
    EXPECT_EQ(store->cache().stamp, 4);
    EXPECT_EQ(store->cache().entries, QStringList{QStringLiteral("c")});
}

TEST_F(ScannerCacheStoreTest, AMissingFileGivesWhatTheDecoderMakesOfNothingAndWritesNothing) {
    auto store = makeStore(Store::Handoff::move);
    ASSERT_TRUE(runTask(store->prepareForScan()));
    EXPECT_EQ(store->cache(), TestCache{});
    EXPECT_FALSE(home.exists(QStringLiteral(".cache/Tarnwick/test-cache.txt")));
}

TEST_F(ScannerCacheStoreTest, AFileToBeWrittenBackIsWrittenAtOnceAsItWasRead) {
    for (const Store::Handoff handoff : allHandoffs) {
        SCOPED_TRACE(nameOf(handoff));
        putOnDisk("old:5;k;a,gone");
        auto store = makeStore(handoff);
        ASSERT_TRUE(runTask(store->prepareForScan()));
        EXPECT_EQ(onDisk(), QByteArray("5;k;a,gone")); // not tidied: only the end of a scan tidies
        EXPECT_EQ(store->cache().stamp, 5);
        EXPECT_FALSE(store->isLoadPending());
    }
}

TEST_F(ScannerCacheStoreTest, AResetIsAppliedAndWrittenAtTheNextScan) {
    for (const Store::Handoff handoff : allHandoffs) {
        SCOPED_TRACE(nameOf(handoff));
        putOnDisk("5;k;a,b");
        auto store = makeStore(handoff);
        ASSERT_TRUE(runTask(store->prepareForScan()));
        store->resetBeforeNextScan();
        EXPECT_TRUE(store->isResetPending());
        EXPECT_EQ(store->cache().stamp, 5); // only the scan empties the cache

        ASSERT_TRUE(runTask(store->prepareForScan()));
        EXPECT_FALSE(store->isResetPending());
        TestCache expected;
        expected.kept = QStringLiteral("k");
        EXPECT_EQ(store->cache(), expected);
        EXPECT_EQ(onDisk(), QByteArray("0;k;"));
    }
}

TEST_F(ScannerCacheStoreTest, WithoutAResetHookAResetEmptiesTheCacheWhole) {
    putOnDisk("5;k;a,b");
    Store::Policy p = policy(Store::Handoff::copyAndAdopt);
    p.reset = nullptr;
    Store store(path(), p);
    store.resetBeforeNextScan();
    ASSERT_TRUE(runTask(store.prepareForScan()));
    EXPECT_EQ(store.cache(), TestCache{});
    EXPECT_EQ(onDisk(), QByteArray("0;;"));
}

TEST_F(ScannerCacheStoreTest, OnlyTheWriteAtTheEndOfAScanIsTidied) {
    for (const EndOfScanCase &c : endOfScanCases) {
        SCOPED_TRACE(nameOf(c.handoff));
        auto store = makeStore(c.handoff);
        ASSERT_TRUE(runTask(store->prepareForScan()));
        store->cache() = sample();

        runTask(store->save());
        EXPECT_EQ(onDisk(), sample().encode());
        EXPECT_EQ(store->cache(), sample());

        runTask(store->saveAfterScan());
        EXPECT_EQ(onDisk(), tidied(sample()).encode());
        EXPECT_EQ(store->cache(), c.adoptsTheTidiedCache ? tidied(sample()) : sample());
        EXPECT_FALSE(store->isLoadPending());
    }
}

TEST_F(ScannerCacheStoreTest, ACacheThatCannotBeWrittenStaysInMemory) {
    struct Case {
        Store::Handoff handoff;
        bool adoptsTheTidiedCache;
    };
    const Case cases[] = {
        {Store::Handoff::move, true},
        {Store::Handoff::copyAndAdopt, true},
        {Store::Handoff::copyAndKeep, false},
    };
    home.mkdir(QStringLiteral(".cache/Tarnwick/test-cache.txt")); // a folder where the file goes
    for (const Case &c : cases) {
        SCOPED_TRACE(nameOf(c.handoff));
        auto store = makeStore(c.handoff);
        ASSERT_TRUE(runTask(store->prepareForScan()));
        store->cache() = sample();
        runTask(store->saveAfterScan());
        EXPECT_EQ(store->cache(), c.adoptsTheTidiedCache ? tidied(sample()) : sample());
        EXPECT_FALSE(store->isLoadPending()); // the cache came back: nothing to read again
    }
}

// A full disk fails every save the same way: one line, not one per scan, and the cache is written again at the next
// scan, so it reaches the file once the obstacle is gone. A new failure after that is told again.
TEST_F(ScannerCacheStoreTest, AFailedSaveIsLoggedOncePerCauseAndTriedAgainAtTheNextScan) {
    for (const Store::Handoff handoff : allHandoffs) {
        SCOPED_TRACE(nameOf(handoff));
        const QString obstacle = home.mkdir(QStringLiteral(".cache/Tarnwick/test-cache.txt")); // a folder in its place
        auto store = makeStore(handoff);
        ASSERT_TRUE(runTask(store->prepareForScan()));
        store->cache() = sample();
        LogCapture log;
        for (int scan = 0; scan < 20; ++scan) {
            runTask(store->saveAfterScan());
        }
        const QStringList lines = log.startingWith(QStringLiteral("[Test] The cache could not be saved ("));
        ASSERT_EQ(lines.size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines.front().contains(path())) << lines.front().toStdString();
        EXPECT_TRUE(lines.front().endsWith(QStringLiteral("); it is written again after the next scan")));

        ASSERT_TRUE(QDir(obstacle).removeRecursively());
        runTask(store->saveAfterScan());
        EXPECT_EQ(onDisk(), tidied(sample()).encode());

        // Written again, then failing again: told again.
        ASSERT_TRUE(QFile::remove(path()));
        home.mkdir(QStringLiteral(".cache/Tarnwick/test-cache.txt"));
        store->cache().entries.append(QStringLiteral("c"));
        log.clear();
        runTask(store->saveAfterScan());
        runTask(store->saveAfterScan());
        EXPECT_EQ(log.startingWith(QStringLiteral("[Test] The cache could not be saved (")).size(), 1);
        ASSERT_TRUE(QDir(obstacle).removeRecursively());
    }
}

// A cause that differs (a cache that cannot be encoded, then a file that cannot be written) gets its own line.
TEST_F(ScannerCacheStoreTest, EachCauseOfAFailedSaveHasItsOwnLine) {
    auto store = makeStore(Store::Handoff::copyAndKeep);
    ASSERT_TRUE(runTask(store->prepareForScan()));
    TestCache unencodable = sample();
    unencodable.unencodable = true;
    store->cache() = unencodable;
    LogCapture log;
    runTask(store->save());
    runTask(store->save());
    store->cache() = sample();
    home.mkdir(QStringLiteral(".cache/Tarnwick/test-cache.txt"));
    runTask(store->save());
    runTask(store->save());
    const QStringList lines = log.startingWith(QStringLiteral("[Test] The cache could not be saved ("));
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("[Test] The cache could not be saved (The cache could not be encoded: not "
                                       "encodable); it is written again after the next scan"));
    EXPECT_TRUE(lines[1].contains(path()));
}

TEST_F(ScannerCacheStoreTest, ACacheThatCannotBeEncodedIsNotWritten) {
    struct Case {
        Store::Handoff handoff;
        bool adoptsTheTidiedCache; // the moved cache is taken back as the writer left it; a copy is dropped
    };
    const Case cases[] = {
        {Store::Handoff::move, true},
        {Store::Handoff::copyAndAdopt, false},
        {Store::Handoff::copyAndKeep, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(nameOf(c.handoff));
        putOnDisk("5;k;a");
        auto store = makeStore(c.handoff);
        ASSERT_TRUE(runTask(store->prepareForScan()));
        TestCache unencodable = sample();
        unencodable.unencodable = true;
        store->cache() = unencodable;
        runTask(store->saveAfterScan());
        EXPECT_EQ(onDisk(), QByteArray("5;k;a"));
        EXPECT_EQ(store->cache(), c.adoptsTheTidiedCache ? tidied(unencodable) : unencodable);
        EXPECT_FALSE(store->isLoadPending());
    }
}

TEST_F(ScannerCacheStoreTest, AReadThatDoesNotFinishInTimeEndsTheScanAndIsTriedAgain) {
    putOnDisk("5;k;a");
    auto store = makeStore(Store::Handoff::move, 50ms);
    LogCapture log;
    holdReads = true;
    EXPECT_FALSE(runTask(store->prepareForScan()));
    EXPECT_EQ(log.count(QStringLiteral("[Test] The cache file could not be read in time; scanning later")), 1);
    EXPECT_TRUE(store->isLoadPending());
    EXPECT_EQ(store->cache(), TestCache{});

    holdReads = false;
    holdRead.release();
    ASSERT_TRUE(prepareOnALaterScan(*store));
    EXPECT_EQ(store->cache().stamp, 5);
    EXPECT_FALSE(store->isLoadPending());
}

TEST_F(ScannerCacheStoreTest, AResetWaitsWhileTheFileCannotBeRead) {
    putOnDisk("5;k;a");
    auto store = makeStore(Store::Handoff::copyAndAdopt, 50ms);
    store->resetBeforeNextScan();
    holdReads = true;
    EXPECT_FALSE(runTask(store->prepareForScan()));
    EXPECT_TRUE(store->isResetPending());
    EXPECT_EQ(onDisk(), QByteArray("5;k;a"));

    holdReads = false;
    holdRead.release();
    ASSERT_TRUE(prepareOnALaterScan(*store));
    EXPECT_FALSE(store->isResetPending());
    // The reset's write has the same short limit: on a loaded machine it may come back only after the scan began.
    EXPECT_TRUE(waitUntil([&] { return onDisk() == QByteArray("0;k;"); }, 60s)) << onDisk().toStdString();
}

TEST_F(ScannerCacheStoreTest, AWriteThatDoesNotComeBackInTime) {
    struct Case {
        Store::Handoff handoff;
        bool readsTheFileAgain; // the moved cache stayed with the writer
    };
    const Case cases[] = {
        {Store::Handoff::move, true},
        {Store::Handoff::copyAndAdopt, false},
        {Store::Handoff::copyAndKeep, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(nameOf(c.handoff));
        putOnDisk("5;k;a");
        auto store = makeStore(c.handoff, 50ms);
        ASSERT_TRUE(prepareOnALaterScan(*store));
        store->cache() = sample();
        holdWrites = true;
        runTask(store->saveAfterScan());
        EXPECT_EQ(store->isLoadPending(), c.readsTheFileAgain);
        if (!c.readsTheFileAgain) {
            EXPECT_EQ(store->cache(), sample());
        }
        holdWrites = false;
        holdWrite.release();
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_EQ(onDisk(), tidied(sample()).encode()); // the late write still lands whole

        if (c.readsTheFileAgain) {
            ASSERT_TRUE(prepareOnALaterScan(*store));
            EXPECT_EQ(store->cache(), tidied(sample()));
        }
    }
}

TEST_F(ScannerCacheStoreTest, AStoreDestroyedWhileItsFileIsReadIsLeftAlone) {
    putOnDisk("old:5;k;a");
    auto store = makeStore(Store::Handoff::move);
    holdReads = true;
    auto state = std::make_shared<std::optional<bool>>();
    auto drive = [](QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> result) -> QCoro::Task<void> {
        result->emplace(co_await task);
    };
    [[maybe_unused]] auto running = drive(store->prepareForScan(), state);
    store.reset();
    holdReads = false;
    holdRead.release();
    ASSERT_TRUE(waitUntil([&] { return state->has_value(); }, 10s));
    EXPECT_FALSE(**state);
    EXPECT_EQ(onDisk(), QByteArray("old:5;k;a")); // nothing written back by a store that is gone
}

namespace {

std::atomic<int> afterBackgroundWrites = 0;

void countAfterBackgroundWrite() {
    ++afterBackgroundWrites;
}

} // namespace

// The end-of-scan write in the background: the scan is done while the write is held on its worker, the next scan
// waits for it, and the follow-up runs once, after the write.
TEST_F(ScannerCacheStoreTest, ABackgroundSaveIsWaitedForByTheNextScan) {
    for (const EndOfScanCase &c : endOfScanCases) {
        SCOPED_TRACE(nameOf(c.handoff));
        afterBackgroundWrites = 0;
        auto store = makeStore(c.handoff);
        ASSERT_TRUE(runTask(store->prepareForScan()));
        store->cache() = sample();
        holdWrites = true;
        store->saveAfterScanInBackground(&countAfterBackgroundWrite);
        EXPECT_TRUE(store->isSaving());

        auto state = std::make_shared<std::optional<bool>>();
        auto drive = [](QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> result) -> QCoro::Task<void> {
            result->emplace(co_await task);
        };
        [[maybe_unused]] auto next = drive(store->prepareForScan(), state);
        ASSERT_TRUE(waitForQueuedEvents());
        EXPECT_FALSE(state->has_value()); // held behind the write
        EXPECT_EQ(afterBackgroundWrites, 0);

        holdWrites = false;
        holdWrite.release();
        ASSERT_TRUE(waitUntil([&] { return state->has_value(); }, 10s));
        EXPECT_TRUE(**state);
        EXPECT_FALSE(store->isSaving());
        EXPECT_EQ(afterBackgroundWrites, 1);
        EXPECT_EQ(onDisk(), tidied(sample()).encode());
        EXPECT_EQ(store->cache(), c.adoptsTheTidiedCache ? tidied(sample()) : sample());
        ASSERT_TRUE(runTask(store->prepareForScan())); // nothing left to wait for
    }
}

// The app quits while the cache is being written: the worker finishes the write, and the next launch reads it.
TEST_F(ScannerCacheStoreTest, AStoreDestroyedDuringABackgroundSaveStillLeavesTheCacheOnDisk) {
    afterBackgroundWrites = 0;
    auto store = makeStore(Store::Handoff::move);
    ASSERT_TRUE(runTask(store->prepareForScan()));
    store->cache() = sample();
    holdWrites = true;
    store->saveAfterScanInBackground(&countAfterBackgroundWrite);
    store.reset();
    holdWrites = false;
    holdWrite.release();
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(waitForQueuedEvents());
    EXPECT_EQ(onDisk(), tidied(sample()).encode());
    EXPECT_EQ(afterBackgroundWrites, 0); // nothing of a store that is gone runs afterwards

    auto next = makeStore(Store::Handoff::move);
    ASSERT_TRUE(runTask(next->prepareForScan()));
    EXPECT_EQ(next->cache(), tidied(sample()));
}
