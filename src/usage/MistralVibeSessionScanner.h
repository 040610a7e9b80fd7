#pragma once

#include "usage/IngestClient.h"
#include "usage/ScannerCacheStore.h"
#include "usage/SessionScanCycle.h"
#include "usage/VibeFolderState.h"
#include "usage/VibeMetricDelta.h"
#include "usage/VibeScannerCache.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace tarnwick {

namespace platform {
class IdleTime;
}

class ActivityMonitor;
class ClientPolicyService;

// Sends the growth of the user's Mistral Vibe sessions (tokens, cost, the lines its file edits changed and
// each new session once) as OpenTelemetry sum metrics to the ingest endpoint's /v1/metrics. Mistral Vibe
// keeps one folder per session with a "meta.json" of running totals and a "messages.jsonl" conversation;
// the cache file remembers per folder the totals of the last accepted forward and how far the messages
// were counted, so every scan sends only what grew since.
//
// The cycle is the one all session scanners share (SessionScanCycle): one scan at once, then one every
// 60 s (300 s once the user is away), none while asleep, and never two scans at a time, so a growth can
// never be sent twice. A scan's file work (listing, reading and parsing the session files, the cache file)
// runs on a worker thread with plain values; the main thread only sends and commits.
//
// Every line it logs starts with "[Vibe]".
class MistralVibeSessionScanner : public QObject {
    Q_OBJECT

public:
    struct Options {
        // The ingest base URL, without a trailing slash.
        QString ingestURL;
        // The home folder; Mistral Vibe's configuration and its default session folder lie in it.
        QString home = defaultHome();
        // The cache file.
        QString cachePath = defaultCachePath();
        // The timer's intervals (tests shorten them).
        SessionScanCycle::Intervals intervals;
        // How long the file work of one scan may take before its results are dropped.
        std::chrono::milliseconds passTimeout{30 * 60'000};
    };

    // What one scan's file work found: at most one delta per folder in visiting order, and the state every
    // visited folder has after the pass, keyed by the folder's absolute path.
    struct Pass {
        std::vector<VibeMetricDelta> deltas;
        std::map<QString, VibeFolderState> states;
    };

    // Reads Mistral Vibe's configuration once, for the session folder (sessionsDirectory()).
    MistralVibeSessionScanner(ActivityMonitor &activityMonitor, ClientPolicyService &clientPolicy,
                              QNetworkAccessManager &network, platform::IdleTime &idleTime, Options options,
                              QObject *parent = nullptr);
    ~MistralVibeSessionScanner() override;

    static QString defaultHome();
    // <caches>/mistral-vibe-scanner-cache.json.
    static QString defaultCachePath();

    // The session folder Mistral Vibe logs to: "save_dir" of the table "session_logging" in
    // home/.vibe/config.toml when it is "~", starts with "~/" or is absolute, else home/.vibe/logs/session.
    // Reads a small file; never fails.
    static QString sessionsDirectory(const QString &home);
    // The session folders in `sessionsDir`: visible folders holding a "meta.json", sorted by name. Empty when
    // the folder cannot be listed. Blocking: for the worker.
    static QStringList sessionFolders(const QString &sessionsDir);
    // One folder's pass: no delta when the folder is unchanged (same meta.json time, messages not grown) or
    // meta.json cannot be read as a session; else the delta rule, with the messages counted up to their last
    // whole line. `state` is updated in place. Blocking: for the worker.
    static std::optional<VibeMetricDelta> scanFolder(const QString &folder, VibeFolderState &state);
    // The file work of one scan over `sessionsDir` from the cached states.
    static Pass runPass(const QString &sessionsDir, const VibeScannerCache::Folders &cached);

    // Stores the key (replacing an earlier one), has the cache read from its file before the next scan and
    // starts the cycle. Returns at once.
    void start(QString apiKey);
    // Ends the cycle, forgets the key and aborts a forward in flight (nothing of that scan is committed).
    void stop();
    // For the re-import: asks the service to forget this instance's data (when a key is set), empties the
    // cache and scans; returns when that scan has finished. Arms no timer itself.
    QCoro::Task<void> resetAndRescan();

    const QString &sessionsDir() const { return sessionsDir_; }
    const std::optional<QString> &apiKey() const { return apiKey_; }
    const VibeScannerCache &cache() const { return cacheStore_.cache(); }
    bool isScanning() const { return cycle_.isScanning(); }
    bool isRunning() const { return cycle_.isRunning(); }
    std::optional<std::chrono::milliseconds> armedInterval() const { return cycle_.armedInterval(); }
    const SessionScanCycle &cycle() const { return cycle_; }

signals:
    // After every scan, finished or ended early.
    void scanFinished();

private:
    QCoro::Task<void> scan();
    QCoro::Task<bool> forward(std::vector<VibeMetricDelta> deltas, QString apiKey);
    QCoro::Task<void> resetServer(QString apiKey);

    const Options options_;
    const QString sessionsDir_;
    IngestClient ingest_;
    SessionScanCycle cycle_;
    std::optional<QString> apiKey_;
    ScannerCacheStore<VibeScannerCache> cacheStore_;
};

} // namespace tarnwick
