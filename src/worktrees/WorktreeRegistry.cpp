/*
 * Asks git about a repository and turns its answers into a value that can be searched by path.
 * read() runs two git commands in the same folder, passes the first answer through printedPath()
 * and the second through parse(), and yields nothing unless both succeed. find() then works on the
 * stored entries without running git again.
 */
#include "worktrees/WorktreeRegistry.h"

#include "worktrees/Worktree.h"
#include "worktrees/WorktreeGit.h"

#include <QStringList>

namespace tarnwick {

const WorktreeRegistry::Entry *WorktreeRegistry::find(const QString &path) const {
    const QString wanted = Worktree::resolved(path);
    for (const Entry &entry : entries) {
        // The plain comparison comes first, so an entry spelled exactly like `path` matches
        // without its links being resolved. The pointer returned leads into `entries` and is valid
        // only while that vector is unchanged.
        if (entry.path == path || Worktree::resolved(entry.path) == wanted) {
            return &entry;
        }
    }
    return nullptr;
}

QString WorktreeRegistry::printedPath(const QString &output) {
    return output.endsWith(QLatin1Char('\n')) ? output.chopped(1) : QString();
}

std::vector<WorktreeRegistry::Entry> WorktreeRegistry::parse(const QString &porcelain) {
    std::vector<Entry> entries;
    std::optional<Entry> current;
    // A record git cannot read a commit from (no HEAD in it, as a hand-made one) is no worktree to act on.
    const auto namesACommit = [](const Entry &entry) {
        // A head made only of zeros counts as no commit: "0000" has four zeros in four characters
        // and fails, "00a0" has three and passes.
        return entry.bare || (!entry.head.isEmpty() && entry.head.count(QLatin1Char('0')) != entry.head.size());
    };
    const auto finish = [&] {
        if (current && namesACommit(*current)) {
            entries.push_back(std::move(*current));
        }
        // Cleared even when the entry was rejected, so calling this twice in a row adds nothing
        // twice.
        current.reset();
    };
    // Each attribute ends with a NUL, and an empty one ends the entry: a path may hold any character but NUL.
    for (const QString &line : porcelain.split(QChar(u'\0'))) {
        if (line.isEmpty()) {
            finish();
            continue;
        }
        const QString key = line.section(QLatin1Char(' '), 0, 0);
        // For "worktree /a b" the key is "worktree" and the value "/a b"; a bare word such as
        // "locked" gives an empty value.
        const QString value = line.mid(key.size() + 1);
        if (key == QLatin1String("worktree")) {
            finish();
            // A relative path would be taken against whatever folder this process is in.
            if (value.startsWith(QLatin1Char('/'))) {
                current = Entry{Worktree::standardized(value), {}, {}, false, false, false};
            }
            continue;
        }
        // Skips the attributes of an entry whose path was rejected, so they cannot land on the
        // entry before it.
        if (!current) {
            continue;
        }
        if (key == QLatin1String("HEAD")) {
            current->head = value;
        } else if (key == QLatin1String("branch") && value.startsWith(QLatin1String("refs/heads/"))) {
            current->branch = value.mid(int(qstrlen("refs/heads/")));
        } else if (key == QLatin1String("bare")) {
            current->bare = true;
        } else if (key == QLatin1String("locked")) {
            current->locked = true;
        } else if (key == QLatin1String("prunable")) {
            current->prunable = true;
        }
    }
    // Stores a last entry that no empty field closed.
    finish();
    return entries;
}

std::optional<WorktreeRegistry> WorktreeRegistry::read(const QString &folder, const WorktreeGit &git) {
    const std::optional<WorktreeGit::Result> common = git.run(
        {QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"), QStringLiteral("--git-common-dir")},
        folder);
    if (!common || common->status != 0) {
        return std::nullopt;
    }
    const QString commonDirectory = printedPath(common->output);
    const std::optional<WorktreeGit::Result> listed = git.run(
        {QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain"), QStringLiteral("-z")},
        folder);
    if (commonDirectory.isEmpty() || !listed || listed->status != 0) {
        return std::nullopt;
    }
    return WorktreeRegistry{Worktree::standardized(commonDirectory), parse(listed->output)};
}

} // namespace tarnwick
