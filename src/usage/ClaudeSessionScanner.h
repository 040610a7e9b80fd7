#pragma once

#include "disk/DiskAccess.h"
#include "usage/ClaudeScannerCache.h"
#include "usage/ClaudeSessionScan.h"
#include "usage/IngestClient.h"
#include "usage/ScannerCacheStore.h"
#include "usage/SessionImportItem.h"
#include "usage/SessionScanCycle.h"
#include "worktrees/Worktree.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace tarnwick {

namespace platform {
class IdleTime;
class Preferences;
} // namespace platform

class ActivityMonitor;
class ClientPolicyService;

// Keeps the service's record of the user's Claude Code sessions up to date. About once a minute it walks
// ~/.claude/projects (one folder per project, one ".jsonl" log per session, subagent logs in
// <session>/subagents), reads what is new in each log, builds one record for every session whose token
// total changed since it was last sent (subagent sessions included) and posts them in batches of at most
// 500 to the ingest endpoint's /v1/import/sessions with the service API key. The cache file remembers how
// far every log was read, what was counted and what was last sent, so a log is read once and a session is
// sent again only when its totals changed since an accepted upload.
//
// Threads: the scanner lives on the main thread; the file work of a scan (listing, the change test, reading
// and parsing, building the records, encoding the upload bodies and the cache file, writing it) runs on
// worker threads and hands plain values back, so the main thread never waits on the disk. The cache's file
// states travel to the worker and back with the pass (moved, not copied). A scan is done once its records are
// handed over; the cache is written after it on a worker, and the next scan waits for that write. One scan at a
// time: a trigger while a scan runs (the timer, a wake, start(), resetAndRescan()) is folded into one follow-up
// scan.
//
// Every line it logs starts with "[ClaudeScanner]".
class ClaudeSessionScanner : public QObject {
    Q_OBJECT

public:
    // Whether Claude Code is connected to the service. Asked on the main thread at the start of every scan;
    // an empty test answers "not connected".
    using ConnectedTest = std::function<bool()>;

    static constexpr int batchSize = 500;

    struct Options {
        // The ingest base URL, without a trailing slash.
        QString ingestURL;
        // ~/.claude/projects.
        QString projectsDir = defaultProjectsDir();
        // The cache file.
        QString cachePath = defaultCachePath();
        // This machine's home folder: its encoded form is dropped from the front of project folder names so
        // the login name never reaches the service, and other tools' worktree roots lie in it.
        QString home = defaultHome();
        // Whether Claude Code counts as connected. The app core hands in the test on the configuration
        // service of the home folder: connected when Claude Code's settings carry a service key, else when
        // the app's config file does:
        //     [home] { ConfigService config(home);
        //              return config.claudeSettingsKey().has_value() || config.configFileKey().has_value(); }
        // Left empty, nothing is ever sent.
        ConnectedTest isConnected;
        // Workers reading logs at once (0: one per core).
        int threads = 0;
        // The timer's intervals (tests shorten them).
        SessionScanCycle::Intervals intervals;
        // How long the file work of one scan may take before its results are dropped.
        std::chrono::milliseconds passTimeout{30 * 60'000};
    };

    ClaudeSessionScanner(ActivityMonitor &activityMonitor, ClientPolicyService &clientPolicy,
                         QNetworkAccessManager &network, platform::IdleTime &idleTime, platform::Preferences &defaults,
                         Options options, QObject *parent = nullptr);
    ~ClaudeSessionScanner() override;

    // ~/.claude/projects and <caches>/claude-scanner-cache.json of the app's home.
    static QString defaultProjectsDir();
    static QString defaultCachePath();
    // The app's home folder (platform::Paths::home()).
    static QString defaultHome();

    // Stores the key (replacing an earlier one), loads the cache and starts the cycle: one scan at once,
    // then one every 60 s (300 s once the user has been away for 30 minutes), none while asleep. Calling it
    // again on a running scanner does all of this again, which is how a new key is taken on. Returns at
    // once; the cache is loaded on a worker as the first scan begins.
    void start(QString apiKey);
    // Disarms the timer, ends the sleep subscription, clears the key and aborts any upload in flight (its
    // remaining batches are not sent). A scan under way finishes its file work and saves the cache, but
    // sends nothing more and arms no timer.
    void stop();
    // For the diagnostics page's "Re-import sessions": empties the cache's file states (keeping the
    // worktree mappings), saves it and scans; returns when that scan has finished and its cache is written.
    // Arms no timer itself.
    QCoro::Task<void> resetAndRescan();

    // The "sendSessionDetails" preference: the stored Boolean, true when missing or of another type.
    static bool sendSessionDetails(const platform::Preferences &defaults);

    // The encoded folder name of the main checkout of a project folder that holds another agent tool's
    // worktree, worked out from the working directory of the folder's first log; nothing when the folder
    // lies under no such tool's root or the checkout cannot be found. `entryNames` in listing order.
    // Blocking file reads: for the scanning worker.
    static std::optional<QString> mainProjectFolder(const QString &folderName, const QString &folderPath,
                                                    const QStringList &entryNames, const Worktree::ToolRoots &roots,
                                                    const DiskAccess::ProtectedFolders &protectedFolders);

    const std::optional<QString> &apiKey() const { return apiKey_; }
    // The cache as it stands between scans (during a scan's file work its file states are with the worker).
    const ClaudeScannerCache &cache() const { return cacheStore_.cache(); }
    // Whether the cache is being written after a scan (and so, until the write comes back, is not in cache()).
    bool isSavingCache() const { return cacheStore_.isSaving(); }
    bool isScanning() const { return cycle_.isScanning(); }
    bool isRunning() const { return cycle_.isRunning(); }
    // The pending timer's interval; empty when none is armed.
    std::optional<std::chrono::milliseconds> armedInterval() const { return cycle_.armedInterval(); }
    const SessionScanCycle &cycle() const { return cycle_; }

signals:
    // After every scan, finished or ended early.
    void scanFinished();

private:
    QCoro::Task<void> scan();
    QCoro::Task<bool> upload(std::shared_ptr<const std::vector<EncodedSession>> records, QString apiKey);
    bool connectedNow();
    ClaudeSessionScan::Options passOptions() const;

    platform::Preferences &defaults_;
    const Options options_;
    IngestClient ingest_;
    SessionScanCycle cycle_;
    std::optional<QString> apiKey_;
    ScannerCacheStore<ClaudeScannerCache> cacheStore_;
    bool skippingDisconnected_ = false;
    quint64 stops_ = 0; // stop() calls so far: an upload begun before a stop sends no more batches
};

} // namespace tarnwick
