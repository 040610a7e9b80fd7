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
// moved aside first, deleted only once git has removed it and put back when git refuses or is stopped; a detached
// HEAD kept by a ref first);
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
    // Settles the hidden folders of `holding` that a removal stopped by a crash left behind: where the worktree
    // is still there, its folders go back in their places; where it is gone (git removed it), the hidden folder
    // goes too. One in use by a removal, or that does not say what it holds, is left alone. Returns how many were
    // settled. Blocks on the disk.
    static int settleStashes(const QString &holding);
    // The ref that keeps a removed detached worktree's commit `commit` in its repository.
    static QString keptRef(const QString &commit); // "refs/tarnwick/kept/<commit>"
    // Drops the kept refs of `repository` whose commit a branch or a tag reaches again: they keep nothing any
    // more, and would only pile up (and go out with a mirror push). A repository whose own configuration
    // refuses git is left alone. Returns how many went. Blocks on git.
    static int dropReachableKeptRefs(const WorktreeGit &git, const QString &repository);
};

} // namespace tarnwick
