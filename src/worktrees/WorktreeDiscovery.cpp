/*
 * Finds the repositories that agent sessions point to and gathers their worktrees into one
 * snapshot. scan() settles what stopped removals left, has repositoryRoots() turn session folders
 * into roots, and passes each root through scanRepository() and repository() to Worktree::check().
 * For each root, repository() decides the reason, the base commit and git's list of worktrees once
 * and hands them to every check. Folders under protected places are looked into only when that is
 * allowed; scan() ends by naming the places left out or found blocked.
 */
#include "worktrees/WorktreeSnapshot.h"

#include "worktrees/WorktreeRegistry.h"
#include "worktrees/WorktreeRemover.h"
#include "worktrees/WorktreeSharing.h"

#include "disk/DiskAccess.h"
#include "sounds/SoundChoice.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <set>
#include <sys/stat.h>

namespace tarnwick {

namespace {

// Relative to a repository's root, without a slash at either end. repositoryRoots() spells the
// same path out in its marker, so the two must change together.
const QString claudeWorktrees = QStringLiteral(".claude/worktrees");

// Returns bare names, hidden ones included; callers drop names with a leading dot themselves. A
// folder that is missing or cannot be read gives an empty list.
QStringList listing(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Whether `folder` holds a ".git" entry of any kind: only there is git asked about worktrees.
bool hasGitEntry(const QString &folder) {
    struct stat info = {};
    return ::lstat(QFile::encodeName(folder + QStringLiteral("/.git")).constData(), &info) == 0;
}

// With `allowed` set the protected list is not consulted at all.
bool mayLookInto(const QString &path, const QStringList &protectedFolders, bool allowed) {
    return allowed || !DiskAccess::protectedFolder(path, protectedFolders).has_value();
}

} // namespace

// The folder found may be empty, so a holder does not yet mean a worktree. Such a root passes
// repositoryRoots() and is dropped by scanRepository() if it has no other worktrees.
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
    // Plain comparison by character code, in which "Zeta" comes before "alpha".
    std::sort(names.begin(), names.end());
    for (const QString &name : names) {
        const QString path = *holder + QLatin1Char('/') + name;
        if (!name.startsWith(QLatin1Char('.')) && WorktreeSharing::isFolder(path)) {
            folders.append(path);
        }
    }
    return folders;
}

// A mount root gets the general wording, any other place its last part: "/home/u/Documents"
// becomes "Documents".
QString WorktreeSnapshot::placeName(const QString &protectedFolder, const QStringList &mountRoots) {
    if (mountRoots.contains(protectedFolder)) {
        return QStringLiteral("external disks");
    }
    return protectedFolder.section(QLatin1Char('/'), -1);
}

// git's list also holds the main checkout and worktrees made by hand. Only entries inside a tool's
// folder that still exist on the disk are kept, sorted by path through the map.
std::map<QString, QString> WorktreeSnapshot::registeredWorktrees(const WorktreeRegistry &registry,
                                                                 const Worktree::ToolRoots &toolRoots) {
    std::map<QString, QString> result;
    for (const WorktreeRegistry::Entry &entry : registry.entries) {
        const std::optional<QString> tool = Worktree::toolName(entry.path, toolRoots);
        if (tool && !entry.bare && WorktreeSharing::isFolder(entry.path)) {
            result[entry.path] = *tool;
        }
    }
    return result;
}

std::map<QString, QString> WorktreeSnapshot::registeredWorktrees(const QString &root,
                                                                 const Worktree::ToolRoots &toolRoots,
                                                                 const WorktreeGit *git) {
    // Without any tool's folder on the disk there is nothing of theirs to ask git about.
    const bool anyToolFolder = std::any_of(toolRoots.begin(), toolRoots.end(), [](const auto &tool) {
        return WorktreeSharing::isFolder(Worktree::resolved(tool.first));
    });
    // The ".git" test matters because git searches upwards: asked in "/p/app/src" it would answer
    // for "/p/app", and the subfolder would pass for a repository with the same worktrees.
    if (!anyToolFolder || git == nullptr || !hasGitEntry(root)) {
        return {};
    }
    const std::optional<WorktreeRegistry> registry = WorktreeRegistry::read(root, *git);
    // A failed read counts as no worktrees of other tools.
    return registry ? registeredWorktrees(*registry, toolRoots) : std::map<QString, QString>();
}

// Works in two passes: the first collects candidate folders from the sessions, the second keeps
// those that have a worktree holder or worktrees of other tools.
QStringList WorktreeSnapshot::repositoryRoots(const SessionFolders &sessions, const QStringList &protectedFolders,
                                              bool allowed, const Worktree::ToolRoots &toolRoots,
                                              const WorktreeGit *git) {
    // A set, because many sessions lead to the same folders and each should be examined once.
    std::set<QString> candidates;
    // Repositories git itself named (a bare one holds no ".git" entry): folder -> git's answer there.
    std::map<QString, WorktreeRegistry> named;
    const QString marker = QStringLiteral("/.claude/worktrees/");
    for (const auto &entry : sessions) {
        const QString &folder = entry.first;
        if (Worktree::toolName(folder, toolRoots)) {
            // git names the repository of another tool's worktree: its main worktree, listed first.
            if (git != nullptr && mayLookInto(folder, protectedFolders, allowed)) {
                // The session's folder may be gone by now; the worktree around it is asked.
                QString asked = folder;
                // Climbs to the nearest folder that exists: with "/t/repo/wt/src" gone, git is
                // asked in "/t/repo/wt". The size test ends the climb at "/" or at an empty path.
                while (asked.size() > 1 && !WorktreeSharing::isFolder(asked)) {
                    asked = asked.section(QLatin1Char('/'), 0, -2);
                }
                const std::optional<WorktreeRegistry> registry = WorktreeRegistry::read(asked, *git);
                // git may answer with no entries, and front() on an empty list is undefined.
                if (registry && !registry->entries.empty()) {
                    candidates.insert(registry->entries.front().path);
                    // emplace keeps the first answer when several sessions lead to the same
                    // repository.
                    named.emplace(registry->entries.front().path, *registry);
                }
            }
            // A tool's worktree contributes only the repository git names; its parent folders are
            // not tried.
            continue;
        }
        // Everything before the first marker is the root: "/r/.claude/worktrees/x/src" gives "/r".
        // With worktrees nested in worktrees this is the outermost repository.
        if (const qsizetype at = folder.indexOf(marker); at >= 0) {
            candidates.insert(folder.left(at));
            continue;
        }
        // "/a/b/c" adds itself, "/a/b" and "/a". The section of "/a" is empty, which ends the
        // loop, so "/" is never a candidate.
        for (QString ancestor = folder; !ancestor.isEmpty() && ancestor != QLatin1String("/");
             ancestor = ancestor.section(QLatin1Char('/'), 0, -2)) {
            candidates.insert(ancestor);
        }
        if (mayLookInto(folder, protectedFolders, allowed)) {
            // The folders directly below count too, since a session may have run in a folder that
            // holds several checkouts.
            for (const QString &name : listing(folder)) {
                if (!name.startsWith(QLatin1Char('.'))) {
                    candidates.insert(folder + QLatin1Char('/') + name);
                }
            }
        }
    }
    QStringList roots;
    for (const QString &candidate : candidates) {
        // Needed again here: parent folders and roots named by git went into the set without this
        // test.
        if (!mayLookInto(candidate, protectedFolders, allowed)) {
            continue;
        }
        const auto known = named.find(candidate);
        // A Claude holder settles the matter without running git. Next comes an answer git already
        // gave, the only way in for a bare repository, which the overload that asks git would
        // reject for its missing ".git" entry.
        if (claudeHolder(candidate) || !(known != named.end() ? registeredWorktrees(known->second, toolRoots)
                                                              : registeredWorktrees(candidate, toolRoots, git))
                                            .empty()) {
            roots.append(candidate);
        }
    }
    return roots; // std::set keeps plain text order
}

std::vector<Worktree> WorktreeSnapshot::repository(const QString &root, const SessionFolders &sessions,
                                                   const QDateTime &now, const WorktreeGit *git,
                                                   const Worktree::ToolRoots &toolRoots) {
    std::optional<QString> reason;
    std::optional<QString> base;
    std::optional<WorktreeRegistry> registry;
    if (git == nullptr) {
        reason = Worktree::gitMissingText();
    } else {
        // A refusal of the root becomes the reason for all its worktrees, and neither the registry
        // nor the default branch is then asked for.
        reason = git->refusal(root);
        if (!reason) {
            registry = WorktreeRegistry::read(root, *git);
            base = Worktree::defaultBranch(root, *git);
        }
    }
    const std::map<QString, QString> registered =
        registry ? registeredWorktrees(*registry, toolRoots) : std::map<QString, QString>();
    // What a removal stopped by a crash moved aside goes back first (or goes, with its worktree), so that the
    // worktrees are checked as they stand.
    std::set<QString> holders;
    if (const std::optional<QString> holder = claudeHolder(root)) {
        holders.insert(*holder);
    }
    // Stashes are settled per parent folder: "/t/repo/a" and "/t/repo/b" both give "/t/repo",
    // which the set keeps once.
    for (const auto &entry : registered) {
        holders.insert(entry.first.section(QLatin1Char('/'), 0, -2));
    }
    for (const QString &holder : holders) {
        WorktreeRemover::settleStashes(holder);
    }
    std::vector<std::pair<QString, std::optional<QString>>> paths;
    // Listed only after the settling above, so a folder that was put back or removed by it is seen
    // as it now stands. No tool name marks these as Claude Code's own.
    for (const QString &path : claudeWorktreeFolders(root)) {
        paths.emplace_back(path, std::nullopt);
    }
    for (const auto &[folder, tool] : registered) {
        paths.emplace_back(folder, tool);
    }
    std::vector<Worktree> trees;
    for (const auto &[path, tool] : paths) {
        // If the registry could not be read, check() reports each worktree as unchecked unless a
        // recent session shows it in use.
        trees.push_back(Worktree::check(path, root, base, reason, sessions, now, git, tool, registry));
    }
    return trees;
}

std::optional<WorktreeSnapshot::Repository>
WorktreeSnapshot::scanRepository(const QString &root, const SessionFolders &sessions, const QDateTime &now,
                                 const WorktreeGit *git, const Worktree::ToolRoots &toolRoots) {
    std::vector<Worktree> trees = repository(root, sessions, now, git, toolRoots);
    // A repository without worktrees does not appear in the snapshot.
    if (trees.empty()) {
        return std::nullopt;
    }
    for (Worktree &tree : trees) {
        const Worktree::State::Case kind = tree.state.kind();
        using Case = Worktree::State::Case;
        // For any other state the question is not asked, so an absent neverRemovable there does
        // not mean that a removal would go through.
        if (git != nullptr && (kind == Case::merged || kind == Case::holdsIgnored || kind == Case::unmerged)) {
            tree.neverRemovable = WorktreeRemover::neverRemovable(tree.path, *git);
        }
    }
    Repository found;
    found.root = root;
    found.trees = std::move(trees);
    // Both lists are made from the main checkout at `root`, not from its worktrees.
    found.shareable = WorktreeSharing::shareableFolders(root);
    found.shared = WorktreeSharing::sharedFolders(root);
    return found;
}

WorktreeSnapshot WorktreeSnapshot::scan(const ScanInputs &inputs) {
    WorktreeRemover::settleJournal(); // what a stopped removal left moved aside, wherever it lies
    WorktreeSnapshot snapshot;
    snapshot.scannedAt = inputs.now;
    const SessionFolders sessions = sessionFolders(inputs.claudeDirectory + QStringLiteral("/projects"), inputs.now);

    // Points into `inputs`, which outlives every call below; null stands for no git.
    const WorktreeGit *git = inputs.git ? &*inputs.git : nullptr;
    for (const QString &root :
         repositoryRoots(sessions, inputs.protectedFolders, inputs.allowed, inputs.toolRoots, git)) {
        if (std::optional<Repository> found = scanRepository(root, sessions, inputs.now, git, inputs.toolRoots)) {
            snapshot.repositories.push_back(std::move(*found));
        }
    }
    QStringList places;
    // Places come from the session folders, not from the repositories found, so a place is named
    // even when nothing in it could be looked at.
    for (const auto &entry : sessions) {
        const std::optional<QString> place = DiskAccess::protectedFolder(entry.first, inputs.protectedFolders);
        if (place && !places.contains(*place)) {
            places.append(*place);
        }
    }
    const QStringList mountRoots = DiskAccess::mountRootFolders(DiskAccess::mountRoots());
    for (const QString &place : places) {
        // Without permission the place is only reported, and the test for a blocked place is not
        // run on it.
        if (!inputs.allowed) {
            snapshot.unchecked.append(placeName(place, mountRoots));
            continue;
        }
        // A test supplied with the inputs takes the place of the one on the disk.
        const bool blocked = inputs.isBlocked ? inputs.isBlocked(place) : DiskAccess::isBlocked(place);
        if (blocked) {
            snapshot.blocked.append(placeName(place, mountRoots));
        }
    }

    // Sorted by the last part of the path. Roots arrive in path order and a stable sort keeps it
    // for equal names, so "/a/app" stays before "/b/app".
    std::stable_sort(snapshot.repositories.begin(), snapshot.repositories.end(),
                     [](const Repository &a, const Repository &b) {
                         return compareLikeFileManager(a.root.section(QLatin1Char('/'), -1),
                                                       b.root.section(QLatin1Char('/'), -1)) < 0;
                     });
    return snapshot;
}

} // namespace tarnwick
