#pragma once

#include "usage/CodexScannerCache.h"
#include "usage/IngestClient.h"
#include "usage/ScannerCacheStore.h"
#include "usage/SessionScanCycle.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace tarnwick {

namespace platform {
class Clock;
class IdleTime;
} // namespace platform

class APIClient;
class ActivityMonitor;
class ClientPolicyService;

// Sends Codex usage to the service. About once a minute it reads what is new in the session logs of today's
// and yesterday's day folders (~/.codex/sessions/YYYY/MM/DD/*.jsonl), turns the new lines into token
// increases and counted edits, posts them as OpenTelemetry metrics to the ingest endpoint's /v1/metrics and
// posts the newest rate-limit reading as the Codex quota snapshot. The cache file remembers per log how far
// it was read and the totals last seen; a pass's file states are committed only when its events were
// accepted, so refused events go again next time.
//
// Threads: the scanner lives on the main thread; listing, reading and parsing the logs and writing the cache
// file run on workers and hand plain values back. One scan at a time (SessionScanCycle): overlapping
// triggers are folded into one follow-up scan, so no delta is ever sent twice.
//
// Every line it logs starts with "[Scanner]".
class CodexSessionScanner : public QObject {
    Q_OBJECT

public:
    struct Options {
        // The ingest base URL, without a trailing slash.
        QString ingestURL;
        // ~/.codex.
        QString codexHome = defaultCodexHome();
        // The cache file.
        QString cachePath = defaultCachePath();
        SessionScanCycle::Intervals intervals;
        // How long the file work of one scan may take before its results are dropped.
        std::chrono::milliseconds passTimeout{10 * 60'000};
    };

    // What one pass over the logs found (worked out on a worker).
    struct Pass {
        std::vector<TokenEvent> tokenEvents;
        std::vector<LineEvent> lineEvents;
        CodexScannerCache::Files pending; // the new state of every file read
        std::optional<CodexRateLimits> newestLimits;
        std::optional<std::string> newestLimitsTimestamp;
    };

    // `apiClient` posts the quota snapshot (made with the service API base URL and no key of its own).
    CodexSessionScanner(ActivityMonitor &activityMonitor, ClientPolicyService &clientPolicy,
                        QNetworkAccessManager &network, platform::IdleTime &idleTime, APIClient &apiClient,
                        platform::Clock &clock, Options options, QObject *parent = nullptr);
    ~CodexSessionScanner() override;

    static QString defaultCodexHome();
    static QString defaultCachePath();

    // Stores the key, reloads the cache file and starts the cycle (one scan at once, then every 60 s, or
    // 300 s once the user is away; none while asleep).
    void start(QString apiKey);
    // Disarms the timer, ends the sleep subscription, clears the key and aborts requests in flight.
    void stop();
    // Asks the service to forget this instance's data (with a key), empties the cache, saves it and scans.
    QCoro::Task<void> resetAndRescan();

    // Blocking file work, for a worker. The .jsonl files of the day folders of `now` and of 86,400 s before
    // (local calendar), today's first, in listing order.
    static QStringList sessionFiles(const QString &codexHome, const QDateTime &now);
    static bool isUnchanged(const QString &path, const CodexFileState &state);
    // Reads the complete lines after `parsedBytes`, applies them to `state` and returns their events.
    static std::pair<std::vector<TokenEvent>, std::vector<LineEvent>> parseNewLines(const QString &path,
                                                                                    CodexFileState &state);
    // One whole pass over the files of the two day folders, against the cached states.
    static Pass readPass(const QString &codexHome, const QDateTime &now, const CodexScannerCache::Files &files);
    // Drops states whose mtime lies more than 7 days before `nowMs`.
    static void pruneCache(CodexScannerCache &cache, std::int64_t nowMs);

    const std::optional<QString> &apiKey() const { return apiKey_; }
    const CodexScannerCache &cache() const { return cacheStore_.cache(); }
    bool isScanning() const { return cycle_.isScanning(); }
    bool isRunning() const { return cycle_.isRunning(); }
    const SessionScanCycle &cycle() const { return cycle_; }

signals:
    void scanFinished();

private:
    QCoro::Task<void> scan();
    QCoro::Task<bool> forward(std::vector<TokenEvent> tokenEvents, std::vector<LineEvent> lineEvents, QString apiKey);
    QCoro::Task<void> resetServer(QString apiKey);
    QCoro::Task<void> postSnapshot(CodexRateLimits limits, QString apiKey);

    const Options options_;
    ClientPolicyService &clientPolicy_;
    APIClient &apiClient_;
    platform::Clock &clock_;
    IngestClient ingest_;
    SessionScanCycle cycle_;
    std::optional<QString> apiKey_;
    ScannerCacheStore<CodexScannerCache> cacheStore_;
};

} // namespace tarnwick
