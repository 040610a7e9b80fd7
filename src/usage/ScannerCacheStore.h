#pragma once

#include "platform/FailureOnce.h"
#include "service/DebugLog.h"
#include "usage/ScannerCacheFile.h"
#include "usage/WorkerTask.h"

#include <QByteArray>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <QtGlobal>

#include <QCoroSignal>
#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

namespace tarnwick {

// A session scanner's cache with its file (ScannerCacheFile): read before the first scan and again whenever the
// scanner asks, emptied before the next scan when a reset is asked for, written back on request. The disk work
// runs on a worker with a time-out, so the main thread never waits on the disk; a read that does not finish in
// time ends the scan and is tried again before the next one. A write that fails is logged once for each cause
// ("<tag> The cache could not be saved (<reason>); it is written again after the next scan"), not once per scan,
// until a write succeeds again; the cache in memory is kept and written again at the end of the next scan.
//
// What differs between the scanners is said by the Policy: how a file's bytes become the cache, what a reset
// leaves, how the cache is tidied before the write at the end of a scan, and how the cache travels to the writer
// (a large one is moved there, a small one copied) with what the scanner keeps when the write does not come back.
//
// `Cache` is a value with `QByteArray encode() const`, which may throw when the cache cannot be written as bytes.
// Main thread only. The store is a QObject so that its coroutines can tell, after each wait, whether it is gone;
// a scanner holds it as a member, so a store that is gone means its scanner is gone too.
template <typename Cache> class ScannerCacheStore : public QObject {
public:
    // What a read of the file gives: the cache to start from, and whether it is to be written back at once (a
    // file of an older layout, say).
    struct Loaded {
        Cache cache;
        bool writeBack = false;
    };

    // How the cache travels to the writer, and what the cache in memory is once the write is done.
    enum class Handoff {
        // Moved to the writer (no copy of a large cache) and adopted when it comes back, written or not. When it
        // does not come back in time, or the writer fails, the memory holds nothing sound: the file is read again
        // before the next scan.
        move,
        // A copy goes to the writer; what comes back (tidied at the end of a scan) replaces the cache in memory.
        // When its bytes could not be formed or it does not come back, the cache in memory stays in use.
        copyAndAdopt,
        // A copy goes to the writer; the cache in memory stays as it is, whatever the writer does.
        copyAndKeep,
    };

    struct Policy {
        // Starts the store's log lines ("[Vibe]", say).
        QString logTag;
        Handoff handoff = Handoff::copyAndKeep;
        // The cache a scan starts from, given the file's bytes (nothing when the file could not be read). Runs on
        // a worker; required.
        Loaded (*decode)(const std::optional<QByteArray> &bytes) = nullptr;
        // Empties the cache for a re-import: what it keeps is the scanner's choice. Runs on the main thread;
        // none: the cache becomes `Cache{}`.
        void (*reset)(Cache &cache) = nullptr;
        // Tidies the cache before the write at the end of a scan (entries of vanished files, the scan's time).
        // Runs on the writer's worker; none: the cache is written as it is.
        void (*finishScan)(Cache &cache) = nullptr;
        // The member that holds the time of the last scan. A write whose cache differs from what the file holds
        // only there is left out, so a scan that changed nothing writes nothing. None: every write is done.
        std::int64_t Cache::*scanTime = nullptr;
        // The file's reads and writes in the cache's own form (one that writes only what changed, say), on a
        // worker: `read` replaces reading the bytes and `decode`, `write` replaces encoding and writing them
        // (true when the cache is on disk; otherwise it may say why in `failure`). None: the whole file is read and
        // written as bytes.
        Loaded (*read)(const QString &path) = nullptr;
        bool (*write)(Cache &cache, const QString &path, QString *failure) = nullptr;
        // How long one read or write of the file may take.
        std::chrono::milliseconds timeout{5 * 60'000};
    };

    ScannerCacheStore(QString path, Policy policy)
        : path_(std::move(path))
        , policy_(std::move(policy)) {
        Q_ASSERT(policy_.decode);
    }

    // The cache as it stands. While a moved cache is with the writer, or the scanner has taken parts of it to
    // its own worker, those parts are not here.
    const Cache &cache() const { return cache_; }
    Cache &cache() { return cache_; }

    // Has the file read again before the next scan: at start(), or after a scan lost the cache's parts it had
    // taken to its worker.
    void loadBeforeNextScan() { loadPending_ = true; }
    // Has the cache emptied (Policy::reset) and written before the next scan. The scan does it, so a scan under
    // way when the reset is asked for cannot commit into the emptied cache afterwards.
    void resetBeforeNextScan() { resetPending_ = true; }
    bool isLoadPending() const { return loadPending_ || !loaded_; }
    bool isResetPending() const { return resetPending_; }

    // The start of every scan: reads the file when it is asked for or was never read (a cache to be written back
    // is written at once), then applies a pending reset and writes the emptied cache. False when the file could
    // not be read in time ("<tag> The cache file could not be read in time; scanning later" is logged; the next
    // scan tries again) or when the store is gone: the scan then ends there.
    QCoro::Task<bool> prepareForScan() {
        QPointer<ScannerCacheStore> self(this);
        co_await savesDone();
        if (!self) {
            co_return false;
        }
        if (self->loadPending_ || !self->loaded_) {
            const bool read = co_await self->load();
            if (!self) {
                co_return false;
            }
            if (!read) {
                DebugLog::shared().log(self->policy_.logTag +
                                       QStringLiteral(" The cache file could not be read in time; scanning later"));
                co_return false;
            }
        }
        if (self->resetPending_) {
            self->resetPending_ = false;
            if (self->policy_.reset) {
                self->policy_.reset(self->cache_);
            } else {
                self->cache_ = Cache{};
            }
            co_await self->save();
            if (!self) {
                co_return false;
            }
        }
        co_return true;
    }

    // Writes the cache as it is.
    QCoro::Task<void> save() { return write(false); }
    // Writes the cache at the end of a scan, tidied first (Policy::finishScan).
    QCoro::Task<void> saveAfterScan() { return write(true); }
    // The same without the scan waiting for the disk: the write runs on its worker, then `then` (when given) on the
    // main thread, and the next scan (prepareForScan) waits for both. Meanwhile a moved cache is with the writer, not
    // here (isSaving). A store that goes before the write is done loses nothing: the worker finishes the write on
    // its own (the file is replaced whole or journalled line by line), and the app waits for its workers at exit.
    void saveAfterScanInBackground(void (*then)() = nullptr) {
        saving_ = true;
        QPromise<void> done;
        done.start();
        backgroundDone_ = done.future();
        [[maybe_unused]] const QCoro::Task<void> running = writeInBackground(then, std::move(done)); // not waited for
    }
    bool isSaving() const { return saving_; }
    // Waits for a write begun by saveAfterScanInBackground(), when one is under way; any number may wait at once.
    QCoro::Task<void> savesDone() {
        QPointer<ScannerCacheStore> self(this);
        // Another write may have begun by the time this one is done: that one is waited for too.
        while (self && self->saving_ && !self->backgroundDone_.isFinished()) {
            QFutureWatcher<void> watcher;
            watcher.setFuture(self->backgroundDone_);
            co_await qCoro(&watcher, &QFutureWatcherBase::finished);
        }
    }

private:
    // What the file holds, as far as the store knows: its bytes and the scan time they carry.
    struct OnDisk {
        QByteArray bytes;
        std::int64_t scanTime = 0;
    };

    struct Written {
        Cache cache;
        bool encoded = false;
        std::optional<OnDisk> onDisk;   // what the file holds afterwards, when known
        std::optional<QString> failure; // why the cache is not on disk; none when it is
    };

    struct Read {
        Loaded loaded;
        std::optional<OnDisk> onDisk;
    };

    // On the worker. A failed write says why; the cache is written again after the next scan.
    static Written writeFile(Cache cache, const QString &path, const Policy &policy, void (*finish)(Cache &),
                             std::optional<OnDisk> onDisk) {
        if (finish) {
            finish(cache);
        }
        if (policy.write) {
            QString failure;
            if (policy.write(cache, path, &failure)) {
                return {std::move(cache), true, std::nullopt, std::nullopt};
            }
            if (failure.isEmpty()) {
                failure = QStringLiteral("Could not write %1").arg(path);
            }
            return {std::move(cache), true, std::nullopt, std::move(failure)};
        }
        QByteArray bytes;
        try {
            if (policy.scanTime && onDisk) {
                // The cache as it would be with the file's scan time: the same bytes mean nothing else changed.
                const std::int64_t scanTime = cache.*policy.scanTime;
                cache.*policy.scanTime = onDisk->scanTime;
                bytes = cache.encode();
                cache.*policy.scanTime = scanTime;
                if (bytes == onDisk->bytes) {
                    return {std::move(cache), true, std::move(onDisk), std::nullopt};
                }
            }
            bytes = cache.encode();
        } catch (const std::exception &error) {
            // Nothing written.
            return {std::move(cache), false, std::nullopt,
                    QStringLiteral("The cache could not be encoded: ") + QString::fromUtf8(error.what())};
        }
        QString failure;
        if (!ScannerCacheFile::write(path, bytes, &failure)) {
            return {std::move(cache), true, std::nullopt, std::move(failure)};
        }
        std::optional<OnDisk> now;
        if (policy.scanTime) {
            now = OnDisk{std::move(bytes), cache.*policy.scanTime};
        }
        return {std::move(cache), true, std::move(now), std::nullopt};
    }

    // On the worker.
    static Read readFile(const QString &path, const Policy &policy) {
        if (policy.read) {
            return {policy.read(path), std::nullopt};
        }
        std::optional<QByteArray> bytes = ScannerCacheFile::read(path);
        Read read{policy.decode(bytes), std::nullopt};
        if (bytes && policy.scanTime && !read.loaded.writeBack) {
            read.onDisk = OnDisk{std::move(*bytes), read.loaded.cache.*policy.scanTime};
        }
        return read;
    }

    QCoro::Task<bool> load() {
        QPointer<ScannerCacheStore> self(this);
        loadPending_ = false;
        const QString path = path_;
        const Policy policy = policy_;
        const std::chrono::milliseconds timeout = policy_.timeout;
        std::optional<Read> loaded;
        try {
            auto read = [path, policy] { return readFile(path, policy); };
            QFuture<Read> future = QtConcurrent::run(std::move(read));
            loaded = co_await awaitWorker(std::move(future), timeout);
        } catch (...) {
            loaded.reset();
        }
        if (!self) {
            co_return false;
        }
        if (!loaded) {
            self->loadPending_ = true; // tried again at the next scan
            co_return false;
        }
        self->cache_ = std::move(loaded->loaded.cache);
        self->onDisk_ = std::move(loaded->onDisk);
        self->loaded_ = true;
        if (loaded->loaded.writeBack) {
            co_await self->save();
        }
        co_return true;
    }

    QCoro::Task<void> write(bool endOfScan) {
        QPointer<ScannerCacheStore> self(this);
        const QString path = path_;
        const Policy policy = policy_;
        const Handoff handoff = policy_.handoff;
        void (*const finish)(Cache &) = endOfScan ? policy_.finishScan : nullptr;
        const std::chrono::milliseconds timeout = policy_.timeout;
        std::optional<Written> written;
        try {
            Cache outgoing = handoff == Handoff::move ? Cache(std::move(cache_)) : Cache(cache_);
            // Until the write comes back the file's content is not known.
            auto work = [cache = std::move(outgoing), path, policy, finish,
                         onDisk = std::exchange(onDisk_, {})]() mutable {
                return writeFile(std::move(cache), path, policy, finish, std::move(onDisk));
            };
            QFuture<Written> future = QtConcurrent::run(std::move(work));
            written = co_await awaitWorker(std::move(future), timeout);
        } catch (...) {
            written.reset();
        }
        if (!self) {
            co_return;
        }
        if (written) {
            self->onDisk_ = std::move(written->onDisk);
        }
        self->noteWrite(written
                            ? written->failure
                            : std::optional<QString>(QStringLiteral("The cache file could not be written in time")));
        switch (handoff) {
        case Handoff::move:
            if (written) {
                self->cache_ = std::move(written->cache);
            } else {
                self->loadPending_ = true; // the cache stayed with the writer: start again from the file
            }
            break;
        case Handoff::copyAndAdopt:
            if (written && written->encoded) {
                self->cache_ = std::move(written->cache);
            }
            break;
        case Handoff::copyAndKeep:
            break;
        }
    }

    QCoro::Task<void> writeInBackground(void (*then)(), QPromise<void> done) {
        QPointer<ScannerCacheStore> self(this);
        co_await write(true);
        if (self) {
            self->saving_ = false;
            if (then) {
                then();
            }
        }
        done.finish();
    }

    // One line for each new cause of failure, none while the same cause repeats; a success forgets them.
    void noteWrite(const std::optional<QString> &failure) {
        if (!failure) {
            failures_.succeeded(path_);
        } else if (failures_.failed(path_, *failure)) {
            DebugLog::shared().log(policy_.logTag + QStringLiteral(" The cache could not be saved (") + *failure +
                                   QStringLiteral("); it is written again after the next scan"));
        }
    }

    const QString path_;
    const Policy policy_;
    platform::FailureOnce failures_;
    Cache cache_;
    std::optional<OnDisk> onDisk_; // what the file holds, when known (Policy::scanTime only)
    bool loaded_ = false;          // the file has been read once
    bool loadPending_ = false;     // the file is to be read again before the next scan
    bool resetPending_ = false;    // the cache is to be emptied before the next scan
    bool saving_ = false;          // a write begun by saveAfterScanInBackground() is under way
    QFuture<void> backgroundDone_; // finished when that write is done
};

} // namespace tarnwick
