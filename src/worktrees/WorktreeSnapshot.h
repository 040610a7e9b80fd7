#pragma once

#include "worktrees/Worktree.h"
#include "worktrees/WorktreeGit.h"
#include "worktrees/WorktreeRegistry.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tarnwick {

// The result of one scan of agent worktrees: plain values, every holder has its own copy. Equality compares
// every field, lists element by element in order.
struct WorktreeSnapshot {
    // One repository with at least one agent worktree.
    struct Repository {
        // The absolute path of the main checkout; also its identity.
        QString root;
        // Its agent worktrees: Claude Code's first, by folder name, then other tools'.
        std::vector<Worktree> trees;
        // Dependency folders of the main checkout that new worktrees could share, relative to `root`.
        QStringList shareable;
        // The folder names its Claude Code settings already share with new worktrees.
        QStringList shared;
        // Allocated size of the shareable folders; absent when scanned, filled in by the monitor.
        std::optional<qint64> shareableBytes;

        const QString &id() const { return root; }
        bool operator==(const Repository &) const = default;
    };

    // The moment the scan was asked for.
    QDateTime scannedAt;
    std::vector<Repository> repositories;
    // Places holding session folders that were not looked into because protected folders are not allowed.
    QStringList unchecked;
    // Such places that could not be listed although protected folders are allowed.
    QStringList blocked;

    bool operator==(const WorktreeSnapshot &) const = default;

    // Every worktree of every repository, in repository order and within one in `trees` order.
    std::vector<Worktree> allTrees() const;
    // Those of allTrees() whose state is merged, order kept: the worktrees clean-up may remove.
    std::vector<Worktree> mergedTrees() const;

    // Folder an agent session ran in (standardized, symbolic links kept) -> the last time one was seen there.
    using SessionFolders = std::map<QString, QDateTime>;
    // Logs written less than this long before now are also read at their end.
    static constexpr std::chrono::seconds recentLogAge{3600};

    // The folders Claude Code sessions ran in, from the "*.jsonl" logs of each project folder in
    // `projectsFolder` (every entry, hidden ones too): the first working directory in the start of each
    // project's newest log (the first in name order on a tie), and every working directory in the end of each
    // log modified less than recentLogAge before `now`, each recorded with its log's modification date and
    // keeping the latest date per folder. Only regular files count as logs. Reads at most one block of
    // SessionLog::readLimit bytes per log read. Nothing that cannot be listed or read is reported.
    static SessionFolders sessionFolders(const QString &projectsFolder, const QDateTime &now);

    // Discovery. Everything below blocks on the disk and on git: workers only.

    // What one scan looks at, beside the disk.
    struct ScanInputs {
        // Claude Code's folder (~/.claude).
        QString claudeDirectory;
        QDateTime now;
        // No runner: git was not found.
        std::optional<WorktreeGit> git;
        QStringList protectedFolders;
        bool allowed = false;
        Worktree::ToolRoots toolRoots;
        // Whether the system refuses a protected folder's listing; empty: DiskAccess::isBlocked().
        std::function<bool(const QString &folder)> isBlocked;
    };
    static WorktreeSnapshot scan(const ScanInputs &inputs);

    // The main checkouts, sorted as plain text, that the session folders point at and that hold agent
    // worktrees: a ".claude/worktrees" folder or worktrees registered for another tool (git is asked for those;
    // without git none are found). The repository of a session in another tool's worktree is the one git names.
    static QStringList repositoryRoots(const SessionFolders &sessions, const QStringList &protectedFolders,
                                       bool allowed, const Worktree::ToolRoots &toolRoots, const WorktreeGit *git);
    // The worktrees git lists for `root` (WorktreeRegistry) that lie in another tool's root and are folders:
    // folder -> tool name. None without git or tool roots, or when `root` holds no ".git" entry.
    static std::map<QString, QString> registeredWorktrees(const QString &root, const Worktree::ToolRoots &toolRoots,
                                                          const WorktreeGit *git);
    static std::map<QString, QString> registeredWorktrees(const WorktreeRegistry &registry,
                                                          const Worktree::ToolRoots &toolRoots);
    // The repository with its checked agent worktrees; none when it has no worktree.
    static std::optional<Repository> scanRepository(const QString &root, const SessionFolders &sessions,
                                                    const QDateTime &now, const WorktreeGit *git,
                                                    const Worktree::ToolRoots &toolRoots);
    // The agent worktrees of `root`, each checked: Claude Code's by name, then the other tools' by path. What a
    // removal stopped by a crash left moved aside in their holding folders is settled first
    // (WorktreeRemover::settleStashes).
    static std::vector<Worktree> repository(const QString &root, const SessionFolders &sessions,
                                            const QDateTime &now, const WorktreeGit *git,
                                            const Worktree::ToolRoots &toolRoots);
    // The folder that holds a repository's Claude Code worktrees, `root` + "/.claude/worktrees", when ".claude"
    // and "worktrees" are both real folders; none when either is missing or a link (its entries would be some
    // other folder's).
    static std::optional<QString> claudeHolder(const QString &root);
    // The folders of Claude Code's worktrees in claudeHolder(root), sorted as plain text: the entries that
    // are real folders (a link is some other folder, never a worktree) and whose names do not begin with a dot.
    // None without a holder.
    static QStringList claudeWorktreeFolders(const QString &root);
    // What a protected folder is called in the scan's `unchecked` and `blocked` lists.
    static QString placeName(const QString &protectedFolder, const QStringList &mountRoots);
};

} // namespace tarnwick
