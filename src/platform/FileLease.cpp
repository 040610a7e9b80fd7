#include "platform/FileLease.h"

#include "platform/FileDescriptor.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

namespace tarnwick::platform {

namespace {

// Takes a lease of `type` on `fd`; the lease-break notice goes to a signal that is ignored by default.
FileLease::Answer lease(int fd, int type) {
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0) {
        return FileLease::Answer::unknown;
    }
    if (::fcntl(fd, F_SETLEASE, type) == 0) {
        return FileLease::Answer::yes;
    }
    // EAGAIN: a conflicting open. EACCES (not the file's owner), EINVAL (a file system without leases, or leases
    // turned off), ENOLCK: nothing can be known this way.
    return errno == EAGAIN ? FileLease::Answer::no : FileLease::Answer::unknown;
}

} // namespace

FileLease::Answer FileLease::openForWriting(const QString &path, dev_t device, ino_t inode) {
    const FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.isOpen()) {
        return Answer::unknown;
    }
    const int fd = file.get();
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != device || info.st_ino != inode) {
        return Answer::unknown;
    }
    switch (lease(fd, F_RDLCK)) {
    case Answer::yes:
        release(fd);
        return Answer::no;
    case Answer::no:
        return Answer::yes;
    case Answer::unknown:
        break;
    }
    return Answer::unknown;
}

FileLease::Answer FileLease::holdAlone(int fd) {
    return lease(fd, F_WRLCK);
}

void FileLease::release(int fd) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
}

} // namespace tarnwick::platform
