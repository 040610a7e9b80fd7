#include "platform/TreeRemoval.h"

#include "platform/FileDescriptor.h"
#include "platform/RegularFile.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

// Failures of our own, kept apart from the system's errno values.
constexpr int mounted = -1; // a mount point at or inside the item
constexpr int swapped = -2; // a folder on the way down is a link now

QString reason(int failure) {
    if (failure == mounted) {
        return TreeRemoval::mountText();
    }
    if (failure == swapped) {
        return TreeRemoval::swappedText();
    }
    return QString::fromStdString(std::generic_category().message(failure));
}

// Which mount an open file lies on. A bind mount of the same file system keeps the device number, so the mount
// id is what tells it apart; the device is compared too, for kernels that do not report mount ids.
struct MountIdentity {
    dev_t device = 0;
    std::optional<quint64> mountId;

    bool sameAs(const MountIdentity &other) const {
        if (device != other.device) {
            return false;
        }
        return !mountId || !other.mountId || *mountId == *other.mountId;
    }
};

std::optional<MountIdentity> identityOf(int fd) {
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &info) != 0) {
        struct stat fallback {};
        if (::fstat(fd, &fallback) != 0) {
            return std::nullopt;
        }
        return MountIdentity{fallback.st_dev, std::nullopt};
    }
    MountIdentity identity;
    identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    if ((info.stx_mask & STATX_MNT_ID) != 0) {
        identity.mountId = info.stx_mnt_id;
    }
    return identity;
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

// Opens the folder `name` of `parent` without following a link. Answers the descriptor, or -1 with `failure`
// set to the errno (ELOOP or ENOTDIR for a link or a file in its place, ENOENT when nothing is there).
int openChild(int parent, const QByteArray &name, int &failure) {
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    failure = fd < 0 ? errno : 0;
    return fd;
}

// Empties the open folder `folder` (on the mount `identity`) and answers 0 or the first failure. Names are
// read whole before anything is removed, so only one descriptor per level is held while descending.
int empty(int folder, const MountIdentity &identity) {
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
        int failure = 0;
        FileDescriptor child(openChild(folder, name.constData(), failure));
        if (!child.isOpen()) {
            if (failure == ELOOP || failure == ENOTDIR) {
                // Replaced by a link or a file since the look: remove that instead, as it is.
                if (::unlinkat(folder, name.constData(), 0) != 0 && errno != ENOENT) {
                    return errno;
                }
                continue;
            }
            if (failure == ENOENT) {
                continue;
            }
            return failure;
        }
        const std::optional<MountIdentity> opened = identityOf(child.get());
        if (!opened) {
            return errno;
        }
        if (!opened->sameAs(identity)) {
            // Mounted here since the mount table was read: neither entered nor removed.
            return mounted;
        }
        if (const int inner = empty(child.get(), identity)) {
            return inner;
        }
        child.close();
        if (::unlinkat(folder, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            return errno;
        }
    }
    return 0;
}

QByteArray withoutTrailingSlashes(QByteArray path) {
    while (path.size() > 1 && path.endsWith('/')) {
        path.chop(1);
    }
    return path;
}

// Removes the entry reached from `within` through `components` (the last one the item), walking down from
// held descriptors only.
int removeBelow(const QByteArray &within, const QList<QByteArray> &components) {
    FileDescriptor parent(::open(within.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isOpen()) {
        return errno == ENOENT ? 0 : errno;
    }
    for (qsizetype index = 0; index + 1 < components.size(); ++index) {
        int failure = 0;
        const int next = openChild(parent.get(), components.at(index), failure);
        if (next < 0) {
            if (failure == ENOENT) {
                return 0;
            }
            struct stat info {};
            const bool link =
                ::fstatat(parent.get(), components.at(index).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(info.st_mode);
            return link ? swapped : failure;
        }
        parent.reset(next);
    }
    const QByteArray &name = components.last();
    struct stat info {};
    if (::fstatat(parent.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    if (!S_ISDIR(info.st_mode)) {
        return ::unlinkat(parent.get(), name.constData(), 0) == 0 || errno == ENOENT ? 0 : errno;
    }
    int failure = 0;
    FileDescriptor folder(openChild(parent.get(), name, failure));
    if (!folder.isOpen()) {
        if (failure == ELOOP || failure == ENOTDIR) {
            return ::unlinkat(parent.get(), name.constData(), 0) == 0 || errno == ENOENT ? 0 : errno;
        }
        return failure == ENOENT ? 0 : failure;
    }
    const std::optional<MountIdentity> above = identityOf(parent.get());
    const std::optional<MountIdentity> opened = identityOf(folder.get());
    if (!above || !opened) {
        return errno;
    }
    if (!opened->sameAs(*above)) {
        return mounted; // the item is a mount point itself
    }
    if (const int inner = empty(folder.get(), *opened)) {
        return inner;
    }
    folder.close();
    return ::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

// A mount point of /proc/self/mountinfo as the kernel escapes it: space, tab, newline and backslash as octal.
QByteArray unescaped(const QByteArray &field) {
    QByteArray text;
    text.reserve(field.size());
    for (qsizetype index = 0; index < field.size(); ++index) {
        const char c = field.at(index);
        if (c == '\\' && index + 3 < field.size()) {
            const QByteArray digits = field.mid(index + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok) {
                text.append(char(value));
                index += 3;
                continue;
            }
        }
        text.append(c);
    }
    return text;
}

// Checks the item's components, then the mount table, then removes it walking down from `within`.
QString removing(const QByteArray &path, const QByteArray &within, const QList<QByteArray> &components) {
    const bool valid = !path.isEmpty() && !components.isEmpty() &&
                       std::none_of(components.begin(), components.end(), [](const QByteArray &component) {
                           return component.isEmpty() || component == "." || component == "..";
                       });
    if (!valid) {
        return reason(EINVAL);
    }
    if (!TreeRemoval::mountPointsInside(QFile::decodeName(path)).isEmpty()) {
        return reason(mounted);
    }
    const int failure = removeBelow(within, components);
    return failure == 0 ? QString() : reason(failure);
}

} // namespace

QString TreeRemoval::mountText() {
    return QStringLiteral("Another file system is mounted inside it, so nothing there was removed.");
}

QString TreeRemoval::swappedText() {
    return QStringLiteral("A folder on its way was replaced by a link, so it was left alone.");
}

QStringList TreeRemoval::mountPointsInside(const QString &folder) {
    const QByteArray encoded = withoutTrailingSlashes(QFile::encodeName(folder));
    struct stat info {};
    if (encoded.isEmpty() || ::lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return {};
    }
    char *real = ::realpath(encoded.constData(), nullptr);
    if (real == nullptr) {
        return {};
    }
    const QByteArray top(real);
    std::free(real);
    const std::optional<QByteArray> table = RegularFile::bytes(QStringLiteral("/proc/self/mountinfo"), 0, 64 << 20);
    if (!table) {
        return {};
    }
    const QByteArray prefix = top == "/" ? top : top + '/';
    QStringList found;
    for (const QByteArray &line : table->split('\n')) {
        // id, parent id, major:minor, root, mount point, ...
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5) {
            continue;
        }
        const QByteArray point = unescaped(fields.at(4));
        if (point == top || point.startsWith(prefix)) {
            found.append(QFile::decodeName(point));
        }
    }
    return found;
}

QString TreeRemoval::remove(const QString &path) {
    const QByteArray encoded = withoutTrailingSlashes(QFile::encodeName(path));
    const qsizetype slash = encoded.lastIndexOf('/');
    const QByteArray parent = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : encoded.left(slash);
    return removing(encoded, parent, {slash < 0 ? encoded : encoded.mid(slash + 1)});
}

QString TreeRemoval::remove(const QString &path, const QString &within) {
    const QByteArray encoded = withoutTrailingSlashes(QFile::encodeName(path));
    const QByteArray base = withoutTrailingSlashes(QFile::encodeName(within));
    const QByteArray prefix = base == "/" ? base : base + '/';
    if (base.isEmpty() || !encoded.startsWith(prefix)) {
        return reason(EINVAL);
    }
    QList<QByteArray> components = encoded.mid(prefix.size()).split('/');
    components.removeAll(QByteArray());
    return removing(encoded, base, components);
}

} // namespace tarnwick::platform
