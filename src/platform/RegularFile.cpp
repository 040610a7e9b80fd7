#include "platform/RegularFile.h"

#include "platform/FileDescriptor.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::platform {

RegularFile::Result RegularFile::read(const QString &path, std::int64_t offset, std::int64_t maxSize) {
    const QByteArray name = QFile::encodeName(path);
    const FileDescriptor file(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return {State::missing, {}, error};
        }
        struct stat info = {};
        if (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
            return {State::notAFile, {}, S_ISDIR(info.st_mode) ? EISDIR : EINVAL};
        }
        return {State::unreadable, {}, error};
    }
    struct stat info = {};
    if (::fstat(file.get(), &info) != 0) {
        return {State::unreadable, {}, errno};
    }
    if (!S_ISREG(info.st_mode)) {
        return {State::notAFile, {}, S_ISDIR(info.st_mode) ? EISDIR : EINVAL};
    }
    if (offset < 0) {
        return {State::unreadable, {}, EINVAL};
    }
    if (info.st_size > maxSize) {
        return {State::unreadable, {}, EFBIG};
    }
    Result result{State::readable, {}, 0};
    if (offset < info.st_size) {
        result.bytes.reserve(qsizetype(info.st_size - offset));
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

std::optional<QByteArray> RegularFile::bytes(const QString &path, std::int64_t offset, std::int64_t maxSize) {
    Result result = read(path, offset, maxSize);
    if (result.state != State::readable) {
        return std::nullopt;
    }
    return std::move(result.bytes);
}

} // namespace tarnwick::platform
