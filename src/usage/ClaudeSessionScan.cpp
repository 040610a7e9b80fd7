#include "usage/ClaudeSessionScan.h"

#include "usage/ClaudeProjectFolder.h"
#include "usage/HelperThreads.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace tarnwick {

namespace {

const QString logExtension = QStringLiteral(".jsonl");

struct Entry {
    QString name;
    bool isFolder = false;                                         // a folder itself, not a link to one
    bool leadsToFolder = false;                                    // a folder, or a link to one
    std::optional<ClaudeSessionFileReader::Attributes> attributes; // logs only
};

// One log to bring up to date. A parent log is read with its stem (its file name without ".jsonl") as the
// session filter and restarted when its state names another session; a subagent log (no stem) is read with no
// filter.
struct LogTask {
    QString path;
    std::optional<std::string> stem;                               // parent logs only
    std::optional<ClaudeSessionFileReader::Attributes> attributes; // read while listing
    ClaudeFileState state;                                         // in: the cached state; out: updated
    bool store = false; // out: the state was read and is to be stored in the cache
};

bool isLogName(const QString &name) {
    return name.size() > logExtension.size() && name.endsWith(logExtension);
}

// The entries of a folder with hidden ones left out, in name order, with the attributes of every log read
// ahead; nothing when the folder cannot be listed.
std::optional<std::vector<Entry>> listFolder(const QString &path) {
    DIR *folder = ::opendir(QFile::encodeName(path).constData());
    if (folder == nullptr)
        return std::nullopt;
    const int fd = ::dirfd(folder);
    std::vector<Entry> entries;
    while (const dirent *item = ::readdir(folder)) {
        if (item->d_name[0] == '.')
            continue;
        Entry entry;
        entry.name = QFile::decodeName(item->d_name);
        bool isFolder = item->d_type == DT_DIR;
        if (item->d_type == DT_UNKNOWN) {
            struct stat info {};
            isFolder = ::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        entry.isFolder = isFolder;
        entry.leadsToFolder = isFolder;
        if (item->d_type == DT_LNK) {
            struct stat info {};
            entry.leadsToFolder = ::fstatat(fd, item->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        if (isLogName(entry.name)) {
            struct stat info {};
            if (::fstatat(fd, item->d_name, &info, 0) == 0) {
                const __int128 nanoseconds = __int128(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
                entry.attributes = ClaudeSessionFileReader::Attributes{static_cast<std::int64_t>(nanoseconds / 1000000),
                                                                       static_cast<std::int64_t>(info.st_size)};
            }
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(folder);
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return entries;
}

QString stemOf(const QString &logName) {
    return logName.left(logName.size() - logExtension.size());
}

// Whether the task's log has to be read, after a parent log's state that names another session was restarted.
bool prepare(LogTask &task) {
    if (task.stem && task.state.sessionId && *task.state.sessionId != *task.stem)
        task.state = ClaudeFileState{};
    return !ClaudeSessionFileReader::isUnchanged(task.attributes, task.state);
}

void readTask(LogTask &task, ClaudeSessionFileReader::Context &context) {
    task.store = true;
    if (!task.stem) {
        ClaudeSessionFileReader::parseNewLines(task.path, task.state, std::nullopt, context);
        return;
    }
    ClaudeFileState &state = task.state;
    const bool everyLine = state.countsEveryLine == true;
    ClaudeSessionFileReader::parseNewLines(task.path, state, everyLine ? std::nullopt : task.stem, context);
    if (!state.sessionId && state.countsEveryLine != true && state.parsedBytes > 0) {
        // No line of the log carries its own session: count every line, from the first byte.
        state = ClaudeFileState{};
        state.countsEveryLine = true;
        ClaudeSessionFileReader::parseNewLines(task.path, state, std::nullopt, context);
    }
    if (state.countsEveryLine == true && state.sessionId)
        state.sessionId = task.stem;
}

int workerCount(int threads) {
    if (threads > 0)
        return threads;
    return std::max(1, QThread::idealThreadCount());
}

// From this many project folders on, they are listed on several threads at once: a first scan otherwise spends a
// millisecond or two here on the system calls of one folder after another, before any worker starts reading.
// The same for the logs whose states the cache holds, looked up at the end of every scan.
constexpr std::size_t listedTogetherFrom = 8;
constexpr std::size_t lookedUpTogetherFrom = 64;
constexpr int maxListingThreads = 8;

// The listing of each of `folders` under `parent`, in their order (nothing for one that cannot be listed).
std::vector<std::optional<std::vector<Entry>>> listFolders(const QString &parent,
                                                           const std::vector<const Entry *> &folders, int threads) {
    std::vector<std::optional<std::vector<Entry>>> listings(folders.size());
    onHelperThreads(folders.size(), folders.size() < listedTogetherFrom ? 1 : std::min(threads, maxListingThreads),
                    [&](std::size_t at) { listings[at] = listFolder(parent + QLatin1Char('/') + folders[at]->name); });
    return listings;
}

template <typename Record> std::vector<Record> lastRecordOfEachSession(std::vector<Record> records) {
    std::vector<Record> kept;
    kept.reserve(records.size());
    std::unordered_map<std::string, std::size_t> placeOf;
    placeOf.reserve(records.size());
    for (Record &record : records) {
        const auto [place, isNew] = placeOf.try_emplace(record.sessionId, kept.size());
        if (isNew) {
            kept.push_back(std::move(record));
        } else {
            kept[place->second] = std::move(record);
        }
    }
    return kept;
}

} // namespace

ClaudeSessionScan::Result ClaudeSessionScan::run(const Options &options, ClaudeScannerCache::Files files,
                                                 std::optional<ClaudeScannerCache::WorktreeProjects> worktreeProjects) {
    Result result;
    result.files = std::move(files);
    result.worktreeProjects = std::move(worktreeProjects);
    const QString projectsDir = QDir::cleanPath(options.projectsDir); // the cache's keys are clean paths
    const auto projects = listFolder(projectsDir);
    if (!projects)
        return result;
    result.listed = true;

    using Cached = ClaudeScannerCache::Files::iterator;
    // One session log with everything that hangs on it: its subagent logs and the records they make. Reading,
    // listing the subagents, reading them and building the records all run on the workers, sessions in parallel
    // and a session's subagent logs in parallel too.
    struct Session {
        LogTask parent;
        std::string projectPath;
        Cached cached;                 // the parent's state's place in the cache, or the cache's end
        bool hasSessionFolder = false; // the project folder holds a folder named after the log's session
        std::vector<LogTask> subagents;
        std::vector<Cached> subagentCached;
        std::vector<SessionImportItem> records;
        std::vector<EncodedSession> encoded;
        std::vector<SentLog> sent;
    };
    std::vector<Session> sessions;
    sessions.reserve(result.files.size() + 16); // about as many logs as the cache knows

    // Hand a cached state to a task; it goes back into its place in the cache after the reads. Only the found
    // element is touched, so workers may do this at once for different logs.
    const auto takeState = [&](LogTask &task) {
        const auto found = result.files.find(task.path);
        if (found != result.files.end())
            task.state = std::move(found->second);
        return found;
    };

    std::vector<const Entry *> folders;
    for (const Entry &folder : *projects) {
        if (folder.isFolder)
            folders.push_back(&folder);
    }
    const auto listings = listFolders(projectsDir, folders, workerCount(options.threads));
    for (std::size_t f = 0; f < folders.size(); ++f) {
        const Entry &folder = *folders[f];
        const QString folderPath = projectsDir + QLatin1Char('/') + folder.name;
        const auto &entries = listings[f];
        if (!entries)
            continue;

        QString projectKey;
        if (result.worktreeProjects && result.worktreeProjects->contains(folder.name)) {
            projectKey = result.worktreeProjects->at(folder.name);
        } else {
            std::optional<QString> mainFolder;
            if (options.worktreeResolver) {
                QStringList names;
                names.reserve(qsizetype(entries->size()));
                for (const Entry &entry : *entries)
                    names.append(entry.name);
                mainFolder = options.worktreeResolver(folder.name, folderPath, names);
            }
            if (mainFolder) {
                if (!result.worktreeProjects)
                    result.worktreeProjects.emplace();
                (*result.worktreeProjects)[folder.name] = *mainFolder;
                projectKey = *mainFolder;
            } else {
                projectKey = ClaudeProjectFolder::claudeWorktreeMainFolder(folder.name).value_or(folder.name);
            }
        }
        const std::string projectPath =
            ClaudeProjectFolder::relativeProjectPath(projectKey, options.home).toStdString();

        const auto isSessionFolder = [&](const QString &name) {
            const auto found =
                std::lower_bound(entries->begin(), entries->end(), name,
                                 [](const Entry &entry, const QString &key) { return entry.name < key; });
            return found != entries->end() && found->name == name && found->leadsToFolder;
        };
        for (const Entry &entry : *entries) {
            if (!isLogName(entry.name))
                continue;
            Session session;
            session.parent.path = folderPath + QLatin1Char('/') + entry.name;
            session.parent.stem = stemOf(entry.name).toStdString();
            session.parent.attributes = entry.attributes;
            session.projectPath = projectPath;
            session.cached = takeState(session.parent);
            session.hasSessionFolder = isSessionFolder(stemOf(entry.name));
            sessions.push_back(std::move(session));
        }
    }

    std::atomic<std::int64_t> logsSeen{0};
    std::atomic<std::int64_t> logsRead{0};
    std::atomic<std::int64_t> bytesRead{0};
    std::atomic<std::int64_t> repliesLetGo{0};
    const bool details = options.sendSessionDetails;
    const bool keepRecords = options.keepRecords;

    const auto readIfChanged = [&](LogTask &task, ClaudeSessionFileReader::Context &context) {
        logsSeen.fetch_add(1, std::memory_order_relaxed);
        task.store = false;
        if (!prepare(task))
            return;
        logsRead.fetch_add(1, std::memory_order_relaxed);
        readTask(task, context);
    };

    // A session whose parent log was read lists its subagent logs and hands their reads to the shared queue below, so
    // that a small parent with large subagents does not leave one worker reading them all while the others are
    // done. Whichever worker finishes a session's last read builds its records.
    struct SubagentRead {
        Session *session = nullptr;
        std::size_t index = 0;
    };
    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::vector<SubagentRead> subagentReads; // taken newest first
    std::size_t openSessions = 0;            // sessions begun and not yet done: reads of theirs may still be queued
    std::vector<std::atomic<std::size_t>> readsLeft(sessions.size());
    const auto closeSession = [&] {
        bool last = false;
        {
            const std::lock_guard<std::mutex> hold(queueLock);
            last = --openSessions == 0;
        }
        if (last)
            queueChanged.notify_all();
    };

    const auto finishSession = [&](Session &session) {
        const ClaudeFileState &state = session.parent.state;
        const QString &path = session.parent.path;
        std::int64_t subagentTokens = 0;
        std::size_t subagentRecords = 0;
        for (const LogTask &subagent : session.subagents) {
            const std::int64_t total = subagent.state.totalTokens();
            if (total < 1)
                continue;
            subagentTokens = ClaudeFileState::sum(subagentTokens, total);
            if (total == subagent.state.lastUploadedTokens)
                continue;
            ++subagentRecords;
        }
        const std::int64_t total = state.totalTokens();
        if (total != state.lastUploadedTokens) {
            SessionImportItem::Origin origin;
            origin.sessionId = *state.sessionId;
            origin.projectPath = session.projectPath;
            origin.subagentCount = static_cast<std::int64_t>(subagentRecords);
            origin.subagentTokens = subagentTokens;
            session.encoded.push_back(EncodedSession::fromState(state, origin, details));
            if (keepRecords)
                session.records.push_back(SessionImportItem::fromState(state, std::move(origin), details));
            session.sent.push_back({path, total});
        }
        for (const LogTask &subagent : session.subagents) {
            const std::int64_t subagentTotal = subagent.state.totalTokens();
            if (subagentTotal < 1 || subagentTotal == subagent.state.lastUploadedTokens)
                continue;
            const QString name = subagent.path.mid(subagent.path.lastIndexOf(QLatin1Char('/')) + 1);
            SessionImportItem::Origin origin;
            origin.sessionId = stemOf(name).toStdString();
            origin.parentSessionId = state.sessionId;
            origin.isSubagent = true;
            origin.projectPath = session.projectPath;
            session.encoded.push_back(EncodedSession::fromState(subagent.state, origin, details));
            if (keepRecords)
                session.records.push_back(SessionImportItem::fromState(subagent.state, std::move(origin), details));
            session.sent.push_back({subagent.path, subagentTotal});
        }
    };

    const auto startSession = [&](Session &session, ClaudeSessionFileReader::Context &context) {
        readIfChanged(session.parent, context);
        const ClaudeFileState &state = session.parent.state;
        if (!state.sessionId || state.totalTokens() < 1) {
            closeSession();
            return; // a session with nothing to send: its subagent logs are not looked at
        }
        const QString &path = session.parent.path;
        const QString folder = path.left(path.size() - logExtension.size()) + QStringLiteral("/subagents");
        // Without a folder named after the session there is no subagents folder in it to list.
        if (const auto entries = session.hasSessionFolder ? listFolder(folder) : std::nullopt) {
            for (const Entry &entry : *entries) {
                if (!isLogName(entry.name))
                    continue;
                LogTask subagent;
                subagent.path = folder + QLatin1Char('/') + entry.name;
                subagent.attributes = entry.attributes;
                session.subagentCached.push_back(takeState(subagent));
                session.subagents.push_back(std::move(subagent));
            }
        }
        if (session.subagents.empty()) {
            finishSession(session);
            closeSession();
            return;
        }
        readsLeft[std::size_t(&session - sessions.data())].store(session.subagents.size(), std::memory_order_relaxed);
        {
            const std::lock_guard<std::mutex> hold(queueLock);
            for (std::size_t i = session.subagents.size(); i-- > 0;)
                subagentReads.push_back({&session, i});
        }
        queueChanged.notify_all();
    };

    const auto readSubagent = [&](const SubagentRead &read, ClaudeSessionFileReader::Context &context) {
        Session &session = *read.session;
        readIfChanged(session.subagents[read.index], context);
        if (readsLeft[std::size_t(&session - sessions.data())].fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        finishSession(session);
        closeSession();
    };

    // The biggest reads first, so that no worker is left with a big log at the end; logs with nothing to read
    // last.
    std::vector<Session *> queue;
    queue.reserve(sessions.size());
    for (Session &session : sessions)
        queue.push_back(&session);
    const auto toRead = [](const Session *session) {
        const LogTask &task = session->parent;
        if (ClaudeSessionFileReader::isUnchanged(task.attributes, task.state))
            return std::int64_t(-1);
        const std::int64_t size = task.attributes ? task.attributes->size : 0;
        return size - std::min(size, std::max<std::int64_t>(task.state.parsedBytes, 0));
    };
    std::vector<std::pair<std::int64_t, Session *>> sized;
    sized.reserve(queue.size());
    for (Session *session : queue)
        sized.emplace_back(toRead(session), session);
    std::stable_sort(sized.begin(), sized.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    const std::size_t pending =
        std::size_t(std::count_if(sized.begin(), sized.end(), [](const auto &entry) { return entry.first >= 0; }));

    // Parts of large logs that the workers reading them offer to the others (see ClaudeSessionFileReader::Part):
    // the few big logs that dominate a busy machine's folder are read by every free worker, not by one each.
    using Part = ClaudeSessionFileReader::Part;
    std::deque<std::shared_ptr<Part>> parts; // taken oldest first, under the queue's lock
    class SharedParts final : public ClaudeSessionFileReader::Helpers {
    public:
        SharedParts(std::mutex &lock, std::condition_variable &changed, std::deque<std::shared_ptr<Part>> &queue)
            : lock_(lock)
            , changed_(changed)
            , queue_(queue) {}
        void offer(std::vector<std::shared_ptr<Part>> offered) override {
            {
                const std::lock_guard<std::mutex> hold(lock_);
                std::move(offered.begin(), offered.end(), std::back_inserter(queue_));
            }
            changed_.notify_all();
        }
        bool runWaiting(ClaudeSessionFileReader::Context &context) override {
            std::shared_ptr<Part> part;
            {
                const std::lock_guard<std::mutex> hold(lock_);
                if (queue_.empty())
                    return false;
                part = std::move(queue_.front());
                queue_.pop_front();
            }
            part->run(context);
            return true;
        }

    private:
        std::mutex &lock_;
        std::condition_variable &changed_;
        std::deque<std::shared_ptr<Part>> &queue_;
    };
    SharedParts helpers(queueLock, queueChanged, parts);

    // Unchanged parents take no reading worth a thread of its own, unless a log is large enough to be parted.
    const bool partable = std::any_of(sized.begin(), sized.end(), [&](const auto &entry) {
        return entry.first >= 2 * std::int64_t(options.partSize);
    });
    const int workers = partable ? workerCount(options.threads)
                                 : std::min<int>(workerCount(options.threads), static_cast<int>(pending));

    std::size_t next = 0; // the next session to begin, under the queue's lock
    const auto worker = [&] {
        ClaudeSessionFileReader::Context context(options.chunkSize);
        if (workers > 1)
            context.setHelpers(&helpers, options.partSize);
        for (;;) {
            // Parts of logs being read come first (their readers wait for them), then subagent reads of sessions
            // already begun, then new sessions. With no session left to begin, a worker waits for the parts and
            // subagent reads still to come, until every session is done.
            std::shared_ptr<Part> part;
            std::optional<SubagentRead> read;
            Session *begun = nullptr;
            {
                std::unique_lock<std::mutex> hold(queueLock);
                if (parts.empty() && subagentReads.empty() && next < sized.size()) {
                    begun = sized[next++].second;
                    ++openSessions;
                } else {
                    queueChanged.wait(hold,
                                      [&] { return !parts.empty() || !subagentReads.empty() || openSessions == 0; });
                    if (!parts.empty()) {
                        part = std::move(parts.front());
                        parts.pop_front();
                    } else if (subagentReads.empty()) {
                        break;
                    } else {
                        read = subagentReads.back();
                        subagentReads.pop_back();
                    }
                }
            }
            if (part)
                part->run(context);
            else if (read)
                readSubagent(*read, context);
            else
                startSession(*begun, context);
        }
        bytesRead.fetch_add(context.bytesRead());
        repliesLetGo.fetch_add(context.repliesLetGo());
    };
    // Each worker runs until every session is done, the caller one of them (with nothing to read, the only one: it
    // still counts the logs seen). The caller may itself be a worker of the global pool: the helpers come from a
    // pool of their own.
    const int threads = std::max(workers, 1);
    onHelperThreads(std::size_t(threads), threads, [&](std::size_t) { worker(); });
    result.stats.logsSeen = logsSeen.load();
    result.stats.logsRead = logsRead.load();
    result.stats.bytesRead = bytesRead.load();
    result.stats.repliesLetGo = repliesLetGo.load();

    // In listing order: each parent, then its subagents. The states go back into the cache: those that were
    // read, and the cached ones that were not.
    const auto putBack = [&](LogTask &task, Cached cached) {
        if (cached != result.files.end())
            cached->second = std::move(task.state);
        else if (task.store)
            result.files.emplace(task.path, std::move(task.state));
    };
    for (Session &session : sessions) {
        std::move(session.records.begin(), session.records.end(), std::back_inserter(result.records));
        std::move(session.encoded.begin(), session.encoded.end(), std::back_inserter(result.encoded));
        std::move(session.sent.begin(), session.sent.end(), std::back_inserter(result.sent));
        putBack(session.parent, session.cached);
        for (std::size_t i = 0; i < session.subagents.size(); ++i)
            putBack(session.subagents[i], session.subagentCached[i]);
    }
    return result;
}

void ClaudeSessionScan::removeMissing(ClaudeScannerCache::Files &files) {
    std::vector<ClaudeScannerCache::Files::iterator> states;
    states.reserve(files.size());
    for (auto it = files.begin(); it != files.end(); ++it)
        states.push_back(it);
    std::vector<char> missing(states.size(), 0);
    onHelperThreads(states.size(),
                    states.size() < lookedUpTogetherFrom ? 1 : std::min(workerCount(0), maxListingThreads),
                    [&](std::size_t at) {
                        struct stat info {};
                        missing[at] = ::stat(QFile::encodeName(states[at]->first).constData(), &info) != 0;
                    });
    for (std::size_t at = 0; at < states.size(); ++at) {
        if (missing[at])
            files.erase(states[at]);
    }
}

void ClaudeSessionScan::markUploaded(ClaudeScannerCache::Files &files, const std::vector<SentLog> &sent) {
    for (const SentLog &log : sent) {
        const auto found = files.find(log.path);
        if (found != files.end())
            found->second.lastUploadedTokens = log.tokens;
    }
}

std::vector<SessionImportItem> ClaudeSessionScan::deduplicatedBySession(std::vector<SessionImportItem> records) {
    return lastRecordOfEachSession(std::move(records));
}

std::vector<EncodedSession> ClaudeSessionScan::deduplicatedBySession(std::vector<EncodedSession> records) {
    return lastRecordOfEachSession(std::move(records));
}

} // namespace tarnwick
