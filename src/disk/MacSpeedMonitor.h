#pragma once

#include "disk/BackupGuard.h"
#include "disk/SyncedFolders.h"
#include "disk/SpotlightGuard.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <iterator>
#include <list>
#include <optional>
#include <utility>

namespace tarnwick {

class DebugLog;

namespace platform {
class Clock;
class Preferences;
} // namespace platform

// The model behind the keep-fast pages: which agent folders the desktop's search index holds and how many
// items each, how busy the indexer is, which rebuildable folders backups copy and how large they are, and which
// projects sit in folders a sync client syncs. It carries out the user's backup choices (skip a folder through
// its cache-directory tag, back it up again, skip everything automatically) and recounts the index after the
// user has walked through the search settings. It writes no files of its own; its one setting is
// "macSpeed.backups.autoSkip". Main thread; the slow work runs on workers, one piece at a time, and each result
// is applied to the list current at that moment by its key or path, or dropped when the entry is gone.
class MacSpeedMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool spotlightAvailable READ spotlightAvailable NOTIFY changed)
    Q_PROPERTY(bool timeMachineSetUp READ timeMachineSetUp NOTIFY changed)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY changed)
    // Empty while there is no problem to tell.
    Q_PROPERTY(QString problem READ problemOrEmpty NOTIFY changed)

public:
    // What the monitor asks of the machine; the app uses the defaults, tests hand in their own.
    struct Options {
        // Empty: the app's home folder.
        QString home;
        // Null: the system clock.
        platform::Clock *clock = nullptr;
        // Null: the app's debug log.
        DebugLog *log = nullptr;
        // The indexer's command-line tool.
        QString tracker = QStringLiteral("tracker3");
        // The process table the indexer's processes are looked up in.
        QString procRoot = QStringLiteral("/proc");
        // How long the indexer's CPU use is measured over.
        int cpuIntervalMs = 1000;
        // How often a walk-through recount checks whether its pause is over (on the boot clock, which keeps
        // counting while the machine sleeps).
        std::chrono::milliseconds walkPoll{1000};
    };

    // The pauses before each recount after a walk-through, in seconds.
    static constexpr int walkPauses[] = {10, 30, 90, 240};

    MacSpeedMonitor(QString claudeDirectory, platform::Preferences &defaults, Options options,
                    QObject *parent = nullptr);
    MacSpeedMonitor(QString claudeDirectory, platform::Preferences &defaults, QObject *parent = nullptr);
    ~MacSpeedMonitor() override;

    static QString autoSkipKey();

    // The published state; changed() follows every change.
    const std::optional<QList<SpotlightGuard::Folder>> &spotlight() const { return spotlight_; }
    // False when no indexer miner runs: the search-index page says indexing is unavailable.
    bool spotlightAvailable() const { return spotlightAvailable_; }
    std::optional<double> spotlightCPU() const { return spotlightCPU_; }
    const std::optional<QList<BackupGuard::Folder>> &backups() const { return backups_; }
    bool timeMachineSetUp() const { return timeMachineSetUp_; }
    const std::optional<QList<SyncedFolders::Repository>> &icloud() const { return icloud_; }
    const QSet<QString> &changing() const { return changing_; }
    const std::optional<QString> &problem() const { return problem_; }
    QString problemOrEmpty() const { return problem_.value_or(QString()); }
    bool isRefreshing() const { return isRefreshing_; }
    std::optional<QDateTime> lookedAt() const { return lookedAt_; }

    // Absent while the list is or any group's count is; else their sum.
    std::optional<qint64> indexedTotal() const;
    // Absent while the list is or any unskipped folder's size is; else their sum (skipped ones never count).
    std::optional<qint64> unskippedBytes() const;

    static std::optional<qint64> indexedTotal(const std::optional<QList<SpotlightGuard::Folder>> &groups);
    static std::optional<qint64> unskippedBytes(const std::optional<QList<BackupGuard::Folder>> &folders);
    // `fresh` with the counts of `previous` carried over by key (the first of groups sharing a key gives its
    // count); a group new to the list has none.
    static QList<SpotlightGuard::Folder> carryCounts(const std::optional<QList<SpotlightGuard::Folder>> &previous,
                                                     QList<SpotlightGuard::Folder> fresh);

    // A group's key: its paths joined with "|".
    static QString key(const SpotlightGuard::Folder &folder) { return folder.id(); }

    // Looks again unless the last look ended less than `maxAge` seconds ago or one is under way (then returns at
    // once without waiting for it): scans, applies auto-skip, counts the index and measures new folders.
    QCoro::Task<> refresh(double maxAge);
    // Counts the groups with these keys (none given: every group), one after another.
    QCoro::Task<> measureSpotlight(std::optional<QSet<QString>> keys);
    // Measures the folders whose size is not known yet, one after another.
    QCoro::Task<> measureBackups();
    // The user finished walking through the search settings for `groups`: logs it and recounts those groups
    // four times, after the pauses of walkPauses. Returns at once.
    void walkedThrough(const QList<SpotlightGuard::Folder> &groups);

    // The stored "macSpeed.backups.autoSkip"; false when unset.
    bool autoSkip() const;
    void setAutoSkip(bool on);
    // Skips every listed folder backups still copy.
    QCoro::Task<> skipRemaining();
    // Skips (or backs up again) the listed folders of `group` that are not so yet.
    QCoro::Task<> setSkipped(BackupGuard::Group group, bool skip);
    // Skips or backs up `folders`; only those the current list holds are touched.
    QCoro::Task<> setSkipped(QList<BackupGuard::Folder> folders, bool skip);

    // What one scan finds.
    struct ScanResult {
        QList<SpotlightGuard::Folder> spotlight;
        bool spotlightAvailable = false;
        QList<BackupGuard::Folder> backups;
        QList<SyncedFolders::Repository> icloud;
        bool timeMachineSetUp = true;
        double spotlightCPU = 0;
    };
    struct ScanPlaces {
        QString claudeDirectory;
        QString home;
        QString procRoot;
        int cpuIntervalMs = 1000;
        QDateTime now;
        QStringList protectedFolders;
        bool allowed = false;
    };
    // Blocks; for a worker.
    static ScanResult scan(const ScanPlaces &places);

    // The repositories of the session folders: a Claude Code worktree's repository, else the nearest folder
    // with a ".git" below the home folder (a linked worktree's main checkout); existing ones, sorted. Protected
    // folders are left out unless allowed.
    static QStringList repositoryRoots(const QStringList &sessionFolders, const QStringList &protectedFolders,
                                       bool allowed, const QString &home);
    // The repositories of the session folders that lie in one of `roots` (the synced folders, the first that holds
    // a folder counts), each placed by the tool that syncs its root: a Claude Code worktree's repository, else the
    // nearest folder below the root with a ".git" (a session in a plain folder names none). Reads the disk.
    static QList<SyncedFolders::Repository> syncedRepositories(const QStringList &sessionFolders,
                                                             const QList<SyncedFolders::Root> &roots);

    // The items the indexer holds under a group's paths: the sum of the counts that could be read, 0 when none.
    // Blocks; for a worker.
    static qint64 indexedCount(const SpotlightGuard::Folder &group, const QString &tracker);
    // The arguments of the tracker3 run that counts what is indexed under `folder`.
    static QStringList countArguments(const QString &folder);
    // A count as the tool prints it: its last non-empty line, an optionally signed decimal integer.
    static std::optional<qint64> parseCount(const QString &output);

    // Skips or backs up each path (once), writing tags only into folders that are still of their group; the
    // verdict per path is whether it holds a tag afterwards. Blocks; for a worker.
    static QList<std::pair<QString, bool>> applyExclusions(const QList<BackupGuard::Folder> &folders, bool skip,
                                                           const QString &home);

signals:
    void changed();

private:
    struct WalkThrough {
        int id = 0;
        QSet<QString> keys;
        int step = 0;
        std::chrono::nanoseconds deadline{};
        bool counting = false;
    };

    platform::Clock &clock() const;
    DebugLog &log() const;
    void walkTick();
    QCoro::Task<> recount(int walkId);
    static bool gone(const QPointer<MacSpeedMonitor> &self) { return self.isNull(); }

    QString claudeDirectory_;
    platform::Preferences &defaults_;
    Options options_;

    std::optional<QList<SpotlightGuard::Folder>> spotlight_;
    bool spotlightAvailable_ = false;
    std::optional<double> spotlightCPU_;
    std::optional<QList<BackupGuard::Folder>> backups_;
    bool timeMachineSetUp_ = true;
    std::optional<QList<SyncedFolders::Repository>> icloud_;
    QSet<QString> changing_;
    std::optional<QString> problem_;
    bool isRefreshing_ = false;
    std::optional<QDateTime> lookedAt_;
    // Folder path -> measured size; only grows.
    QHash<QString, qint64> sizes_;

    std::list<WalkThrough> walks_;
    int nextWalkId_ = 1;
    QTimer walkTimer_;
};

} // namespace tarnwick
