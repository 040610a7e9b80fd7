/*
 * Loads a regular file's bytes from an offset to its end: one call opens, checks, reads in chunks
 * and hands back a single array.
 */
#include "usage/SessionFileRead.h"

#include "platform/FileDescriptor.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

std::optional<QByteArray> SessionFileRead::read(const QString &path, std::int64_t offset, std::int64_t maxSize) {
    const platform::FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        return std::nullopt;
    struct stat info {};
    // The limit is held against the whole file, not the part asked for: with maxSize 100, a
    // 150-byte file gives nothing even from offset 140.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxSize || offset < 0)
        return std::nullopt;
    QByteArray bytes;
    if (offset < info.st_size)
        bytes.reserve(qsizetype(info.st_size - offset));
    char buffer[64 * 1024];
    for (;;) {
        // pread takes its position from `offset`, so a retry after EINTR asks for the same bytes
        // again.
        const ssize_t got = ::pread(file.get(), buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        if (std::int64_t(bytes.size()) + got > maxSize)
            return std::nullopt; // it grew past the bound while being read
        bytes.append(buffer, qsizetype(got));
        offset += got;
    }
}

} // namespace tarnwick
