#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace tarnwick::platform {

// Reads of files that other programs own (the agents' settings, session logs, caches): opened non-blocking and
// read only when they are regular files (symbolic links followed), so a FIFO, a device or a link to one in a
// file's place never holds the calling thread on its open or its reads.
class RegularFile {
public:
    RegularFile() = delete;

    enum class State {
        missing,    // nothing there (or a folder on the way is not one)
        notAFile,   // something other than a regular file: a folder, a FIFO, a device
        readable,   // `bytes` holds the file from the offset on
        unreadable, // it is there but could not be read (or is larger than asked for); `errorNumber` says why
    };
    // What tells one version of a file from the next without reading it, as the open file was examined.
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        std::int64_t size = -1;
        std::int64_t modifiedNanoseconds = 0; // since the Unix epoch
        mode_t mode = 0;                      // the permission bits
        nlink_t links = 0;

        bool operator==(const Stamp &) const = default;
    };
    struct Result {
        State state = State::missing;
        QByteArray bytes;
        int errorNumber = 0;
        std::int64_t size = 0; // a readable file's size when it was opened
        Stamp stamp = {};      // a readable file's, when it was opened
    };

    // The stamp of what is at `path` now (links followed); empty when nothing can be examined there.
    static std::optional<Stamp> stampOf(const QString &path);
    // The stamp of a file as fstat or stat described it.
    static Stamp stampFrom(const struct stat &info);

    // The bytes from `offset` to the end (none at or past the end). A file larger than `maxSize` bytes, or one
    // that grows past it while being read, is unreadable (EFBIG). Never throws.
    static Result read(const QString &path, std::int64_t offset = 0,
                       std::int64_t maxSize = std::numeric_limits<std::int64_t>::max());

    // At most `length` bytes from `offset` (fewer at the end, or when the file is cut meanwhile; none at or past
    // the end), for reading a part of a file of any size: a log's new lines, a file's head. Never throws.
    static Result readPart(const QString &path, std::int64_t offset, std::int64_t length);

    // The bytes of a readable file as read() gives them; nothing in every other state.
    static std::optional<QByteArray> bytes(const QString &path, std::int64_t offset = 0,
                                           std::int64_t maxSize = std::numeric_limits<std::int64_t>::max());
};

} // namespace tarnwick::platform
