#include "usage/ClaudeCacheJournal.h"

#include "platform/FileDescriptor.h"
#include "platform/RegularFile.h"
#include "service/DecodingError.h"
#include "usage/ClaudeCacheJson.h"
#include "usage/ScannerCacheFile.h"

#include <QFile>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tarnwick {

namespace {

using OnDisk = ClaudeScannerCache::OnDisk;

std::string hex(std::uint64_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[std::size_t(i)] = digits[value & 15];
    return text;
}

std::string headerLine(std::uint64_t snapshotDigest) {
    return nlohmann::json{{"follows", hex(snapshotDigest)}, {"version", ClaudeScannerCache::currentVersion}}.dump() +
           "\n";
}

std::uint64_t digestOf(const std::string &path) {
    return std::hash<std::string>{}(path);
}

// What the files hold once every state is written.
std::map<QString, OnDisk::Written> writtenFiles(const ClaudeScannerCache::Files &files) {
    std::map<QString, OnDisk::Written> written;
    for (const auto &[path, state] : files)
        written.emplace_hint(written.end(), path, OnDisk::Written{OnDisk::Mark::of(state), OnDisk::Lists::of(state)});
    return written;
}

void markAll(ClaudeScannerCache &cache) {
    cache.onDisk.files.clear();
    cache.onDisk.files = writtenFiles(cache.files);
    cache.onDisk.worktreeProjects = cache.worktreeProjects;
}

// From this many logs on, a whole save encodes the states on several threads.
constexpr std::size_t encodedInRunsFrom = 64;
constexpr int maxEncodingThreads = 4;

// From this many logs on, a whole save works out what the files will hold on a thread of its own while the
// cache is encoded and written: both only read the states, and for a large cache both mostly wait on memory.
constexpr std::size_t markedBesideFrom = 32;

// The state as what it added to the one the files hold: its newest tool calls (and the one before them, which a
// failed result may have marked since), which run of the calls written before stays ahead of them, and its new
// modified paths, when the rest is provably what the files
// hold; nothing when it has to be written whole (a log read again from its start, lists that do not line up).
std::optional<ClaudeCacheJson::StateChange> changeOf(const ClaudeFileState &state, const OnDisk::Written &before) {
    const OnDisk::Mark &was = before.mark;
    if (state.sessionId != was.sessionId || state.countsEveryLine != was.countsEveryLine ||
        state.parsedBytes < was.parsedBytes || state.toolCallCount < was.toolCallCount)
        return std::nullopt;
    // The calls counted since are the newest ones; the older ones left are the newest of the list written, and the
    // last of them is written again.
    const std::uint64_t counted = std::uint64_t(state.toolCallCount) - std::uint64_t(was.toolCallCount);
    const std::size_t size = state.toolCalls.size();
    const std::size_t survivors = counted >= size ? 0 : size - std::size_t(counted);
    const std::size_t kept = survivors > 0 ? survivors - 1 : 0;
    const std::vector<std::uint64_t> &old = before.lists.toolCalls;
    if (survivors > old.size())
        return std::nullopt;
    const std::size_t from = old.size() - survivors;
    for (std::size_t i = 0; i < kept; ++i) {
        if (std::hash<ToolCallRecord>{}(state.toolCalls[i]) != old[from + i])
            return std::nullopt;
    }
    std::set<std::string, std::less<>> added;
    for (const std::string &path : state.filesModified) {
        if (!before.lists.filesModified.contains(digestOf(path)))
            added.insert(path);
    }
    if (before.lists.filesModified.size() + added.size() != state.filesModified.size())
        return std::nullopt;
    ClaudeCacheJson::StateChange change;
    ClaudeFileState &partial = change.state;
    partial = state;
    partial.toolCalls.erase(partial.toolCalls.begin(), partial.toolCalls.begin() + std::ptrdiff_t(kept));
    partial.filesModified = std::move(added);
    change.toolCallsFrom = std::int64_t(from);
    change.toolCallsKept = std::int64_t(kept);
    return change;
}

// Applies a change to the state it follows; false when there is none to follow.
bool applyChange(ClaudeScannerCache &cache, const QString &path, ClaudeCacheJson::StateChange change) {
    const auto base = cache.files.find(path);
    if (base == cache.files.end() || change.toolCallsFrom < 0 || change.toolCallsKept < 0 ||
        change.toolCallsKept > std::int64_t(base->second.toolCalls.size()) - change.toolCallsFrom)
        return false;
    ClaudeFileState &was = base->second;
    ClaudeFileState next = std::move(change.state);
    std::vector<ToolCallRecord> calls;
    calls.reserve(std::size_t(change.toolCallsKept) + next.toolCalls.size());
    const auto first = was.toolCalls.begin() + std::ptrdiff_t(change.toolCallsFrom);
    std::move(first, first + std::ptrdiff_t(change.toolCallsKept), std::back_inserter(calls));
    std::move(next.toolCalls.begin(), next.toolCalls.end(), std::back_inserter(calls));
    next.toolCalls = std::move(calls);
    next.filesModified.merge(was.filesModified);
    was = std::move(next);
    return true;
}

// Applies the journal's lines to a cache read from the whole-cache file; false when a line could not be read
// or the journal follows another file.
bool applyJournal(ClaudeScannerCache &cache, const QByteArray &journal, std::uint64_t snapshotDigest) {
    const std::string_view text(journal.constData(), std::size_t(journal.size()));
    std::size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            return false; // the end of a write cut short
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (first) {
            first = false;
            const nlohmann::json header = nlohmann::json::parse(line, nullptr, false);
            if (!header.is_object() || header.value("follows", std::string()) != hex(snapshotDigest) ||
                header.value("version", std::int64_t(0)) != ClaudeScannerCache::currentVersion)
                return false;
            continue;
        }
        ClaudeCacheJson::JournalEntry entry;
        try {
            entry = ClaudeCacheJson::decodeJournalEntry(line);
        } catch (const DecodingError &) {
            return false;
        }
        if (entry.version != ClaudeScannerCache::currentVersion)
            return false;
        cache.lastScanUnixMs = entry.lastScanUnixMs;
        for (auto &[path, state] : entry.files)
            cache.files.insert_or_assign(path, std::move(state));
        for (auto &[path, change] : entry.changes) {
            if (!applyChange(cache, path, std::move(change)))
                return false;
        }
        for (const QString &path : entry.removed)
            cache.files.erase(path);
        if (entry.worktreeProjects)
            cache.worktreeProjects = std::move(entry.worktreeProjects);
    }
    return true;
}

// Writes the whole cache and starts the journal over.
bool compact(ClaudeScannerCache &cache, const QString &cachePath, QString *failure) {
    OnDisk &disk = cache.onDisk;
    disk.known = false;
    disk.files.clear();
    std::map<QString, OnDisk::Written> written;
    ClaudeCacheJournal::Digest digest;
    std::int64_t size = 0;
    {
        // Joined when this block is left, whichever way.
        std::jthread marking;
        if (cache.files.size() >= markedBesideFrom)
            marking = std::jthread([&written, &files = std::as_const(cache.files)] { written = writtenFiles(files); });
        else
            written = writtenFiles(cache.files);
        // Encoded on a few cores and written part by part as the parts come: never the whole file in memory. More
        // than four encoding threads measured no faster (the writer's share, the write calls and the digest, is
        // then most of it), and on a busy machine each one more is a chance that the part the writer waits for
        // is the one whose thread is not running.
        const int threads = cache.files.size() >= encodedInRunsFrom
                                ? std::clamp(QThread::idealThreadCount(), 1, maxEncodingThreads)
                                : 1;
        const bool saved = ScannerCacheFile::writeParts(
            cachePath,
            [&](const ScannerCacheFile::Parts &sink) {
                ClaudeCacheJson::encode(
                    cache,
                    [&](std::string_view part) {
                        sink(part);
                        digest.add(part);
                        size += std::int64_t(part.size());
                    },
                    threads);
            },
            failure);
        if (!saved)
            return false;
    }
    // A journal left behind names the file before this one, so it would be passed over; it is removed all the
    // same, and when it cannot be, every save writes the whole cache.
    if (::unlink(QFile::encodeName(ClaudeCacheJournal::journalPath(cachePath)).constData()) != 0 && errno != ENOENT)
        return true;
    disk.snapshotDigest = digest.value();
    disk.snapshotSize = size;
    disk.journalSize = 0;
    disk.files = std::move(written);
    disk.worktreeProjects = cache.worktreeProjects;
    disk.known = true;
    return true;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC; // nothing taken and no reason given: the disk took no more
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

} // namespace

ClaudeScannerCache::OnDisk::Mark ClaudeScannerCache::OnDisk::Mark::of(const ClaudeFileState &state) {
    return {state.mtimeUnixMs,        state.size,          state.parsedBytes,     state.totalTokens(),
            state.lastUploadedTokens, state.toolCallCount, state.countsEveryLine, state.sessionId};
}

ClaudeScannerCache::OnDisk::Lists ClaudeScannerCache::OnDisk::Lists::of(const ClaudeFileState &state) {
    Lists lists;
    lists.toolCalls.reserve(state.toolCalls.size());
    for (const ToolCallRecord &call : state.toolCalls)
        lists.toolCalls.push_back(std::hash<ToolCallRecord>{}(call));
    lists.filesModified.reserve(state.filesModified.size());
    for (const std::string &path : state.filesModified)
        lists.filesModified.insert(digestOf(path));
    return lists;
}

QString ClaudeCacheJournal::journalPath(const QString &cachePath) {
    return cachePath + QStringLiteral(".journal");
}

std::uint64_t ClaudeCacheJournal::digest(std::string_view bytes) {
    Digest digest;
    digest.add(bytes);
    return digest.value();
}

namespace {

// FNV-1a over eight bytes at a time, then the bytes left one by one, then the length: cheap, and fixed across
// builds.
constexpr std::uint64_t digestPrime = 0x100000001b3ULL;

std::uint64_t mixWord(std::uint64_t hash, const void *bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, 8);
    hash = (hash ^ word) * digestPrime;
    return hash ^ (hash >> 29);
}

} // namespace

void ClaudeCacheJournal::Digest::add(std::string_view part) {
    size_ += part.size();
    std::size_t at = 0;
    if (carried_ > 0) {
        const std::size_t taken = std::min(part.size(), 8 - carried_);
        std::memcpy(carry_ + carried_, part.data(), taken);
        carried_ += taken;
        at = taken;
        if (carried_ < 8)
            return;
        hash_ = mixWord(hash_, carry_);
        carried_ = 0;
    }
    for (; at + 8 <= part.size(); at += 8)
        hash_ = mixWord(hash_, part.data() + at);
    carried_ = part.size() - at;
    std::memcpy(carry_, part.data() + at, carried_);
}

std::uint64_t ClaudeCacheJournal::Digest::value() const {
    std::uint64_t hash = hash_;
    for (std::size_t i = 0; i < carried_; ++i)
        hash = (hash ^ carry_[i]) * digestPrime;
    return (hash ^ size_) * digestPrime;
}

ClaudeScannerCache::Loaded ClaudeCacheJournal::read(const QString &cachePath) {
    const std::optional<QByteArray> bytes = ScannerCacheFile::read(cachePath);
    if (!bytes)
        return {};
    ClaudeScannerCache cache;
    try {
        cache = ClaudeScannerCache::decode(*bytes);
    } catch (const DecodingError &) {
        return {};
    }
    if (!cache.version || *cache.version < ClaudeScannerCache::currentVersion)
        return ClaudeScannerCache::load(bytes); // an older layout: started afresh and written back whole

    OnDisk &disk = cache.onDisk;
    disk.snapshotDigest = digest(std::string_view(bytes->constData(), std::size_t(bytes->size())));
    disk.snapshotSize = bytes->size();
    bool sound = true;
    if (const std::optional<QByteArray> journal = platform::RegularFile::bytes(journalPath(cachePath))) {
        sound = applyJournal(cache, *journal, disk.snapshotDigest);
        disk.journalSize = journal->size();
    }
    markAll(cache);
    disk.known = sound;
    return {std::move(cache), false};
}

bool ClaudeCacheJournal::save(ClaudeScannerCache &cache, const QString &cachePath, QString *failure) {
    OnDisk &disk = cache.onDisk;
    if (!disk.known)
        return compact(cache, cachePath, failure);

    std::vector<std::pair<QString, const ClaudeFileState *>> whole;
    std::vector<ClaudeCacheJson::StateChange> changeStates;
    std::vector<QString> changePaths;
    std::vector<std::pair<QString, OnDisk::Written>> written;
    for (const auto &[path, state] : cache.files) {
        OnDisk::Mark mark = OnDisk::Mark::of(state);
        const auto found = disk.files.find(path);
        if (found != disk.files.end() && found->second.mark == mark)
            continue;
        std::optional<ClaudeCacheJson::StateChange> change;
        if (found != disk.files.end())
            change = changeOf(state, found->second);
        if (change) {
            changeStates.push_back(std::move(*change));
            changePaths.push_back(path);
        } else {
            whole.emplace_back(path, &state);
        }
        written.emplace_back(path, OnDisk::Written{std::move(mark), OnDisk::Lists::of(state)});
    }
    std::vector<ClaudeCacheJson::ChangeOut> changes;
    changes.reserve(changeStates.size());
    for (std::size_t i = 0; i < changeStates.size(); ++i)
        changes.push_back(
            {changePaths[i], &changeStates[i].state, changeStates[i].toolCallsFrom, changeStates[i].toolCallsKept});
    std::vector<QString> removed;
    for (const auto &entry : disk.files) {
        if (!cache.files.contains(entry.first))
            removed.push_back(entry.first);
    }
    const bool worktreesChanged = cache.worktreeProjects != disk.worktreeProjects;
    if (written.empty() && removed.empty() && !worktreesChanged)
        return true; // nothing to write

    std::string line;
    try {
        line = ClaudeCacheJson::encodeJournalEntry(cache.lastScanUnixMs, whole, changes, removed,
                                                   worktreesChanged ? &cache.worktreeProjects : nullptr);
    } catch (const std::exception &error) {
        if (failure)
            *failure = QStringLiteral("The cache could not be encoded: ") + QString::fromUtf8(error.what());
        return false;
    }
    line += '\n';
    const bool fresh = disk.journalSize == 0;
    if (fresh)
        line.insert(0, headerLine(disk.snapshotDigest));
    if (disk.journalSize + std::int64_t(line.size()) > std::max(disk.snapshotSize, minimumJournalLimit))
        return compact(cache, cachePath, failure);

    const platform::FileDescriptor file(
        ::open(QFile::encodeName(journalPath(cachePath)).constData(),
               O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (fresh ? O_TRUNC : 0), 0600));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != disk.journalSize) {
        return compact(cache, cachePath, failure); // not the journal last written: start over from the whole cache
    }
    if (!writeAll(file.get(), line)) {
        const int error = errno;
        disk.known = false; // a part of the line may be there: the next save writes the whole cache
        if (failure)
            *failure = QStringLiteral("Could not write %1: %2")
                           .arg(journalPath(cachePath), QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    disk.journalSize += std::int64_t(line.size());
    for (auto &[path, entry] : written)
        disk.files.insert_or_assign(path, std::move(entry));
    for (const QString &path : removed)
        disk.files.erase(path);
    if (worktreesChanged)
        disk.worktreeProjects = cache.worktreeProjects;
    return true;
}

} // namespace tarnwick
