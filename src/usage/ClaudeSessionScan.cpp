#include "usage/ClaudeSessionScan.h"

#include "usage/ClaudeProjectFolder.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace {

const QString logExtension = QStringLiteral(".jsonl");

struct Entry {
    QString name;
    bool isFolder = false;                                         // a folder itself, not a link to one
    bool leadsToFolder = false;                                    // a folder, or a link to one
    std::optional<ClaudeSessionFileReader::Attributes> attributes; // logs only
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
bool prepare(ClaudeSessionScan::LogTask &task) {
    if (task.stem && task.state.sessionId && *task.state.sessionId != *task.stem)
        task.state = ClaudeFileState{};
    return !ClaudeSessionFileReader::isUnchanged(task.attributes, task.state);
}

void readTask(ClaudeSessionScan::LogTask &task, ClaudeSessionFileReader::Context &context) {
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

} // namespace

void ClaudeSessionScan::scanFiles(std::vector<LogTask> &tasks, int threads, Stats &stats, std::size_t chunkSize) {
    std::vector<LogTask *> pending;
    for (LogTask &task : tasks) {
        ++stats.logsSeen;
        task.store = false;
        if (prepare(task))
            pending.push_back(&task);
    }
    if (pending.empty())
        return;
    stats.logsRead += static_cast<std::int64_t>(pending.size());
    // The biggest reads first, so that no worker is left with a big log at the end.
    const auto toRead = [](const LogTask *task) {
        const std::int64_t size = task->attributes ? task->attributes->size : 0;
        return size - std::min(size, std::max<std::int64_t>(task->state.parsedBytes, 0));
    };
    std::stable_sort(pending.begin(), pending.end(),
                     [&](const LogTask *a, const LogTask *b) { return toRead(a) > toRead(b); });

    std::atomic<std::size_t> next{0};
    std::atomic<std::int64_t> bytes{0};
    const auto work = [&] {
        ClaudeSessionFileReader::Context context(chunkSize);
        for (std::size_t at = next.fetch_add(1); at < pending.size(); at = next.fetch_add(1))
            readTask(*pending[at], context);
        bytes.fetch_add(context.bytesRead());
    };
    const int workers = std::min<int>(workerCount(threads), static_cast<int>(pending.size()));
    if (workers <= 1) {
        work();
    } else {
        // A pool of its own: the caller may itself be a worker of the global pool, and waits only for these.
        QThreadPool pool;
        pool.setMaxThreadCount(workers - 1);
        for (int i = 0; i < workers - 1; ++i)
            pool.start(work);
        work();
        pool.waitForDone();
    }
    stats.bytesRead += bytes.load();
}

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

    struct Parent {
        std::string projectPath;
        std::size_t task = 0;                       // index in `parents`
        std::vector<std::size_t> subagents;         // indexes in `subagentTasks`
        ClaudeScannerCache::Files::iterator cached; // the state's place in the cache, or the cache's end
        bool hasSessionFolder = false;              // the project folder holds a folder named after the log's session
    };
    std::vector<Parent> order;
    std::vector<LogTask> parents;
    // About as many logs as the cache knows.
    order.reserve(result.files.size() + 16);
    parents.reserve(result.files.size() + 16);

    // Hand a cached state to a task; it goes back into its place in the cache after the reads.
    const auto takeState = [&](LogTask &task) {
        const auto found = result.files.find(task.path);
        if (found != result.files.end())
            task.state = std::move(found->second);
        return found;
    };

    for (const Entry &folder : *projects) {
        if (!folder.isFolder)
            continue;
        const QString folderPath = projectsDir + QLatin1Char('/') + folder.name;
        const auto entries = listFolder(folderPath);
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
            LogTask task;
            task.path = folderPath + QLatin1Char('/') + entry.name;
            task.stem = stemOf(entry.name).toStdString();
            task.attributes = entry.attributes;
            Parent parent;
            parent.projectPath = projectPath;
            parent.task = parents.size();
            parent.cached = takeState(task);
            parent.hasSessionFolder = isSessionFolder(stemOf(entry.name));
            parents.push_back(std::move(task));
            order.push_back(std::move(parent));
        }
    }

    scanFiles(parents, options.threads, result.stats, options.chunkSize);

    // The subagent logs of every session that has a record to build.
    std::vector<LogTask> subagentTasks;
    std::vector<ClaudeScannerCache::Files::iterator> subagentCached;
    for (Parent &parent : order) {
        const LogTask &task = parents[parent.task];
        // Without a folder named after the session there is no subagents folder in it to list.
        if (!task.state.sessionId || task.state.totalTokens() < 1 || !parent.hasSessionFolder)
            continue;
        const QString folder = task.path.left(task.path.size() - logExtension.size()) + QStringLiteral("/subagents");
        const auto entries = listFolder(folder);
        if (!entries)
            continue;
        for (const Entry &entry : *entries) {
            if (!isLogName(entry.name))
                continue;
            LogTask subagent;
            subagent.path = folder + QLatin1Char('/') + entry.name;
            subagent.attributes = entry.attributes;
            subagentCached.push_back(takeState(subagent));
            parent.subagents.push_back(subagentTasks.size());
            subagentTasks.push_back(std::move(subagent));
        }
    }
    scanFiles(subagentTasks, options.threads, result.stats, options.chunkSize);

    const bool details = options.sendSessionDetails;
    for (const Parent &parent : order) {
        const LogTask &task = parents[parent.task];
        const ClaudeFileState &state = task.state;
        if (!state.sessionId || state.totalTokens() < 1)
            continue;
        std::int64_t subagentTokens = 0;
        std::vector<SessionImportItem> subagentRecords;
        std::vector<SentLog> subagentSent;
        for (const std::size_t index : parent.subagents) {
            const LogTask &subagent = subagentTasks[index];
            const std::int64_t total = subagent.state.totalTokens();
            if (total < 1)
                continue;
            subagentTokens = ClaudeFileState::sum(subagentTokens, total);
            if (total == subagent.state.lastUploadedTokens)
                continue;
            const QString name = subagent.path.mid(subagent.path.lastIndexOf(QLatin1Char('/')) + 1);
            SessionImportItem::Origin origin;
            origin.sessionId = stemOf(name).toStdString();
            origin.parentSessionId = state.sessionId;
            origin.isSubagent = true;
            origin.projectPath = parent.projectPath;
            subagentRecords.push_back(SessionImportItem::fromState(subagent.state, std::move(origin), details));
            subagentSent.push_back({subagent.path, total});
        }
        const std::int64_t total = state.totalTokens();
        if (total != state.lastUploadedTokens) {
            SessionImportItem::Origin origin;
            origin.sessionId = *state.sessionId;
            origin.projectPath = parent.projectPath;
            origin.subagentCount = static_cast<std::int64_t>(subagentRecords.size());
            origin.subagentTokens = subagentTokens;
            result.records.push_back(SessionImportItem::fromState(state, std::move(origin), details));
            result.sent.push_back({task.path, total});
        }
        std::move(subagentRecords.begin(), subagentRecords.end(), std::back_inserter(result.records));
        std::move(subagentSent.begin(), subagentSent.end(), std::back_inserter(result.sent));
    }

    // The states go back into the cache: those that were read, and the cached ones that were not.
    for (const Parent &parent : order) {
        LogTask &task = parents[parent.task];
        if (parent.cached != result.files.end())
            parent.cached->second = std::move(task.state);
        else if (task.store)
            result.files.emplace(task.path, std::move(task.state));
    }
    for (std::size_t i = 0; i < subagentTasks.size(); ++i) {
        LogTask &task = subagentTasks[i];
        if (subagentCached[i] != result.files.end())
            subagentCached[i]->second = std::move(task.state);
        else if (task.store)
            result.files.emplace(task.path, std::move(task.state));
    }
    return result;
}

void ClaudeSessionScan::removeMissing(ClaudeScannerCache::Files &files) {
    for (auto it = files.begin(); it != files.end();) {
        struct stat info {};
        if (::stat(QFile::encodeName(it->first).constData(), &info) != 0)
            it = files.erase(it);
        else
            ++it;
    }
}

void ClaudeSessionScan::markUploaded(ClaudeScannerCache::Files &files, const std::vector<SentLog> &sent) {
    for (const SentLog &log : sent) {
        const auto found = files.find(log.path);
        if (found != files.end())
            found->second.lastUploadedTokens = log.tokens;
    }
}

} // namespace tarnwick
