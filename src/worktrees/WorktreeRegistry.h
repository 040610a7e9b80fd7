#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace tarnwick {

class WorktreeGit;

// What git itself says of a repository's worktrees: its common git folder (`git rev-parse --git-common-dir`) and
// its worktree list (`git worktree list --porcelain -z`). git's administrative files are never read by hand: a
// repository that is itself a linked worktree, a bare repository's worktree or a separate git folder all answer
// the same way. A plain value; read() blocks on git.
struct WorktreeRegistry {
    // One entry of git's list.
    struct Entry {
        // The folder as git records it, standardized.
        QString path;
        // The commit checked out; empty when git names none (a bare repository, an unborn branch).
        QString head;
        // The branch checked out, without "refs/heads/"; absent when HEAD is detached (or the entry is bare).
        std::optional<QString> branch;
        bool bare = false;
        // git holds it locked (`git worktree lock`): no removal touches it.
        bool locked = false;
        // git would prune its record: its folder or the ".git" link inside it is gone.
        bool prunable = false;
        bool operator==(const Entry &) const = default;
    };

    // The repository's common git folder, absolute (where its objects and the worktrees' records are).
    QString commonDirectory;
    // Every worktree git lists, the main one first.
    std::vector<Entry> entries;

    bool operator==(const WorktreeRegistry &) const = default;

    // The entry of the worktree at `path` (compared with symbolic links resolved, as git records real paths); none
    // when git does not list it.
    const Entry *find(const QString &path) const;

    // git's answer, asked in `folder` (any checkout of the repository, or a bare repository); none when git could
    // not answer.
    static std::optional<WorktreeRegistry> read(const QString &folder, const WorktreeGit &git);
    // The entries of `git worktree list --porcelain -z` output; an entry whose path is not absolute, or that names
    // no commit (git reads none from a record without a HEAD) and is not the bare repository, is left out.
    static std::vector<Entry> parse(const QString &porcelain);
    // One path a git call printed on a line of its own: the output less its final line break (a path may hold
    // others); empty when the output does not end with one.
    static QString printedPath(const QString &output);
};

} // namespace tarnwick
