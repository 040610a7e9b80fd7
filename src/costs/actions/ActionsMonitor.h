#pragma once

#include "costs/actions/ActionsFetcher.h"
#include "costs/actions/ActionsRecords.h"
#include "costs/actions/GitHubCLI.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tarnwick {

namespace platform {
class Clock;
class Preferences;
} // namespace platform

// The GitHub Actions feature's one long-lived object: the on/off switch (kept in the preferences), the latest
// snapshot, whether a fetch runs and the error of the latest fetch. It decides when a fetch is due, runs the
// fetcher and keeps the last good snapshot in a file so the figures are there at once after a restart. While
// the switch is off nothing is fetched, read or kept. Main thread only; it writes nothing to the debug log.
//
// The reader, the preferences and the clock must outlive it.
class ActionsMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)

public:
    // `cacheFile` empty: nothing is read or written, the monitor works from memory.
    ActionsMonitor(GitHubReading &github, platform::Preferences &defaults, std::optional<QString> cacheFile,
                   const platform::Clock &clock, QObject *parent = nullptr);
    ~ActionsMonitor() override;

    // The app's snapshot file: "github-actions.json" in the application's data folder.
    static std::optional<QString> defaultCacheFile();

    bool isEnabled() const { return isEnabled_; }
    // The settings switch. Setting the value it has does nothing; on fetches at once (on a later turn, unless
    // a fetch runs); off forgets everything and deletes the file.
    void setEnabled(bool enabled);

    const std::optional<ActionsSnapshot> &snapshot() const { return snapshot_; }
    bool isRefreshing() const { return isRefreshing_; }
    const std::optional<ActionsError> &error() const { return error_; }
    const std::optional<QString> &cacheFile() const { return cacheFile_; }

    // The snapshot's organizations while the switch is on and the snapshot is of the clock's month.
    std::vector<ActionsOrgUsage> currentOrgs() const;

    // Fetches when the newest of the current month's `fetchedAt` and the latest attempt is at least `maxAge`
    // seconds old (or there is neither). Does nothing while off or fetching. Never throws.
    QCoro::Task<void> refresh(int maxAge);
    // Starts refresh(maxAge) with nobody waiting for it.
    void startRefresh(int maxAge);

    // Forgets the snapshot, the error and the latest attempt and deletes the file; the switch stays. A fetch
    // running now belongs to the data forgotten: its outcome is dropped when it ends.
    void reset();

signals:
    void isEnabledChanged();
    void isRefreshingChanged();
    // The snapshot or the error changed.
    void dataChanged();

private:
    void forget();
    void fetchIfIdle();
    QCoro::Task<void> fetchNow(QDateTime now);
    void loadCache();
    static void saveCache(const ActionsSnapshot &snapshot, const QString &path);

    void setRefreshing(bool refreshing);

    // Shared with running fetches, so one that ends after the monitor has gone still has its fetcher.
    std::shared_ptr<ActionsFetcher> fetcher_;
    platform::Preferences *defaults_;
    std::optional<QString> cacheFile_;
    const platform::Clock *clock_;

    bool isEnabled_ = false;
    std::optional<ActionsSnapshot> snapshot_;
    bool isRefreshing_ = false;
    std::optional<ActionsError> error_;
    std::optional<QDateTime> lastAttempt_;
    // Bumped by reset(): a fetch begun under an older number belongs to data that was forgotten.
    quint64 generation_ = 0;
};

} // namespace tarnwick
