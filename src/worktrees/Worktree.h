#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace tarnwick {

class WorktreeGit;
struct WorktreeRegistry;

// One agent worktree of a scan, and the questions about agent worktrees that the scanners ask of the file
// system: where other agent tools keep their worktrees, which tool's folder a path lies in, and which main
// checkout a linked git worktree belongs to. A plain value; the functions are stateless, log and throw
// nothing and are safe on any thread. The path helpers run no git (they read ".git" link files, to tell which
// repository a session's usage belongs to); the state check, on which every removal rests, asks git instead.
struct Worktree {
    // The outcome of a worktree's check. Only `unsaved` and `unchecked` carry a payload; two states are equal
    // when their cases and payloads are.
    class State {
    public:
        enum class Case {
            // git's status lists changes, or it holds work of its own inside (`heldWork`): the payload is the
            // changed, staged, deleted, renamed and untracked paths as git prints them relative to the worktree
            // (proven rebuildable folders excepted), then the uncommitted paths of the repositories and worktrees
            // inside it; empty when what it holds is commits alone, or could not be checked.
            unsaved,
            // Not checked: the payload is the reason shown to the user.
            unchecked,
            // Clean, and its HEAD commit or its changes are already in the default branch.
            merged,
            // Clean and merged like `merged`, but it holds files git ignores (`ignored`) that removing it would
            // delete for good: removed only when the user asks, never by a clean-up.
            holdsIgnored,
            // Clean but not shown to be merged (also: no default branch, or HEAD could not be resolved).
            unmerged,
            // An agent session ran in it within the last hour, or git holds it locked.
            inUse,
            // git does not list it as a worktree of its repository.
            orphaned,
            // git lists it, but its ".git" link is gone: a removal git began and did not finish. Only git finishes
            // it (its link repaired first); it never goes to the Trash.
            partlyRemoved,
        };

        // `unmerged`: a state nobody set never counts as merged.
        State() = default;
        static State unsaved(QStringList changes);
        static State unchecked(QString reason);
        static State merged() { return State(Case::merged); }
        static State holdsIgnored() { return State(Case::holdsIgnored); }
        static State unmerged() { return State(Case::unmerged); }
        static State inUse() { return State(Case::inUse); }
        static State orphaned() { return State(Case::orphaned); }
        static State partlyRemoved() { return State(Case::partlyRemoved); }

        Case kind() const { return case_; }
        // The payload of `unsaved`; empty for every other case.
        const QStringList &changes() const { return changes_; }
        // The payload of `unchecked`; empty for every other case.
        const QString &reason() const { return reason_; }

        bool operator==(const State &) const = default;

    private:
        explicit State(Case kind)
            : case_(kind) {}

        Case case_ = Case::unmerged;
        QStringList changes_;
        QString reason_;
    };

    // The absolute path of the worktree folder, as listed (not symlink-resolved); also its identity.
    QString path;
    // The absolute path of the main checkout it belongs to.
    QString repository;
    // The branch checked out, without "refs/heads/"; absent when HEAD is detached or unreadable, or the
    // worktree is orphaned.
    std::optional<QString> branch;
    State state;
    // The latest of the folder's and its git files' modification dates and the last agent session seen in it.
    std::optional<QDateTime> lastUsed;
    // The rebuildable folders git reported, untracked or ignored, each proven by the one rule of what a removal
    // deletes unasked (WorktreeLeftovers), relative to the worktree (e.g. "node_modules"), sorted, none inside
    // another; filled only for the states unsaved, merged, holdsIgnored and
    // unmerged. A removal moves them aside before git removes the rest, so git's part stays small.
    QStringList dependencies;
    // What git ignores in it that removing it would delete for good, relative to the worktree, as git prints it
    // (".env", "notes.md", a nested repository "vendor/lib"): every ignored path but the proven rebuildable
    // folders. Filled only for the states unsaved, holdsIgnored and unmerged; a
    // worktree that holds any is never merged.
    QStringList ignored;
    // What removing the folder gives back, in allocated bytes (each file once, none with links outside it); absent
    // when scanned, filled in by the monitor's measuring.
    std::optional<qint64> bytes;
    // The other agent tool that made it ("Paseo", "Orca" or "T3 Code"); absent for Claude Code's own
    // worktrees under the repository's ".claude/worktrees" folder.
    std::optional<QString> tool;
    // Why no removal of it can ever go through (git refuses every worktree holding a submodule; nothing with a
    // file system mounted inside is removed), worded for its row; absent when a removal may go ahead. Looked at
    // for the states merged and unmerged. Such a worktree is never offered, counted or cleaned up.
    std::optional<QString> neverRemovable;
    // The repositories and worktrees of their own inside it (in what git does not track) that hold uncommitted
    // changes or commits nothing outside keeps, or that git could not check, worded for its row ("It holds the
    // worktree inner, which has 1 unsaved file"); such a worktree is unsaved. Absent when none does.
    std::optional<QString> heldWork;

    const QString &id() const { return path; }
    // Every field compared.
    bool operator==(const Worktree &) const = default;

    // The path made absolute (against the current folder) with "." and ".." segments and repeated slashes
    // removed; symbolic links are kept. The one standardizing of paths the worktree engine and its callers
    // use.
    static QString standardized(const QString &path);
    // The path with every symbolic link resolved, standardized; the standardized path when it cannot be resolved
    // (it does not exist).
    static QString resolved(const QString &path);
    // An agent that wrote to a worktree's session log within this many seconds is taken to be still at work.
    static constexpr qint64 inUseSeconds = 3600;

    // Worktree folder of another tool -> the tool's name.
    using ToolRoots = std::map<QString, QString>;

    // Exactly three roots: home + "/.paseo/worktrees" -> "Paseo", home + "/orca/workspaces" -> "Orca",
    // home + "/.t3/worktrees" -> "T3 Code". Builds the paths only.
    static ToolRoots otherToolRoots(const QString &home);

    // The tool whose root holds `path`. The path is made absolute and standardized ("." and ".."
    // removed, symbolic links kept); it lies in a root when it begins with the root followed by "/", or
    // with the root's symlink-resolved form followed by "/". A root does not hold itself. Empty when no
    // root matches (or the path is empty).
    static std::optional<QString> toolName(const QString &path, const ToolRoots &roots);
    // The git folder a worktree's ".git" link file names: `folder` + "/.git" must be a regular file
    // (not a folder, not a symbolic link) of UTF-8 text that, after any empty lines, begins with
    // "gitdir: "; the rest of the file, as git reads it (a line break inside the path is part of it, trailing
    // whitespace is not) and trimmed of leading spaces and tabs, is the answer, taken relative to `folder`
    // when it does not begin with "/" (not standardized). Empty in every other case.
    static std::optional<QString> gitDirectory(const QString &folder);
    // The git folder of the main checkout at `repository`, where git keeps its worktrees' administrative
    // folders: the one its ".git" link file names, as gitDirectory() reads it (git init --separate-git-dir, a
    // submodule's checkout), when ".git" is such a file; `repository` + "/.git" in every other case (a folder,
    // a symbolic link, nothing, or a file git could not follow either). Not standardized.
    static QString gitFolder(const QString &repository);

    // The main checkout of the linked worktree that holds `path`: walks up from the path (standardized,
    // "/" itself not examined) to the first folder with a ".git" entry; when that is a link file whose
    // git folder contains "/.git/worktrees/", the answer is the standardized part before its last
    // occurrence. Empty when no ".git" is found, or the first one found is a folder (a main checkout),
    // cannot be read, or names a git folder without that marker.
    static std::optional<QString> repositoryRoot(const QString &path);

    // The folder names that hold installed dependencies, sorted: ".venv", "node_modules", "venv". A link of one
    // of these names is shared dependencies.
    static const QStringList &dependencyNames();

    // The state check. These block on the disk and on git: workers only.

    // The administrative folder git keeps for the worktree at `path`, as git names it (`git rev-parse
    // --absolute-git-dir` in the worktree); none when git does not answer.
    static std::optional<QString> adminDirectory(const QString &path, const WorktreeGit &git);

    // One entry of `git status --porcelain=v1 -z` output: its two-letter code and its path as git prints it, a
    // folder without its trailing "/".
    struct StatusEntry {
        QString code;
        QString path;
        bool operator==(const StatusEntry &) const = default;
    };
    // The entries of such output in its order; a rename's or copy's source, the piece after it, is no entry of its
    // own, and a piece too short to hold a code and a path is skipped.
    static std::vector<StatusEntry> statusEntries(const QString &porcelain);

    struct Changes {
        QStringList changed;
        QStringList dependencies;
        // The ignored paths ("!!"), folders without their trailing "/".
        QStringList ignored;
        bool operator==(const Changes &) const = default;
    };
    // The paths of `git status --porcelain=v1 -z --ignored` output of the worktree at `path`: a rename's or
    // copy's source is skipped, untracked and ignored folders lose their trailing "/", untracked dependency
    // and rebuildable folders are set apart (each once, as the folder an untracked path is or lies in), and so are
    // ignored paths. An untracked folder is rebuildable only when rebuildableFolder() proves it on the disk (a
    // "venv" of notes is a change); reads the worktree for that alone. Whether git tracks a file in it is asked
    // by the check (WorktreeLeftovers::sort()).
    static Changes changes(const QString &porcelain, const QString &path);

    // The commit of the repository's default branch: origin's HEAD, then origin/main, origin/master, main,
    // master. Absent when none resolves.
    static std::optional<QString> defaultBranch(const QString &repository, const WorktreeGit &git);

    // Whether the commit `head` already reached `base`: as an ancestor, as patch-equivalent commits, or as a
    // merge that would leave the base's tree unchanged. The trial merge writes its objects into a private
    // throwaway folder, reading the repository's `objects` folder as an alternate; it is always removed.
    static bool isMerged(const QString &head, const QString &base, const QString &path, const QString &objects,
                         const WorktreeGit &git);

    // One worktree checked from scratch. `base` and `reason` are decided once per repository; `sessions` maps
    // the folders agent sessions ran in to the last time one was seen; no `git` means git was not found. Whether
    // git knows it, its branch and its lock are git's answer for `repository` (WorktreeRegistry), asked here.
    static Worktree check(const QString &path, const QString &repository, const std::optional<QString> &base,
                          const std::optional<QString> &reason, const std::map<QString, QDateTime> &sessions,
                          const QDateTime &now, const WorktreeGit *git, const std::optional<QString> &tool);
    // The same with git's answer for the repository asked once for all its worktrees; none: git could not answer.
    static Worktree check(const QString &path, const QString &repository, const std::optional<QString> &base,
                          const std::optional<QString> &reason, const std::map<QString, QDateTime> &sessions,
                          const QDateTime &now, const WorktreeGit *git, const std::optional<QString> &tool,
                          const std::optional<WorktreeRegistry> &registry);
    // Whether a path of the worktree at `path` (relative to it, as git prints it) is, or lies in, a folder an
    // install or a build brings back, proven on the disk by its marker (WorktreeLeftovers::folder()), or is a link
    // named like a dependency folder, as shared dependencies are (removing it deletes the link alone).
    static bool isRebuildable(const QString &path, const QString &relative);
    // The rebuildable folder (or link) that entry is or lies in, relative to the worktree; none when
    // isRebuildable() says no.
    static std::optional<QString> rebuildableFolder(const QString &path, const QString &relative);
    // What a worktree that was not checked says when there is no git.
    static QString gitMissingText();    // "Git was not found on this computer."
    static QString gitUnreadableText(); // "Git could not read it."
};

} // namespace tarnwick
