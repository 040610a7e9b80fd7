#include "worktrees/WorktreeRemover.h"

#include "worktrees/HeldFolder.h"
#include "worktrees/WorktreeLeftovers.h"
#include "worktrees/WorktreeSharing.h"
#include "worktrees/WorktreeSnapshot.h"

#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "platform/Paths.h"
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
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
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
    const std::vector<Worktree::StatusEntry> entries = Worktree::statusEntries(status->output);
    return !entries.empty() && std::all_of(entries.begin(), entries.end(), [](const Worktree::StatusEntry &entry) {
        return entry.code == QLatin1String(" D");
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

// What a stash recorded inside itself in earlier builds, so that one a crash left behind could be settled: the
// worktree's folder name, then for each slot its name and the path it came from below the worktree, every field
// ended by a NUL (names may hold line breaks). Such stashes are still settled by their holding folder.
const QByteArray ownRecordName = QByteArrayLiteral("moved");
constexpr qint64 recordLimit = 1 << 20;

// A journal record: this tag, the holding folder, the stash's path, the worktree's path, then for each slot its
// name and the path it came from below the worktree; every field ended by a NUL, since names may hold line breaks
// and bytes of no encoding. The entries are appended (and synced) one by one, each before its move.
const QByteArray journalTag = QByteArrayLiteral("tarnwick-worktree-removal-1");
// A removal's ignored files can be many: a record larger than this was written by no removal.
constexpr qint64 journalLimit = qint64(1) << 26;
// A record being written carries this ending until its header is on the disk, then gets its name.
const QByteArray unfinishedEnding = QByteArrayLiteral(".tmp");

bool writeAll(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += wrote;
    }
    return true;
}

bool validName(const QByteArray &name) {
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}

// What one stash holds: its worktree's folder name and, for each slot, the path it came from below the worktree.
struct StashRecord {
    QByteArray worktreeName;
    std::vector<std::pair<QByteArray, QByteArray>> entries;
};

// The slot and origin pairs of `fields` from `first` on. A pair a crash cut short was never moved (each is synced
// before its move), so it is left out.
void readEntries(const QList<QByteArray> &fields, qsizetype first, StashRecord &record) {
    for (qsizetype index = first; index + 1 < fields.size(); index += 2) {
        record.entries.emplace_back(fields[index], fields[index + 1]);
    }
}

// The names in a folder but "." and "..", read from its descriptor (a name with bytes of no encoding stays as it
// is); none when it cannot be read.
std::optional<std::vector<QByteArray>> namesIn(int folder) {
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) {
        return std::nullopt;
    }
    DIR *listing = ::fdopendir(copy);
    if (listing == nullptr) {
        ::close(copy);
        return std::nullopt;
    }
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(listing);
    return names;
}

// Settles an open stash this thread holds locked. With its worktree's folder still there, what it holds goes back
// where it was (missing parent folders made, nothing overwritten) and the emptied stash goes; with the folder gone,
// git removed the worktree: each entry of the stash is deleted first, then the stash folder, so that a stop half-way
// still leaves the record that says what it is. `ownRecord`: the stash holds its record itself (earlier builds),
// deleted right before the folder. A worktree's place that holds something else (a link, a file) leaves it alone.
bool settleHeld(const QString &holding, int holdingFolder, int stash, const QByteArray &stashName,
                const StashRecord &record, bool ownRecord) {
    const QString stashPath = holding + QLatin1Char('/') + QFile::decodeName(stashName);
    struct stat info = {};
    if (::fstatat(holdingFolder, record.worktreeName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            return false;
        }
        const std::optional<std::vector<QByteArray>> names = namesIn(stash);
        if (!names) {
            return false;
        }
        for (const QByteArray &name : *names) {
            if (ownRecord && name == ownRecordName) {
                continue;
            }
            if (!platform::TreeRemoval::remove(stashPath + QLatin1Char('/') + QFile::decodeName(name), holding)
                     .isEmpty()) {
                return false;
            }
        }
        if (ownRecord &&
            !platform::TreeRemoval::remove(stashPath + QLatin1Char('/') + QFile::decodeName(ownRecordName), holding)
                 .isEmpty()) {
            return false;
        }
        return platform::TreeRemoval::remove(stashPath, holding).isEmpty();
    }
    if (!S_ISDIR(info.st_mode)) {
        return false;
    }
    const FileDescriptor worktree(HeldFolder::openAt(holdingFolder, record.worktreeName));
    if (!worktree.isOpen()) {
        return false;
    }
    bool all = true;
    for (const auto &[slot, origin] : record.entries) {
        const QStringList parts = QFile::decodeName(origin).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!validName(slot) || parts.isEmpty() || parts.contains(QStringLiteral("..")) ||
            parts.contains(QStringLiteral("."))) {
            all = false;
            continue;
        }
        if (::fstatat(stash, slot.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue; // never moved, or already back
        }
        // git may have taken the folders around it; what is already back in its place stays as it is.
        const FileDescriptor parent(HeldFolder::below(worktree.get(), parts.mid(0, parts.size() - 1), true));
        const QByteArray name = QFile::encodeName(parts.last());
        all = parent.isOpen() &&
              ::renameat2(stash, slot.constData(), parent.get(), name.constData(), RENAME_NOREPLACE) == 0 && all;
    }
    if (!all) {
        return false;
    }
    if (ownRecord) {
        platform::TreeRemoval::remove(stashPath + QLatin1Char('/') + QFile::decodeName(ownRecordName), holding);
    }
    // Emptied, it goes; anything else in it keeps it.
    return ::unlinkat(holdingFolder, stashName.constData(), AT_REMOVEDIR) == 0;
}

// Settles one stash of an earlier build, which records what it holds inside itself. One in use, or without a
// record, is left alone.
bool settleStash(const QString &holding, int holdingFolder, const QByteArray &stashName) {
    FileDescriptor stash(HeldFolder::openAt(holdingFolder, stashName));
    if (!stash.isOpen() || ::flock(stash.get(), LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    const QString stashPath = holding + QLatin1Char('/') + QFile::decodeName(stashName);
    const std::optional<QByteArray> bytes =
        platform::RegularFile::bytes(stashPath + QLatin1Char('/') + QFile::decodeName(ownRecordName), 0, recordLimit);
    if (!bytes || !bytes->endsWith('\0')) {
        return false;
    }
    const QList<QByteArray> fields = bytes->chopped(1).split('\0');
    StashRecord record{fields.first(), {}};
    if (!validName(record.worktreeName)) {
        return false;
    }
    readEntries(fields, 1, record);
    return settleHeld(holding, holdingFolder, stash.get(), stashName, record, true);
}

// The dependency folders of one worktree (and the ignored files the user agreed to lose) moved into a hidden folder
// of its holding folder while git removes the worktree, so that a refusal leaves them where they were. Every step
// goes from held folder descriptors and never follows a link: a folder on the way that became a link stops the move
// instead of leading elsewhere. The hidden folder is locked while it is in use. What it holds is journalled in the
// app's state folder first: a record made (and synced) before the first move, each entry's origin appended and
// synced before its move, and deleted only once the stash is gone, so a crash at any step (a logout's SIGKILL in the
// middle of deleting 200,000 files) leaves a record the next scan settles by.
class DependencyStash {
public:
    DependencyStash(QString holding, const QString &worktree, QString journal)
        : holding_(std::move(holding))
        , worktreeName_(QFile::encodeName(worktree))
        , journal_(std::move(journal))
        , holdingFolder_(::open(QFile::encodeName(holding_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
        , worktree_(holdingFolder_.isOpen() ? HeldFolder::openAt(holdingFolder_.get(), worktreeName_) : -1) {}

    DependencyStash(const DependencyStash &) = delete;
    DependencyStash &operator=(const DependencyStash &) = delete;

    // The hidden folder; empty until something was moved.
    QString path() const {
        return name_.isEmpty() ? QString() : holding_ + QLatin1Char('/') + QFile::decodeName(name_);
    }

    // Moves the item at `parts` (below the worktree) aside. Something already gone counts as moved.
    bool moveAside(const QStringList &parts) {
        if (!worktree_.isOpen() || !begin()) {
            return false;
        }
        bool missing = false;
        auto parent = std::make_unique<FileDescriptor>(
            HeldFolder::below(worktree_.get(), parts.mid(0, parts.size() - 1), false, &missing));
        if (!parent->isOpen()) {
            return missing;
        }
        const QByteArray name = QFile::encodeName(parts.last());
        const QByteArray slot = QByteArray::number(slots_++);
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

    // Moves everything back where it was, newest first, and removes the emptied hidden folder, then its record.
    // Whether all of it went back. What did not stays journalled, for the next scan to put back.
    bool putBack() {
        bool all = true;
        while (!moved_.empty()) {
            const Moved &last = moved_.back();
            all = ::renameat(folder_->get(), last.slot.constData(), last.parent->get(), last.name.constData()) == 0 &&
                  all;
            moved_.pop_back();
        }
        if (all && !name_.isEmpty() && ::unlinkat(holdingFolder_.get(), name_.constData(), AT_REMOVEDIR) == 0) {
            name_.clear();
            forget();
        }
        return all;
    }

    // Deletes what was moved into the hidden folder, entry by entry, then the folder, then its record. The
    // system's reason when it could not (the record then stays, for the next scan to finish); empty when it is gone
    // (or never was made).
    QString remove() {
        if (name_.isEmpty()) {
            return {};
        }
        // Still locked while it goes, so that a scan does not delete it at the same time.
        for (const Moved &each : moved_) {
            const QString reason =
                platform::TreeRemoval::remove(path() + QLatin1Char('/') + QFile::decodeName(each.slot), holding_);
            if (!reason.isEmpty()) {
                return reason;
            }
        }
        moved_.clear();
        if (const QString reason = platform::TreeRemoval::remove(path(), holding_); !reason.isEmpty()) {
            return reason;
        }
        forget();
        return {};
    }

private:
    // The journal record, then the hidden folder it names, locked.
    bool begin() {
        if (folder_) {
            return folder_->isOpen();
        }
        if (!holdingFolder_.isOpen() || !QDir().mkpath(journal_)) {
            return false;
        }
        journalFolder_.reset(::open(QFile::encodeName(journal_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!journalFolder_.isOpen()) {
            return false;
        }
        for (int attempt = 0; attempt < 8; ++attempt) {
            const QByteArray random = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
            const QByteArray name = QFile::encodeName(WorktreeRemover::stashPrefix()) + random;
            if (!startRecord(random, name)) {
                // Taken, or settled away as a leftover in the moment before it was locked: another name.
                if (errno == EEXIST || errno == ENOENT) {
                    continue;
                }
                return false;
            }
            if (::mkdirat(holdingFolder_.get(), name.constData(), 0700) != 0) {
                const int error = errno;
                forget();
                if (error == EEXIST) {
                    continue;
                }
                return false;
            }
            name_ = name;
            folder_ = std::make_unique<FileDescriptor>(HeldFolder::openAt(holdingFolder_.get(), name_));
            // Held until the stash is settled: a scan meanwhile leaves it alone.
            return folder_->isOpen() && ::flock(folder_->get(), LOCK_EX) == 0;
        }
        return false;
    }

    // Writes the record's header under a name no scan settles by, locks it and syncs it, then gives it its name
    // (never over another's) and syncs the folder. errno is EEXIST when the name is taken, ENOENT when a scan took
    // the unfinished record for a leftover.
    bool startRecord(const QByteArray &random, const QByteArray &stashName) {
        const QByteArray unfinished = '.' + random + unfinishedEnding;
        record_.reset(::openat(journalFolder_.get(), unfinished.constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!record_.isOpen()) {
            return false;
        }
        const QByteArray holding = QFile::encodeName(holding_);
        const QByteArray header = journalTag + '\0' + holding + '\0' + holding + '/' + stashName + '\0' + holding +
                                  '/' + worktreeName_ + '\0';
        bool made = ::flock(record_.get(), LOCK_EX) == 0 && writeAll(record_.get(), header) &&
                    ::fsync(record_.get()) == 0 &&
                    ::renameat2(journalFolder_.get(), unfinished.constData(), journalFolder_.get(), random.constData(),
                                RENAME_NOREPLACE) == 0;
        const int error = errno;
        if (!made) {
            platform::TreeRemoval::remove(journal_ + QLatin1Char('/') + QFile::decodeName(unfinished), journal_);
            record_.reset(-1);
            errno = error;
            return false;
        }
        recordName_ = random;
        made = ::fsync(journalFolder_.get()) == 0;
        if (!made) {
            forget();
        }
        return made;
    }

    // Appends to the record and syncs it: what is moved next is on the disk before it moves.
    bool record(const QByteArray &fields) {
        return record_.isOpen() && writeAll(record_.get(), fields) && ::fdatasync(record_.get()) == 0;
    }

    // Deletes the record once nothing it names is left to settle.
    void forget() {
        if (recordName_.isEmpty()) {
            return;
        }
        platform::TreeRemoval::remove(journal_ + QLatin1Char('/') + QFile::decodeName(recordName_), journal_);
        recordName_.clear();
        record_.reset(-1);
    }

    struct Moved {
        std::unique_ptr<FileDescriptor> parent;
        QByteArray name;
        QByteArray slot;
    };

    QString holding_;
    QByteArray worktreeName_;
    QString journal_;
    FileDescriptor holdingFolder_;
    FileDescriptor worktree_;
    FileDescriptor journalFolder_{-1};
    std::unique_ptr<FileDescriptor> folder_;
    FileDescriptor record_{-1};
    QByteArray recordName_;
    QByteArray name_;
    qsizetype slots_ = 0;
    std::vector<Moved> moved_;
};

// The outcome of settling one journal record.
enum class Settled { done, dropped, left };

// Settles the stash one journal record names. A record in use by a removal, or one this build cannot read, is left
// alone, and so is one whose holding folder is not there; one whose stash is gone from its holding folder (nothing
// there, or something else in its place) is dropped.
Settled settleRecord(const QString &journal, int journalFolder, const QByteArray &recordName) {
    const FileDescriptor held(
        ::openat(journalFolder, recordName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info = {};
    if (!held.isOpen() || ::fstat(held.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
        return Settled::left;
    }
    const QString recordPath = journal + QLatin1Char('/') + QFile::decodeName(recordName);
    const platform::RegularFile::Result read = platform::RegularFile::read(recordPath, 0, journalLimit);
    if (read.state != platform::RegularFile::State::readable || read.stamp.device != info.st_dev ||
        read.stamp.inode != info.st_ino) {
        return Settled::left;
    }
    // A field a crash cut short, at the end, was an entry never moved.
    const qsizetype end = read.bytes.lastIndexOf('\0');
    const QList<QByteArray> fields = end < 0 ? QList<QByteArray>() : read.bytes.left(end).split('\0');
    if (fields.size() < 4 || fields[0] != journalTag) {
        return Settled::left;
    }
    const QByteArray &holdingBytes = fields[1];
    const QByteArray stashName = fields[2].mid(holdingBytes.size() + 1);
    StashRecord record{fields[3].mid(holdingBytes.size() + 1), {}};
    if (!holdingBytes.startsWith('/') || !fields[2].startsWith(holdingBytes + '/') ||
        !fields[3].startsWith(holdingBytes + '/') || !validName(stashName) ||
        !stashName.startsWith(QFile::encodeName(WorktreeRemover::stashPrefix())) || !validName(record.worktreeName)) {
        return Settled::left;
    }
    readEntries(fields, 4, record);
    const auto drop = [&] {
        return platform::TreeRemoval::remove(recordPath, journal).isEmpty() ? Settled::dropped : Settled::left;
    };
    const QString holding = QFile::decodeName(holdingBytes);
    const FileDescriptor holdingFolder(::open(holdingBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A holding folder that is not there may be on a disk unplugged for now: its stash comes back with it, and
    // only the record can tell the next scan what it is.
    if (!holdingFolder.isOpen()) {
        return Settled::left;
    }
    const FileDescriptor stash(HeldFolder::openAt(holdingFolder.get(), stashName));
    if (!stash.isOpen()) {
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? drop() : Settled::left;
    }
    if (::flock(stash.get(), LOCK_EX | LOCK_NB) != 0 ||
        !settleHeld(holding, holdingFolder.get(), stash.get(), stashName, record, false)) {
        return Settled::left;
    }
    // The record goes last: until then a stop leaves what tells the next scan what the stash was.
    return drop() == Settled::dropped ? Settled::done : Settled::left;
}

// The kept refs of the app's own naming in a repository: commit and ref. None when git gave no answer; a status
// other than 0 is taken as no repository there.
using KeptRefs = std::vector<std::pair<QString, QString>>;
std::optional<KeptRefs> keptRefsIn(const WorktreeGit &git, const QString &repository, bool *noRepository = nullptr) {
    const std::optional<WorktreeGit::Result> listed =
        git.run({QStringLiteral("for-each-ref"), QStringLiteral("--format=%(objectname) %(refname)"),
                 WorktreeRemover::keptRef(QString())},
                repository);
    if (!listed || listed->status != 0) {
        if (listed && noRepository != nullptr) {
            *noRepository = true;
        }
        return std::nullopt;
    }
    KeptRefs kept;
    for (const QString &line : listed->output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString commit = line.section(QLatin1Char(' '), 0, 0);
        const QString ref = line.section(QLatin1Char(' '), 1);
        // Only the refs this app makes: one per commit, named by it.
        if (isCommitId(commit) && ref == WorktreeRemover::keptRef(commit)) {
            kept.emplace_back(commit, ref);
        }
    }
    return kept;
}

// Guards the record of repositories with kept refs: the removal and the refresh's tidying run on different workers.
std::mutex &keptRefsLock() {
    static std::mutex lock;
    return lock;
}

constexpr qint64 keptRecordLimit = qint64(1) << 24;

// The record's repositories; the caller holds keptRefsLock().
QStringList recordedRepositories() {
    QStringList repositories;
    const std::optional<QByteArray> bytes =
        platform::RegularFile::bytes(WorktreeRemover::keptRefsRecord(), 0, keptRecordLimit);
    if (!bytes) {
        return repositories;
    }
    for (const QByteArray &field : bytes->split('\0')) {
        const QString repository = QFile::decodeName(field);
        if (repository.startsWith(QLatin1Char('/')) && !repositories.contains(repository)) {
            repositories.append(repository);
        }
    }
    return repositories;
}

// Replaces the record; the caller holds keptRefsLock(). Whether it was written.
bool recordRepositories(const QStringList &repositories) {
    QByteArray bytes;
    for (const QString &repository : repositories) {
        bytes += QFile::encodeName(repository) + '\0';
    }
    platform::AtomicFile::Options options;
    options.mode = 0600;
    options.createFolders = true;
    options.skipWhenEqual = true;
    try {
        platform::AtomicFile::write(WorktreeRemover::keptRefsRecord(), bytes, options);
        return true;
    } catch (const platform::AtomicFile::Error &) {
        return false;
    }
}

// Whether a recorded repository still holds a kept ref of the app's: false once it holds none or is gone (no
// ".git" in it, or git says it is no repository), none when that cannot be told (git refused or gave no answer).
std::optional<bool> holdsKeptRefs(const WorktreeGit &git, const QString &repository) {
    struct stat info = {};
    if (::lstat(QFile::encodeName(repository + QStringLiteral("/.git")).constData(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? std::optional(false) : std::nullopt;
    }
    if (git.refusal(repository)) {
        return std::nullopt;
    }
    bool noRepository = false;
    const std::optional<KeptRefs> kept = keptRefsIn(git, repository, &noRepository);
    if (!kept) {
        return noRepository ? std::optional(false) : std::nullopt;
    }
    return !kept->empty();
}

// Keeps a detached HEAD's commit by a ref in its repository, the repository recorded first: a record without a ref
// is forgotten at the next refresh, a ref without a record would never be looked after once its worktrees are gone.
bool keepCommit(const WorktreeGit &git, const QString &repository, const QString &commit) {
    const std::lock_guard<std::mutex> lock(keptRefsLock());
    QStringList recorded = recordedRepositories();
    if (!recorded.contains(repository)) {
        recorded.append(repository);
        recordRepositories(recorded);
    }
    const std::optional<WorktreeGit::Result> kept =
        git.run({QStringLiteral("update-ref"), WorktreeRemover::keptRef(commit), commit}, repository);
    return kept && kept->status == 0;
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
    case Case::timedOut:
    case Case::stopped: {
        const QString said =
            kind == Case::unfinished
                ? QStringLiteral("Git stopped before it finished removing it: some of its files are already gone.")
            : kind == Case::timedOut ? QStringLiteral("Git did not finish removing it in time.")
                                     : QStringLiteral("Git was stopped before it removed it.");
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

QString WorktreeRemover::journalFolder() {
    return platform::Paths::logs() + QStringLiteral("/worktree-removals");
}

int WorktreeRemover::settleJournal() {
    const QString journal = journalFolder();
    const FileDescriptor folder(::open(QFile::encodeName(journal).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) {
        return 0;
    }
    const std::optional<std::vector<QByteArray>> names = namesIn(folder.get());
    if (!names) {
        return 0;
    }
    int settled = 0;
    for (const QByteArray &name : *names) {
        if (name.startsWith('.') && name.endsWith(unfinishedEnding)) {
            // A record whose header never reached the disk: its removal stopped before it made its stash. One
            // that is being written is locked.
            const FileDescriptor held(
                ::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (held.isOpen() && ::flock(held.get(), LOCK_EX | LOCK_NB) == 0) {
                platform::TreeRemoval::remove(journal + QLatin1Char('/') + QFile::decodeName(name), journal);
            }
            continue;
        }
        settled += settleRecord(journal, folder.get(), name) == Settled::done ? 1 : 0;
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
    const std::optional<KeptRefs> kept = keptRefsIn(git, repository);
    if (!kept) {
        return 0;
    }
    int dropped = 0;
    for (const auto &[commit, ref] : *kept) {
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

QString WorktreeRemover::keptRefsRecord() {
    return platform::Paths::logs() + QStringLiteral("/worktree-kept-refs");
}

QStringList WorktreeRemover::keptRefRepositories() {
    const std::lock_guard<std::mutex> lock(keptRefsLock());
    return recordedRepositories();
}

int WorktreeRemover::dropKeptRefs(const WorktreeGit &git, const QStringList &repositories) {
    QStringList all = repositories;
    const QStringList recorded = keptRefRepositories();
    for (const QString &repository : recorded) {
        if (!all.contains(repository)) {
            all.append(repository);
        }
    }
    int dropped = 0;
    for (const QString &repository : all) {
        dropped += dropReachableKeptRefs(git, repository);
    }
    for (const QString &repository : recorded) {
        // Looked at and forgotten in one step, so that a removal making a ref there meanwhile is never forgotten.
        const std::lock_guard<std::mutex> lock(keptRefsLock());
        if (holdsKeptRefs(git, repository) == false) {
            QStringList still = recordedRepositories();
            still.removeAll(repository);
            recordRepositories(still);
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
        if (!keepCommit(git, tree.repository, commit)) {
            return Failure{Failure::Case::commitsKept, {}};
        }
    }

    // git removes only a worktree without untracked files, and under a time limit: every rebuildable folder,
    // untracked or ignored, steps aside for it, and so does every ignored file the user agreed to lose, so that
    // git's part stays small; all of it comes back when git refuses or is stopped.
    // An ignored folder that holds a file git tracks stays for git: moved away, its tracked files would read as
    // deleted ones, and git would refuse the worktree every time.
    QStringList aside = fresh.dependencies;
    const QStringList holdsTracked = WorktreeLeftovers::tracked(fresh.ignored, tree.path, git);
    for (const QString &entry : fresh.ignored) {
        if (!holdsTracked.contains(entry)) {
            aside.append(entry);
        }
    }
    DependencyStash stash(*holding, tree.path.section(QLatin1Char('/'), -1), journalFolder());
    for (const QString &entry : aside) {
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
    const QStringList removal =
        finishing
            ? QStringList{QStringLiteral("worktree"), QStringLiteral("remove"), QStringLiteral("--force"), tree.path}
            : QStringList{QStringLiteral("worktree"), QStringLiteral("remove"), tree.path};
    WorktreeGit::Ending ending = git.runEnding(removal, tree.repository, {}, true, git.removalTimeout());
    const auto removed = [&ending] { return ending.result && ending.result->status == 0; };
    if (!removed() && !entryExists(tree.path)) {
        // git deleted the whole folder but was stopped before it dropped its record of it, a quick step now.
        ending = git.runEnding(removal, tree.repository, {}, true);
    }
    if (!removed()) {
        // What was moved aside is back before the worktree is judged: a moved folder that holds a tracked file
        // would read as deleted files.
        const bool back = stash.putBack();
        using Kind = WorktreeGit::Ending::Kind;
        Failure stopped = partlyRemoved(tree.path, git)    ? Failure{Failure::Case::unfinished, {}}
                          : ending.kind == Kind::timedOut  ? Failure{Failure::Case::timedOut, {}}
                          : ending.kind == Kind::signalled ? Failure{Failure::Case::stopped, {}}
                          : ending.result ? Failure{Failure::Case::git, ending.result->output.trimmed()}
                                          : Failure{Failure::Case::git, {}};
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
