#include "worktrees/WorktreeSnapshot.h"

#include "worktrees/WorktreeRemover.h"
#include "worktrees/WorktreeSharing.h"

#include "disk/DiskAccess.h"
#include "platform/RegularFile.h"
#include "sounds/SoundChoice.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <set>
#include <sys/stat.h>

namespace tarnwick {

namespace {

const QString claudeWorktrees = QStringLiteral(".claude/worktrees");

// A gitdir file holds one path; anything this large is not one.
constexpr qint64 gitdirLimit = 65536;

bool isRegularFile(const QString &path) {
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// The worktree folder a ".git/worktrees/<entry>/gitdir" file records: git reads the whole file and drops
// trailing whitespace, so a line break inside the path is part of it. The path must name the worktree's ".git"
// link file, and that file must be there just as recorded; none otherwise.
std::optional<QString> recordedWorktree(const QString &gitdirFile) {
    const std::optional<QByteArray> bytes = platform::RegularFile::bytes(gitdirFile, 0, gitdirLimit);
    if (!bytes || bytes->contains('\0')) {
        return std::nullopt;
    }
    QByteArray recorded = *bytes;
    while (!recorded.isEmpty() && std::strchr(" \t\n\r", recorded.back()) != nullptr) {
        recorded.chop(1);
    }
    const QString path = QFile::decodeName(recorded);
    const QString suffix = QStringLiteral("/.git");
    if (!path.startsWith(QLatin1Char('/')) || !path.endsWith(suffix) || !isRegularFile(path)) {
        return std::nullopt;
    }
    return Worktree::standardized(path.chopped(suffix.size()));
}

QStringList listing(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool mayLookInto(const QString &path, const QStringList &protectedFolders, bool allowed) {
    return allowed || !DiskAccess::protectedFolder(path, protectedFolders).has_value();
}

} // namespace

std::optional<QString> WorktreeSnapshot::claudeHolder(const QString &root) {
    const QString holder = root + QLatin1Char('/') + claudeWorktrees;
    if (!WorktreeSharing::isFolder(root + QStringLiteral("/.claude")) || !WorktreeSharing::isFolder(holder)) {
        return std::nullopt;
    }
    return holder;
}

QStringList WorktreeSnapshot::claudeWorktreeFolders(const QString &root) {
    QStringList folders;
    const std::optional<QString> holder = claudeHolder(root);
    if (!holder) {
        return folders;
    }
    QStringList names = listing(*holder);
    std::sort(names.begin(), names.end());
    for (const QString &name : names) {
        const QString path = *holder + QLatin1Char('/') + name;
        if (!name.startsWith(QLatin1Char('.')) && WorktreeSharing::isFolder(path)) {
            folders.append(path);
        }
    }
    return folders;
}

QString WorktreeSnapshot::placeName(const QString &protectedFolder, const QStringList &mountRoots) {
    if (mountRoots.contains(protectedFolder)) {
        return QStringLiteral("external disks");
    }
    return protectedFolder.section(QLatin1Char('/'), -1);
}

std::map<QString, QString> WorktreeSnapshot::registeredWorktrees(const QString &root,
                                                                 const Worktree::ToolRoots &toolRoots) {
    std::map<QString, QString> result;
    if (toolRoots.empty()) {
        return result;
    }
    const QString admin = Worktree::gitFolder(root) + QStringLiteral("/worktrees");
    for (const QString &entry : listing(admin)) {
        const std::optional<QString> folder =
            recordedWorktree(admin + QLatin1Char('/') + entry + QStringLiteral("/gitdir"));
        if (!folder) {
            continue;
        }
        const std::optional<QString> tool = Worktree::toolName(*folder, toolRoots);
        if (tool && WorktreeSharing::isFolder(*folder)) {
            result[*folder] = *tool;
        }
    }
    return result;
}

QStringList WorktreeSnapshot::repositoryRoots(const SessionFolders &sessions, const QStringList &protectedFolders,
                                              bool allowed, const Worktree::ToolRoots &toolRoots) {
    std::set<QString> candidates;
    const QString marker = QStringLiteral("/.claude/worktrees/");
    for (const auto &entry : sessions) {
        const QString &folder = entry.first;
        if (Worktree::toolName(folder, toolRoots)) {
            if (const std::optional<QString> root = Worktree::repositoryRoot(folder)) {
                candidates.insert(*root);
            }
            continue;
        }
        if (const qsizetype at = folder.indexOf(marker); at >= 0) {
            candidates.insert(folder.left(at));
            continue;
        }
        for (QString ancestor = folder; !ancestor.isEmpty() && ancestor != QLatin1String("/");
             ancestor = ancestor.section(QLatin1Char('/'), 0, -2)) {
            candidates.insert(ancestor);
        }
        if (mayLookInto(folder, protectedFolders, allowed)) {
            for (const QString &name : listing(folder)) {
                if (!name.startsWith(QLatin1Char('.'))) {
                    candidates.insert(folder + QLatin1Char('/') + name);
                }
            }
        }
    }
    QStringList roots;
    for (const QString &candidate : candidates) {
        if (!mayLookInto(candidate, protectedFolders, allowed)) {
            continue;
        }
        if (claudeHolder(candidate) || !registeredWorktrees(candidate, toolRoots).empty()) {
            roots.append(candidate);
        }
    }
    return roots; // std::set keeps plain text order
}

std::vector<Worktree> WorktreeSnapshot::repository(const QString &root, const SessionFolders &sessions,
                                                   const QDateTime &now, const WorktreeGit *git,
                                                   const Worktree::ToolRoots &toolRoots) {
    // What a removal stopped by a crash moved aside goes back first (or goes, with its worktree), so that the
    // worktrees are checked as they stand.
    std::set<QString> holders;
    if (const std::optional<QString> holder = claudeHolder(root)) {
        holders.insert(*holder);
    }
    for (const auto &entry : registeredWorktrees(root, toolRoots)) {
        holders.insert(entry.first.section(QLatin1Char('/'), 0, -2));
    }
    for (const QString &holder : holders) {
        WorktreeRemover::settleStashes(holder);
    }
    std::vector<std::pair<QString, std::optional<QString>>> paths;
    for (const QString &path : claudeWorktreeFolders(root)) {
        paths.emplace_back(path, std::nullopt);
    }
    for (const auto &[folder, tool] : registeredWorktrees(root, toolRoots)) {
        paths.emplace_back(folder, tool);
    }
    std::vector<Worktree> trees;
    if (paths.empty()) {
        return trees;
    }
    std::optional<QString> reason;
    std::optional<QString> base;
    if (git == nullptr) {
        reason = Worktree::gitMissingText();
    } else {
        reason = git->refusal(root);
        if (!reason) {
            base = Worktree::defaultBranch(root, *git);
        }
    }
    for (const auto &[path, tool] : paths) {
        trees.push_back(Worktree::check(path, root, base, reason, sessions, now, git, tool));
    }
    return trees;
}

std::optional<WorktreeSnapshot::Repository>
WorktreeSnapshot::scanRepository(const QString &root, const SessionFolders &sessions, const QDateTime &now,
                                 const WorktreeGit *git, const Worktree::ToolRoots &toolRoots) {
    std::vector<Worktree> trees = repository(root, sessions, now, git, toolRoots);
    if (trees.empty()) {
        return std::nullopt;
    }
    for (Worktree &tree : trees) {
        const Worktree::State::Case kind = tree.state.kind();
        using Case = Worktree::State::Case;
        if (git != nullptr && (kind == Case::merged || kind == Case::holdsIgnored || kind == Case::unmerged)) {
            tree.neverRemovable = WorktreeRemover::neverRemovable(tree.path, *git);
        }
    }
    Repository found;
    found.root = root;
    found.trees = std::move(trees);
    found.shareable = WorktreeSharing::shareableFolders(root);
    found.shared = WorktreeSharing::sharedFolders(root);
    return found;
}

WorktreeSnapshot WorktreeSnapshot::scan(const ScanInputs &inputs) {
    WorktreeRemover::settleJournal(); // what a stopped removal left moved aside, wherever it lies
    WorktreeSnapshot snapshot;
    snapshot.scannedAt = inputs.now;
    const SessionFolders sessions = sessionFolders(inputs.claudeDirectory + QStringLiteral("/projects"), inputs.now);

    const WorktreeGit *git = inputs.git ? &*inputs.git : nullptr;
    for (const QString &root : repositoryRoots(sessions, inputs.protectedFolders, inputs.allowed, inputs.toolRoots)) {
        if (std::optional<Repository> found = scanRepository(root, sessions, inputs.now, git, inputs.toolRoots)) {
            snapshot.repositories.push_back(std::move(*found));
        }
    }
    QStringList places;
    for (const auto &entry : sessions) {
        const std::optional<QString> place = DiskAccess::protectedFolder(entry.first, inputs.protectedFolders);
        if (place && !places.contains(*place)) {
            places.append(*place);
        }
    }
    const QStringList mountRoots = DiskAccess::mountRootFolders(DiskAccess::mountRoots());
    for (const QString &place : places) {
        if (!inputs.allowed) {
            snapshot.unchecked.append(placeName(place, mountRoots));
            continue;
        }
        const bool blocked = inputs.isBlocked ? inputs.isBlocked(place) : DiskAccess::isBlocked(place);
        if (blocked) {
            snapshot.blocked.append(placeName(place, mountRoots));
        }
    }

    std::stable_sort(snapshot.repositories.begin(), snapshot.repositories.end(),
                     [](const Repository &a, const Repository &b) {
                         return compareLikeFileManager(a.root.section(QLatin1Char('/'), -1),
                                                       b.root.section(QLatin1Char('/'), -1)) < 0;
                     });
    return snapshot;
}

} // namespace tarnwick
