#pragma once

#include "community/CommunityFetch.h"
#include "community/CommunityRecords.h"
#include "community/CommunityStore.h"
#include "community/CommunityVerifier.h"

#include <QCoroTask>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace tarnwick {

namespace platform {
class Clock;
class SystemLog;
} // namespace platform

// The verified face images of the held members, by member id. Shared by the process; read from any
// thread, replaced whole when the catalog adopts a catalog.
class CommunityFaces {
public:
    static CommunityFaces &shared();

    // The local face file of a held member whose face matched its hash, or none.
    std::optional<QString> path(const QString &memberId) const;
    QHash<QString, QString> paths() const;
    void replace(QHash<QString, QString> paths);

    // The members of `catalog` whose face file in the store is readable and matches its hash (blocking I/O:
    // for a worker).
    static QHash<QString, QString> verifiedFaces(const CommunityStore &store, const CommunityCatalogFile *catalog);

private:
    mutable QMutex mutex_;
    QHash<QString, QString> paths_;
};

// The one object through which the app uses the library: the verified catalog in memory, whether it may be
// used now, and refreshes from the service at most once per interval. Main thread.
class CommunityCatalog : public QObject {
    Q_OBJECT

public:
    // Starts from the stored copy, loaded (and verified again, without a clock) on a worker when both keys
    // are pinned; `held` is published when that returns. With a key missing nothing is loaded.
    CommunityCatalog(CommunityStore store, CommunityKeys keys, CommunityFetch::Get get, const platform::Clock &clock,
                     QString baseURL, CommunityFaces &faces, platform::SystemLog *log = nullptr,
                     QObject *parent = nullptr);
    ~CommunityCatalog() override;

    // The process's catalog: the standard store, the build's keys, the shared network and the system clock.
    static CommunityCatalog &shared();

    const std::optional<CommunityCatalogFile> &held() const { return held_; }
    bool servedStale() const { return servedStale_; }
    // Whether readers must take the library as unavailable now.
    bool isStale() const;
    // The held member with exactly this id; none while stale.
    std::optional<CommunityMember> member(const QString &id) const;
    // Whether the stored copy's load has returned (at once with a key missing).
    bool storedCopyLoaded() const { return loaded_; }

    // Downloads a new publication unless the keys are missing, one is running, or the last attempt is less
    // than `minimumInterval` ago. Waits for the stored copy's load first. Never throws; a failure keeps
    // everything and logs "Tarnwick community: kept the last verified catalog: <reason>".
    QCoro::Task<void> refresh(std::chrono::seconds minimumInterval);

signals:
    void heldChanged();
    void servedStaleChanged();
    void loadedStoredCopy();

private:
    struct Loaded {
        std::optional<CommunityCatalogFile> catalog;
        QHash<QString, QString> faces;
    };
    void adopt(Loaded loaded);

    CommunityStore store_;
    CommunityKeys keys_;
    CommunityFetch::Get get_;
    const platform::Clock &clock_;
    QString baseURL_;
    CommunityFaces &faces_;
    platform::SystemLog &log_;
    std::optional<CommunityCatalogFile> held_;
    bool servedStale_ = false;
    std::optional<QDateTime> lastAttempt_;
    bool fetching_ = false;
    bool loaded_ = false;
};

} // namespace tarnwick
