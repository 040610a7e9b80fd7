#include "platform/TreeRemoval.h"

#include "platform/FileDescriptor.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

QString reason(int errorNumber) {
    return QString::fromStdString(std::generic_category().message(errorNumber));
}

// The names in the open folder `folder`, "." and ".." left out; the read uses a descriptor of its own, so
// `folder` stays open and positioned for the caller. Answers 0 or the errno of the failure.
int listNames(int folder, QList<QByteArray> &names) {
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) {
        return errno;
    }
    DIR *stream = ::fdopendir(copy);
    if (stream == nullptr) {
        const int failure = errno;
        ::close(copy);
        return failure;
    }
    errno = 0;
    while (const dirent *entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            names.append(name);
        }
        errno = 0;
    }
    const int failure = errno;
    ::closedir(stream);
    return failure;
}

// Empties the open folder `folder` (on device `device`) and answers 0 or the errno of the first failure.
// Names are read whole before anything is removed, so only one descriptor per level is held while descending.
int empty(int folder, dev_t device) {
    QList<QByteArray> names;
    if (const int failure = listNames(folder, names)) {
        return failure;
    }
    for (const QByteArray &name : names) {
        struct stat info {};
        if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue; // gone meanwhile
            }
            return errno;
        }
        if (!S_ISDIR(info.st_mode)) {
            if (::unlinkat(folder, name.constData(), 0) != 0 && errno != ENOENT) {
                return errno;
            }
            continue;
        }
        if (info.st_dev == device) {
            FileDescriptor child(
                ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child.isOpen()) {
                if (errno == ELOOP || errno == ENOTDIR) {
                    // Replaced by a link or a file since the look: remove that instead, as it is.
                    if (::unlinkat(folder, name.constData(), 0) != 0 && errno != ENOENT) {
                        return errno;
                    }
                    continue;
                }
                if (errno == ENOENT) {
                    continue;
                }
                return errno;
            }
            struct stat opened {};
            if (::fstat(child.get(), &opened) != 0) {
                return errno;
            }
            if (opened.st_dev == device) {
                if (const int failure = empty(child.get(), device)) {
                    return failure;
                }
            }
        }
        // A mount point was not entered: its removal fails (EBUSY) and is reported.
        if (::unlinkat(folder, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            return errno;
        }
    }
    return 0;
}

int removeAt(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray parentPath = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    const QByteArray name = slash < 0 ? path : path.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..") {
        return EINVAL;
    }
    // The parent may be reached through links (that is the caller's path); the last component never is.
    FileDescriptor parent(::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isOpen()) {
        return errno == ENOENT ? 0 : errno;
    }
    struct stat info {};
    if (::fstatat(parent.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    if (!S_ISDIR(info.st_mode)) {
        return ::unlinkat(parent.get(), name.constData(), 0) == 0 || errno == ENOENT ? 0 : errno;
    }
    FileDescriptor folder(::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen()) {
        if (errno == ELOOP || errno == ENOTDIR) {
            return ::unlinkat(parent.get(), name.constData(), 0) == 0 || errno == ENOENT ? 0 : errno;
        }
        return errno == ENOENT ? 0 : errno;
    }
    struct stat opened {};
    if (::fstat(folder.get(), &opened) != 0) {
        return errno;
    }
    if (const int failure = empty(folder.get(), opened.st_dev)) {
        return failure;
    }
    folder.close();
    return ::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

} // namespace

QString TreeRemoval::remove(const QString &path) {
    QByteArray encoded = QFile::encodeName(path);
    while (encoded.size() > 1 && encoded.endsWith('/')) {
        encoded.chop(1);
    }
    if (encoded.isEmpty()) {
        return reason(EINVAL);
    }
    const int failure = removeAt(encoded);
    return failure == 0 ? QString() : reason(failure);
}

} // namespace tarnwick::platform
