/*
 * Follows the .jsonl session logs below its roots and turns what is appended to them into activity
 * signals. start() lists the logs on a worker, hands over the last lines of the recent ones and
 * only then opens the file watch. From there a change puts its path into pending_, readPending()
 * has a worker read and parse the new lines, and applyLine() decides what is announced and when.
 * Workers get and return plain values; the maps belong to the object's own thread. stop() raises
 * generation_, and a coroutine that finds it changed after a suspension or a callback leaves
 * without touching anything more.
 */
#include "usage/LiveActivityWatcher.h"

#include "platform/Clock.h"
#include "platform/FileWatcher.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "service/DebugLog.h"
#include "usage/WorkerTask.h"

#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace tarnwick {

namespace {

// One day, used twice: it decides which logs count as recent when watching starts, and when
// forgetUnchangedLogs() lets a quiet log go.
constexpr qint64 recentSeconds = 86'400;
constexpr std::chrono::milliseconds streamLatency{250};
// The sweep is hourly, so a log can stay in files_ for up to about an hour past its day.
constexpr std::chrono::milliseconds forgetInterval{60 * 60 * 1000};
// How often the held replies are looked at, against the clock, for those that have waited long enough.
constexpr std::chrono::milliseconds settleCheckInterval{5'000};
// Listing the roots and reading logs are quick; these only keep a stuck disk from holding the watcher.
constexpr std::chrono::milliseconds primeTimeout{5 * 60'000};
constexpr std::chrono::milliseconds readTimeout{60'000};
// The most bytes one read takes from a log; the rest is read in the next batch.
constexpr qint64 readChunk = 32 * 1024 * 1024;
// The recent logs whose primed tails are read at once (and held until handed over).
constexpr qsizetype primeBatch = 8;

// Each of these ends in "_call", which the byte search at the top of codexEventKind() relies on; a
// type with another ending would also need that search widened.
const QStringList codexCallTypes = {QStringLiteral("function_call"), QStringLiteral("custom_tool_call"),
                                    QStringLiteral("local_shell_call")};
// One list for both sources: factsOf() looks up the tool names of Claude replies in it,
// codexEventKind() those of Codex calls.
const QStringList editToolNames = {QStringLiteral("Edit"), QStringLiteral("MultiEdit"), QStringLiteral("Write"),
                                   QStringLiteral("NotebookEdit"), QStringLiteral("apply_patch")};

void log(const QString &line) {
    DebugLog::shared().log(line);
}

// The type is tested before get_ref, which would throw on a number or null; such a member simply
// does not match.
bool isText(const nlohmann::json &object, const char *key, const char *value) {
    const auto member = object.find(key);
    return member != object.end() && member->is_string() && member->get_ref<const std::string &>() == value;
}

// The pointer leads into the parsed document and is good only as long as that document lives.
const nlohmann::json *objectMember(const nlohmann::json &object, const char *key) {
    const auto member = object.find(key);
    return member != object.end() && member->is_object() ? &*member : nullptr;
}

std::optional<QString> textMember(const nlohmann::json &object, const char *key) {
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(member->get<std::string>());
}

// A member as a whole number, or 0 when it is missing or not one.
qint64 integerMember(const nlohmann::json &object, const char *key) {
    const auto member = object.find(key);
    if (member == object.end()) {
        return 0;
    }
    // Asked first, because is_number_integer() is true for unsigned numbers too. A value above the
    // qint64 range is capped instead of turning negative.
    if (member->is_number_unsigned()) {
        return static_cast<qint64>(
            std::min<std::uint64_t>(member->get<std::uint64_t>(), std::numeric_limits<qint64>::max()));
    }
    if (member->is_number_integer()) {
        return member->get<std::int64_t>();
    }
    // A whole number written as a float counts: 1200.0 gives 1200, while 12.5 gives 0. The bound
    // lies below 2^63 (about 9.22e18), so the cast stays in range.
    if (member->is_number_float()) {
        const double value = member->get<double>();
        if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.0e18) {
            return static_cast<qint64>(value);
        }
    }
    return 0;
}

// A sum can overflow only when both numbers have the same sign, so the sign of `b` alone tells
// which end to stop at.
qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    return sum;
}

// Parsing with exceptions off: malformed text comes back as a discarded value, and a line that is
// valid JSON but no object is refused the same way.
std::optional<nlohmann::json> parseObject(QByteArrayView line) {
    nlohmann::json parsed = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

// What a worker reads of one log.
struct ReadJob {
    QString path;
    // Where the last read stopped. It stays 0 for a log that is neither followed nor known as old,
    // which is therefore read from its first byte.
    quint64 offset = 0;
    bool fromEnd = false; // an old log first met: take its end as the offset, read nothing
};

struct ReadResult {
    QString path;
    // While false, readPending() leaves the log's stored offset as it was.
    bool opened = false;
    quint64 offset = 0;
    bool more = false; // bytes beyond this read's chunk are waiting
    QList<QByteArray> lines;
    // Worked out on the worker together with `lines`, one entry per line in the same order, so
    // that JSON parsing does not hold up the event loop.
    QList<LiveActivityWatcher::LineFacts> facts;
};

// Reads the complete lines appended to a log since `offset` (at most readChunk bytes of them).
ReadResult readNewLines(const ReadJob &job) {
    ReadResult result;
    result.path = job.path;
    result.offset = job.offset;
    // Non-blocking, so that a FIFO in a log's place never holds the worker; only a regular file is read.
    using platform::RegularFile;
    // With fromEnd no bytes are asked for, as only the size is needed.
    RegularFile::Result part =
        RegularFile::readPart(job.path, job.fromEnd ? 0 : std::int64_t(job.offset), job.fromEnd ? 0 : readChunk);
    if (part.state != RegularFile::State::readable) {
        return result;
    }
    result.opened = true;
    quint64 end = part.size > 0 ? static_cast<quint64>(part.size) : 0;
    if (job.fromEnd) {
        result.offset = end;
        return result;
    }
    // With 5,000 bytes read before and a size of 1,200 now, the old offset means nothing in the
    // new content.
    if (end < result.offset) {
        result.offset = 0; // cut or replaced: read it again from the start
        if (end == 0) {
            return result;
        }
        // The first read was made at the old offset, so its bytes are of no use here. Should this
        // one fail, the result still carries offset 0 and the next change starts from the
        // beginning.
        part = RegularFile::readPart(job.path, 0, readChunk);
        if (part.state != RegularFile::State::readable) {
            return result;
        }
        end = part.size > 0 ? static_cast<quint64>(part.size) : 0;
    }
    const QByteArray &bytes = part.bytes;
    if (bytes.isEmpty()) {
        return result;
    }
    // Bytes after the last newline are not consumed: the offset stays at the start of that
    // unfinished line, and the next read gets it whole.
    LiveActivityWatcher::SplitLines split = LiveActivityWatcher::splitCompleteLines(bytes);
    qsizetype consumed = split.consumed;
    if (consumed == 0 && bytes.size() == readChunk) {
        // One line longer than a whole chunk: skip it rather than wait for it forever.
        consumed = bytes.size();
    }
    result.offset += static_cast<quint64>(consumed);
    // An unfinished last line also leaves the offset short of the end, so that alone must not ask
    // for another read, or readPending() would spin on it. Only a chunk that came back full means
    // more is waiting.
    result.more = result.offset < end && consumed > 0 && bytes.size() == readChunk;
    result.facts.reserve(split.lines.size());
    for (const QByteArray &line : std::as_const(split.lines)) {
        result.facts.append(LiveActivityWatcher::factsOf(line));
    }
    result.lines = std::move(split.lines);
    return result;
}

// Gives one result per job, in job order, also for logs that could not be opened.
QList<ReadResult> readLogs(const QList<ReadJob> &jobs) {
    QList<ReadResult> results;
    results.reserve(jobs.size());
    for (const ReadJob &job : jobs) {
        results.append(readNewLines(job));
    }
    return results;
}

// A log found under a root when watching begins.
struct PrimedLog {
    QString path;
    bool recent = false;
    // Serves both as the end of the primed tail and as the offset from which the watch goes on, so
    // the two neither overlap nor leave a gap.
    quint64 size = 0;
    QDateTime modified;
    QList<QByteArray> lines; // the complete lines of its last primeTail bytes, when wanted
};

// The complete lines of the last `primeTail` bytes of the `size` a log had when it was listed (what came after
// is the watch's to read), the first left out when it may be the end of a line cut in two.
QList<QByteArray> primedTail(const QString &path, quint64 size, qint64 primeTail) {
    // With a size of 10,000 and a primeTail of 4,000 the read covers bytes 6,000 to 10,000; a log
    // no longer than primeTail is read from 0.
    const quint64 from = size > static_cast<quint64>(primeTail) ? size - static_cast<quint64>(primeTail) : 0;
    const platform::RegularFile::Result part =
        platform::RegularFile::readPart(path, std::int64_t(from), std::int64_t(size - from));
    if (part.state != platform::RegularFile::State::readable || part.bytes.isEmpty()) {
        return {};
    }
    QList<QByteArray> lines = LiveActivityWatcher::splitCompleteLines(part.bytes).lines;
    if (from > 0 && !lines.isEmpty()) {
        lines.removeFirst();
    }
    return lines;
}

// Old logs are returned as well, marked as not recent, because startWatching() has to remember
// their paths.
QList<PrimedLog> listLogs(const QStringList &roots, const QDateTime &cutOff) {
    QList<PrimedLog> logs;
    for (const QString &root : roots) {
        QDirIterator entries(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            const QFileInfo info = entries.fileInfo();
            if (info.suffix() != QLatin1String("jsonl")) {
                continue;
            }
            PrimedLog log;
            log.path = path;
            log.modified = info.lastModified().toUTC();
            if (!log.modified.isValid()) {
                continue; // read from its start when it next changes
            }
            log.size = info.size() > 0 ? static_cast<quint64>(info.size()) : 0;
            // Exactly at the cut-off counts as old, which agrees with the <= in
            // forgetUnchangedLogs().
            log.recent = log.modified > cutOff;
            logs.append(std::move(log));
        }
    }
    return logs;
}

} // namespace

// Either folder may be missing; start() passes over a root that is not a directory.
QStringList LiveActivityWatcher::defaultRoots() {
    return {platform::Paths::inHome(QStringLiteral(".claude/projects")),
            platform::Paths::inHome(QStringLiteral(".codex/sessions"))};
}

// Only sets the timers up. They run from the moment startWatching() has a working stream until
// stop().
LiveActivityWatcher::LiveActivityWatcher(QStringList roots, platform::Clock &clock, LinesAction onLines,
                                         qint64 primeTail, QObject *parent)
    : QObject(parent)
    , roots_(std::move(roots))
    , clock_(clock)
    , onLines_(std::move(onLines))
    , primeTail_(primeTail) {
    seenClaudeMessages_.capacity = seenMessagesCapacity;
    forgetTimer_.setInterval(forgetInterval);
    connect(&forgetTimer_, &QTimer::timeout, this, &LiveActivityWatcher::forgetUnchangedLogs);
    settleTimer_.setInterval(settleCheckInterval);
    connect(&settleTimer_, &QTimer::timeout, this, &LiveActivityWatcher::announceSettledReplies);
}

LiveActivityWatcher::~LiveActivityWatcher() = default;

// Still false while the logs are being listed and primed, since the stream is made after that.
bool LiveActivityWatcher::isWatching() const {
    return stream_ != nullptr;
}

// Empty for a log that is not followed, which includes the old ones that are known only through
// startAtEnd_.
std::optional<LiveActivityWatcher::LogTail> LiveActivityWatcher::tail(const QString &path) const {
    const auto found = files_.constFind(path);
    if (found == files_.cend()) {
        return std::nullopt;
    }
    return found->tail;
}

// Begins with stop(), so calling it again is a restart. The roots are checked here and not later:
// a folder created afterwards is picked up only by another start().
void LiveActivityWatcher::start() {
    stop();
    QStringList existing;
    for (const QString &root : roots_) {
        if (QFileInfo(root).isDir()) {
            // Listing and watching get the same absolute, cleaned text, as the path itself is the
            // key of the maps.
            existing.append(QDir::cleanPath(QFileInfo(root).absoluteFilePath()));
        }
    }
    // Nothing to watch: neither primed() nor watchingStarted() is emitted in this case.
    if (existing.isEmpty()) {
        return;
    }
    try {
        // Set before the call, because the coroutine runs inside it up to its first suspension.
        priming_ = true;
        startWatching(generation_, existing); // runs on by itself after its first suspension
    } catch (...) {
        // Reported inside; nothing may reach the event loop.
    }
}

// Ends the current run but keeps files_, startAtEnd_, the noted Codex kinds and the held replies.
// A reply held at this point can still be announced by the settle timer after the next start().
void LiveActivityWatcher::stop() {
    ++generation_;
    priming_ = false;
    if (stream_) {
        // Later: stop() may be reached from within one of the stream's own signals.
        stream_->disconnect(this);
        // stream_ is null from here on, so isWatching() is false at once although the object
        // itself goes later.
        stream_.release()->deleteLater();
    }
    forgetTimer_.stop();
    settleTimer_.stop();
    pending_.clear();
    // Has to be cleared here: a readPending() left over from the old generation returns without
    // touching the flag, and scheduleRead() would then refuse to read after a restart.
    reading_ = false;
}

// The order matters: offsets are recorded first, then tails are handed over, then primed() is
// emitted, and the watch opens last. Lines of the past thus reach onLines_ before any live ones.
// Parameters are values because they must outlive the suspensions.
QCoro::Task<void> LiveActivityWatcher::startWatching(quint64 generation, QStringList existingRoots) {
    QPointer<LiveActivityWatcher> self(this);
    const QDateTime cutOff = clock_.now().addSecs(-recentSeconds);
    const qint64 primeTail = onLines_ ? primeTail_ : 0;
    // Captures copies only, so the worker is unaffected if this object goes away in the meantime.
    auto work = [existingRoots, cutOff] { return listLogs(existingRoots, cutOff); };
    QFuture<QList<PrimedLog>> future = QtConcurrent::run(std::move(work));
    std::optional<QList<PrimedLog>> logs;
    try {
        logs = co_await awaitWorker(std::move(future), primeTimeout);
    } catch (...) {
        logs.reset();
    }
    if (!self || self->generation_ != generation) {
        co_return;
    }
    // An exception and a missing result end alike. primed() is emitted here too, so that whoever
    // waits for it is not left waiting, but no watch is opened.
    if (!logs) {
        log(QStringLiteral("Live activity: could not list the session logs in time"));
        self->priming_ = false;
        emit self->primed();
        co_return;
    }
    for (const PrimedLog &found : std::as_const(*logs)) {
        if (found.recent) {
            // Following begins at the listed size, so earlier text is not announced as new
            // activity. Whatever is appended while the tails are read lies beyond this offset and
            // comes with the log's next change.
            self->files_.insert(found.path, TrackedLog{LogTail{found.size}, found.modified});
            self->startAtEnd_.remove(found.path);
        } else if (!self->files_.contains(found.path)) {
            // Old logs cost no more than a remembered path. The first change to one only sets its
            // offset to its end, so its past is not read. One still in files_ from an earlier run
            // keeps its offset.
            self->startAtEnd_.insert(found.path);
        }
    }
    if (self->onLines_ && primeTail > 0) {
        // The tails are read a few logs at a time, so that a day of busy sessions (hundreds of recent logs) never
        // has all of them in memory at once; they are handed over one log per event-loop turn, in file order, so
        // that two hundred primed tails never make one long step.
        QList<PrimedLog> recent;
        for (const PrimedLog &found : std::as_const(*logs)) {
            if (found.recent && found.size > 0) {
                recent.append(found);
            }
        }
        // The full listing is dropped before the tails are loaded.
        logs.reset();
        bool first = true;
        // Twenty recent logs are read as batches of 8, 8 and 4.
        for (qsizetype begin = 0; begin < recent.size(); begin += primeBatch) {
            auto read = [batch = recent.mid(begin, primeBatch), primeTail]() mutable {
                for (PrimedLog &found : batch) {
                    found.lines = primedTail(found.path, found.size, primeTail);
                }
                return batch;
            };
            std::optional<QList<PrimedLog>> tails;
            try {
                tails = co_await awaitWorker(QtConcurrent::run(std::move(read)), readTimeout);
            } catch (...) {
                tails.reset();
            }
            if (!self || self->generation_ != generation) {
                co_return;
            }
            if (!tails) {
                log(QStringLiteral("Live activity: could not read the recent session logs in time"));
                // Leaves only the priming: the tails not yet handed over are skipped, and the
                // watch is still opened below.
                break;
            }
            for (const PrimedLog &found : std::as_const(*tails)) {
                if (found.lines.isEmpty()) {
                    continue;
                }
                // The very first log needs no pause, as waiting for its batch has just given the
                // event loop a turn.
                if (!first) {
                    co_await QCoro::sleepFor(std::chrono::milliseconds{0});
                    if (!self || self->generation_ != generation) {
                        co_return;
                    }
                }
                first = false;
                // Primed lines come with the log's modification time, live ones with none, which
                // lets the receiver tell them apart. The receiver may stop or delete the watcher,
                // hence the check that follows.
                self->onLines_(found.path, found.lines, found.modified);
                if (!self || self->generation_ != generation) {
                    co_return;
                }
            }
        }
    }
    // Cleared before the signal, so that a slot already sees priming as finished.
    self->priming_ = false;
    emit self->primed();
    if (!self || self->generation_ != generation) {
        co_return;
    }

    // Kept local until at least one root is watched; on failure it goes with this frame and
    // isWatching() stays false.
    auto stream = std::make_unique<platform::FileWatcher>();
    stream->setLatency(streamLatency);
    qsizetype watched = 0;
    if (stream->isValid()) {
        for (const QString &root : std::as_const(existingRoots)) {
            if (stream->addPath(root, true)) {
                ++watched;
            }
        }
    }
    if (watched == 0) {
        log(QStringLiteral("Live activity: could not watch session logs"));
        co_return;
    }
    // Taken before the move below empties `stream`; stream_ then owns the object it points to.
    platform::FileWatcher *raw = stream.get();
    connect(raw, &platform::FileWatcher::changed, self.data(), &LiveActivityWatcher::handleEvents);
    connect(raw, &platform::FileWatcher::overflowed, self.data(), [watcher = self.data()] {
        // Changes were lost: look at every log we follow again.
        watcher->handleEvents(watcher->files_.keys());
    });
    connect(raw, &platform::FileWatcher::watchLimitReached, self.data(),
            [](const QString &path) { log(QStringLiteral("Live activity: no inotify watch left for ") + path); });
    self->stream_ = std::move(stream);
    self->forgetTimer_.start();
    self->settleTimer_.start();
    // The timer's first tick is an hour away, while files_ may hold logs from an earlier run that
    // have since gone quiet. Done before the line below, so its count leaves them out.
    self->forgetUnchangedLogs();
    log(QStringLiteral("Live activity: watching %1 log folder(s), %2 recent log(s)")
            .arg(existingRoots.size())
            .arg(self->files_.size()));
    // With a scan still running the announcement waits for its end. The connection fires once, so
    // a later scan does not announce the start again.
    if (raw->isScanning()) {
        connect(raw, &platform::FileWatcher::scanFinished, self.data(), &LiveActivityWatcher::watchingStarted,
                Qt::SingleShotConnection);
    } else {
        emit self->watchingStarted();
    }
}

// Every changed path is passed on through pathsChanged, but only logs are queued. Queuing the same
// log several times before a read leads to one read.
void LiveActivityWatcher::handleEvents(const QStringList &paths) {
    if (!stream_) {
        return;
    }
    emit pathsChanged(paths);
    for (const QString &path : paths) {
        if (path.endsWith(QLatin1String(".jsonl"))) {
            pending_.insert(path);
        }
    }
    scheduleRead();
}

// One reader at a time: two would start from the same offset and announce the same lines twice.
// Paths that arrive during a read are taken up by the loop in readPending().
void LiveActivityWatcher::scheduleRead() {
    if (reading_ || pending_.isEmpty()) {
        return;
    }
    reading_ = true;
    try {
        readPending(generation_);
    } catch (...) {
        reading_ = false;
    }
}

QCoro::Task<void> LiveActivityWatcher::readPending(quint64 generation) {
    QPointer<LiveActivityWatcher> self(this);
    while (self && self->generation_ == generation && !self->pending_.isEmpty()) {
        QList<ReadJob> jobs;
        jobs.reserve(self->pending_.size());
        for (const QString &path : std::as_const(self->pending_)) {
            // A followed log is read from its offset, an old one only has its end noted, and an
            // unknown one is new and read from 0.
            ReadJob job{path, 0, false};
            if (const auto found = self->files_.constFind(path); found != self->files_.cend()) {
                job.offset = found->tail.offset;
            } else if (self->startAtEnd_.contains(path)) {
                job.fromEnd = true;
            }
            jobs.append(std::move(job));
        }
        // Emptied before the suspension, so that changes reported during the read form the next
        // batch instead of being wiped out.
        self->pending_.clear();
        auto work = [jobs] { return readLogs(jobs); };
        QFuture<QList<ReadResult>> future = QtConcurrent::run(std::move(work));
        std::optional<QList<ReadResult>> results;
        try {
            results = co_await awaitWorker(std::move(future), readTimeout);
        } catch (...) {
            results.reset();
        }
        if (!self || self->generation_ != generation) {
            co_return;
        }
        // No offset has moved and nothing was announced, so a retry gets the same bytes. It
        // returns rather than loops: the paths wait for the next change that triggers a read.
        if (!results) {
            log(QStringLiteral("Live activity: session logs could not be read in time"));
            for (const ReadJob &job : std::as_const(jobs)) {
                self->pending_.insert(job.path); // tried again with the next batch
            }
            self->reading_ = false;
            co_return;
        }
        const QDateTime now = self->clock_.now();
        for (const ReadResult &result : std::as_const(*results)) {
            if (!result.opened) {
                continue;
            }
            // Stored before the lines are handed out, so a callback that ends the run halfway
            // leaves the offset already past them. The time is when the change was seen, not the
            // file's own.
            self->files_.insert(result.path, TrackedLog{LogTail{result.offset}, now});
            self->startAtEnd_.remove(result.path);
            // Puts the log back into the set, which keeps the loop going until its backlog is
            // read.
            if (result.more) {
                self->pending_.insert(result.path);
            }
            if (result.lines.isEmpty()) {
                continue;
            }
            if (self->onLines_) {
                self->onLines_(result.path, result.lines, std::nullopt);
                if (!self || self->generation_ != generation) {
                    co_return;
                }
            }
            for (const LineFacts &facts : result.facts) {
                if (!self->applyLine(result.path, facts, generation)) {
                    co_return;
                }
            }
            // The end of a read is no end of a reply: its next block (an edit, say) may be in the next read. It is
            // over by its stop reason, the next reply's line or the quiet time (announceSettledReplies).
        }
    }
    // Only the run still in force may clear the flag; after a stop() it can already belong to a
    // newer reader.
    if (self && self->generation_ == generation) {
        self->reading_ = false;
    }
}

// Answers false when a slot has stopped, restarted or deleted the watcher, and the caller must
// then leave at once. Codex logs its calls apart from the token count, so the kind is noted per
// log and used by the next count. Claude lines carry both, but one reply can span several lines
// and is held until it is over.
bool LiveActivityWatcher::applyLine(const QString &path, const LineFacts &facts, quint64 generation) {
    if (facts.codexKind) {
        const auto waiting = codexKinds_.constFind(path);
        // An edit is not overwritten: after a shell call, an apply_patch and another shell call,
        // the next token count is announced as an edit.
        if (waiting == codexKinds_.cend() || *waiting != ActivityEvent::Kind::edit) {
            codexKinds_.insert(path, *facts.codexKind);
        }
        return true;
    }
    if (!facts.event) {
        return true;
    }
    ActivityEvent event = *facts.event;
    if (event.source == ActivityEvent::Source::claude) {
        if (const auto held = heldReplies_.find(path); held != heldReplies_.end()) {
            if (facts.messageId && *facts.messageId == held->messageId) {
                // Another block of the reply: its kind counts too, and its usage is the reply's as it stands now.
                held->event.kind = std::max(held->event.kind, event.kind);
                // Replaced and not added: lines of one reply with 900 and then 950 tokens make
                // 950, not 1,850.
                held->event.tokens = event.tokens;
                held->lastLine = clock_.now();
                // No later block can raise an edit any further, so there is nothing left to wait
                // for.
                if (facts.replyOver || held->event.kind == ActivityEvent::Kind::edit) {
                    return announceHeld(path, generation);
                }
                return true;
            }
            if (!announceHeld(path, generation)) {
                return false; // a line of another reply: the one held is over
            }
        }
        // The id is recorded when the reply is first met, held or not. A block that arrives after
        // its reply was announced is therefore dropped here.
        if (facts.messageId && !seenClaudeMessages_.insert(*facts.messageId)) {
            return true; // each message counts once, however many lines carry it
        }
        // Without an id later blocks could not be matched to the reply, so it goes out straight
        // away, as do finished replies and edits.
        if (facts.messageId && !facts.replyOver && event.kind != ActivityEvent::Kind::edit) {
            heldReplies_.insert(path, HeldReply{event, *facts.messageId, clock_.now()});
            return true; // more of its blocks may come
        }
    } else {
        // With no call noted since the last count it was a plain answer. Removing the entry lets
        // the next count start afresh.
        event.kind = codexKinds_.value(path, ActivityEvent::Kind::answer);
        codexKinds_.remove(path);
    }
    QPointer<LiveActivityWatcher> self(this);
    emit activity(event);
    return self && self->generation_ == generation;
}

// Answers true when nothing was held. The event is copied and its entry erased before the signal,
// since a slot may change the map or delete the watcher.
bool LiveActivityWatcher::announceHeld(const QString &path, quint64 generation) {
    const auto held = heldReplies_.find(path);
    if (held == heldReplies_.end()) {
        return true;
    }
    const ActivityEvent event = held->event;
    heldReplies_.erase(held);
    QPointer<LiveActivityWatcher> self(this);
    emit activity(event);
    return self && self->generation_ == generation;
}

// Covers replies whose end was not seen in the log. The quiet time runs from the last block,
// because applyLine() renews lastLine with each one.
void LiveActivityWatcher::announceSettledReplies() {
    const QDateTime settled = clock_.now().addSecs(-replySettleSeconds);
    const quint64 generation = generation_;
    // Collected first, as announceHeld() erases from the map this loop walks.
    QStringList paths;
    for (auto it = heldReplies_.cbegin(); it != heldReplies_.cend(); ++it) {
        if (it->lastLine <= settled) {
            paths.append(it.key());
        }
    }
    for (const QString &path : std::as_const(paths)) {
        if (!announceHeld(path, generation)) {
            return;
        }
    }
}

void LiveActivityWatcher::forgetUnchangedLogs() {
    const QDateTime cutOff = clock_.now().addSecs(-recentSeconds);
    for (auto it = files_.begin(); it != files_.end();) {
        if (it->lastChange.isValid() && it->lastChange <= cutOff) {
            // Back among the old logs: when it changes again its end becomes the new offset, and
            // lines from before that are not announced.
            startAtEnd_.insert(it.key());
            codexKinds_.remove(it.key());
            it = files_.erase(it);
        } else {
            ++it;
        }
    }
}

// Empty lines are consumed but not returned. "ab\n\ncd\nef" gives "ab" and "cd" with 7 bytes
// consumed, and "ef" waits for its newline.
LiveActivityWatcher::SplitLines LiveActivityWatcher::splitCompleteLines(const QByteArray &bytes) {
    SplitLines split;
    qsizetype start = 0;
    for (qsizetype at = bytes.indexOf('\n'); at >= 0; at = bytes.indexOf('\n', start)) {
        if (at > start) {
            split.lines.append(bytes.mid(start, at - start));
        }
        start = at + 1;
    }
    split.consumed = start;
    return split;
}

std::optional<ActivityEvent::Kind> LiveActivityWatcher::codexEventKind(QByteArrayView line) {
    // A cheap search that spares most lines the JSON parse. The closing quote matters:
    // "function_call_output" does not match. Text that merely contains these bytes is turned away
    // by the checks below.
    if (!line.contains(QByteArrayView("_call\""))) {
        return std::nullopt;
    }
    const std::optional<nlohmann::json> object = parseObject(line);
    if (!object || !isText(*object, "type", "response_item")) {
        return std::nullopt;
    }
    const nlohmann::json *payload = objectMember(*object, "payload");
    if (payload == nullptr) {
        return std::nullopt;
    }
    const std::optional<QString> type = textMember(*payload, "type");
    if (!type || !codexCallTypes.contains(*type)) {
        return std::nullopt;
    }
    const std::optional<QString> name = textMember(*payload, "name");
    // A call without a name, or with one not in the list, counts as a tool.
    return name && editToolNames.contains(*name) ? ActivityEvent::Kind::edit : ActivityEvent::Kind::tool;
}

// A line gives either a Codex call kind or an event, or nothing. The search for "usage" lets both
// formats through, since it is also part of Codex's "last_token_usage"; other lines are not parsed
// a second time.
LiveActivityWatcher::LineFacts LiveActivityWatcher::factsOf(QByteArrayView line) {
    LineFacts facts;
    facts.codexKind = codexEventKind(line);
    if (facts.codexKind || !line.contains(QByteArrayView("usage"))) {
        return facts;
    }
    const std::optional<nlohmann::json> object = parseObject(line);
    if (!object) {
        return facts;
    }
    if (isText(*object, "type", "assistant")) {
        // Claude Code's own answer to a failed request is no reply, and a forked session's copy of its parent's
        // reply was announced as the parent's.
        const auto error = object->find("isApiErrorMessage");
        const std::optional<QString> session = textMember(*object, "sessionId");
        const std::optional<QString> requestSession = textMember(*object, "requestSessionId");
        const nlohmann::json *message = objectMember(*object, "message");
        // The session ids are compared only when both are present; a line with just one of them
        // passes.
        if ((error != object->end() && error->is_boolean() && error->get<bool>()) ||
            (message != nullptr && isText(*message, "model", "<synthetic>")) ||
            (requestSession && session && *requestSession != *session)) {
            return facts;
        }
        const nlohmann::json *usage = message != nullptr ? objectMember(*message, "usage") : nullptr;
        if (usage != nullptr) {
            facts.messageId = textMember(*message, "id");
            const std::optional<QString> stopReason = textMember(*message, "stop_reason");
            // "end_turn" closes the reply, but "tool_use" does not: further tool blocks may follow
            // under the same id, and one of them may be an edit. A missing or null reason leaves
            // it open too.
            facts.replyOver = stopReason && *stopReason != QLatin1String("tool_use");
            ActivityEvent event;
            event.source = ActivityEvent::Source::claude;
            event.tokens = saturatingAdd(integerMember(*usage, "input_tokens"), integerMember(*usage, "output_tokens"));
            bool anyTool = false;
            bool anyEdit = false;
            const auto content = message->find("content");
            if (content != message->end() && content->is_array()) {
                for (const nlohmann::json &item : *content) {
                    if (!item.is_object() || !isText(item, "type", "tool_use")) {
                        continue;
                    }
                    const std::optional<QString> name = textMember(item, "name");
                    if (name) {
                        anyTool = true;
                        anyEdit = anyEdit || editToolNames.contains(*name);
                    }
                }
            }
            // The strongest block decides: one edit among several tools makes the whole line an
            // edit.
            event.kind = anyEdit ? ActivityEvent::Kind::edit
                                 : (anyTool ? ActivityEvent::Kind::tool : ActivityEvent::Kind::answer);
            facts.event = event;
            return facts;
        }
    }
    if (isText(*object, "type", "event_msg")) {
        const nlohmann::json *payload = objectMember(*object, "payload");
        if (payload == nullptr || !isText(*payload, "type", "token_count")) {
            return facts;
        }
        const nlohmann::json *info = objectMember(*payload, "info");
        // The usage of the latest request and not a running total, so events can be counted one by
        // one without subtracting.
        const nlohmann::json *last = info != nullptr ? objectMember(*info, "last_token_usage") : nullptr;
        if (last == nullptr) {
            return facts;
        }
        const qint64 input = integerMember(*last, "input_tokens");
        const qint64 cached = integerMember(*last, "cached_input_tokens");
        const qint64 output = integerMember(*last, "output_tokens");
        // Cached input is left out: 12,000 in, 9,000 of it cached, and 400 out make 3,400 tokens.
        // Should cached exceed input, the input part is 0 and only the output counts.
        qint64 uncached = 0;
        if (__builtin_sub_overflow(input, cached, &uncached)) {
            // Overflow with a positive `cached` means a result far below zero, hence 0; with a
            // negative one it went past the top.
            uncached = cached > 0 ? 0 : std::numeric_limits<qint64>::max();
        }
        // The kind here is only a default, which applyLine() replaces with the one noted for the
        // log.
        facts.event = ActivityEvent{saturatingAdd(std::max<qint64>(0, uncached), output), ActivityEvent::Source::codex,
                                    ActivityEvent::Kind::answer};
    }
    return facts;
}

} // namespace tarnwick

#include "moc_LiveActivityWatcher.cpp"
