#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace tarnwick::platform {

// Replaces a file whole, so a reader (or a crash) sees either the old bytes or the new ones, never a mix.
//
// The bytes go to a temporary file in the target's own folder, created with O_EXCL under a random name and
// already with the final permissions (never wider, not even for a moment), then fsync, rename over the
// target, fsync of the folder (the two syncs can be left out for a file that can be rebuilt: see
// Options::durability). A target that is a symbolic link stays a link: the new file replaces the
// link's final target, beside it. Only a regular file is ever replaced: a folder, a FIFO, a socket or a device
// in the target's place (or at the end of its links) is refused before anything is made. Every failure is thrown as an
// AtomicFile::Error naming the path and the system's reason; the temporary file is removed on every failure the process
// survives. A writer killed outright can leave a hidden ".<name>.<random>.tmp" beside the target; the target itself is
// unharmed.
//
// Safe to call from any thread, and from several processes on the same target (the last rename wins).
// The calls block on disk: keep large writes off the main thread.
class AtomicFile {
public:
    class Error : public std::exception {
    public:
        enum class Kind {
            folder,    // a missing parent folder could not be created
            link,      // a symbolic link could not be followed (a loop, or unreadable)
            read,      // the current file could not be examined
            temporary, // the temporary file could not be created
            write,     // writing the bytes failed (a full disk, for one)
            sync,      // the bytes could not be flushed to the disk
            replace,   // the temporary file could not be renamed over the target
            backup,    // the backup copy could not be made
            notAFile,  // the target is there but is not a regular file (a folder, a FIFO, a socket, a device)
            readOnly,  // the target's owner cannot write it (Options::keepMode): the user made it read-only
            notYours,  // the target belongs to another user who has not let this one write it
        };

        Error(Kind kind, QString path, int errorNumber);

        Kind kind() const { return kind_; }
        // The file or folder the failed step was about.
        QString path() const { return path_; }
        int errorNumber() const { return errorNumber_; }
        // One sentence for people: what could not be done, to which path, and the system's reason.
        QString userText() const;
        const char *what() const noexcept override { return what_.constData(); }

    private:
        Kind kind_;
        QString path_;
        int errorNumber_;
        QByteArray what_;
    };

    struct Options {
        // The written file's permissions, exactly (0600 for anything secret). Empty: 0644 less the
        // process's umask, as any new file would get.
        std::optional<mode_t> mode;
        // When the target exists, it keeps its current permissions (for editing the user's own files);
        // `mode` then applies only to a file that is new. A target its owner cannot write (no owner write bit)
        // is then refused (Error::Kind::readOnly): somebody made it read-only on purpose.
        bool keepMode = false;
        // When the target already holds exactly these bytes, leave it alone: no write, the same inode
        // and modification time. An explicit `mode` is still applied to it (a chmod, never a rewrite).
        bool skipWhenEqual = false;
        // Create missing parent folders, each with `folderMode` exactly.
        bool createFolders = false;
        mode_t folderMode = 0700;
        // When the target is a symbolic link to nothing, create the file the link names. Off: such a link is
        // refused (Error::Kind::link, ENOENT), since a link pointing nowhere is more often a mistake (or a
        // moved dotfiles folder) than a place to make a file.
        bool createLinkTarget = false;
        // When the target has other hard links (a dotfiles folder's twin), write the new bytes into the same
        // file instead of renaming a new one over it, so every name keeps seeing one file. The bytes are still
        // produced and synced in full beside it first (and `beforeReplace` consulted), but a reader may see a
        // part while they are copied in: only for files whose links matter more than that moment. While the
        // bytes go in, the file is held under a write lease where the kernel grants one (another program's open
        // waits until they are in); one another program holds open is left alone (`abandoned`), and where no
        // lease can be had the bytes are read back (`torn` when they differ).
        bool keepHardLinks = false;
        // `synced`: the new bytes are on the disk before the rename, and the rename is on the disk before the
        // call returns, so a crash or power cut later leaves the new file whole. `unsynced`: neither sync; the
        // rename is still atomic for every process, but after a power cut (not a crash of the app alone) the
        // file may be the old one, empty or torn. Only for a file the app can rebuild and that it checks when
        // reading (a cache): it saves the two disk flushes, tens of milliseconds each on a busy disk.
        enum class Durability { synced, unsynced };
        Durability durability = Durability::synced;
        // Runs once the new bytes are written (and synced) beside the target, right before the rename: the
        // last moment to check that nobody else changed the target meanwhile. False leaves the target as it
        // is and the call returns `abandoned`; an exception it throws is passed on. Either way the temporary
        // file is removed.
        std::function<bool()> beforeReplace = {};
        // Set, the new file does not simply replace the target: it is swapped with it in one step (renameat2 with
        // RENAME_EXCHANGE), and this is handed the path that then names the file swapped out, for the caller to
        // compare with the version it planned from. That closes the moment between the last check and the
        // rename, in which another program's save would be lost. False swaps the two back (unless another
        // program replaced the target meanwhile: its file stands) and the call returns `abandoned`. A target that
        // was not there is placed with RENAME_NOREPLACE instead: one that appeared meanwhile is left alone
        // (`abandoned`). Where the file system refuses either call, `beforeReplace` alone decides, as without
        // this. Not used for a write into a hard-linked target's own inode (keepHardLinks).
        std::function<bool(const QString &swappedOut)> afterExchange = {};
        // Runs once the new bytes are in the target's place, with the file as it was written: its fstat after the
        // last write and the sync, taken before the rename (or exchange) put it there; for a write into a
        // hard-linked target's own inode, after that write. What the path shows a moment later may already be
        // another program's save: this is the caller's own version.
        std::function<void(const struct stat &written)> placed = {};
    };

    // `torn`: only for a write into a hard-linked target's own inode where the kernel could not keep other
    // programs out meanwhile (no file lease there): the bytes read back were not the ones written, so another
    // program wrote the file at the same moment and what it holds is a mix; the caller puts back what it knows.
    enum class Result { written, unchanged, abandoned, torn };

    static Result write(const QString &path, const QByteArray &bytes);
    static Result write(const QString &path, const QByteArray &bytes, const Options &options);

    // Takes the next part of a file's bytes (written at once; the part may be released when this returns).
    using Parts = std::function<void(std::string_view part)>;
    // The same replacement for a file too large to hold whole: `produce` is called once and hands the bytes to
    // the file part by part through the sink it is given, in order. Everything else is as write(), except that
    // Options::skipWhenEqual is not available (the bytes are never all at hand to compare). An exception
    // `produce` throws is passed on after the temporary file is removed; the target is left as it was.
    static Result writeParts(const QString &path, const std::function<void(const Parts &sink)> &produce,
                             const Options &options);

    enum class Backup { made, alreadyThere, noFile };

    // The one-time safety copy made before the app first edits someone else's file: copies `path` to
    // backupPath(path) when the file exists and no backup exists yet. A backup, once made, is never
    // replaced or removed. It holds the original's bytes exactly, with its permissions and modification
    // time; a symbolic link is followed (the backup holds the content, not another link). The copy
    // appears whole or not at all.
    static Backup backupOnce(const QString &path);
    static QString backupPath(const QString &path); // `path` + ".tarnwick-backup"

    // The file a write to `path` replaces: `path` with every symbolic link of its last component followed
    // (relative links from the link's folder). A path that does not exist is its own target.
    static QString resolvedTarget(const QString &path);
};

} // namespace tarnwick::platform
