#include "worktrees/WorktreeRemover.h"

#include "worktrees/WorktreeSnapshot.h"

#include "platform/TreeRemoval.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdlib>
#include <sys/stat.h>

namespace tarnwick {

namespace {

bool isLink(const QString &path) {
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

QString parentOf(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool inside(const QString &path, const QString &folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

using Failure = WorktreeRemover::Failure;

} // namespace

QString WorktreeRemover::Failure::text() const {
    switch (kind) {
    case Case::shared:
        return payload + QStringLiteral(" uses its installed dependencies.");
    case Case::git:
        return payload.isEmpty() ? QStringLiteral("Git could not remove it.") : payload;
    case Case::notAWorktree:
        return QStringLiteral("It is not one of this repository's agent worktrees.");
    case Case::changed:
        return QStringLiteral("It changed since it was checked: it is in use or has unsaved work.");
    case Case::trash:
        return payload;
    }
    return {};
}

std::optional<QString> WorktreeRemover::holdingFolder(const Worktree &tree, const Worktree::ToolRoots &toolRoots,
                                                      std::optional<Failure> *failure) {
    const QString holding = parentOf(tree.path);
    const QString claudeFolder = tree.repository + QStringLiteral("/.claude/worktrees");
    const QString real = Worktree::resolved(tree.path);
    if (holding == claudeFolder) {
        if (real == Worktree::resolved(claudeFolder) + QLatin1Char('/') + tree.path.section(QLatin1Char('/'), -1)) {
            return holding;
        }
    } else if (Worktree::toolName(real, toolRoots) &&
               WorktreeSnapshot::registeredWorktrees(tree.repository, toolRoots).count(tree.path) > 0) {
        return holding;
    }
    *failure = Failure{Failure::Case::notAWorktree, {}};
    return std::nullopt;
}

std::optional<QString> WorktreeRemover::dependents(const QString &path, const QString &holding,
                                                   const QSet<QString> &leaveOut) {
    const QString prefix = Worktree::resolved(path) + QLatin1Char('/');
    const QStringList entries =
        QDir(holding).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        const QString full = holding + QLatin1Char('/') + entry;
        if (leaveOut.contains(full)) {
            continue;
        }
        for (const QString &name : Worktree::dependencyNames()) {
            const QString link = full + QLatin1Char('/') + name;
            if (isLink(link) && (Worktree::resolved(link) + QLatin1Char('/')).startsWith(prefix)) {
                return entry;
            }
        }
    }
    return std::nullopt;
}

std::optional<Failure> WorktreeRemover::remove(const Worktree &tree, const WorktreeGit &git,
                                               const QString &claudeDirectory, const QDateTime &now,
                                               const QSet<QString> &removing, const Worktree::ToolRoots &toolRoots) {
    std::optional<Failure> failure;
    const std::optional<QString> holding = holdingFolder(tree, toolRoots, &failure);
    if (!holding) {
        return failure;
    }
    const WorktreeSnapshot::SessionFolders sessions =
        WorktreeSnapshot::sessionFolders(claudeDirectory + QStringLiteral("/projects"), now);
    const std::optional<QString> refusal = git.refusal(tree.repository);
    const std::optional<QString> base = refusal ? std::nullopt : Worktree::defaultBranch(tree.repository, git);
    const Worktree fresh =
        Worktree::check(tree.path, tree.repository, base, refusal, sessions, now, &git, std::nullopt);

    const Worktree::State::Case seen = tree.state.kind();
    const Worktree::State::Case found = fresh.state.kind();
    using Case = Worktree::State::Case;
    const bool orphaned = seen == Case::orphaned;
    if (orphaned) {
        bool recent = false;
        for (const auto &[folder, date] : sessions) {
            if (inside(folder, tree.path) && date.secsTo(now) < Worktree::inUseSeconds) {
                recent = true;
            }
        }
        if (found != Case::orphaned || recent) {
            return Failure{Failure::Case::changed, {}};
        }
    } else if (seen == Case::merged) {
        // What was seen merged goes only while it still is: a detached HEAD may have gained commits since.
        if (found != Case::merged) {
            return Failure{Failure::Case::changed, {}};
        }
    } else if (found != Case::merged && found != Case::unmerged) {
        return Failure{Failure::Case::changed, {}};
    }

    QSet<QString> leaveOut{tree.path};
    if (!orphaned) {
        leaveOut += removing;
    }
    if (const std::optional<QString> user = dependents(tree.path, *holding, leaveOut)) {
        return Failure{Failure::Case::shared, *user};
    }

    if (orphaned) {
        // Without the data folder Qt finds no home trash and may put the item beside the process's current
        // folder instead: make sure the desktop's trash can be set up.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        QFile item(tree.path);
        if (!item.moveToTrash()) {
            const QString reason = item.errorString();
            return Failure{Failure::Case::trash,
                           reason.isEmpty() ? QStringLiteral("The Trash did not take it.") : reason};
        }
        return std::nullopt;
    }

    const QString real = Worktree::resolved(tree.path);
    for (const QString &entry : fresh.dependencies) {
        const QStringList parts = entry.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.isEmpty() || parts.contains(QStringLiteral(".."))) {
            continue;
        }
        const QString full = tree.path + QLatin1Char('/') + parts.join(QLatin1Char('/'));
        // Through a linked parent the folder would lie somewhere else; a linked folder itself is only unlinked.
        if (inside(Worktree::resolved(parentOf(full)), real)) {
            platform::TreeRemoval::remove(full);
        }
    }
    const std::optional<WorktreeGit::Result> result =
        git.run({QStringLiteral("worktree"), QStringLiteral("remove"), tree.path}, tree.repository, {}, true,
                WorktreeGit::removalTimeout);
    if (!result) {
        return Failure{Failure::Case::git, {}};
    }
    if (result->status != 0) {
        return Failure{Failure::Case::git, result->output.trimmed()};
    }
    return std::nullopt;
}

} // namespace tarnwick
