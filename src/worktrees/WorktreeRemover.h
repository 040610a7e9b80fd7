#pragma once

#include "worktrees/Worktree.h"
#include "worktrees/WorktreeGit.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

namespace tarnwick {

// Removes one agent worktree safely: it must still be one of its repository's agent worktrees, nothing may be
// mounted inside it, its fresh check must still allow removal, and no folder beside it may link into its
// installed dependencies. A worktree git knows is removed by git (its rebuildable folders, ignored or untracked,
// and the ignored files the user agreed to lose, moved aside first, journalled in the app's state folder, deleted
// only once git has removed it and put back when git refuses or is stopped; a detached HEAD kept by a ref first);
// one git stopped removing part-way is finished by git (its link repaired first); only an orphaned one goes to the
// Trash. Stateless; blocks on the disk and on git.
class WorktreeRemover {
public:
    WorktreeRemover() = delete;

    // Why a worktree was kept, with the text the user sees.
    struct Failure {
        enum class Case {
            shared, // payload: the folder that links into its dependencies
            git,    // payload: git's trimmed output
            notAWorktree,
            changed,
            trash,       // payload: why the Trash did not take it
            mounted,     // another file system is mounted inside it
            commitsKept, // its detached commits could not be kept by a ref
            unmoved,     // its dependency folders could not be moved aside
            leftovers,   // payload: where its moved dependency folders stay, ": " and why
            unfinished,  // git was stopped (or failed) after it deleted part of it; payload: where moved folders stay
            timedOut,    // git did not finish in time, and nothing of it is seen gone; payload: as for unfinished
            stopped,     // git was ended by a signal, and nothing of it is seen gone; payload: as for unfinished
        };
        Case kind = Case::changed;
        QString payload;

        QString text() const;
        bool operator==(const Failure &) const = default;
    };

    // `tree` as the caller last saw it; `removing`: the paths of the same batch; `toolRoots`: the other tools'
    // worktree roots of the user's home. None on success.
    static std::optional<Failure> remove(const Worktree &tree, const WorktreeGit &git, const QString &claudeDirectory,
                                         const QDateTime &now, const QSet<QString> &removing,
                                         const Worktree::ToolRoots &toolRoots);

    // The folder that holds the worktree, or notAWorktree.
    static std::optional<QString> holdingFolder(const Worktree &tree, const Worktree::ToolRoots &toolRoots,
                                                const WorktreeGit &git, std::optional<Failure> *failure);
    // The name of the first folder in `holding` (apart from `leaveOut`) whose dependency folder is a link into
    // the worktree at `path`.
    static std::optional<QString> dependents(const QString &path, const QString &holding,
                                             const QSet<QString> &leaveOut);

    // Why the worktree at `path` can never be removed: something is mounted inside it, or it holds a submodule
    // (git's own test: a "modules" folder in its administrative folder, or a submodule of its index checked out),
    // which git always refuses. Absent when neither holds. Blocks on the disk and on git.
    static std::optional<QString> neverRemovable(const QString &path, const WorktreeGit &git);
    static QString submoduleText(); // "Git never removes a worktree that holds a submodule, so it stays."
    static QString mountedText();   // "Another file system is mounted inside it, so it stays."
    // What a worktree git stopped removing says when git could not put its ".git" link back.
    static QString unrepairedText(); // "Git could not put back its link, so it was left alone."

    // The hidden folder of the holding folder that a removal moves dependency folders into while git works;
    // begins with this.
    static QString stashPrefix(); // ".tarnwick-removing-"
    // Where each removal journals its hidden folder before it moves anything into it, one record per folder:
    // platform::Paths::logs() + "/worktree-removals".
    static QString journalFolder();
    // Settles every hidden folder the journal records, wherever it lies (another tool's holding folder whose last
    // worktree git removed included): where its worktree is still there, what it holds goes back in its place
    // (missing parent folders made, nothing overwritten); where the worktree is gone, git removed it, and the hidden
    // folder's entries go, then the folder, then its record. One still locked by a removal under way is left alone;
    // a record whose hidden folder is gone is dropped. Returns how many hidden folders were settled. Blocks on the
    // disk.
    static int settleJournal();
    // Settles the hidden folders of `holding` that earlier builds recorded inside themselves, the same way (their
    // entries first, their record last). One in use by a removal, or that does not say what it holds, is left
    // alone. Returns how many were settled. Blocks on the disk.
    static int settleStashes(const QString &holding);
    // The ref that keeps a removed detached worktree's commit `commit` in its repository.
    static QString keptRef(const QString &commit); // "refs/tarnwick/kept/<commit>"
    // Drops the kept refs of `repository` whose commit a branch or a tag reaches again: they keep nothing any
    // more, and would only pile up (and go out with a mirror push). A repository whose own configuration
    // refuses git is left alone. Returns how many went. Blocks on git.
    static int dropReachableKeptRefs(const WorktreeGit &git, const QString &repository);
    // The repositories a removal made a kept ref in, NUL-separated, written atomically: platform::Paths::logs() +
    // "/worktree-kept-refs". Their refs are looked after even once no worktree of theirs is left to scan.
    static QString keptRefsRecord();
    // The recorded repositories (in the order they were recorded).
    static QStringList keptRefRepositories();
    // Drops the reachable kept refs of `repositories` and of every recorded repository, then forgets each recorded
    // one that holds no kept ref of the app's any more, or is gone. Returns how many refs went. Blocks on git.
    static int dropKeptRefs(const WorktreeGit &git, const QStringList &repositories);
};

} // namespace tarnwick
