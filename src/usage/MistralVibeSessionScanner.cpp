/*
 * Reads Mistral Vibe's session folders, works out what has been added since the cached state of
 * each folder and posts those deltas as one metrics payload. The cycle calls scan(), which waits
 * for the cache, lets runPass() do the file work on a worker and hands the deltas to forward().
 * The new folder states enter the cache only when nothing had to be sent or the server accepted
 * the payload, so an unsent delta is worked out again by the next scan. Each coroutine holds a
 * QPointer to the scanner and checks it after a wait before touching members, since the scanner
 * may be deleted meanwhile.
 */
#include "usage/MistralVibeSessionScanner.h"

#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "service/DebugLog.h"
#include "usage/VibeMetricsBody.h"
#include "usage/WorkerTask.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <toml++/toml.h>

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

namespace tarnwick {

namespace {

const QString metricsPath = QStringLiteral("/v1/metrics");
const QString resetPath = QStringLiteral("/v1/instance/reset");
// 5 * 60'000 ms is 300'000 ms, or five minutes.
constexpr std::chrono::milliseconds cacheFileTimeout{5 * 60'000};
// Mistral Vibe's configuration is a few lines; a larger file is not its configuration.
constexpr qint64 configSizeLimit = 1024 * 1024;

void log(const QString &line) {
    DebugLog::shared().log(line);
}

QString defaultSessionsDirectory(const QString &home) {
    return home + QStringLiteral("/.vibe/logs/session");
}

// "save_dir" of the table "session_logging", if the file is readable TOML holding it as a string.
std::optional<std::string> configuredSaveDir(const QString &home) {
    const std::optional<QByteArray> read =
        platform::RegularFile::bytes(home + QStringLiteral("/.vibe/config.toml"), 0, configSizeLimit);
    if (!read) {
        return std::nullopt;
    }
    const QByteArray &bytes = *read;
    try {
        const toml::table document = toml::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        // A missing table, a missing key or a value of another type gives a null pointer here, so
        // all three end in the nullopt below, as does a file that fails to parse.
        if (const toml::value<std::string> *value = document["session_logging"]["save_dir"].as_string()) {
            return value->get();
        }
    } catch (const toml::parse_error &) {
    }
    return std::nullopt;
}

// The modification time of `path` in ms since 1970 UTC; 0 when it cannot be read.
std::int64_t modificationMs(const QString &path) {
    // The 0 for "unknown" matters to scanFolder(), which never skips a folder whose time is 0.
    const QFileInfo info(path);
    if (!info.exists()) {
        return 0;
    }
    const QDateTime modified = info.lastModified();
    return modified.isValid() ? modified.toMSecsSinceEpoch() : 0;
}

using CacheStore = ScannerCacheStore<VibeScannerCache>;

// The cache is small: a copy goes to the writer and what comes back, tidied at the end of a scan, is adopted.
// When the write does not come back the cache in memory stays in use and is written again after the next scan.
// A reset empties it whole.
CacheStore::Policy cachePolicy() {
    CacheStore::Policy policy;
    policy.logTag = QStringLiteral("[Vibe]");
    policy.handoff = CacheStore::Handoff::copyAndAdopt;
    policy.decode = [](const std::optional<QByteArray> &bytes) {
        return CacheStore::Loaded{VibeScannerCache::load(bytes), false};
    };
    policy.reset = [](VibeScannerCache &cache) { cache = VibeScannerCache{}; };
    // At the end of a scan the entries of vanished folders go and the scan's time is stamped.
    policy.finishScan = [](VibeScannerCache &cache) {
        for (auto entry = cache.folders.begin(); entry != cache.folders.end();) {
            // Erasing invalidates the erased iterator, so both branches yield the next one and the
            // loop header has no increment.
            entry = QFileInfo::exists(entry->first) ? std::next(entry) : cache.folders.erase(entry);
        }
        cache.lastScanUnixMs = QDateTime::currentMSecsSinceEpoch();
    };
    // A scan that changed nothing but the time writes nothing.
    policy.scanTime = &VibeScannerCache::lastScanUnixMs;
    policy.timeout = cacheFileTimeout;
    return policy;
}

} // namespace

// The initialisers read options_, not the moved-from parameter, so options_ has to be declared
// before the members built from it. The sessions directory is worked out once, here: a later
// change to the configuration file takes effect with the next scanner object.
MistralVibeSessionScanner::MistralVibeSessionScanner(ActivityMonitor &activityMonitor,
                                                     ClientPolicyService &clientPolicy, QNetworkAccessManager &network,
                                                     platform::IdleTime &idleTime, Options options, QObject *parent)
    : QObject(parent)
    , options_(std::move(options))
    , sessionsDir_(sessionsDirectory(options_.home))
    , ingest_(network, clientPolicy, options_.ingestURL)
    , cycle_(
          activityMonitor, idleTime, [this] { return scan(); }, options_.intervals)
    , cacheStore_(options_.cachePath, cachePolicy()) {}

MistralVibeSessionScanner::~MistralVibeSessionScanner() {
    cycle_.stop();
    ingest_.abortAll();
}

QString MistralVibeSessionScanner::defaultHome() {
    return platform::Paths::home();
}

QString MistralVibeSessionScanner::defaultCachePath() {
    return platform::Paths::caches() + QStringLiteral("/mistral-vibe-scanner-cache.json");
}

// Accepts "~", paths below "~/" and absolute paths; everything else falls back to the default
// folder. With the home "/home/u", "~/logs" becomes "/home/u/logs", while "logs" and "~other/logs"
// give the default, because there is no base directory to resolve them against.
QString MistralVibeSessionScanner::sessionsDirectory(const QString &home) {
    const std::optional<std::string> saveDir = configuredSaveDir(home);
    if (!saveDir) {
        return defaultSessionsDirectory(home);
    }
    const QString value = QString::fromStdString(*saveDir);
    // Also true for an empty string, as all_of holds for an empty range.
    const bool blank = std::all_of(value.begin(), value.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
    if (blank) {
        return defaultSessionsDirectory(home);
    }
    if (value == QStringLiteral("~")) {
        return home;
    }
    if (value.startsWith(QStringLiteral("~/"))) {
        return QDir::cleanPath(home + QLatin1Char('/') + value.mid(2));
    }
    if (value.startsWith(QLatin1Char('/'))) {
        return QDir::cleanPath(value);
    }
    return defaultSessionsDirectory(home);
}

// Returns the absolute paths of the folders directly below the sessions directory that hold a
// meta.json, sorted by folder name so that the order does not depend on the file system. A
// directory that does not exist gives an empty list.
QStringList MistralVibeSessionScanner::sessionFolders(const QString &sessionsDir) {
    const QDir dir(sessionsDir);
    // Without QDir::Hidden, names beginning with "." are left out.
    const QFileInfoList entries = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    QStringList folders;
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().startsWith(QLatin1Char('.'))) {
            continue;
        }
        if (QFileInfo::exists(entry.absoluteFilePath() + QStringLiteral("/meta.json"))) {
            folders.append(entry.absoluteFilePath());
        }
    }
    std::sort(folders.begin(), folders.end(),
              [](const QString &a, const QString &b) { return QFileInfo(a).fileName() < QFileInfo(b).fileName(); });
    return folders;
}

// Runs on the worker, so it touches nothing but its arguments and the files. `state` goes in as
// the cached state and comes out advanced; on every early return it is left as it was, so the
// folder is looked at again by the next scan.
std::optional<VibeMetricDelta> MistralVibeSessionScanner::scanFolder(const QString &folder, VibeFolderState &state) {
    const QString metaPath = folder + QStringLiteral("/meta.json");
    const QString messagesPath = folder + QStringLiteral("/messages.jsonl");
    // Taken before the contents are read: if the file is rewritten in between, the time handed on
    // is the older one and not that of contents which were never read.
    const std::int64_t mtime = modificationMs(metaPath);
    const QFileInfo messagesInfo(messagesPath);
    const std::int64_t size = messagesInfo.exists() ? messagesInfo.size() : 0;
    // A damaged cache may hold a negative position: count from the start.
    const std::int64_t parsed = std::max<std::int64_t>(state.messagesParsedBytes, 0);
    // The folder is skipped only when both files have nothing new. A missing messages.jsonl has
    // size 0, which leaves the decision to the time of meta.json.
    if (mtime != 0 && mtime == state.metaMtimeMs && parsed >= size) {
        return std::nullopt;
    }

    const std::optional<QByteArray> metaBytes = platform::RegularFile::bytes(metaPath);
    if (!metaBytes) {
        return std::nullopt;
    }
    const std::optional<VibeSessionStats> stats = parseVibeStats(*metaBytes);
    if (!stats) {
        return std::nullopt;
    }

    VibeLineCounts counts;
    std::int64_t advancedTo = parsed;
    if (const std::optional<QByteArray> read = platform::RegularFile::bytes(messagesPath, parsed)) {
        const QByteArray &fresh = *read;
        // The last line may still be being written, so only bytes up to the last newline are
        // counted. With 100 bytes parsed before and "abc\nde" read now, lastBreak is 3, four bytes
        // are parsed and the position moves to 104; "de" is read again next time. Without a
        // newline the position stays.
        const qsizetype lastBreak = fresh.lastIndexOf('\n');
        if (lastBreak >= 0) {
            counts = parseVibeMessages(fresh.left(lastBreak + 1));
            advancedTo = parsed + lastBreak + 1;
        }
    }

    VibeMetricDelta::Pass pass = VibeMetricDelta::apply(*stats, counts, state, mtime, advancedTo);
    state = std::move(pass.state);
    return std::move(pass.delta);
}

// Works on a copy of each cached state, leaving `cached` untouched, so the caller can drop the
// whole pass. A state is recorded for every folder found, even one without a delta, because its
// read position may have moved.
MistralVibeSessionScanner::Pass MistralVibeSessionScanner::runPass(const QString &sessionsDir,
                                                                   const VibeScannerCache::Folders &cached) {
    Pass pass;
    for (const QString &folder : sessionFolders(sessionsDir)) {
        const auto found = cached.find(folder);
        VibeFolderState state = found == cached.end() ? VibeFolderState{} : found->second;
        if (std::optional<VibeMetricDelta> delta = scanFolder(folder, state)) {
            pass.deltas.push_back(std::move(*delta));
        }
        pass.states.insert_or_assign(folder, std::move(state));
    }
    return pass;
}

void MistralVibeSessionScanner::start(QString apiKey) {
    apiKey_ = std::move(apiKey);
    // Has to come before the cycle starts, so that the first scan already compares against the
    // stored states.
    cacheStore_.loadBeforeNextScan();
    cycle_.start();
}

// With the key gone, a scan whose file work ends after this call neither sends its deltas nor
// commits their states.
void MistralVibeSessionScanner::stop() {
    cycle_.stop();
    apiKey_.reset();
    ingest_.abortAll();
}

// The server is reset before the local cache, and the rescan then counts every session from its
// beginning. Without a key only the local part is done.
QCoro::Task<void> MistralVibeSessionScanner::resetAndRescan() {
    QPointer<MistralVibeSessionScanner> self(this);
    if (apiKey_) {
        co_await resetServer(*apiKey_);
        if (!self) {
            co_return;
        }
    }
    // The cache is emptied by the scan itself, so a scan still under way cannot commit into it afterwards.
    self->cacheStore_.resetBeforeNextScan();
    co_await self->cycle_.scanNow();
}

// Emits scanFinished() on each way out except when the scanner has been deleted.
QCoro::Task<void> MistralVibeSessionScanner::scan() {
    QPointer<MistralVibeSessionScanner> self(this);

    const bool ready = co_await cacheStore_.prepareForScan();
    if (!self) {
        co_return;
    }
    if (!ready) {
        emit self->scanFinished();
        co_return;
    }

    // The file work, on a worker, from a copy of the cached states (they are small).
    const QString sessionsDir = self->sessionsDir_;
    const std::chrono::milliseconds passTimeout = self->options_.passTimeout;
    std::optional<Pass> pass;
    try {
        // The lambda owns its copies and calls a static method, so a worker that outlives the
        // timeout or the scanner has no reference back to it.
        auto work = [sessionsDir, cached = self->cacheStore_.cache().folders] { return runPass(sessionsDir, cached); };
        QFuture<Pass> future = QtConcurrent::run(std::move(work));
        pass = co_await awaitWorker(std::move(future), passTimeout);
    } catch (...) {
        pass.reset();
    }
    if (!self) {
        co_return;
    }
    if (!pass) {
        log(QStringLiteral("[Vibe] Scan did not finish within %1 s; its results are dropped")
                .arg(passTimeout.count() / 1000));
        emit self->scanFinished();
        co_return;
    }

    // All or nothing: if one pass yields deltas for two folders and the send fails, neither state
    // is stored, nor those of folders without a delta. Without deltas there is nothing to lose, so
    // the states are stored even when no key is set.
    bool commit = pass->deltas.empty();
    if (!commit && self->apiKey_) {
        commit = co_await self->forward(std::move(pass->deltas), *self->apiKey_);
        if (!self) {
            co_return;
        }
    }
    if (commit) {
        for (auto &[folder, state] : pass->states) {
            self->cacheStore_.cache().folders.insert_or_assign(folder, std::move(state));
        }
    }
    // Runs after a failed send too; the cache then still holds the earlier folder states.
    co_await self->cacheStore_.saveAfterScan();
    if (!self) {
        co_return;
    }
    emit self->scanFinished();
}

// True only when the server replied with success, which is what lets scan() commit. The arguments
// are taken by value so that they live in the coroutine through the wait, even if stop() clears
// apiKey_ meanwhile.
QCoro::Task<bool> MistralVibeSessionScanner::forward(std::vector<VibeMetricDelta> deltas, QString apiKey) {
    QPointer<MistralVibeSessionScanner> self(this);
    if (!ingest_.policyAllowsSend(QStringLiteral("[Vibe] Skipping forward: client policy is block"))) {
        co_return false;
    }
    QByteArray body;
    // dump() throws on a string that is not valid UTF-8; the exception ends here as a failed send.
    try {
        body = QByteArray::fromStdString(makeVibeOTLPPayload(deltas).dump());
    } catch (const std::exception &) {
        co_return false;
    }
    if (!ingest_.urlFor(metricsPath)) {
        co_return false;
    }
    const IngestReply reply = co_await ingest_.post(metricsPath, std::move(apiKey), std::move(body));
    if (!self) {
        co_return false;
    }
    switch (reply.outcome) {
    case IngestReply::Outcome::notSent:
        co_return false;
    case IngestReply::Outcome::noReply:
        log(QStringLiteral("[Vibe] Forward failed: ") + reply.errorText);
        co_return false;
    case IngestReply::Outcome::replied:
        log(QStringLiteral("[Vibe] Forwarded %1 deltas — HTTP %2").arg(deltas.size()).arg(reply.status));
        co_return reply.isSuccess();
    }
    co_return false;
}

// The outcome is only logged, not returned; the request carries no body.
QCoro::Task<void> MistralVibeSessionScanner::resetServer(QString apiKey) {
    QPointer<MistralVibeSessionScanner> self(this);
    if (!ingest_.urlFor(resetPath)) {
        co_return;
    }
    const IngestReply reply = co_await ingest_.post(resetPath, std::move(apiKey), std::nullopt);
    if (!self) {
        co_return;
    }
    switch (reply.outcome) {
    case IngestReply::Outcome::notSent:
        break;
    case IngestReply::Outcome::noReply:
        log(QStringLiteral("[Vibe] server reset failed: ") + reply.errorText);
        break;
    case IngestReply::Outcome::replied:
        log(QStringLiteral("[Vibe] server reset — HTTP %1").arg(reply.status));
        break;
    }
}

} // namespace tarnwick

#include "moc_MistralVibeSessionScanner.cpp"
