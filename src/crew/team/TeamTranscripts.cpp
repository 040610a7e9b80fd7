/*
 * Measures what each agent's subagent runs used and turns it into the crew's snapshot. scan reads
 * the crew, hands its names to runs and sorts the members by the result. runs walks the projects
 * on several threads to collect candidate runs, then reads their transcripts one after another on
 * the calling thread, and last finds the project of each agent's newest run. The cache is shared
 * by all of these steps: its methods take its lock and pass whole entries by value, and an entry
 * holds only while the file's modification time and size are unchanged.
 */
#include "crew/team/TeamScanner.h"

#include "platform/RegularFile.h"
#include "saver/InternetDateTime.h"
#include "usage/ClaudeJSONLParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace {

// Searched as raw bytes to spare the parser the lines without it; a line that holds it may still
// yield no usage fact.
constexpr std::string_view kUsageWord = "\"usage\"";

// The transcript's counts are as another program wrote them: a negative one counts as none, and a sum past the
// 64-bit range stays at its end instead of wrapping round.
std::int64_t tokenSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // Two numbers can overflow only when they have the same sign, so the sign of `b` tells
        // which end was passed.
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

// Lets the reply map be searched with a string_view. Both `is_transparent` here and
// `std::equal_to<>` in the map are needed for that; stored ids and looked-up views go through the
// same hash, so equal text meets in the same bucket.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
// Upper bound on what folder() reads of a transcript. A first line longer than this arrives cut
// off, does not parse as JSON and leads to the fallback name.
constexpr qint64 kWorkingFolderBytes = 65536;
// Smallest advance between two progress reports, which keeps them to some fifty however many
// transcripts there are.
constexpr double kProgressStep = 0.02;

// A file mapped read-only for the length of one reading. Opened non-blocking, so that a FIFO in a transcript's
// place never holds the scan; only a regular file is mapped.
class MappedFile {
public:
    // Failure is told through ok(), not by an exception. An object that failed after the open
    // still holds its descriptor until the destructor closes it.
    explicit MappedFile(const QString &path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) {
            return;
        }
        struct stat info {};
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            return;
        }
        size_ = static_cast<std::size_t>(info.st_size);
        // mmap refuses a length of 0, so an empty file counts as read, without a mapping, and
        // bytes() gives an empty view.
        if (size_ == 0) {
            ok_ = true;
            return;
        }
        void *mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (mapped == MAP_FAILED) {
            size_ = 0;
            return;
        }
        data_ = static_cast<const char *>(mapped);
        ok_ = true;
    }
    ~MappedFile() {
        // The two resources are released separately, since an empty or refused file has a
        // descriptor but no mapping.
        if (data_ != nullptr) {
            ::munmap(const_cast<char *>(data_), size_);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would unmap and close the same resources a second time.
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    bool ok() const { return ok_; }
    // The view points into the mapping and must not be used after this object is gone.
    std::string_view bytes() const { return data_ == nullptr ? std::string_view{} : std::string_view(data_, size_); }

private:
    int fd_ = -1;
    const char *data_ = nullptr;
    std::size_t size_ = 0;
    bool ok_ = false;
};

// Calls `each` with every non-empty line of `bytes` (split at line feeds).
template <typename Each> void forEachLine(std::string_view bytes, Each &&each) {
    const char *cursor = bytes.data();
    const char *end = cursor + bytes.size();
    while (cursor < end) {
        const auto *feed = static_cast<const char *>(std::memchr(cursor, '\n', static_cast<std::size_t>(end - cursor)));
        // Without a further feed the rest is an unterminated last line, which is handed over too:
        // "a\n\nb" gives "a" and "b".
        const char *lineEnd = feed == nullptr ? end : feed;
        if (lineEnd > cursor) {
            each(std::string_view(cursor, static_cast<std::size_t>(lineEnd - cursor)));
        }
        cursor = lineEnd + 1;
    }
}

std::optional<QDateTime> lineTime(const std::optional<std::string_view> &text) {
    if (!text) {
        return std::nullopt;
    }
    return InternetDateTime::parse(QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())),
                                   InternetDateTime::Fraction::optional);
}

// Calls `each` with the path and name of every file under `folder` and the open folder that holds it (for
// lookups relative to it), hidden entries (and what they hold) skipped; a folder that cannot be opened gives
// nothing.
template <typename Each> void walkFiles(const QByteArray &folder, Each &&each) {
    DIR *dir = ::opendir(folder.constData());
    if (dir == nullptr) {
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.empty() || name.front() == '.') {
            continue;
        }
        const QByteArray path = folder + '/' + QByteArray(name.data(), static_cast<qsizetype>(name.size()));
        unsigned char type = entry->d_type;
        // Some file systems do not report a type, and a link's own type says nothing about its
        // target. Both are settled with stat, which follows links; a link to nothing is skipped.
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat info {};
            if (::stat(path.constData(), &info) != 0) {
                continue;
            }
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            walkFiles(path, each);
        } else if (type == DT_REG) {
            // The descriptor belongs to `dir` and is valid only during this call, because the
            // folder is closed after the loop.
            each(path, name, ::dirfd(dir));
        }
    }
    ::closedir(dir);
}

// The names in a folder, of every kind (an entry that is no folder simply lists nothing); hidden ones are left out.
std::vector<QByteArray> entryNames(const QByteArray &folder) {
    std::vector<QByteArray> names;
    DIR *dir = ::opendir(folder.constData());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.empty() || name.front() == '.') {
            continue;
        }
        names.emplace_back(name.data(), static_cast<qsizetype>(name.size()));
    }
    ::closedir(dir);
    return names;
}

// One transcript that passed the filters of the walk. Its time and size come from the stat made
// there and are later compared with the cache entry, so the file is not looked up again.
struct Run {
    TeamScanner::Agent agent;
    QString transcript;
    QDateTime modified;
    // Also the weight of this run in the progress fraction.
    std::int64_t size = 0;
    // The project's folder name below the projects folder, not a path; folder() falls back to it.
    QString folder;
};

} // namespace

// Hands out a copy, so the caller can go on using it after the lock is released, even when another
// thread replaces the entry.
std::optional<TeamScanner::Cache::Entry> TeamScanner::Cache::lookup(const QString &path) const {
    const std::lock_guard<std::mutex> held(lock_);
    const auto found = entries_.find(path);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    return found.value();
}

void TeamScanner::Cache::store(const QString &path, Entry entry) {
    const std::lock_guard<std::mutex> held(lock_);
    entries_[path] = std::move(entry);
}

// Counts the transcript entries only; the remembered descriptions are held in a map of their own.
std::size_t TeamScanner::Cache::count() const {
    const std::lock_guard<std::mutex> held(lock_);
    return std::size_t(entries_.size());
}

std::optional<TeamScanner::Cache::Meta> TeamScanner::Cache::lookupMeta(const QString &path) const {
    const std::lock_guard<std::mutex> held(lock_);
    const auto found = metas_.find(path);
    if (found == metas_.end()) {
        return std::nullopt;
    }
    return found.value();
}

// Descriptions share the lock with the transcript entries, so walking threads can store them at
// the same time.
void TeamScanner::Cache::storeMeta(const QString &path, Meta meta) {
    const std::lock_guard<std::mutex> held(lock_);
    metas_[path] = std::move(meta);
}

// `home` is the folder that holds "projects"; its parent is taken as the user's home folder.
TeamSnapshot TeamScanner::scan(const QString &home, const QDateTime &now, Cache *cache, const Progress &progress) {
    QList<TeamMember> members = readCrew(home);
    QSet<QString> names;
    for (const TeamMember &member : members) {
        names.insert(member.name);
    }
    // cleanPath drops a trailing slash first, because absolutePath would otherwise give the folder
    // itself: "/home/al/.claude/" has to give "/home/al".
    const QString userHome = QFileInfo(QDir::cleanPath(home)).absolutePath();
    const QMap<QString, AgentUsage> usage =
        runs(home + QStringLiteral("/projects"), now, names, cache, progress, Worktree::otherToolRoots(userHome));
    for (TeamMember &member : members) {
        // A member without a counted run gets a default AgentUsage, with zero counts and no last
        // run.
        member.usage = usage.value(member.name);
    }
    // Most tokens first. The name breaks ties, so members that all stand at 0 tokens come in name
    // order instead of an arbitrary one.
    std::sort(members.begin(), members.end(), [](const TeamMember &left, const TeamMember &right) {
        if (left.usage.tokens != right.usage.tokens) {
            return left.usage.tokens > right.usage.tokens;
        }
        return left.name < right.name;
    });
    return TeamSnapshot{now, members};
}

QMap<QString, AgentUsage> TeamScanner::runs(const QString &projects, const QDateTime &now,
                                            const std::optional<QSet<QString>> &names, Cache *cache,
                                            const Progress &progress, const Worktree::ToolRoots &toolRoots) {
    // Used twice: against a transcript's modification time during the walk, and against the time
    // of each usage line when it is read.
    const QDateTime windowStart = now.addSecs(-windowSeconds);
    QMap<QString, AgentUsage> result;
    // No set at all lets every agent type through, while an empty set lets none through and ends
    // here, before any progress is reported.
    if (names && names->isEmpty()) {
        return result;
    }
    if (!QFileInfo(projects).isDir() || !QDir(projects).isReadable()) {
        return result;
    }
    const QByteArray projectsPath = QFile::encodeName(projects);
    const std::vector<QByteArray> projectNames = entryNames(projectsPath);

    // Each project's sessions are walked on a thread of their own: a rescan that finds nothing new is all
    // directory reads and file lookups, which wait on the kernel one at a time otherwise.
    const auto walkProject = [&](const QByteArray &projectName) {
        QList<Run> runs;
        const QString project = QFile::decodeName(projectName);
        const QByteArray projectPath = projectsPath + '/' + projectName;
        for (const QByteArray &session : entryNames(projectPath)) {
            const QByteArray subagents = projectPath + '/' + session + "/subagents";
            walkFiles(subagents, [&](const QByteArray &metaPath, std::string_view name, int in) {
                // Descriptions lead the walk, so a transcript without one beside it is not
                // counted. The suffix has 10 characters: "a.meta.json" leads to "a.jsonl".
                if (!name.ends_with(".meta.json")) {
                    return;
                }
                const QByteArray transcript = metaPath.left(metaPath.size() - 10) + ".jsonl";
                // Looked up beside the description, not along the whole path again.
                const std::string transcriptName = std::string(name.substr(0, name.size() - 10)) + ".jsonl";
                struct stat info {};
                if (::fstatat(in, transcriptName.c_str(), &info, 0) != 0) {
                    return;
                }
                // Cut to whole milliseconds, which is what QDateTime holds. Cache entries store
                // the same cut value, so their comparison for equality works.
                const qint64 msecs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
                const QDateTime modified = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
                // Tested before the description is touched, so an old run costs a single lookup
                // and no parsing.
                if (modified < windowStart) {
                    return;
                }
                // This second lookup is for the description, whose own time and size decide
                // whether its cached agent still holds.
                struct stat described {};
                if (::fstatat(in, std::string(name).c_str(), &described, 0) != 0) {
                    return;
                }
                const std::optional<Agent> agent = cachedAgentType(QFile::decodeName(metaPath), described, cache);
                if (!agent || (names && !names->contains(agent->type))) {
                    return;
                }
                runs.append(Run{*agent, QFile::decodeName(transcript), modified,
                                std::max<std::int64_t>(info.st_size, 0), project});
            });
        }
        return runs;
    };
    // One slot per project. Each index is written by a single thread, so the slots need no lock,
    // and gathering them in index order makes the result independent of which thread ends first.
    std::vector<QList<Run>> perProject(projectNames.size());
    // hardware_concurrency may return 0, hence the lower bound of 1. With 3 projects on 16 cores
    // this gives 3 workers, of which 2 are new threads, since the calling thread works too.
    const std::size_t workers =
        std::min<std::size_t>({projectNames.size(), std::max(1u, std::thread::hardware_concurrency()), 8});
    if (workers <= 1) {
        for (std::size_t index = 0; index < projectNames.size(); ++index) {
            perProject[index] = walkProject(projectNames[index]);
        }
    } else {
        std::atomic<std::size_t> next = 0;
        const auto work = [&] {
            // The atomic increment gives every index to one thread only; a thread ends when its
            // index lies past the last project.
            for (std::size_t index = next++; index < projectNames.size(); index = next++) {
                perProject[index] = walkProject(projectNames[index]);
            }
        };
        std::vector<std::thread> threads;
        threads.reserve(workers - 1);
        for (std::size_t i = 1; i < workers; ++i) {
            threads.emplace_back(work);
        }
        work();
        // The threads refer to local variables and write into perProject, so all of them must have
        // ended before the slots are read.
        for (std::thread &thread : threads) {
            thread.join();
        }
    }
    QList<Run> found;
    for (QList<Run> &runs : perProject) {
        found.append(std::move(runs));
    }

    std::int64_t total = 0;
    for (const Run &run : found) {
        total += run.size;
    }
    // At least 1, so that the fraction is not divided by zero when every transcript found is
    // empty.
    total = std::max<std::int64_t>(total, 1);
    const auto report = [&progress](double fraction) {
        if (progress) {
            progress(fraction);
        }
    };
    report(0);
    if (found.isEmpty()) {
        report(1);
        return result;
    }

    std::int64_t processed = 0;
    double lastReported = 0;
    QMap<QString, const Run *> newest; // agent type -> its newest run, whose project is read once at the end
    for (const Run &run : found) {
        const TranscriptUsage read = usage(run.transcript, run.modified, run.size, windowStart, cache);
        // A run that counts no tokens inside the window is left out altogether: it raises no run
        // count and sets no last run.
        if (read.tokens > 0) {
            AgentUsage agent = result.value(run.agent.type);
            agent.runs += 1;
            agent.tokens += read.tokens;
            // Only a strictly later run takes over, so of two with equal times the first one found
            // stays.
            if (!agent.lastRun || run.modified > *agent.lastRun) {
                agent.lastRun = run.modified;
                // The pointer leads into `found`, which must not be changed from here on.
                newest.insert(run.agent.type, &run);
                // The model named in the transcript goes before the one in the description.
                agent.lastModel = read.model ? read.model : run.agent.model;
            }
            result.insert(run.agent.type, agent);
        }
        processed += run.size;
        const double fraction = static_cast<double>(processed) / static_cast<double>(total);
        // One report of the end: empty transcripts after it leave the fraction at 1.
        if ((fraction >= 1 && lastReported < 1) || fraction >= lastReported + kProgressStep) {
            // After a report at 0.5 the next one waits for about 0.52, but a move from 0.99 to 1
            // is reported despite the smaller step.
            report(std::min(fraction, 1.0));
            lastReported = fraction;
        }
    }
    // Only the newest run's working folder is read, and an unchanged transcript's is remembered with its entry.
    for (auto entry = newest.cbegin(); entry != newest.cend(); ++entry) {
        const Run &run = *entry.value();
        // A run gets into `newest` only after usage() has counted tokens for it, so with a cache
        // an entry normally exists. Its time and size are compared again because it is looked up
        // afresh.
        std::optional<Cache::Entry> cached = cache != nullptr ? cache->lookup(run.transcript) : std::nullopt;
        const bool current = cached && cached->modified == run.modified && cached->size == run.size;
        QString project;
        // The folder name is part of the test because the remembered project may have been derived
        // from it.
        if (current && cached->project && cached->projectFolder == run.folder) {
            project = *cached->project;
        } else {
            project = folder(run.transcript, run.folder, toolRoots);
            if (current) {
                cached->project = project;
                cached->projectFolder = run.folder;
                // Stores the whole copy back, so that the tokens, model and oldest time read
                // before are kept beside the project.
                cache->store(run.transcript, *cached);
            }
        }
        result[entry.key()].lastProject = project;
    }
    return result;
}

// For callers that have no stat result at hand; the walk in runs() already has one and goes to
// cachedAgentType directly.
std::optional<TeamScanner::Agent> TeamScanner::agentType(const QString &metaFile, Cache *cache) {
    if (cache == nullptr) {
        return agentType(metaFile);
    }
    struct stat info {};
    if (::stat(QFile::encodeName(metaFile).constData(), &info) != 0) {
        return std::nullopt;
    }
    return cachedAgentType(metaFile, info, cache);
}

std::optional<TeamScanner::Agent> TeamScanner::cachedAgentType(const QString &metaFile, const struct stat &info,
                                                               Cache *cache) {
    if (cache == nullptr) {
        return agentType(metaFile);
    }
    // A rescan reads no unchanged description: one stat in place of an open, a read and a parse.
    const std::int64_t modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    const std::int64_t size = info.st_size;
    if (const std::optional<Cache::Meta> known = cache->lookupMeta(metaFile);
        known && known->modifiedNanoseconds == modified && known->size == size) {
        return known->agent;
    }
    std::optional<Agent> agent = agentType(metaFile);
    // A description without a usable type is remembered too, as an empty agent, so it is not
    // parsed again until its time or size changes.
    cache->storeMeta(metaFile, Cache::Meta{modified, size, agent});
    return agent;
}

std::optional<TeamScanner::Agent> TeamScanner::agentType(const QString &metaFile) {
    const std::optional<QByteArray> bytes = platform::RegularFile::bytes(metaFile);
    if (!bytes) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    // Text that is not valid JSON gives a null document, which fails this test as well.
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue type = object.value(QStringLiteral("agentType"));
    if (!type.isString() || type.toString().isEmpty()) {
        return std::nullopt;
    }
    Agent agent{type.toString(), std::nullopt};
    // The model is optional: when it is missing or not a string, the agent is still valid.
    if (const QJsonValue model = object.value(QStringLiteral("model")); model.isString()) {
        agent.model = model.toString();
    }
    return agent;
}

TeamScanner::TranscriptUsage TeamScanner::usage(const QString &transcript, const QDateTime &modified, std::int64_t size,
                                                const QDateTime &windowStart, Cache *cache) {
    if (cache != nullptr) {
        if (const std::optional<Cache::Entry> entry = cache->lookup(transcript)) {
            // The window moves on between scans, so an unchanged file is not enough. If the oldest
            // timed usage line lay on Monday and the window now starts on Tuesday, the stored sum
            // includes tokens that no longer count, and the file is read again. An entry without
            // any timed line does not age.
            if (entry->modified == modified && entry->size == size &&
                (!entry->oldest || *entry->oldest >= windowStart)) {
                return {entry->tokens, entry->model};
            }
        }
    }
    Cache::Entry entry;
    entry.modified = modified;
    entry.size = size;
    {
        // The views handed out below point into this mapping, which ends with the block.
        // Everything kept in `entry` is therefore a copy.
        const MappedFile file(transcript);
        if (!file.ok()) {
            // A file that cannot be mapped counts as nothing and is not stored, so the next scan
            // tries it again.
            return {};
        }
        ClaudeJSONLParser::Context parser;
        // Message id -> the tokens counted for it; a reply's later lines look it up without a copy of the id.
        std::unordered_map<std::string, std::int64_t, TextHash, std::equal_to<>> replies;
        const std::string_view bytes = file.bytes();
        const char *end = bytes.data() + bytes.size();
        forEachLine(bytes, [&](std::string_view line) {
            if (line.find(kUsageWord) == std::string_view::npos) {
                return;
            }
            // The parser may read a little past the line: in place while the mapping has those bytes.
            const auto readable = static_cast<std::size_t>(end - line.data());
            const std::vector<ClaudeJSONLParser::LineView::Kind> &facts =
                readable >= line.size() + ClaudeJSONLParser::padding
                    ? parser.parseView(line.data(), line.size(), readable)
                    : parser.parseView(line);
            const ClaudeJSONLParser::LineView::AssistantUsage *lineUsage = nullptr;
            std::optional<std::string_view> timeText;
            bool copied = false;
            for (const ClaudeJSONLParser::LineView::Kind &fact : facts) {
                if (const auto *assistant = std::get_if<ClaudeJSONLParser::LineView::AssistantUsage>(&fact)) {
                    // Only the first usage fact of a line is used.
                    if (lineUsage == nullptr) {
                        lineUsage = assistant;
                    }
                } else if (const auto *metadata = std::get_if<ClaudeJSONLParser::LineView::Metadata>(&fact)) {
                    timeText = metadata->timestamp;
                    // A forked session's copy of its parent's reply: the parent's transcript counts it.
                    copied = metadata->requestSessionId && metadata->sessionId &&
                             *metadata->requestSessionId != *metadata->sessionId;
                }
            }
            // Copied replies leave here, before they can touch the oldest time, the sum or the
            // model.
            if (lineUsage == nullptr || copied) {
                return;
            }
            // A line without a readable time is counted: it cannot be held against the window, and
            // it leaves the oldest time alone.
            const std::optional<QDateTime> time = lineTime(timeText);
            if (time) {
                // Noted before the window test, so that lines left out of the sum still mark the
                // transcript as reaching back past the window's start.
                entry.oldest = entry.oldest ? std::min(*entry.oldest, *time) : *time;
                if (*time < windowStart) {
                    return;
                }
            }
            // A reply counts once, with its latest line's usage: Claude Code writes a line per content block, each
            // repeating the reply's usage as it stood then.
            const std::int64_t tokens =
                tokenSum(std::max<std::int64_t>(lineUsage->input, 0), std::max<std::int64_t>(lineUsage->output, 0));
            if (lineUsage->messageId) {
                auto found = replies.find(*lineUsage->messageId);
                if (found == replies.end()) {
                    // Starting at 0 lets the first line of a reply add all of its tokens.
                    found = replies.emplace(std::string(*lineUsage->messageId), 0).first;
                }
                std::int64_t &counted = found->second;
                // Adds only the change since the reply's previous line: lines with 100, 100 and
                // 140 tokens add 100, 0 and 40, which makes 140. A later line with less lowers the
                // sum. Both values are at least 0, so the subtraction cannot overflow.
                entry.tokens = tokenSum(entry.tokens, tokens - counted);
                counted = tokens;
            } else {
                // Without an id there is nothing to tell a repeat by, so each such line counts in
                // full.
                entry.tokens = tokenSum(entry.tokens, tokens);
            }
            // The last counted line that names a model decides it.
            if (lineUsage->model) {
                entry.model =
                    QString::fromUtf8(lineUsage->model->data(), static_cast<qsizetype>(lineUsage->model->size()));
            }
        });
    }
    // Taken before the entry is moved into the cache.
    const TranscriptUsage answer{entry.tokens, entry.model};
    if (cache != nullptr) {
        cache->store(transcript, std::move(entry));
    }
    return answer;
}

// Takes the project from the "cwd" of the transcript's first line; when that cannot be had, from
// the project's folder name.
QString TeamScanner::folder(const QString &transcript, const QString &projectFolderName,
                            const Worktree::ToolRoots &toolRoots) {
    const platform::RegularFile::Result read = platform::RegularFile::readPart(transcript, 0, kWorkingFolderBytes);
    if (read.state == platform::RegularFile::State::readable) {
        const QByteArray &head = read.bytes;
        std::optional<std::string_view> first;
        forEachLine(std::string_view(head.constData(), static_cast<std::size_t>(head.size())),
                    [&first](std::string_view line) {
                        if (!first) {
                            // forEachLine cannot be stopped early, so the lines after the first
                            // are simply passed over.
                            first = line;
                        }
                    });
        if (first) {
            const QJsonDocument document =
                QJsonDocument::fromJson(QByteArray(first->data(), static_cast<qsizetype>(first->size())));
            const QJsonValue cwd = document.object().value(QStringLiteral("cwd"));
            if (document.isObject() && cwd.isString() && !cwd.toString().isEmpty()) {
                return projectFolder(cwd.toString(), toolRoots);
            }
        }
    }
    // The fallback takes the last piece between dashes: "-home-al-my-app" gives "app". A name made
    // only of dashes has no pieces and is returned whole.
    const QStringList pieces = projectFolderName.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? projectFolderName : pieces.last();
}

QString TeamScanner::projectFolder(const QString &path, const Worktree::ToolRoots &toolRoots) {
    QString project = path;
    // The first marker found cuts the path: "/home/al/app/.claude/worktrees/x" becomes
    // "/home/al/app" and ends as "app".
    for (const QString &marker : {QStringLiteral("/.claude/worktrees/"), QStringLiteral("/.worktrees/")}) {
        if (const qsizetype at = path.indexOf(marker); at >= 0) {
            project = path.left(at);
            break;
        }
    }
    // Asked only when no marker has cut the path. If no repository root is found, the path itself
    // names the project.
    if (project == path && Worktree::toolName(path, toolRoots)) {
        if (const std::optional<QString> root = Worktree::repositoryRoot(path)) {
            project = *root;
        }
    }
    // Also removes a trailing slash, after which the last piece would be empty: "/home/al/app/"
    // has to give "app".
    const QString clean = QDir::cleanPath(project);
    // Nothing follows the root's slash, so the root is named by the slash itself.
    if (clean == QStringLiteral("/")) {
        return clean;
    }
    // In a path without a slash lastIndexOf gives -1, so the whole text is kept.
    return clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace tarnwick
