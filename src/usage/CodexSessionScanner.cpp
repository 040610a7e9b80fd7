/*
 * Reads new lines from recent Codex session logs in passes and sends the usage they hold. The
 * cycle calls scan, which prepares the cache, has readPass parse the files on a worker thread, and
 * forwards the events through CodexMetrics. The new file states enter the cache only when there
 * was nothing to send or the server accepted it, so refused events are parsed again in a later
 * pass. The newest rate limits are posted separately, and then the cache is pruned, stamped and
 * saved. Coroutines hold a QPointer to the scanner and check it after each co_await before
 * touching members.
 */
#include "usage/CodexSessionScanner.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "service/APIClient.h"
#include "service/APIError.h"
#include "service/ClientPolicyService.h"
#include "service/DebugLog.h"
#include "service/DecodingError.h"
#include "service/NetworkError.h"
#include "usage/CodexMetrics.h"
#include "usage/CodexQuotaSnapshotPayload.h"
#include "usage/WorkerTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <exception>
#include <set>
#include <utility>

namespace tarnwick {

namespace {

const QString metricsPath = QStringLiteral("/v1/metrics");
const QString resetPath = QStringLiteral("/v1/instance/reset");
constexpr std::chrono::milliseconds cacheFileTimeout{5 * 60'000};
constexpr std::int64_t pruneAgeMs = 604'800'000; // 7 days

void log(const QString &line) {
    DebugLog::shared().log(line);
}

// mtime in ms (0 when unknown) and size, or nothing when the file's attributes cannot be read.
std::optional<std::pair<std::int64_t, std::int64_t>> attributes(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    // An invalid time becomes 0 so that comparing against a stored state still works, with the
    // size left to show a change.
    const QDateTime modified = info.lastModified();
    return std::make_pair(modified.isValid() ? std::int64_t(modified.toMSecsSinceEpoch()) : std::int64_t(0),
                          std::int64_t(info.size()));
}

// The default text form of a double: shortest digits that read back, at least one after the point.
QString percentText(double value) {
    // 42 becomes "42.0" and 12.5 stays "12.5"; exponent forms, infinities and NaN get no suffix.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1String("inf")) &&
        !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

QString errorText(const std::exception_ptr &error) {
    // Rethrowing lets the handlers pick the text by type. The specific types come before
    // std::exception so that their userText wins; `error` must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError &e) {
        return e.userText();
    } catch (const APIError &e) {
        return e.userText();
    } catch (const DecodingError &e) {
        return e.userText();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

using CacheStore = ScannerCacheStore<CodexScannerCache>;

// A copy of the cache goes to the writer and the cache in memory stays as it is: a failed write is tried again
// after the next scan. A scan prunes and stamps the cache itself, by the injected clock, before it is written;
// a reset empties it whole.
CacheStore::Policy cachePolicy() {
    CacheStore::Policy policy;
    policy.logTag = QStringLiteral("[Scanner]");
    policy.handoff = CacheStore::Handoff::copyAndKeep;
    // load swallows decoding errors, so a missing or broken cache file gives an empty cache here
    // rather than an exception.
    policy.decode = [](const std::optional<QByteArray> &bytes) {
        return CacheStore::Loaded{CodexScannerCache::load(bytes), false};
    };
    policy.reset = [](CodexScannerCache &cache) { cache = CodexScannerCache{}; };
    // A scan that changed nothing but the time writes nothing.
    policy.scanTime = &CodexScannerCache::lastScanUnixMs;
    policy.timeout = cacheFileTimeout;
    return policy;
}

} // namespace

// `options` is moved into options_, so the other members must read options_, and it has to be
// declared before them: members are initialized in declaration order.
CodexSessionScanner::CodexSessionScanner(ActivityMonitor &activityMonitor, ClientPolicyService &clientPolicy,
                                         QNetworkAccessManager &network, platform::IdleTime &idleTime,
                                         APIClient &apiClient, platform::Clock &clock, Options options, QObject *parent)
    : QObject(parent)
    , options_(std::move(options))
    , clientPolicy_(clientPolicy)
    , apiClient_(apiClient)
    , clock_(clock)
    , ingest_(network, clientPolicy, options_.ingestURL)
    , cycle_(
          activityMonitor, idleTime, [this] { return scan(); }, options_.intervals)
    , cacheStore_(options_.cachePath, cachePolicy()) {}

CodexSessionScanner::~CodexSessionScanner() {
    cycle_.stop();
    ingest_.abortAll();
}

QString CodexSessionScanner::defaultCodexHome() {
    return platform::Paths::home() + QStringLiteral("/.codex");
}

QString CodexSessionScanner::defaultCachePath() {
    return platform::Paths::caches() + QStringLiteral("/codex-scanner-cache.json");
}

// The key is stored and the cache load requested before the cycle starts, because a scan without a
// key forwards nothing.
void CodexSessionScanner::start(QString apiKey) {
    apiKey_ = std::move(apiKey);
    cacheStore_.loadBeforeNextScan();
    cycle_.start();
}

// Clearing the key also affects a scan that is already under way: events it has not yet begun to
// forward are not sent and their file states are not committed, so the lines are read again later.
void CodexSessionScanner::stop() {
    cycle_.stop();
    apiKey_.reset();
    ingest_.abortAll();
}

QCoro::Task<void> CodexSessionScanner::resetAndRescan() {
    QPointer<CodexSessionScanner> self(this);
    if (apiKey_) {
        // The server is reset before the rescan, since a reset arriving afterwards would remove
        // what the rescan had just sent. Without a key this step is skipped and only the local
        // cache is reset.
        co_await resetServer(*apiKey_);
        if (!self)
            co_return;
    }
    self->cacheStore_.resetBeforeNextScan();
    co_await self->cycle_.scanNow();
}

QStringList CodexSessionScanner::sessionFiles(const QString &codexHome, const QDateTime &now) {
    QStringList files;
    // Folders go by local date: a moment on 5 March 2025 gives sessions/2025/03/05, then the
    // folder of the moment 24 hours earlier. The newer folder comes first, which matters in
    // readPass, where the first file with a given session id wins. A missing folder just lists no
    // files.
    for (const QDateTime &moment : {now, now.addSecs(-86'400)}) {
        const QDate date = moment.toLocalTime().date();
        const QString folder = codexHome + QStringLiteral("/sessions/%1/%2/%3")
                                               .arg(date.year(), 4, 10, QLatin1Char('0'))
                                               .arg(date.month(), 2, 10, QLatin1Char('0'))
                                               .arg(date.day(), 2, 10, QLatin1Char('0'));
        const QDir dir(folder);
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo &entry : entries) {
            // suffix() is the text after the last dot, so "a.jsonl" passes and "a.jsonl.tmp" does
            // not.
            if (entry.suffix() == QLatin1String("jsonl") && !entry.fileName().startsWith(QLatin1Char('.')))
                files.append(entry.absoluteFilePath());
        }
    }
    return files;
}

// Compares with the mtime and size that parseNewLines stored. A difference in either one is enough
// for the file to be read.
bool CodexSessionScanner::isUnchanged(const QString &path, const CodexFileState &state) {
    const auto now = attributes(path);
    if (!now)
        return true; // unreadable: skipped
    return now->first == state.mtimeUnixMs && now->second == state.size;
}

// Reads on from state.parsedBytes and updates `state` in place. The caller passes a copy, so the
// progress can still be thrown away if the events are not delivered.
std::pair<std::vector<TokenEvent>, std::vector<LineEvent>> CodexSessionScanner::parseNewLines(const QString &path,
                                                                                              CodexFileState &state) {
    std::vector<TokenEvent> tokenEvents;
    std::vector<LineEvent> lineEvents;
    if (state.parsedBytes < 0)
        return {};
    const std::optional<QByteArray> read = platform::RegularFile::bytes(path, state.parsedBytes);
    // Returning before the attributes are stored leaves the old mtime and size in the state, so a
    // changed file is tried again in the next pass.
    if (!read || read->isEmpty())
        return {};
    const QByteArray &bytes = *read;

    // `start` is where the next line begins and `consumed` counts the bytes up to and including
    // the last line feed. With parsedBytes 100 and 50 bytes read whose last line feed is at index
    // 39, consumed is 40 and parsedBytes becomes 140; the 10 bytes of the unfinished line are read
    // again once it is complete.
    qsizetype start = 0;
    qsizetype consumed = 0;
    while (true) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            break;
        if (end > start) {
            const std::string_view line(bytes.constData() + start, std::size_t(end - start));
            // Lines must be applied in file order, because token events are increases over the
            // totals seen before. A line that yields no event still counts as consumed.
            if (const std::optional<CodexJSONLEvent> event = parseCodexLine(line))
                state.apply(*event, tokenEvents, lineEvents);
        }
        start = end + 1;
        consumed = start;
    }
    if (const auto after = attributes(path)) {
        state.mtimeUnixMs = after->first;
        state.size = after->second;
    }
    state.parsedBytes += consumed;
    return {std::move(tokenEvents), std::move(lineEvents)};
}

// Runs on a worker thread, so it works only on its arguments and returns its findings in the Pass;
// the cache itself is not touched.
CodexSessionScanner::Pass CodexSessionScanner::readPass(const QString &codexHome, const QDateTime &now,
                                                        const CodexScannerCache::Files &files) {
    Pass pass;
    std::set<std::string> seen;
    for (const QString &path : sessionFiles(codexHome, now)) {
        const auto cached = files.find(path);
        CodexFileState state = cached != files.end() ? cached->second : CodexFileState{};
        // An unchanged file still claims its session id, so that another file with the same id
        // later in the listing is not counted as well.
        if (isUnchanged(path, state)) {
            if (state.sessionId)
                seen.insert(*state.sessionId);
            continue;
        }
        auto [tokenEvents, lineEvents] = parseNewLines(path, state);
        if (state.sessionId) {
            // A session id met in an earlier file of the listing wins; this file is read again next time.
            if (!seen.insert(*state.sessionId).second)
                continue;
        }
        pass.tokenEvents.insert(pass.tokenEvents.end(), std::make_move_iterator(tokenEvents.begin()),
                                std::make_move_iterator(tokenEvents.end()));
        pass.lineEvents.insert(pass.lineEvents.end(), std::make_move_iterator(lineEvents.begin()),
                               std::make_move_iterator(lineEvents.end()));
        // Timestamps are compared as text, which matches time order as long as they share one
        // fixed-width form, such as "2025-01-02T03:04:05Z". On a tie the earlier file's reading
        // stays.
        if (state.lastRateLimits && state.lastRateLimitsTimestamp &&
            (!pass.newestLimitsTimestamp || *pass.newestLimitsTimestamp < *state.lastRateLimitsTimestamp)) {
            pass.newestLimits = state.lastRateLimits;
            pass.newestLimitsTimestamp = state.lastRateLimitsTimestamp;
        }
        // Held back here until scan knows whether the events were accepted.
        pass.pending.insert_or_assign(path, std::move(state));
    }
    return pass;
}

// Goes by the stored mtime without looking at the disk, so entries of deleted files age out too.
// An entry exactly 7 days old stays; one with an unknown mtime (0) is removed.
void CodexSessionScanner::pruneCache(CodexScannerCache &cache, std::int64_t nowMs) {
    const std::int64_t limit = nowMs - pruneAgeMs;
    std::erase_if(cache.files, [limit](const auto &entry) { return entry.second.mtimeUnixMs < limit; });
}

// Each return path on which the scanner still exists emits scanFinished, including those where
// nothing was read. Keep that when adding an early return.
QCoro::Task<void> CodexSessionScanner::scan() {
    QPointer<CodexSessionScanner> self(this);
    const bool ready = co_await cacheStore_.prepareForScan();
    if (!self)
        co_return;
    if (!ready) {
        emit self->scanFinished();
        co_return;
    }

    const QString codexHome = self->options_.codexHome;
    const QDateTime now = self->clock_.now();
    const std::chrono::milliseconds passTimeout = self->options_.passTimeout;
    std::optional<Pass> pass;
    try {
        // The lambda captures copies and not `this`: work started by QtConcurrent::run cannot be
        // cancelled, so it may go on after the timeout or after the scanner is gone.
        auto work = [codexHome, now, files = self->cacheStore_.cache().files] {
            return readPass(codexHome, now, files);
        };
        QFuture<Pass> future = QtConcurrent::run(std::move(work));
        pass = co_await awaitWorker(std::move(future), passTimeout);
    } catch (...) {
        pass.reset();
    }
    if (!self)
        co_return;
    if (!pass) {
        log(QStringLiteral("[Scanner] Scan did not finish within %1 s; its results are dropped")
                .arg(passTimeout.count() / 1000));
        emit self->scanFinished();
        co_return;
    }

    // Without events there is nothing to lose, so the new offsets are kept at once. With events
    // they are kept only if forward reports success; with no key, or after a failure, the next
    // pass parses the same lines again.
    bool commit = true;
    if (!pass->tokenEvents.empty() || !pass->lineEvents.empty()) {
        commit = false;
        if (self->apiKey_) {
            commit = co_await self->forward(pass->tokenEvents, pass->lineEvents, *self->apiKey_);
            if (!self)
                co_return;
        }
    }
    if (commit) {
        for (auto &[path, state] : pass->pending)
            self->cacheStore_.cache().files.insert_or_assign(path, std::move(state));
    }

    // Does not depend on `commit`: the limits go out even if forwarding failed. The key is looked
    // up again because stop() may have cleared it during the wait, and the policy is checked here
    // because this request does not go through ingest_.
    if (pass->newestLimits && self->apiKey_ && self->clientPolicy_.current().level != ClientPolicyLevel::block) {
        co_await self->postSnapshot(*pass->newestLimits, *self->apiKey_);
        if (!self)
            co_return;
    }

    // Pruning and stamping come before save so that the written file includes both. The clock is
    // read afresh, since the sends above may have taken a while.
    pruneCache(self->cacheStore_.cache(), self->clock_.now().toMSecsSinceEpoch());
    self->cacheStore_.cache().lastScanUnixMs = self->clock_.now().toMSecsSinceEpoch();
    co_await self->cacheStore_.save();
    if (!self)
        co_return;
    emit self->scanFinished();
}

// The arguments are taken by value so that they live in the coroutine across its suspension; the
// key stays usable even if stop() clears apiKey_ meanwhile. A result of false tells scan not to
// commit the file states.
QCoro::Task<bool> CodexSessionScanner::forward(std::vector<TokenEvent> tokenEvents, std::vector<LineEvent> lineEvents,
                                               QString apiKey) {
    QPointer<CodexSessionScanner> self(this);
    if (!ingest_.policyAllowsSend(QStringLiteral("[Scanner] Skipping forward: client policy is block")))
        co_return false;
    QByteArray body;
    try {
        body = QByteArray::fromStdString(CodexMetrics::makeCodexOTLPPayload(tokenEvents, lineEvents).dump());
    } catch (const std::exception &) {
        // Strings that are not valid UTF-8 cannot be written as JSON.
        log(QStringLiteral("[Scanner] Failed to serialize OTel payload"));
        co_return false;
    }
    const IngestReply reply = co_await ingest_.post(metricsPath, std::move(apiKey), std::move(body));
    if (!self)
        co_return false;
    switch (reply.outcome) {
    case IngestReply::Outcome::notSent:
        co_return false;
    case IngestReply::Outcome::noReply:
        log(QStringLiteral("[Scanner] Forward failed: ") + reply.errorText);
        co_return false;
    case IngestReply::Outcome::replied:
        break;
    }
    log(QStringLiteral("[Scanner] Forwarded %1 token + %2 line events — HTTP %3")
            .arg(tokenEvents.size())
            .arg(lineEvents.size())
            .arg(reply.status));
    // A reply alone is not enough: an unsuccessful status also returns false and keeps the events
    // for a later pass.
    co_return reply.isSuccess();
}

// Only logs how the request went, so resetAndRescan goes on to the local reset whatever the
// outcome.
QCoro::Task<void> CodexSessionScanner::resetServer(QString apiKey) {
    QPointer<CodexSessionScanner> self(this);
    const IngestReply reply = co_await ingest_.post(resetPath, std::move(apiKey), std::nullopt);
    if (!self)
        co_return;
    switch (reply.outcome) {
    case IngestReply::Outcome::notSent:
        break;
    case IngestReply::Outcome::noReply:
        log(QStringLiteral("[Scanner] Codex server reset failed: ") + reply.errorText);
        break;
    case IngestReply::Outcome::replied:
        log(QStringLiteral("[Scanner] Codex server reset — HTTP %1").arg(reply.status));
        break;
    }
}

QCoro::Task<void> CodexSessionScanner::postSnapshot(CodexRateLimits limits, QString apiKey) {
    QPointer<CodexSessionScanner> self(this);
    const CodexQuotaSnapshotPayload payload(limits);
    // The exception is stored so that success and failure share one check of `self` before
    // anything is logged. A failure ends here and does not affect the rest of the scan.
    std::exception_ptr failure;
    try {
        co_await apiClient_.postCodexQuotaSnapshot(payload.toJson(), std::move(apiKey));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        log(QStringLiteral("[Scanner] Codex snapshot post failed: ") + errorText(failure));
        co_return;
    }
    // Only the primary window is logged: 42 shows as "primary=42.0%", a missing window as
    // "primary=n/a%".
    log(QStringLiteral("[Scanner] Codex rate-limit snapshot posted (primary=") +
        (limits.primary ? percentText(limits.primary->usedPercent) : QStringLiteral("n/a")) + QStringLiteral("%)"));
}

} // namespace tarnwick

#include "moc_CodexSessionScanner.cpp"
