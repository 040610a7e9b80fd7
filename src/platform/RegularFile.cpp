/*
 * Reads whole files, tails or slices without letting a FIFO or device in the file's place block
 * the caller. Both readers go through openRegular, which opens first and then examines the open
 * descriptor, returning a Result that already carries size and stamp; they only fill in the bytes.
 * Errors come back as a state plus an errno value, and a failed read discards what had been
 * gathered.
 */
#include "platform/RegularFile.h"

#include "platform/FileDescriptor.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

using State = RegularFile::State;
using Result = RegularFile::Result;
using Stamp = RegularFile::Stamp;

// Opens `path` without waiting on it; a Result that is not readable when it is not an openable regular file.
Result openRegular(const QString &path, FileDescriptor &file) {
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK lets the open of a FIFO return although it has no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    file.reset(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        // Saved at once, because the stat below may overwrite errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return {State::missing, {}, error};
        }
        // Some non-files cannot be opened at all, a socket for one, so stat decides whether to
        // report notAFile instead of unreadable.
        struct stat info = {};
        if (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
            return {State::notAFile, {}, S_ISDIR(info.st_mode) ? EISDIR : EINVAL};
        }
        return {State::unreadable, {}, error};
    }
    // Examining the descriptor, not the path, ties type, size and stamp to the very file that is
    // read, even if the path is replaced meanwhile.
    struct stat info = {};
    if (::fstat(file.get(), &info) != 0) {
        return {State::unreadable, {}, errno};
    }
    if (!S_ISREG(info.st_mode)) {
        return {State::notAFile, {}, S_ISDIR(info.st_mode) ? EISDIR : EINVAL};
    }
    return {State::readable, {}, 0, std::int64_t(info.st_size), RegularFile::stampFrom(info)};
}

} // namespace

RegularFile::Result RegularFile::read(const QString &path, std::int64_t offset, std::int64_t maxSize) {
    FileDescriptor file(-1);
    Result result = openRegular(path, file);
    if (result.state != State::readable) {
        return result;
    }
    if (offset < 0) {
        return {State::unreadable, {}, EINVAL};
    }
    // The whole file counts here, not just the part asked for: size 100 with offset 90 and maxSize
    // 50 is refused, though only 10 bytes would be read.
    if (result.size > maxSize) {
        return {State::unreadable, {}, EFBIG};
    }
    if (offset < result.size) {
        result.bytes.reserve(qsizetype(result.size - offset));
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::pread(file.get(), buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return {State::unreadable, {}, errno};
        }
        if (got == 0) {
            return result;
        }
        if (std::int64_t(result.bytes.size()) + got > maxSize) {
            return {State::unreadable, {}, EFBIG}; // it grew past the bound while being read
        }
        result.bytes.append(buffer, qsizetype(got));
        offset += got;
    }
}

RegularFile::Result RegularFile::readPart(const QString &path, std::int64_t offset, std::int64_t length) {
    FileDescriptor file(-1);
    Result result = openRegular(path, file);
    if (result.state != State::readable) {
        return result;
    }
    if (offset < 0 || length < 0) {
        return {State::unreadable, {}, EINVAL};
    }
    // With size 100 and offset 90, a length of 50 becomes 10; offset 120 gives -20, raised to 0,
    // so the loop is skipped and the bytes stay empty.
    const std::int64_t wanted = std::min(length, std::max<std::int64_t>(result.size - offset, 0));
    result.bytes.resize(qsizetype(wanted));
    qsizetype filled = 0;
    while (filled < result.bytes.size()) {
        const ssize_t got =
            ::pread(file.get(), result.bytes.data() + filled, size_t(result.bytes.size() - filled), offset + filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return {State::unreadable, {}, errno};
        }
        if (got == 0) {
            break; // cut meanwhile: what was there is the part
        }
        filled += got;
    }
    // Drops the unfilled tail when the file shrank after its size was taken.
    result.bytes.truncate(filled);
    return result;
}

RegularFile::Stamp RegularFile::stampFrom(const struct stat &info) {
    // The mask drops the file type bits from the mode, and the time is joined into one number: 2 s
    // and 5 ns become 2000000005.
    return {info.st_dev,
            info.st_ino,
            std::int64_t(info.st_size),
            std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            mode_t(info.st_mode & 07777),
            info.st_nlink};
}

std::optional<RegularFile::Stamp> RegularFile::stampOf(const QString &path) {
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return stampFrom(info);
}

std::optional<QByteArray> RegularFile::bytes(const QString &path, std::int64_t offset, std::int64_t maxSize) {
    Result result = read(path, offset, maxSize);
    if (result.state != State::readable) {
        return std::nullopt;
    }
    // A member is not moved implicitly on return, so without std::move the bytes would be copied.
    return std::move(result.bytes);
}

} // namespace tarnwick::platform
