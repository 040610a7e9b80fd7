/*
 * Works out the state of one worktree from session times, the file system and git. The longer
 * check() runs a ladder of tests and returns at the first one that settles the state, so a field
 * filled further down stays empty after an early return. Status output flows through
 * statusEntries() and changes() into WorktreeLeftovers::sort(), whose result decides between
 * unsaved work and the merge test in isMerged(). When git gives no usable status, HEAD or merge
 * answer, the state becomes unchecked or unmerged, never merged.
 */
#include "worktrees/Worktree.h"
#include "worktrees/WorktreeGit.h"
#include "worktrees/WorktreeLeftovers.h"
#include "worktrees/WorktreeRegistry.h"

#include "platform/TreeRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace tarnwick {

namespace {

// lstat does not follow links, so a dangling symbolic link still counts as an entry.
bool entryExists(const QString &path) {
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// stat follows links, so for a link this is the date of what it points to. A failure gives no
// date, which later() ignores.
std::optional<QDateTime> modified(const QString &path) {
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    // Seconds and nanoseconds are joined into milliseconds, the rest cut off: 2 s and 500900000 ns
    // give 2500.
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
}

// An absent date never replaces a known one, so callers can pass a failed lookup straight in.
void later(std::optional<QDateTime> &latest, const std::optional<QDateTime> &date) {
    if (date && (!latest || *date > *latest)) {
        latest = date;
    }
}

QString trimmed(const QString &text) {
    return text.trimmed();
}

// git answered and exited with 0.
bool succeeded(const std::optional<WorktreeGit::Result> &result) {
    // No answer and a non-zero exit count alike. That includes exits that are plain answers, such
    // as the 1 with which merge-base --is-ancestor says no.
    return result && result->status == 0;
}

} // namespace

const QStringList &Worktree::dependencyNames() {
    static const QStringList names{QStringLiteral(".venv"), QStringLiteral("node_modules"), QStringLiteral("venv")};
    return names;
}

QString Worktree::gitMissingText() {
    return QStringLiteral("Git was not found on this computer.");
}

QString Worktree::gitUnreadableText() {
    return QStringLiteral("Git could not read it.");
}

std::optional<QString> Worktree::adminDirectory(const QString &path, const WorktreeGit &git) {
    const std::optional<WorktreeGit::Result> answer =
        git.run({QStringLiteral("rev-parse"), QStringLiteral("--absolute-git-dir")}, path);
    if (!succeeded(answer)) {
        return std::nullopt;
    }
    const QString admin = WorktreeRegistry::printedPath(answer->output);
    // An empty answer counts as none, or the caller would build "/index" and "/HEAD" at the top of
    // the file system from it.
    return admin.isEmpty() ? std::nullopt : std::optional<QString>(admin);
}

std::vector<Worktree::StatusEntry> Worktree::statusEntries(const QString &porcelain) {
    std::vector<StatusEntry> entries;
    // With -z git ends each path with a NUL and quotes nothing, so names with spaces or line
    // breaks arrive whole.
    const QStringList pieces = porcelain.split(QChar(u'\0'), Qt::SkipEmptyParts);
    for (qsizetype index = 0; index < pieces.size(); ++index) {
        const QString &piece = pieces[index];
        if (piece.size() < 4) {
            continue;
        }
        const QString code = piece.left(2);
        QString path = piece.mid(3);
        // The letter can stand in either column. For "R  new.txt" followed by "old.txt" the index
        // steps over the second piece, which would otherwise be read as code "ol" with path
        // ".txt".
        if (code.contains(QLatin1Char('R')) || code.contains(QLatin1Char('C'))) {
            ++index;
        }
        if (path.endsWith(QLatin1Char('/'))) {
            path.chop(1);
        }
        entries.push_back({code, path});
    }
    return entries;
}

Worktree::Changes Worktree::changes(const QString &porcelain, const QString &worktree) {
    Changes result;
    for (const auto &[code, path] : statusEntries(porcelain)) {
        if (code == QLatin1String("!!")) {
            result.ignored.append(path);
        } else if (const std::optional<QString> folder =
                       code == QLatin1String("??") ? rebuildableFolder(worktree, path) : std::nullopt) {
            // Several untracked paths can lead to one folder: "app/venv/a" and "app/venv/b" both
            // stand for "app/venv", which is listed once.
            if (!result.dependencies.contains(*folder)) {
                result.dependencies.append(*folder);
            }
        } else {
            // An untracked path without proof lands here too, so doubt makes the worktree unsaved.
            result.changed.append(path);
        }
    }
    return result;
}

bool Worktree::isRebuildable(const QString &path, const QString &relative) {
    return rebuildableFolder(path, relative).has_value();
}

std::optional<QString> Worktree::rebuildableFolder(const QString &path, const QString &relative) {
    return WorktreeLeftovers::folder(path, relative);
}

// Despite the name, the answer is a commit id, which isMerged() takes as its base.
std::optional<QString> Worktree::defaultBranch(const QString &repository, const WorktreeGit &git) {
    QStringList candidates;
    const std::optional<WorktreeGit::Result> originHead = git.run(
        {QStringLiteral("symbolic-ref"), QStringLiteral("-q"), QStringLiteral("refs/remotes/origin/HEAD")}, repository);
    // The output is a full ref such as "refs/remotes/origin/develop". Put first, it wins over the
    // fixed names; if it no longer resolves, the loop moves on to them.
    if (succeeded(originHead) && !trimmed(originHead->output).isEmpty()) {
        candidates.append(trimmed(originHead->output));
    }
    candidates << QStringLiteral("refs/remotes/origin/main") << QStringLiteral("refs/remotes/origin/master")
               << QStringLiteral("refs/heads/main") << QStringLiteral("refs/heads/master");
    for (const QString &candidate : candidates) {
        // "^{commit}" makes git follow the ref to a commit and fail if there is none, so a stale
        // candidate is passed over.
        const std::optional<WorktreeGit::Result> commit =
            git.run({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("-q"),
                     candidate + QStringLiteral("^{commit}")},
                    repository);
        if (succeeded(commit)) {
            return trimmed(commit->output);
        }
    }
    return std::nullopt;
}

// Each test can only prove a merge. A no or a failure hands the question to the next one, and the
// answer of the last stands.
bool Worktree::isMerged(const QString &head, const QString &base, const QString &path, const QString &objects,
                        const WorktreeGit &git) {
    const std::optional<WorktreeGit::Result> ancestor =
        git.run({QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"), head, base}, path);
    if (succeeded(ancestor)) {
        return true;
    }
    const std::optional<WorktreeGit::Result> cherry = git.run({QStringLiteral("cherry"), base, head}, path);
    if (succeeded(cherry)) {
        // git cherry prints "- id" for a commit whose patch the base already has and "+ id" for
        // one it lacks, so a single "+" fails the test. Empty output proves nothing, yet all_of
        // would be true for it; hence the check for lines.
        const QStringList lines = cherry->output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const bool allEquivalent = !lines.isEmpty() && std::all_of(lines.begin(), lines.end(), [](const QString &line) {
            return line.startsWith(QLatin1Char('-'));
        });
        if (allEquivalent) {
            return true;
        }
    }
    // mkdtemp makes the folder 0700 with a name nobody could have planted beforehand.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/tarnwick-merge-XXXXXX"));
    // mkdtemp writes the final name over the X's in the buffer, so the name is read back from
    // `pattern` afterwards. On failure the answer is not merged.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return false;
    }
    const QString throwaway = QFile::decodeName(pattern);
    // New objects go to the throwaway folder, which starts empty. Without the alternate git could
    // not find the commits to merge.
    const std::map<QString, QString> environment{
        {QStringLiteral("GIT_OBJECT_DIRECTORY"), throwaway},
        {QStringLiteral("GIT_ALTERNATE_OBJECT_DIRECTORIES"), Worktree::resolved(objects)}};
    // Conflicts make merge-tree exit with 1, so only a merge without conflicts goes on to the
    // comparison.
    const std::optional<WorktreeGit::Result> merge =
        git.run({QStringLiteral("merge-tree"), QStringLiteral("--write-tree"), base, head}, path, environment);
    bool merged = false;
    if (succeeded(merge)) {
        const std::optional<WorktreeGit::Result> tree =
            git.run({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("-q"),
                     base + QStringLiteral("^{tree}")},
                    path);
        if (succeeded(tree)) {
            // The first line is the id of the merged tree. If it equals the base's own tree,
            // `head` adds nothing. This can recognise three commits that landed as one squashed
            // commit, where git cherry finds no match for any of the three.
            const QString firstLine = merge->output.section(QLatin1Char('\n'), 0, 0);
            merged = !firstLine.isEmpty() && firstLine == trimmed(tree->output);
        }
    }
    // No path returns between creating the folder and this line; a new early return there would
    // leave the folder behind.
    platform::TreeRemoval::remove(throwaway);
    return merged;
}

Worktree Worktree::check(const QString &path, const QString &repository, const std::optional<QString> &base,
                         const std::optional<QString> &reason, const std::map<QString, QDateTime> &sessions,
                         const QDateTime &now, const WorktreeGit *git, const std::optional<QString> &tool) {
    std::optional<WorktreeRegistry> registry;
    // The registry is read only when it will be used: without git, or with a reason, the other
    // overload returns before it looks at it.
    if (git != nullptr && !reason) {
        registry = WorktreeRegistry::read(repository, *git);
    }
    return check(path, repository, base, reason, sessions, now, git, tool, registry);
}

Worktree Worktree::check(const QString &path, const QString &repository, const std::optional<QString> &base,
                         const std::optional<QString> &reason, const std::map<QString, QDateTime> &sessions,
                         const QDateTime &now, const WorktreeGit *git, const std::optional<QString> &tool,
                         const std::optional<WorktreeRegistry> &registry) {
    Worktree tree;
    tree.path = path;
    tree.repository = repository;
    tree.tool = tool;

    std::optional<QDateTime> lastSession;
    // The slash keeps siblings apart: for "/r/a" a session in "/r/a/src" counts, one in "/r/ab"
    // does not.
    const QString inside = path + QLatin1Char('/');
    for (const auto &[folder, seen] : sessions) {
        if (folder == path || folder.startsWith(inside)) {
            later(lastSession, seen);
        }
    }
    // Set before the first return, so that even an unchecked worktree can show when it was last
    // used.
    later(tree.lastUsed, modified(path));
    later(tree.lastUsed, lastSession);
    // A session at work there needs no git to be seen.
    if (lastSession && lastSession->secsTo(now) < Worktree::inUseSeconds) {
        // The limit itself is outside: 3599 seconds ago is in use, 3600 is not. A time later than
        // `now` gives a negative difference and counts as in use.
        tree.state = State::inUse();
        return tree;
    }
    if (git == nullptr) {
        tree.state = State::unchecked(gitMissingText());
        return tree;
    }
    if (reason) {
        tree.state = State::unchecked(*reason);
        return tree;
    }
    // Without git's list nothing can be said about membership, so this is unchecked and not
    // orphaned.
    if (!registry) {
        tree.state = State::unchecked(gitUnreadableText());
        return tree;
    }
    // Whether it is a worktree at all is git's answer, never a reading of its files.
    const WorktreeRegistry::Entry *entry = registry->find(path);
    // A bare entry is a repository without a checkout, so it is no worktree even though git lists
    // it.
    if (entry == nullptr || entry->bare) {
        tree.state = State::orphaned();
        return tree;
    }
    tree.branch = entry->branch;
    // Tested before the link, so a locked worktree whose ".git" is gone reads as in use, not as
    // partly removed.
    if (entry->locked) {
        tree.state = State::inUse();
        return tree;
    }
    // Recorded, its folder there, but its ".git" link gone: git stopped part-way through removing it.
    if (!entryExists(path + QStringLiteral("/.git"))) {
        tree.state = State::partlyRemoved();
        return tree;
    }
    // Asked only once ".git" is known to exist. Without it git would search the parent folders
    // and, for a worktree inside its main checkout, name the git folder of that checkout.
    const std::optional<QString> admin = adminDirectory(path, *git);
    if (admin) {
        // A folder's own date moves only when entries directly in it come or go. The index and
        // HEAD also show staging and branch switches.
        later(tree.lastUsed, modified(*admin + QStringLiteral("/index")));
        later(tree.lastUsed, modified(*admin + QStringLiteral("/HEAD")));
    }
    // Asked for the worktree itself before status runs in it; `reason` spoke for the repository.
    if (const std::optional<QString> refused = git->refusal(path)) {
        tree.state = State::unchecked(*refused);
        return tree;
    }
    // Submodules stay shut: their configuration was never checked for programs git would run. Ignored files are
    // asked for too: removing the worktree deletes them along with it.
    const std::optional<WorktreeGit::Result> status =
        git->run({QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"),
                  QStringLiteral("--untracked-files=normal"), QStringLiteral("--ignored"),
                  QStringLiteral("--ignore-submodules=all")},
                 path);
    // A failed status must not reach the parser, where empty output would read as a clean
    // worktree.
    if (!succeeded(status)) {
        tree.state = State::unchecked(gitUnreadableText());
        return tree;
    }
    // Only proven rebuildable folders go unasked; work inside work (a repository or worktree of its own in what
    // git does not track) is unsaved work of the user's.
    const WorktreeLeftovers::Sorted sorted = WorktreeLeftovers::sort(changes(status->output, path), path, *git);
    tree.dependencies = sorted.dependencies;
    tree.ignored = sorted.ignored;
    tree.heldWork = sorted.heldWork;
    // Held work is enough by itself, in which case the list of changes in the state can be empty.
    if (!sorted.changed.isEmpty() || sorted.heldWork) {
        tree.state = State::unsaved(sorted.changed);
        return tree;
    }
    if (!base) {
        tree.state = State::unmerged();
        return tree;
    }
    const std::optional<WorktreeGit::Result> head = git->run({QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                                                              QStringLiteral("-q"), QStringLiteral("HEAD^{commit}")},
                                                             path);
    // HEAD has no commit on a newly created branch without commits, for example.
    if (!succeeded(head)) {
        tree.state = State::unmerged();
        return tree;
    }
    // Linked worktrees share one object store, so the path comes from the common directory and not
    // from the worktree's administrative folder.
    if (!isMerged(trimmed(head->output), *base, path, registry->commonDirectory + QStringLiteral("/objects"), *git)) {
        tree.state = State::unmerged();
        return tree;
    }
    // What git ignores in it is in no commit, and removing the worktree deletes it: such a worktree is never
    // shown to be merged, so no clean-up removes it unasked.
    tree.state = tree.ignored.isEmpty() ? State::merged() : State::holdsIgnored();
    return tree;
}

} // namespace tarnwick
