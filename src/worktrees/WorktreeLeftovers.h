#pragma once

#include "worktrees/Worktree.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace tarnwick {

class WorktreeGit;

// What a worktree holds beyond its commits, sorted by the one rule of what its removal may delete without asking.
// A path goes unasked only inside a proven rebuildable folder: a node_modules beside the package.json that made
// it, a venv or .venv holding its pyvenv.cfg, a target beside its Cargo.toml, a .build beside its Package.swift, a
// .next, .nuxt, .svelte-kit or .turbo beside its package.json, a __pycache__ of compiled files alone; each a real
// folder, not a link, holding no file git tracks and no ".git" at any depth. A link named like a dependency folder
// counts as itself (removing it deletes the link alone, as dependency sharing makes them). Nothing counts by its
// name alone, and the backups' name list, where a wrong guess costs nothing, has no say here.
// A repository or worktree of its own found inside what git does not track (work made inside the work) is asked
// about too: uncommitted changes or commits nothing outside keeps are the user's unsaved work.
// Stateless; blocks on the disk and on git: workers only.
class WorktreeLeftovers {
public:
    WorktreeLeftovers() = delete;

    // The rebuildable folder (or dependency link) the entry at `relative` below `worktree` ("/"-separated, as git
    // prints it) is or lies in, relative to the worktree (its first parts), proven by its marker on the disk; none
    // when there is none. Whether git tracks a file in it is a separate question (tracked()). `proven` remembers
    // the folders looked at, so that one folder is walked once for all of its entries.
    static std::optional<QString> folder(const QString &worktree, const QString &relative);
    static std::optional<QString> folder(const QString &worktree, const QString &relative,
                                         std::map<QString, bool> &proven);
    // Whether the folder at `relative` below `worktree` is one of the rule's by its name, its marker and its
    // contents (no ".git" at any depth, every part of the way a real folder).
    static bool isProven(const QString &worktree, const QString &relative);
    // The folder names the rule knows, each proven by its marker.
    static const QStringList &folderNames();

    // Which of `folders` (relative to the worktree) hold a file git tracks, by one `git ls-files` with literal
    // pathspecs; all of them when git gives no answer.
    static QStringList tracked(const QStringList &folders, const QString &worktree, const WorktreeGit &git);

    // A repository or worktree of its own inside a worktree: the folder holding the ".git", relative to the
    // worktree, and whether that ".git" is a file (a worktree, or a checkout whose git folder lies elsewhere).
    struct Nested {
        QString folder;
        bool worktree = false;
        bool operator==(const Nested &) const = default;
    };
    // The folders at or below `relative` that hold a ".git" entry (a file, a folder or a link), walked from held
    // descriptors without following a link or entering another file system, in walking order; what lies beside
    // a ".git" is walked on, the ".git" never entered.
    static std::vector<Nested> nested(const QString &worktree, const QString &relative);

    // What a nested one holds that nothing outside it keeps.
    struct Held {
        // Its uncommitted paths as its git status prints them, relative to the outer worktree.
        QStringList changes;
        // Commits that no remote holds (its git folder inside the worktree) or no ref outside holds (a worktree of
        // a repository elsewhere).
        int commits = 0;
        // git would not or could not check it.
        bool unchecked = false;
        bool holdsWork() const { return unchecked || commits > 0 || !changes.isEmpty(); }
        bool operator==(const Held &) const = default;
    };
    static Held held(const QString &worktree, const Nested &nested, const WorktreeGit &git);
    // The row's words for the nested ones that hold work, e.g. "It holds the worktree inner, which has 1 unsaved
    // file"; several are joined by "; ".
    static QString heldText(const std::vector<std::pair<Nested, Held>> &held);

    // A worktree's status sorted by the rule.
    struct Sorted {
        // Its own changes and unproven untracked paths, then the uncommitted paths of what it holds.
        QStringList changed;
        // The proven folders and dependency links, sorted, none inside another.
        QStringList dependencies;
        // Every other ignored path, as git printed it.
        QStringList ignored;
        // The words for the repositories and worktrees inside it that hold work; absent when none does.
        std::optional<QString> heldWork;
        bool operator==(const Sorted &) const = default;
    };
    // `found` is Worktree::changes() of the worktree's status.
    static Sorted sort(const Worktree::Changes &found, const QString &worktree, const WorktreeGit &git);
};

} // namespace tarnwick
