/*
 * Keeps the verified catalog in memory, decides whether it may be served now, and publishes face
 * paths that other threads read. The constructor loads the stored copy on a worker; refresh()
 * waits for that load, then downloads and checks the faces on a worker. Both routes, when they
 * succeed, end in adopt(), which replaces catalog and faces before it signals. Workers get copies
 * of what they need, so they never touch the object itself. A failed refresh leaves the held
 * catalog in place.
 */
#include "community/CommunityCatalog.h"

#include "community/CommunityFiles.h"
#include "platform/Clock.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"
#include "service/ServiceConfig.h"

#include <QCoroSignal>
#include <QFutureWatcher>
#include <QMutexLocker>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace tarnwick {

namespace {

constexpr qint64 freshBackSeconds = 604'800;
constexpr qint64 freshAheadSeconds = 3'600;

QString describe(const std::exception &error) {
    if (const auto *failure = dynamic_cast<const CommunityVerifier::Failure *>(&error))
        return failure->description();
    if (const auto *http = dynamic_cast<const CommunityFetch::HTTPFailure *>(&error))
        return http->description();
    return QString::fromUtf8(error.what());
}

} // namespace

CommunityFaces &CommunityFaces::shared() {
    static CommunityFaces faces;
    return faces;
}

// The copy is made while the lock is held, so the result stays valid when another thread calls
// replace() right after.
std::optional<QString> CommunityFaces::path(const QString &memberId) const {
    const QMutexLocker locker(&mutex_);
    const auto found = paths_.constFind(memberId);
    if (found == paths_.constEnd())
        return std::nullopt;
    return *found;
}

QHash<QString, QString> CommunityFaces::paths() const {
    const QMutexLocker locker(&mutex_);
    return paths_;
}

void CommunityFaces::replace(QHash<QString, QString> paths) {
    const QMutexLocker locker(&mutex_);
    // The old map ends up in the parameter, which is destroyed after the locker, so readers do not
    // wait while it is freed.
    paths_.swap(paths);
}

QHash<QString, QString> CommunityFaces::verifiedFaces(const CommunityStore &store,
                                                      const CommunityCatalogFile *catalog) {
    QHash<QString, QString> paths;
    if (catalog == nullptr)
        return paths;
    for (const auto &member : catalog->members) {
        const QString path = store.facePath(member);
        const auto image = platform::RegularFile::bytes(path, 0, CommunityFiles::faceLimit + 1);
        if (!image)
            continue;
        // A face that fails its check is left out and the loop goes on: one bad file costs only
        // that member its picture.
        try {
            CommunityVerifier::checkFace(*image, member);
            paths.insert(member.id, path);
        } catch (const CommunityVerifier::Failure &) {
        }
    }
    return paths;
}

CommunityCatalog::CommunityCatalog(CommunityStore store, CommunityKeys keys, CommunityFetch::Get get,
                                   const platform::Clock &clock, QString baseURL, CommunityFaces &faces,
                                   platform::SystemLog *log, QObject *parent)
    : QObject(parent)
    , store_(std::move(store))
    , keys_(std::move(keys))
    , get_(std::move(get))
    , clock_(clock)
    , baseURL_(std::move(baseURL))
    , faces_(faces)
    , log_(log != nullptr ? *log : CommunityVerifier::communityLog()) {
    if (!keys_.pinned()) {
        loaded_ = true;
        return;
    }
    // The worker takes plain values only: the log outlives every catalog (it is the process's or a test's).
    auto load = [store = store_, keys = keys_, target = &log_] {
        Loaded loaded;
        loaded.catalog = store.load(keys, target);
        loaded.faces = CommunityFaces::verifiedFaces(store, loaded.catalog ? &*loaded.catalog : nullptr);
        return loaded;
    };
    auto *watcher = new QFutureWatcher<Loaded>(this);
    // Connected before setFuture(), so that even a load that ends at once is noticed. The watcher
    // is a child of the catalog, so a destroyed catalog is never called back.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        adopt(watcher->future().takeResult());
        watcher->deleteLater();
        // Set before the signal: a slot that calls refresh() must not start waiting for a signal
        // that has already been sent.
        loaded_ = true;
        emit loadedStoredCopy();
    });
    watcher->setFuture(QtConcurrent::run(std::move(load)));
}

CommunityCatalog::~CommunityCatalog() = default;

CommunityCatalog &CommunityCatalog::shared() {
    // Statics are destroyed in reverse order, so the catalog goes before the fetch and the clock
    // it refers to.
    static CommunityFetch fetch;
    static platform::SystemClock clock;
    static CommunityCatalog catalog(
        CommunityStore(),
        CommunityKeys::fromBase64(ServiceConfig::communityP256Key(), ServiceConfig::communityMlDsaKey()),
        fetch.getter(), clock, ServiceConfig::crewReleasesURL(), CommunityFaces::shared());
    return catalog;
}

bool CommunityCatalog::isStale() const {
    if (servedStale_)
        return true;
    if (!held_)
        return false;
    if (!held_->signedAt)
        return true;
    // Negative for a signature in the past. Signed eight days ago gives -691,200, below -604,800,
    // so stale; signed 30 minutes ahead gives 1,800, within the 3,600 allowed for clocks that
    // differ.
    const qint64 offset = clock_.now().secsTo(*held_->signedAt);
    return offset < -freshBackSeconds || offset > freshAheadSeconds;
}

std::optional<CommunityMember> CommunityCatalog::member(const QString &id) const {
    // isStale() is false when nothing is held, so the second test is needed before the
    // dereference.
    if (isStale() || !held_)
        return std::nullopt;
    for (const auto &member : held_->members) {
        if (member.id == id)
            return member;
    }
    return std::nullopt;
}

void CommunityCatalog::adopt(Loaded loaded) {
    held_ = std::move(loaded.catalog);
    faces_.replace(std::move(loaded.faces));
    emit heldChanged();
}

QCoro::Task<void> CommunityCatalog::refresh(std::chrono::seconds minimumInterval) {
    if (!keys_.pinned())
        co_return;
    // The catalog can be destroyed while this coroutine is suspended; members may be touched after
    // a wait only once this pointer has been tested.
    QPointer<CommunityCatalog> self(this);
    if (!loaded_) {
        co_await qCoro(this, &CommunityCatalog::loadedStoredCopy);
        if (!self)
            co_return;
    }
    // No suspension lies between this test and setting the flag, so two callers woken by the same
    // signal cannot both go on.
    if (fetching_)
        co_return;
    const QDateTime now = clock_.now();
    if (lastAttempt_ && lastAttempt_->secsTo(now) < minimumInterval.count())
        co_return;
    fetching_ = true;
    // Counts attempts, not successes: a failed download also holds back the next one for the
    // interval.
    lastAttempt_ = now;
    // A local copy, because the worker lambda is built after the download, before `self` is tested
    // again.
    const CommunityStore store = store_;
    try {
        CommunityCatalogFile catalog = co_await CommunityFetch::download(store_, keys_, get_, now, baseURL_);
        auto faces = [store, catalog] { return CommunityFaces::verifiedFaces(store, &catalog); };
        QFuture<QHash<QString, QString>> building = QtConcurrent::run(std::move(faces));
        QFutureWatcher<QHash<QString, QString>> watcher;
        watcher.setFuture(building);
        if (!building.isFinished())
            co_await qCoro(&watcher, &QFutureWatcherBase::finished);
        if (!self)
            co_return;
        // Cleared before adopt(), so that slots of heldChanged() do not find the old flag still
        // hiding the new catalog.
        if (servedStale_) {
            servedStale_ = false;
            emit servedStaleChanged();
        }
        adopt({std::move(catalog), building.result()});
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        const auto *failure = dynamic_cast<const CommunityVerifier::Failure *>(&error);
        // Only this kind of failure makes the library unavailable; a network error leaves readers
        // with what they had.
        if (failure != nullptr && failure->kind() == CommunityVerifier::Failure::Kind::stale && !servedStale_) {
            servedStale_ = true;
            emit servedStaleChanged();
        }
        log_.write(platform::SystemLog::Level::standard,
                   QStringLiteral("kept the last verified catalog: %1").arg(describe(error)));
    }
    // Reached after success and after a caught failure. The early returns above skip it only when
    // the object is gone.
    fetching_ = false;
}

} // namespace tarnwick

#include "moc_CommunityCatalog.cpp"
