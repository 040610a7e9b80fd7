#pragma once

#include "platform/RegularFile.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace tarnwick::platform {

// What the app remembers of the files of other programs that it reads and edits: across runs, the stamp (device,
// inode, size and modification time) of the file the app's last write placed and whether the app made it (kept in the
// app's support folder, agent-file-edits.json, keyed by path; a record that cannot be read is treated as none);
// within a run, which files it has seen with content, whoever read them. Safe from any thread.
class FileEditRecord {
public:
    FileEditRecord() = delete;

    struct Entry {
        // -1: no version of the app's own stands there (its last write was overtaken at once).
        qint64 size = 0;
        qint64 modifiedNanoseconds = 0;
        quint64 device = 0;
        quint64 inode = 0;
        bool madeByApp = false;

        bool operator==(const Entry &) const = default;
    };

    static std::optional<Entry> find(const QString &path);
    // Throws AtomicFile::Error when the record cannot be written.
    static void store(const QString &path, const Entry &entry);
    // Never throws: an entry that stays only ever makes the app more careful.
    static void forget(const QString &path);
    // <application support>/agent-file-edits.json.
    static QString recordPath();

    // Notes that `path` was read with content (any read: a launch's look for a key counts as much as an edit's).
    static void noteContent(const QString &path);
    static bool sawContent(const QString &path);
    // The stamp of the file this run's last write of it placed, if any (a stamp of size -1 when that write was
    // overtaken at once: no version there is the app's own).
    static std::optional<RegularFile::Stamp> ownLastStamp(const QString &path);
    static void noteOwnStamp(const QString &path, const RegularFile::Stamp &stamp);
    // Forgets what this run saw, as a new run would start (for tests).
    static void forgetThisRun();
};

// The one way the app edits a file that another program owns and may save at any moment (an agent's settings,
// hooks and configuration, the shell start-up files, a repository's files, the crew's notes): nothing locks such a
// file, so an edit must never plan from a version that is being written, and never replace a save that came in
// after the version it planned from.
//
// An edit reads the file, hands the version to the caller's planner, which says what it becomes, and carries the
// plan out:
// - Busy base. A version is being written, and is never planned from, while another process holds the file open
//   for writing (asked of the kernel: FileLease), while its last change is under a second old (a writer saving in
//   place truncates first and writes a moment later; a TOML file cut at a line boundary still parses, so where the
//   kernel cannot tell, only time can), while it changes from one look to the next, while it is dated in the
//   future and has not yet stood still for that second, and while it is empty but not yet settled (empty and
//   unchanged for a few seconds; a file emptied on purpose, or by a crash, is then a real base). The edit waits
//   for such a file a short while (Timing::patience), and for as long as Timing::persistence while another program
//   keeps saving it, and then ends `busy`. The app's own last version is the file its write placed (device, inode,
//   size and time of the staged file), never what the path showed afterwards, and an empty one only while the
//   kernel says nobody holds it open for writing, so another program's save right after it is never taken for the
//   app's.
// - Re-check and replace. The new version is staged and synced beside the file, compared with the base right
//   before it goes in, then swapped in with renameat2(RENAME_EXCHANGE) and what was swapped out compared with the
//   base once more: a save that slipped in is swapped back into place. A version found changed is planned once more
//   (`again`); a second change ends the edit `changed`. Where the file system refuses the exchange, and for a file
//   with other hard links (written in its own inode, under a write lease where the kernel grants one, read back
//   where it cannot; a version torn by another program's write at the same moment is put back as planned from),
//   the re-check alone decides.
// - What stays the user's: the file's permissions (a file its owner cannot write is refused: AtomicFile::Error,
//   Kind::readOnly, before anything is made; one of another user's that this user could not write, Kind::notYours;
//   a plan that puts the app's own secret in the file drops the group's and others' bits), its hard links (written into
//   the same inode), a symbolic link (its target is edited), a UTF-8 byte-order mark (the planner sees the text without
//   it; it is put back) and, for a document rendered anew, the absence of a final line feed.
// - Backups. A plan may ask for the one-time ".tarnwick-backup" copy; it is taken once the re-check found the
//   base still in place, from the base as read, never from an empty version or the app's own last one, and a blank
//   backup (empty or white space only) left earlier gives way to the first version with content.
// - Only regular files: a FIFO, a socket or a device in the file's place is refused (Kind::notAFile).
//
// Every operation blocks on the disk, and an edit may wait: call it on a worker, never on the GUI thread.
class ForeignFileEdit {
public:
    // The file as one read found it.
    struct Version {
        bool exists = false;
        // Without a leading UTF-8 byte-order mark.
        QByteArray bytes;
        bool byteOrderMark = false;

        bool operator==(const Version &) const = default;
    };

    // What a version becomes.
    struct Plan {
        enum class Action {
            keep,   // nothing to do: the file stays as it is
            write,  // the file is replaced by `bytes`
            remove, // the file goes (one the app made and that holds nothing else of the user's)
        };
        Action action = Action::keep;
        QByteArray bytes;
        // Take the one-time backup before writing (for a file the user had; never of the app's own version).
        bool backup = false;
        // The bytes replace the file exactly as given (a restore), without the byte-order mark of the file they
        // replace.
        bool exact = false;
        // The bytes are the whole document rendered anew (JSON, TOML), which always ends in a line feed: a file
        // the user ended without one stays so.
        bool rendered = false;
        // The bytes hold the app's own secret (a service key): the file keeps only its owner's permission bits.
        bool secret = false;
    };

    // The plan for one version; `again` is true for the version found changed after the first plan could not be
    // carried out. An exception it throws ends the edit and is passed on.
    using Planner = std::function<Plan(const Version &version, bool again)>;

    enum class Ending {
        kept,    // the plan kept the file, or wrote the bytes it already held
        written, // replaced (or created)
        removed,
        busy,    // another program was writing the file: nothing was planned from it, nothing written
        changed, // the file changed twice while the edit was made: left alone
    };
    struct Result {
        Ending ending = Ending::kept;
        // For the log, with `busy` and `changed`: what was seen, as a clause ("reads empty after it had content").
        QString reason;
        // Whether the edit made the file.
        bool made = false;
    };

    struct Timing {
        // Between two looks at a busy file.
        std::chrono::milliseconds pause{50};
        // How long an edit waits for a busy file before it ends `busy`.
        std::chrono::milliseconds patience{2500};
        // How long it goes on waiting, in all, while another program keeps saving the file (it changes, or is held
        // open for writing): the edit is made as soon as that program pauses.
        std::chrono::milliseconds persistence{30000};
        // A file changed more recently than this is still being written.
        std::chrono::milliseconds settle{1000};
        // An empty file unchanged for this long is the user's, not a save half-way.
        std::chrono::milliseconds emptySettled{5000};
        // Waits that long. Empty: sleeps. Given without `now`, the edit counts the time it stood for as passed.
        std::function<void(std::chrono::milliseconds)> sleep;
        // The time files are stamped with, in nanoseconds since the Unix epoch. Empty: CLOCK_REALTIME.
        std::function<qint64()> now;
    };

    // What stands in for the time in every edit whose timing names no clock of its own (neither `sleep` nor
    // `now`), so that a test can drive the editors as the app makes them, each with its own waits. Both empty: the
    // real time.
    struct Clock {
        std::function<void(std::chrono::milliseconds)> sleep;
        std::function<qint64()> now;
    };
    // Takes effect for the edits made from then on (for tests); returns the clock it replaces.
    static Clock standInClock(Clock clock);

    struct Options {
        // A new file's permissions, exactly; an existing file keeps its own.
        mode_t newFileMode = 0600;
        // A larger file is refused (AtomicFile::Error, Kind::read) rather than held whole.
        std::int64_t sizeLimit = std::int64_t(64) << 20;
        // Keep the record of the app's last write across runs (FileEditRecord), so a later run still tells a file
        // emptied by another program from the app's own.
        bool remember = true;
        // The trusted folder a removal walks down from (the home folder); empty: the file's own folder.
        QString removeWithin;
        Timing timing;
        // Whether a version reads as cut short (broken JSON, say): such a version is looked at once more after a
        // pause, and planned from only when it stood still meanwhile. Empty: only time tells.
        std::function<bool(const QByteArray &bytes)> looksHalfWritten;
        // Runs right before each re-check of the file (another program's save can be staged here in tests).
        std::function<void()> beforeReplace;
        // Runs once the re-check found the file unchanged, right before the new version is swapped in.
        std::function<void()> beforeSwap;
        // Runs once the new version is in the file's place, before the edit notes it as the app's own.
        std::function<void()> afterReplace;
    };

    explicit ForeignFileEdit(QString path);
    ForeignFileEdit(QString path, Options options);

    const QString &path() const { return path_; }

    // The file as it is now; no item there is a version that does not exist. Throws AtomicFile::Error:
    // Kind::notAFile for a FIFO, a socket or a device, Kind::read for a folder or a file that cannot be read.
    Version read() const;

    // Reads, waits out a busy file, plans and carries the plan out as described above. Throws what the planner
    // throws, AtomicFile::Error, and std::runtime_error ("Could not remove …") for a removal that failed.
    Result edit(const Planner &planner) const;

    // The UTF-8 byte-order mark.
    static const QByteArray &byteOrderMark();

private:
    struct Look; // a version with the stamp it was read under
    struct Busy {
        QString reason;
        qint64 wait = 0; // nanoseconds until it is worth looking again
        // Another program is at work on it right now: worth waiting for up to the persistence.
        bool active = false;
    };

    Look look() const;
    // The version to plan from: `first` once it is no longer busy, or nothing when it stays busy past the
    // patience (`reason` says why).
    std::optional<Look> settled(Look first, QString &reason) const;
    // Why `taken` is being written, `waited` nanoseconds into the wait; nothing when it is not.
    std::optional<Busy> busy(const Look &taken, qint64 waited) const;
    // Whether `taken` is the file the app's last write placed; `noWriter`: the kernel said nobody holds it open
    // for writing.
    bool isOwnLastVersion(const Look &taken, bool noWriter = false) const;
    void backUp(const Look &base) const;
    QByteArray finalBytes(const Look &base, const Plan &plan) const;
    // Notes the file the write placed as the app's own version, if the path still shows it.
    void remember(bool made, const std::optional<RegularFile::Stamp> &placed, qint64 size) const;
    // Refuses a file its user could not write, before anything is made.
    void checkWritable(const Look &base) const;
    qint64 now() const;

    QString path_;
    Options options_;
};

} // namespace tarnwick::platform
