#include "usage/ClaudeSessionScanner.h"

#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/PreferenceKeys.h"
#include "usage/ClaudeCacheJournal.h"
#include "usage/ClaudeProjectFolder.h"
#include "usage/WorkerTask.h"
#include "worktrees/SessionLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

namespace tarnwick {

namespace {

const QString uploadPath = QStringLiteral("/v1/import/sessions");
// Encoding one batch or the cache file is quick; this only keeps a stuck worker from holding the scan.
constexpr std::chrono::milliseconds encodeTimeout{60'000};
constexpr std::chrono::milliseconds cacheFileTimeout{5 * 60'000};
constexpr qsizetype refusalBodyLimit = 200;
// A scan that read at least this much (the first one on a busy machine, a re-import) leaves the heap's free
// pages handed back to the system afterwards.
constexpr std::int64_t trimAfterBytes = std::int64_t(64) << 20;

void log(const QString &line) {
    DebugLog::shared().log(line);
}

// The "imported_sessions" member of an accepted reply: a whole JSON number, else 0.
qint64 importedSessions(const nlohmann::json &object) {
    const auto member = object.find("imported_sessions");
    if (member == object.end()) {
        return 0;
    }
    if (member->is_number_integer()) {
        return member->is_number_unsigned() ? static_cast<qint64>(std::min<std::uint64_t>(member->get<std::uint64_t>(),
                                                                                          std::uint64_t(INT64_MAX)))
                                            : member->get<std::int64_t>();
    }
    if (member->is_number_float()) {
        const double value = member->get<double>();
        if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.0e18) {
            return static_cast<qint64>(value);
        }
    }
    return 0;
}

// Up to the first 200 bytes of a refusal as text; nothing when they are not valid UTF-8 (for instance when
// the cut falls inside a character).
QString refusalText(const QByteArray &body) {
    const QByteArray head = body.left(refusalBodyLimit);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(head);
    if (decoder.hasError()) {
        return {};
    }
    return text;
}

using CacheStore = ScannerCacheStore<ClaudeScannerCache>;

// After a scan that read a lot: the workers' read buffers, parsers and records are freed by now, but the C
// library keeps the pages they lay on (in each worker thread's own arena, where the next allocation on the main
// thread never reuses them), so the app's resident size would stay at the scan's peak. Measured on 500 MB of logs:
// 27 MiB still allocated, 85 MiB resident before; on a worker, as walking every arena takes a moment.
void returnFreeMemory() {
#if defined(__GLIBC__)
    [[maybe_unused]] const QFuture<void> trimmed = QtConcurrent::run([] { ::malloc_trim(0); }); // not waited for
#endif
}

// The cache holds a state for every log ever read, so it travels to the writer and back moved, not copied; when
// it does not come back the next scan starts again from the files. A cache file of an older layout is written
// back at once, and a reset keeps the worktree mappings.
CacheStore::Policy cachePolicy() {
    CacheStore::Policy policy;
    policy.logTag = QStringLiteral("[ClaudeScanner]");
    policy.handoff = CacheStore::Handoff::move;
    policy.decode = [](const std::optional<QByteArray> &bytes) {
        ClaudeScannerCache::Loaded loaded = ClaudeScannerCache::load(bytes);
        return CacheStore::Loaded{std::move(loaded.cache), loaded.writeBack};
    };
    // On disk with a journal, so that a save writes only the states that changed, and nothing when none did.
    policy.read = [](const QString &path) {
        ClaudeScannerCache::Loaded loaded = ClaudeCacheJournal::read(path);
        return CacheStore::Loaded{std::move(loaded.cache), loaded.writeBack};
    };
    policy.write = &ClaudeCacheJournal::save;
    policy.reset = [](ClaudeScannerCache &cache) {
        cache.version = ClaudeScannerCache::currentVersion;
        cache.lastScanUnixMs = 0;
        cache.files.clear();
    };
    // At the end of a scan the states of vanished logs go and the scan's time is stamped.
    policy.finishScan = [](ClaudeScannerCache &cache) {
        ClaudeSessionScan::removeMissing(cache.files);
        cache.lastScanUnixMs = QDateTime::currentMSecsSinceEpoch();
    };
    policy.timeout = cacheFileTimeout;
    return policy;
}

} // namespace

ClaudeSessionScanner::ClaudeSessionScanner(ActivityMonitor &activityMonitor, ClientPolicyService &clientPolicy,
                                           QNetworkAccessManager &network, platform::IdleTime &idleTime,
                                           platform::Preferences &defaults, Options options, QObject *parent)
    : QObject(parent)
    , defaults_(defaults)
    , options_(std::move(options))
    , ingest_(network, clientPolicy, options_.ingestURL)
    , cycle_(
          activityMonitor, idleTime, [this] { return scan(); }, options_.intervals)
    , cacheStore_(options_.cachePath, cachePolicy()) {}

ClaudeSessionScanner::~ClaudeSessionScanner() {
    cycle_.stop();
    ingest_.abortAll();
}

QString ClaudeSessionScanner::defaultProjectsDir() {
    return platform::Paths::claudeFolder() + QStringLiteral("/projects");
}

QString ClaudeSessionScanner::defaultHome() {
    return platform::Paths::home();
}

QString ClaudeSessionScanner::defaultCachePath() {
    return platform::Paths::caches() + QStringLiteral("/claude-scanner-cache.json");
}

void ClaudeSessionScanner::start(QString apiKey) {
    apiKey_ = std::move(apiKey);
    cacheStore_.loadBeforeNextScan();
    cycle_.start();
}

void ClaudeSessionScanner::stop() {
    cycle_.stop();
    apiKey_.reset();
    ++stops_;
    ingest_.abortAll();
}

QCoro::Task<void> ClaudeSessionScanner::resetAndRescan() {
    QPointer<ClaudeSessionScanner> self(this);
    cacheStore_.resetBeforeNextScan();
    co_await cycle_.scanNow();
    if (self) {
        co_await self->cacheStore_.savesDone(); // the re-import is done once its cache is written too
    }
}

bool ClaudeSessionScanner::sendSessionDetails(const platform::Preferences &defaults) {
    return PreferenceKeys::sendSessionDetails.boolean(defaults);
}

std::optional<QString> ClaudeSessionScanner::mainProjectFolder(const QString &folderName, const QString &folderPath,
                                                               const QStringList &entryNames,
                                                               const Worktree::ToolRoots &roots,
                                                               const DiskAccess::ProtectedFolders &protectedFolders) {
    const bool underRoot = std::any_of(roots.begin(), roots.end(), [&](const auto &root) {
        return folderName.startsWith(ClaudeProjectFolder::encodedFolderName(root.first + QLatin1Char('/')));
    });
    if (!underRoot) {
        return std::nullopt;
    }
    const auto firstLog = std::find_if(entryNames.begin(), entryNames.end(), [](const QString &name) {
        return name.endsWith(QLatin1String(".jsonl")) && name.size() > 6;
    });
    if (firstLog == entryNames.end()) {
        return std::nullopt;
    }
    const QStringList directories = SessionLog::workingDirectories(folderPath + QLatin1Char('/') + *firstLog, false);
    if (directories.isEmpty()) {
        return std::nullopt;
    }
    const QString &directory = directories.front();

    QString checkout;
    const qsizetype claudeWorktree = directory.indexOf(QLatin1String("/.claude/worktrees/"));
    if (claudeWorktree >= 0) {
        checkout = directory.left(claudeWorktree);
    } else if (Worktree::toolName(directory, roots)) {
        const std::optional<QString> root = Worktree::repositoryRoot(directory);
        if (!root) {
            return std::nullopt;
        }
        checkout = *root;
    } else {
        return std::nullopt;
    }
    if (checkout.isEmpty()) {
        return std::nullopt; // a worktree of "/" itself names no project
    }

    // A checkout inside a folder the user has not let the app into is not looked at, not even to resolve
    // its links.
    const bool keepAsIs =
        !protectedFolders.allowed && DiskAccess::protectedFolder(checkout, protectedFolders.folders).has_value();
    if (!keepAsIs) {
        const QString resolved = QFileInfo(checkout).canonicalFilePath();
        checkout = resolved.isEmpty() ? QDir::cleanPath(checkout) : resolved;
    }
    return ClaudeProjectFolder::encodedFolderName(checkout);
}

bool ClaudeSessionScanner::connectedNow() {
    if (!options_.isConnected) {
        return false;
    }
    try {
        return options_.isConnected();
    } catch (...) {
        return false;
    }
}

ClaudeSessionScan::Options ClaudeSessionScanner::passOptions() const {
    ClaudeSessionScan::Options options;
    options.projectsDir = options_.projectsDir;
    options.home = options_.home;
    options.sendSessionDetails = sendSessionDetails(defaults_);
    options.threads = options_.threads;
    options.keepRecords = false; // the workers' encoded records are what goes out
    const Worktree::ToolRoots roots = Worktree::otherToolRoots(options_.home);
    const DiskAccess::ProtectedFolders protectedFolders = DiskAccess::protectedFolders(options_.home, defaults_);
    options.worktreeResolver = [roots, protectedFolders](const QString &folderName, const QString &folderPath,
                                                         const QStringList &entryNames) {
        return mainProjectFolder(folderName, folderPath, entryNames, roots, protectedFolders);
    };
    return options;
}

QCoro::Task<void> ClaudeSessionScanner::scan() {
    QPointer<ClaudeSessionScanner> self(this);

    const bool ready = co_await cacheStore_.prepareForScan();
    if (!self) {
        co_return;
    }
    if (!ready) {
        emit self->scanFinished();
        co_return;
    }

    if (!self->connectedNow()) {
        if (!self->skippingDisconnected_) {
            log(QStringLiteral("[ClaudeScanner] Claude Code isn't connected; nothing is sent until it is"));
            self->skippingDisconnected_ = true;
        }
        emit self->scanFinished();
        co_return;
    }
    self->skippingDisconnected_ = false;

    // The file work, on a worker. The file states go with it and come back updated.
    ClaudeSessionScan::Options options = self->passOptions();
    const std::chrono::milliseconds passTimeout = self->options_.passTimeout;
    auto pass = [options = std::move(options), files = std::move(self->cacheStore_.cache().files),
                 worktrees = self->cacheStore_.cache().worktreeProjects]() mutable {
        ClaudeSessionScan::Result result = ClaudeSessionScan::run(options, std::move(files), std::move(worktrees));
        result.encoded = ClaudeSessionScan::deduplicatedBySession(std::move(result.encoded));
        return result;
    };
    self->cacheStore_.cache().files.clear();
    std::optional<ClaudeSessionScan::Result> result;
    try {
        QFuture<ClaudeSessionScan::Result> future = QtConcurrent::run(std::move(pass));
        result = co_await awaitWorker(std::move(future), passTimeout);
    } catch (...) {
        result.reset();
    }
    if (!self) {
        co_return;
    }
    if (!result) {
        // The states are with the worker: the next scan starts again from the cache file, which still holds
        // everything up to the last finished scan.
        log(QStringLiteral("[ClaudeScanner] Scan did not finish within %1 s; its results are dropped")
                .arg(passTimeout.count() / 1000));
        self->cacheStore_.loadBeforeNextScan();
        emit self->scanFinished();
        co_return;
    }
    self->cacheStore_.cache().files = std::move(result->files);
    self->cacheStore_.cache().worktreeProjects = std::move(result->worktreeProjects);
    const bool readALot = result->stats.bytesRead >= trimAfterBytes;
    if (result->stats.repliesLetGo > 0)
        log(QStringLiteral("[ClaudeScanner] A log held more than %1 replies at once: %2 of the oldest were let go, "
                           "each counted once")
                .arg(ClaudeFileState::maxRecentReplies)
                .arg(result->stats.repliesLetGo));
    if (!result->listed) {
        emit self->scanFinished(); // no projects folder: nothing to send, nothing written
        co_return;
    }

    auto records = std::make_shared<const std::vector<EncodedSession>>(std::move(result->encoded));
    if (!records->empty() && self->apiKey_) {
        const bool accepted = co_await self->upload(records, *self->apiKey_);
        if (!self) {
            releaseOnWorker(std::move(records));
            co_return;
        }
        if (accepted) {
            // What each record carried when it was built, not what the log holds by now.
            ClaudeSessionScan::markUploaded(self->cacheStore_.cache().files, result->sent);
        }
    }
    releaseOnWorker(std::move(records));

    // The scan is done once its records are handed over: the cache, tens of milliseconds of encoding after a first
    // scan, is written on a worker meanwhile, and the next scan waits for it. The heap is trimmed after that write,
    // whose buffers would otherwise stay resident too.
    self->cacheStore_.saveAfterScanInBackground(readALot ? &returnFreeMemory : nullptr);
    emit self->scanFinished();
}

QCoro::Task<bool> ClaudeSessionScanner::upload(std::shared_ptr<const std::vector<EncodedSession>> records,
                                               QString apiKey) {
    QPointer<ClaudeSessionScanner> self(this);
    if (!ingest_.policyAllowsSend(QStringLiteral("[ClaudeScanner] Skipping upload: client policy is block"))) {
        co_return false;
    }
    const quint64 stopsAtStart = stops_;
    const std::size_t count = records->size();
    bool failed = false;
    for (std::size_t begin = 0; begin < count; begin += batchSize) {
        const std::size_t end = std::min(count, begin + std::size_t(batchSize));
        std::optional<std::optional<QByteArray>> body;
        try {
            auto encode = [records, begin, end] {
                return SessionImportPayload::join(
                    std::span<const EncodedSession>(records->data() + begin, end - begin));
            };
            QFuture<std::optional<QByteArray>> future = QtConcurrent::run(std::move(encode));
            body = co_await awaitWorker(std::move(future), encodeTimeout);
        } catch (...) {
            body.reset();
        }
        if (!self) {
            co_return false;
        }
        if (!body || !*body) {
            log(QStringLiteral("[ClaudeScanner] Failed to encode payload"));
            failed = true;
            continue;
        }
        if (self->stops_ != stopsAtStart) {
            co_return false; // stopped (signed out, say): the rest stays unsent
        }

        const IngestReply reply = co_await self->ingest_.post(uploadPath, apiKey, std::move(**body));
        if (!self) {
            co_return false;
        }
        switch (reply.outcome) {
        case IngestReply::Outcome::notSent:
            failed = true; // the URL did not form
            break;
        case IngestReply::Outcome::noReply:
            log(QStringLiteral("[ClaudeScanner] Upload failed: ") + reply.errorText);
            failed = true;
            break;
        case IngestReply::Outcome::replied:
            if (reply.isSuccess()) {
                const nlohmann::json json = nlohmann::json::parse(reply.body.begin(), reply.body.end(), nullptr, false);
                QString line = QStringLiteral("[ClaudeScanner] Uploaded batch — HTTP %1").arg(reply.status);
                if (json.is_object()) {
                    line += QStringLiteral(", imported=%1").arg(importedSessions(json));
                }
                log(line);
            } else {
                log(QStringLiteral("[ClaudeScanner] Upload refused — HTTP %1 ").arg(reply.status) +
                    refusalText(reply.body));
                failed = true;
            }
            break;
        }
    }
    co_return !failed;
}

} // namespace tarnwick

#include "moc_ClaudeSessionScanner.cpp"
