/*
 * Flattens a scan's repositories into lists of worktrees, and works out from session logs which
 * folders sessions ran in and when. sessionFolders() takes one folder per project, gathers its
 * logs through logsOf(), and passes each working directory it keeps to record(), which holds the
 * latest date per folder. Names are listed in sorted order, and the choice between logs of equal
 * date rests on that. Nothing is kept between calls.
 */
#include "worktrees/WorktreeSnapshot.h"

#include "worktrees/SessionLog.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace tarnwick {

namespace {

// The names in a folder, "." and ".." left out, in name order; none when it cannot be listed.
std::vector<QByteArray> entryNames(const QByteArray &folder) {
    std::vector<QByteArray> names;
    DIR *listing = ::opendir(folder.constData());
    if (listing == nullptr) {
        return names;
    }
    while (const dirent *entry = ::readdir(listing)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        names.emplace_back(name);
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

struct Log {
    QString path;
    QDateTime modified;
};

// The regular files named "<something>.jsonl" in a project folder with their modification dates.
std::vector<Log> logsOf(const QByteArray &projectFolder) {
    std::vector<Log> logs;
    for (const QByteArray &name : entryNames(projectFolder)) {
        // The six characters are the ending itself, so a file named just ".jsonl" is passed over
        // while "a.jsonl" counts.
        if (name.size() <= 6 || !name.endsWith(".jsonl")) {
            continue;
        }
        const QByteArray path = projectFolder + '/' + name;
        struct stat info = {};
        // stat() follows symbolic links: a link to a regular file counts as a log with its
        // target's date, and a dangling one is skipped.
        if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        // Nanoseconds are cut to whole milliseconds: 12 s and 345'678'901 ns give 12'345.
        const qint64 milliseconds = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
        logs.push_back({QFile::decodeName(path), QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC)});
    }
    return logs;
}

// A folder's date only ever moves forward, so the order in which logs are read does not matter.
void record(WorktreeSnapshot::SessionFolders &folders, const QString &folder, const QDateTime &date) {
    const auto [at, added] = folders.try_emplace(Worktree::standardized(folder), date);
    if (!added && date > at->second) {
        at->second = date;
    }
}

} // namespace

std::vector<Worktree> WorktreeSnapshot::allTrees() const {
    std::vector<Worktree> trees;
    for (const Repository &repository : repositories) {
        trees.insert(trees.end(), repository.trees.begin(), repository.trees.end());
    }
    return trees;
}

std::vector<Worktree> WorktreeSnapshot::mergedTrees() const {
    std::vector<Worktree> trees;
    for (const Repository &repository : repositories) {
        std::copy_if(repository.trees.begin(), repository.trees.end(), std::back_inserter(trees),
                     [](const Worktree &tree) {
                         return tree.state.kind() == Worktree::State::Case::merged && !tree.neverRemovable;
                     });
    }
    return trees;
}

WorktreeSnapshot::SessionFolders WorktreeSnapshot::sessionFolders(const QString &projectsFolder, const QDateTime &now) {
    SessionFolders folders;
    const QByteArray projects = QFile::encodeName(projectsFolder);
    if (projects.isEmpty()) {
        return folders;
    }
    const qint64 recentSince = now.toMSecsSinceEpoch() - qint64(recentLogAge.count()) * 1000;
    for (const QByteArray &project : entryNames(projects)) {
        const std::vector<Log> logs = logsOf(projects + '/' + project);
        if (logs.empty()) {
            continue;
        }
        const auto newest = std::max_element(logs.begin(), logs.end(), [](const Log &left, const Log &right) {
            return left.modified < right.modified; // the first of equals stays the largest
        });
        const QStringList first = SessionLog::workingDirectories(newest->path, false);
        // The newest log counts whatever its age, so a project idle for months still leads to its
        // folder.
        if (!first.isEmpty()) {
            record(folders, first.front(), newest->modified);
        }
        for (const Log &log : logs) {
            // A log exactly recentLogAge old is already too old. The newest log may be read a
            // second time here, now at its end, where the session may have moved to another
            // folder.
            if (log.modified.toMSecsSinceEpoch() <= recentSince) {
                continue;
            }
            for (const QString &folder : SessionLog::workingDirectories(log.path, true)) {
                record(folders, folder, log.modified);
            }
        }
    }
    return folders;
}

} // namespace tarnwick
