#include "worktrees/WorktreeRemover.h"

#include "worktrees/WorktreeSharing.h"
#include "worktrees/WorktreeSnapshot.h"

#include "platform/FileDescriptor.h"
#include "platform/RegularFile.h"
#include "platform/TreeRemoval.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
using platform::FileDescriptor;

bool entryExists(const QString &path) {
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Whether a `git worktree remove` that did not go through already deleted some of the worktree: its folder, its
// ".git" link or a tracked file is gone. git refuses before it deletes anything, so only a removal that was
// stopped half-way (or failed on the disk) leaves such a worktree.
bool partlyRemoved(const QString &path, const WorktreeGit &git) {
    if (!entryExists(path) || !entryExists(path + QStringLiteral("/.git"))) {
        return true;
    }
    const std::optional<WorktreeGit::Result> deleted =
        git.run({QStringLiteral("ls-files"), QStringLiteral("--deleted"), QStringLiteral("-z")}, path);
    return deleted && deleted->status == 0 && !deleted->output.isEmpty();
}

// Puts back the ".git" link of a worktree git stopped removing, by git's own repair; a failure when it is still not
// there.
std::optional<Failure> repairLink(const Worktree &tree, const WorktreeGit &git) {
    // git reports the broken link it repaired with a non-zero status: the link itself is the answer.
    git.run({QStringLiteral("worktree"), QStringLiteral("repair"), tree.path}, tree.repository);
    if (!entryExists(tree.path + QStringLiteral("/.git"))) {
        return Failure{Failure::Case::git, WorktreeRemover::unrepairedText()};
    }
    return std::nullopt;
}

// Whether every change git's status lists in the worktree at `path` is a tracked file deleted from it.
bool onlyDeletions(const QString &path, const WorktreeGit &git) {
    const std::optional<WorktreeGit::Result> status =
        git.run({QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"),
                 QStringLiteral("--untracked-files=normal"), QStringLiteral("--ignore-submodules=all")},
                path);
    if (!status || status->status != 0) {
        return false;
    }
    const QStringList entries = status->output.split(QChar(u'\0'), Qt::SkipEmptyParts);
    return !entries.isEmpty() && std::all_of(entries.begin(), entries.end(), [](const QString &entry) {
        return entry.startsWith(QLatin1String(" D "));
    });
}

// A commit id as git prints it (SHA-1 or SHA-256), so that it can name a ref.
bool isCommitId(const QString &text) {
    if (text.size() != 40 && text.size() != 64) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

int openFolderAt(int parent, const QByteArray &name) {
    return ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The descriptor of a folder below `start` reached part by part without following a link, or -1 when a part is
// missing (then `missing` is set), is no folder or could not be made; with `create`, missing parts are made.
int folderBelow(int start, const QStringList &parts, bool create, bool *missing = nullptr) {
    int folder = ::dup(start);
    for (const QString &part : parts) {
        if (folder < 0) {
            break;
        }
        const QByteArray name = QFile::encodeName(part);
        int next = openFolderAt(folder, name);
        if (next < 0 && errno == ENOENT && create && ::mkdirat(folder, name.constData(), 0755) == 0) {
            next = openFolderAt(folder, name);
        }
        if (next < 0 && errno == ENOENT && missing != nullptr) {
            *missing = true;
        }
        ::close(folder);
        folder = next;
    }
    return folder;
}

// What a stash records, so that one a crash left behind can be settled: the worktree's folder name, then for each
// slot its name and the path it came from below the worktree, every field ended by a NUL (names may hold line
// breaks).
const QByteArray recordName = QByteArrayLiteral("moved");
constexpr qint64 recordLimit = 1 << 20;

// The dependency folders of one worktree moved into a hidden folder of its holding folder while git removes the
// worktree, so that a refusal leaves them where they were. Every step goes from held folder descriptors and never
// follows a link: a folder on the way that became a link stops the move instead of leading elsewhere. The hidden
// folder is locked while it is in use, and records what it holds before each move.
class DependencyStash {
public:
    DependencyStash(QString holding, const QString &worktree)
        : holding_(std::move(holding))
        , worktreeName_(QFile::encodeName(worktree))
        , holdingFolder_(::open(QFile::encodeName(holding_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
        , worktree_(holdingFolder_.isOpen() ? openFolderAt(holdingFolder_.get(), worktreeName_) : -1) {}

    DependencyStash(const DependencyStash &) = delete;
    DependencyStash &operator=(const DependencyStash &) = delete;

    // The hidden folder; empty until something was moved.
    QString path() const {
        return name_.isEmpty() ? QString() : holding_ + QLatin1Char('/') + QFile::decodeName(name_);
    }

    // Moves the item at `parts` (below the worktree) aside. Something already gone counts as moved.
    bool moveAside(const QStringList &parts) {
        if (!worktree_.isOpen() || !makeFolder()) {
            return false;
        }
        bool missing = false;
        auto parent = std::make_unique<FileDescriptor>(
            folderBelow(worktree_.get(), parts.mid(0, parts.size() - 1), false, &missing));
        if (!parent->isOpen()) {
            return missing;
        }
        const QByteArray name = QFile::encodeName(parts.last());
        const QByteArray slot = QByteArray::number(qsizetype(moved_.size()));
        if (!record(slot + '\0' + QFile::encodeName(parts.join(QLatin1Char('/'))) + '\0')) {
            return false;
        }
        if (::renameat(parent->get(), name.constData(), folder_->get(), slot.constData()) != 0) {
            return errno == ENOENT;
        }
        moved_.push_back({std::move(parent), name, slot});
        return true;
    }

    // What the user reads when putBack() could not bring everything back.
    QString strandedText() const {
        return QStringLiteral("Its dependency folders could not be put back: they are in ") + path() +
               QStringLiteral(".");
    }

    // Moves everything back where it was, newest first, and removes the emptied hidden folder. Whether all of it
    // went back.
    bool putBack() {
        bool all = true;
        while (!moved_.empty()) {
            const Moved &last = moved_.back();
            all = ::renameat(folder_->get(), last.slot.constData(), last.parent->get(), last.name.constData()) == 0 &&
                  all;
            moved_.pop_back();
        }
        if (all && !name_.isEmpty()) {
            ::unlinkat(folder_->get(), recordName.constData(), 0);
            ::unlinkat(holdingFolder_.get(), name_.constData(), AT_REMOVEDIR);
            name_.clear();
        }
        return all;
    }

    // Deletes the hidden folder with what was moved into it. The system's reason when it could not; empty when
    // it is gone (or never was made).
    QString remove() {
        if (name_.isEmpty()) {
            return {};
        }
        // Still locked while it goes, so that a scan does not delete it at the same time.
        moved_.clear();
        return platform::TreeRemoval::remove(path(), holding_);
    }

private:
    bool makeFolder() {
        if (folder_) {
            return folder_->isOpen();
        }
        if (!holdingFolder_.isOpen()) {
            return false;
        }
        for (int attempt = 0; attempt < 8; ++attempt) {
            const QByteArray name = QFile::encodeName(WorktreeRemover::stashPrefix()) +
                                    QByteArray::number(QRandomGenerator::system()->generate64(), 16);
            if (::mkdirat(holdingFolder_.get(), name.constData(), 0700) != 0) {
                if (errno == EEXIST) {
                    continue;
                }
                return false;
            }
            name_ = name;
            folder_ = std::make_unique<FileDescriptor>(openFolderAt(holdingFolder_.get(), name_));
            // Held until the stash is settled: a scan meanwhile leaves it alone.
            if (!folder_->isOpen() || ::flock(folder_->get(), LOCK_EX) != 0) {
                return false;
            }
            record_.reset(::openat(folder_->get(), recordName.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
            return record(worktreeName_ + '\0');
        }
        return false;
    }

    bool record(const QByteArray &fields) {
        return record_.isOpen() && ::write(record_.get(), fields.constData(), size_t(fields.size())) == fields.size();
    }

    struct Moved {
        std::unique_ptr<FileDescriptor> parent;
        QByteArray name;
        QByteArray slot;
    };

    QString holding_;
    QByteArray worktreeName_;
    FileDescriptor holdingFolder_;
    FileDescriptor worktree_;
    std::unique_ptr<FileDescriptor> folder_;
    FileDescriptor record_{-1};
    QByteArray name_;
    std::vector<Moved> moved_;
};

// Settles one stash a removal left behind: with its worktree's folder still there, what it holds goes back where
// it was; with the folder gone, git removed the worktree, and the stash is deleted too. A stash in use, one
// without a record, or one whose worktree's place holds something else (a link, a file) is left alone.
bool settleStash(const QString &holding, int holdingFolder, const QByteArray &stashName) {
    FileDescriptor stash(openFolderAt(holdingFolder, stashName));
    if (!stash.isOpen() || ::flock(stash.get(), LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    const QString stashPath = holding + QLatin1Char('/') + QFile::decodeName(stashName);
    const std::optional<QByteArray> record =
        platform::RegularFile::bytes(stashPath + QLatin1Char('/') + QFile::decodeName(recordName), 0, recordLimit);
    if (!record || !record->endsWith('\0')) {
        return false;
    }
    const QList<QByteArray> fields = record->chopped(1).split('\0');
    const QByteArray &worktreeName = fields.first();
    if (worktreeName.isEmpty() || worktreeName.contains('/') || worktreeName == "." || worktreeName == "..") {
        return false;
    }
    struct stat info = {};
    if (::fstatat(holdingFolder, worktreeName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            return false;
        }
        stash.close();
        return platform::TreeRemoval::remove(stashPath, holding).isEmpty();
    }
    if (!S_ISDIR(info.st_mode)) {
        return false;
    }
    const FileDescriptor worktree(openFolderAt(holdingFolder, worktreeName));
    if (!worktree.isOpen()) {
        return false;
    }
    bool all = true;
    for (qsizetype index = 1; index + 1 < fields.size(); index += 2) {
        const QByteArray &slot = fields[index];
        const QStringList parts = QFile::decodeName(fields[index + 1]).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (::fstatat(stash.get(), slot.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue; // never moved, or already back
        }
        if (slot.contains('/') || parts.isEmpty() || parts.contains(QStringLiteral("..")) ||
            parts.contains(QStringLiteral("."))) {
            all = false;
            continue;
        }
        // git may have taken the folders around it; what is already back in its place stays as it is.
        const FileDescriptor parent(folderBelow(worktree.get(), parts.mid(0, parts.size() - 1), true));
        const QByteArray name = QFile::encodeName(parts.last());
        all = parent.isOpen() &&
              ::renameat2(stash.get(), slot.constData(), parent.get(), name.constData(), RENAME_NOREPLACE) == 0 && all;
    }
    if (!all) {
        return false;
    }
    ::unlinkat(stash.get(), recordName.constData(), 0);
    return ::unlinkat(holdingFolder, stashName.constData(), AT_REMOVEDIR) == 0;
}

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
    case Case::mounted:
        return platform::TreeRemoval::mountText();
    case Case::commitsKept:
        return QStringLiteral("Git could not keep its commits in the repository, so it was left alone.");
    case Case::unmoved:
        return QStringLiteral("Its dependency folders could not be moved aside, so it was left alone.");
    case Case::leftovers:
        return QStringLiteral("Git removed it, but its dependency folders could not be deleted from ") + payload;
    case Case::unfinished:
    case Case::timedOut: {
        const QString said = kind == Case::unfinished
                                 ? QStringLiteral("Git stopped before it finished removing it: some of its files are "
                                                  "already gone.")
                                 : QStringLiteral("Git did not finish removing it in time.");
        return payload.isEmpty() ? said : said + QLatin1Char(' ') + payload;
    }
    }
    return {};
}

int WorktreeRemover::settleStashes(const QString &holding) {
    const FileDescriptor folder(::open(QFile::encodeName(holding).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) {
        return 0;
    }
    int settled = 0;
    const QStringList names = QDir(holding).entryList(
        {stashPrefix() + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        settled += settleStash(holding, folder.get(), QFile::encodeName(name)) ? 1 : 0;
    }
    return settled;
}

QString WorktreeRemover::stashPrefix() {
    return QStringLiteral(".tarnwick-removing-");
}

QString WorktreeRemover::keptRef(const QString &commit) {
    return QStringLiteral("refs/tarnwick/kept/") + commit;
}

QString WorktreeRemover::submoduleText() {
    return QStringLiteral("Git never removes a worktree that holds a submodule, so it stays.");
}

QString WorktreeRemover::unrepairedText() {
    return QStringLiteral("Git could not put back its link, so it was left alone.");
}

QString WorktreeRemover::mountedText() {
    return QStringLiteral("Another file system is mounted inside it, so it stays.");
}

std::optional<QString> WorktreeRemover::neverRemovable(const QString &path, const WorktreeGit &git) {
    if (!platform::TreeRemoval::mountPointsInside(path).isEmpty()) {
        return mountedText();
    }
    if (const std::optional<QString> admin = Worktree::adminDirectory(path, git)) {
        struct stat info = {};
        if (::stat(QFile::encodeName(*admin + QStringLiteral("/modules")).constData(), &info) == 0 &&
            S_ISDIR(info.st_mode)) {
            return submoduleText();
        }
    }
    // Submodules of the index ("160000" entries) that are checked out, as git looks for them.
    const std::optional<WorktreeGit::Result> staged =
        git.run({QStringLiteral("ls-files"), QStringLiteral("--stage"), QStringLiteral("-z")}, path);
    if (!staged || staged->status != 0) {
        return std::nullopt;
    }
    for (const QString &entry : staged->output.split(QChar(u'\0'), Qt::SkipEmptyParts)) {
        if (!entry.startsWith(QLatin1String("160000 "))) {
            continue;
        }
        const QString name = entry.section(QLatin1Char('\t'), 1);
        struct stat info = {};
        if (!name.isEmpty() &&
            ::lstat(QFile::encodeName(path + QLatin1Char('/') + name + QStringLiteral("/.git")).constData(), &info) ==
                0) {
            return submoduleText();
        }
    }
    return std::nullopt;
}

int WorktreeRemover::dropReachableKeptRefs(const WorktreeGit &git, const QString &repository) {
    if (git.refusal(repository)) {
        return 0;
    }
    const QString prefix = keptRef(QString());
    const std::optional<WorktreeGit::Result> listed = git.run(
        {QStringLiteral("for-each-ref"), QStringLiteral("--format=%(objectname) %(refname)"), prefix}, repository);
    if (!listed || listed->status != 0) {
        return 0;
    }
    int dropped = 0;
    for (const QString &line : listed->output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString commit = line.section(QLatin1Char(' '), 0, 0);
        const QString ref = line.section(QLatin1Char(' '), 1);
        // Only the refs this app makes: one per commit, named by it.
        if (!isCommitId(commit) || ref != keptRef(commit)) {
            continue;
        }
        const std::optional<WorktreeGit::Result> holders =
            git.run({QStringLiteral("for-each-ref"), QStringLiteral("--count=1"), QStringLiteral("--format=%(refname)"),
                     QStringLiteral("--contains"), commit, QStringLiteral("refs/heads/"), QStringLiteral("refs/tags/")},
                    repository);
        if (!holders || holders->status != 0 || holders->output.trimmed().isEmpty()) {
            continue;
        }
        // Only while the ref still names that commit.
        const std::optional<WorktreeGit::Result> deleted =
            git.run({QStringLiteral("update-ref"), QStringLiteral("-d"), ref, commit}, repository);
        if (deleted && deleted->status == 0) {
            ++dropped;
        }
    }
    return dropped;
}

std::optional<QString> WorktreeRemover::holdingFolder(const Worktree &tree, const Worktree::ToolRoots &toolRoots,
                                                      const WorktreeGit &git, std::optional<Failure> *failure) {
    const QString holding = parentOf(tree.path);
    const QString claudeFolder = tree.repository + QStringLiteral("/.claude/worktrees");
    const QString real = Worktree::resolved(tree.path);
    if (holding == claudeFolder) {
        // Compared unresolved, link by link: a ".claude", "worktrees" or worktree folder that is a link leads into
        // some other folder, whose entries are no worktrees of this repository.
        const QString name = tree.path.section(QLatin1Char('/'), -1);
        if (WorktreeSnapshot::claudeHolder(tree.repository) && WorktreeSharing::isFolder(tree.path) &&
            real == Worktree::resolved(tree.repository) + QStringLiteral("/.claude/worktrees/") + name) {
            return holding;
        }
    } else if (Worktree::toolName(real, toolRoots) &&
               WorktreeSnapshot::registeredWorktrees(tree.repository, toolRoots, &git).count(tree.path) > 0) {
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
    const std::optional<QString> holding = holdingFolder(tree, toolRoots, git, &failure);
    if (!holding) {
        return failure;
    }
    // git would empty a mounted folder along with the rest, and the Trash cannot take one.
    if (!platform::TreeRemoval::mountPointsInside(tree.path).isEmpty()) {
        return Failure{Failure::Case::mounted, {}};
    }
    const WorktreeSnapshot::SessionFolders sessions =
        WorktreeSnapshot::sessionFolders(claudeDirectory + QStringLiteral("/projects"), now);
    const std::optional<QString> refusal = git.refusal(tree.repository);
    const std::optional<QString> base = refusal ? std::nullopt : Worktree::defaultBranch(tree.repository, git);
    Worktree fresh = Worktree::check(tree.path, tree.repository, base, refusal, sessions, now, &git, std::nullopt);

    const Worktree::State::Case seen = tree.state.kind();
    Worktree::State::Case found = fresh.state.kind();
    using Case = Worktree::State::Case;
    const bool orphaned = seen == Case::orphaned;
    // A removal git stopped part-way: git puts its link back, and then finishes what it began.
    const bool finishing = seen == Case::partlyRemoved;
    if (finishing) {
        if (found != Case::partlyRemoved) {
            return Failure{Failure::Case::changed, {}};
        }
        if (std::optional<Failure> unrepaired = repairLink(tree, git)) {
            return unrepaired;
        }
        fresh = Worktree::check(tree.path, tree.repository, base, refusal, sessions, now, &git, std::nullopt);
        found = fresh.state.kind();
        // What git had already deleted shows as deleted files, and nothing else may: nothing the user could lose.
        const bool onlyGone = found == Case::unsaved && onlyDeletions(tree.path, git);
        if (!onlyGone && found != Case::merged && found != Case::holdsIgnored && found != Case::unmerged) {
            return Failure{Failure::Case::changed, {}};
        }
    } else if (orphaned) {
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
    } else if (found != Case::merged && found != Case::holdsIgnored && found != Case::unmerged) {
        return Failure{Failure::Case::changed, {}};
    }
    // The user agreed to lose the ignored files the question named, and no others.
    if (!orphaned && std::any_of(fresh.ignored.begin(), fresh.ignored.end(),
                                 [&tree](const QString &path) { return !tree.ignored.contains(path); })) {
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

    // A detached HEAD's commits that reached no branch would be left to git's pruning once the worktree is gone:
    // a ref of ours keeps them in the repository.
    if ((found == Case::unmerged || finishing) && !fresh.branch) {
        const std::optional<WorktreeGit::Result> head =
            git.run({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("-q"),
                     QStringLiteral("HEAD^{commit}")},
                    tree.path);
        const QString commit = head && head->status == 0 ? head->output.trimmed() : QString();
        if (!isCommitId(commit)) {
            return Failure{Failure::Case::commitsKept, {}};
        }
        const std::optional<WorktreeGit::Result> kept =
            git.run({QStringLiteral("update-ref"), keptRef(commit), commit}, tree.repository);
        if (!kept || kept->status != 0) {
            return Failure{Failure::Case::commitsKept, {}};
        }
    }

    // git removes only a worktree without untracked files, and under a time limit: every rebuildable folder,
    // untracked or ignored, steps aside for it, so that git's part stays small, and comes back when git refuses
    // or is stopped.
    DependencyStash stash(*holding, tree.path.section(QLatin1Char('/'), -1));
    for (const QString &entry : fresh.dependencies) {
        const QStringList parts = entry.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.isEmpty() || parts.contains(QStringLiteral("..")) || parts.contains(QStringLiteral("."))) {
            continue;
        }
        if (!stash.moveAside(parts)) {
            if (!stash.putBack()) {
                return Failure{Failure::Case::git, stash.strandedText()};
            }
            return Failure{Failure::Case::unmoved, {}};
        }
    }
    // Finishing, git would refuse the files it already deleted as changes: they were checked to be only those.
    const QStringList removal = finishing ? QStringList{QStringLiteral("worktree"), QStringLiteral("remove"),
                                                        QStringLiteral("--force"), tree.path}
                                          : QStringList{QStringLiteral("worktree"), QStringLiteral("remove"), tree.path};
    std::optional<WorktreeGit::Result> result = git.run(removal, tree.repository, {}, true, git.removalTimeout());
    if ((!result || result->status != 0) && !entryExists(tree.path)) {
        // git deleted the whole folder but was stopped before it dropped its record of it, a quick step now.
        result = git.run(removal, tree.repository, {}, true);
    }
    if (!result || result->status != 0) {
        const bool partly = partlyRemoved(tree.path, git);
        const bool back = stash.putBack();
        Failure stopped = partly    ? Failure{Failure::Case::unfinished, {}}
                          : !result ? Failure{Failure::Case::timedOut, {}}
                                    : Failure{Failure::Case::git, result->output.trimmed()};
        if (!back) {
            stopped.payload = stopped.kind == Failure::Case::git
                                  ? stopped.text() + QLatin1Char(' ') + stash.strandedText()
                                  : stash.strandedText();
        }
        return stopped;
    }
    if (const QString reason = stash.remove(); !reason.isEmpty()) {
        return Failure{Failure::Case::leftovers, stash.path() + QStringLiteral(": ") + reason};
    }
    return std::nullopt;
}

} // namespace tarnwick
