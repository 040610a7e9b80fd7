#include "platform/AtomicFile.h"

#include "platform/FileDescriptor.h"
#include "platform/FileLease.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarnwick::platform {

namespace {

using Kind = AtomicFile::Error::Kind;

// Symbolic links followed before giving up, as the kernel does for path lookups.
constexpr int maximumLinkHops = 40;
// Keeps the temporary file's name under NAME_MAX (255) whatever the target is called.
constexpr qsizetype maximumBaseLength = 200;
constexpr int temporaryNameAttempts = 100;
constexpr size_t copyChunk = 64 * 1024;

QByteArray native(const QString &path) {
    return QFile::encodeName(path);
}
QString display(const QByteArray &path) {
    return QFile::decodeName(path);
}

[[noreturn]] void fail(Kind kind, const QByteArray &path, int errorNumber) {
    throw AtomicFile::Error(kind, display(path), errorNumber);
}

struct SplitPath {
    QByteArray folder;
    QByteArray name;
};

SplitPath split(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        return {QByteArrayLiteral("."), path};
    }
    return {slash == 0 ? QByteArrayLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

QByteArray resolve(const QByteArray &path) {
    QByteArray current = path;
    for (int hop = 0; hop < maximumLinkHops; ++hop) {
        struct stat info = {};
        if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            // Not a link (or nothing there yet): this is the file to replace. A path that cannot be
            // examined is reported by the step that needs it.
            return current;
        }
        QByteArray target(qMax<qsizetype>(info.st_size, 255) + 1, Qt::Uninitialized);
        ssize_t length = 0;
        while ((length = ::readlink(current.constData(), target.data(), size_t(target.size()))) == target.size()) {
            target.resize(target.size() * 2); // the link grew, or its size was not reported
        }
        if (length < 0) {
            fail(Kind::link, current, errno);
        }
        target.truncate(length);
        if (target.startsWith('/')) {
            current = target;
        } else {
            const qsizetype slash = current.lastIndexOf('/');
            current = slash < 0 ? target : current.left(slash + 1) + target;
        }
    }
    fail(Kind::link, path, ELOOP);
}

void makeFolders(const QByteArray &folder, mode_t mode) {
    struct stat info = {};
    if (::stat(folder.constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            fail(Kind::folder, folder, ENOTDIR);
        }
        return;
    }
    if (errno != ENOENT && errno != ENOTDIR) {
        fail(Kind::folder, folder, errno);
    }
    // For ENOTDIR the walk up finds the file standing where a folder should be, and names it.
    const QByteArray parent = split(folder).folder;
    if (parent != folder) {
        makeFolders(parent, mode);
    }
    if (::mkdir(folder.constData(), mode) != 0) {
        const int error = errno;
        if (error == EEXIST && ::stat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return; // made by someone else meanwhile
        }
        fail(Kind::folder, folder, error);
    }
    // mkdir applied the umask; the caller asked for this mode exactly. Only ever widens toward it.
    if (::chmod(folder.constData(), mode) != 0) {
        fail(Kind::folder, folder, errno);
    }
}

// A temporary file that removes itself unless it was moved into place.
class Temporary {
public:
    // Creates a new file beside `name` in `folder` with O_EXCL, so it is ours alone, with `mode` less
    // the umask: never wider than asked.
    Temporary(const QByteArray &folder, const QByteArray &name, mode_t mode) {
        const QByteArray base = name.left(maximumBaseLength);
        for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
            const quint64 random = QRandomGenerator::system()->generate64();
            QByteArray candidate = folder;
            if (!candidate.endsWith('/')) {
                candidate += '/';
            }
            candidate += '.' + base + '.' + QByteArray::number(random, 36) + ".tmp";
            fd_ = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode & 07777);
            if (fd_ >= 0) {
                path_ = candidate;
                return;
            }
            if (errno != EEXIST && errno != EINTR) {
                fail(Kind::temporary, folder, errno);
            }
        }
        fail(Kind::temporary, folder, EEXIST);
    }

    ~Temporary() {
        closeQuietly();
        if (!path_.isEmpty()) {
            ::unlink(path_.constData());
        }
    }

    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    int fd() const { return fd_; }
    const QByteArray &path() const { return path_; }

    // Gives the file exactly `mode` (creation applied the umask, which can only have narrowed it).
    void setMode(mode_t mode, const QByteArray &reportedPath) {
        struct stat info = {};
        if (::fstat(fd_, &info) != 0) {
            fail(Kind::write, reportedPath, errno);
        }
        if ((info.st_mode & 07777) != (mode & 07777) && ::fchmod(fd_, mode & 07777) != 0) {
            fail(Kind::write, reportedPath, errno);
        }
    }

    void writeAll(const char *data, size_t size, const QByteArray &reportedPath) {
        while (size > 0) {
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail(Kind::write, reportedPath, errno);
            }
            data += written;
            size -= size_t(written);
        }
    }

    void syncAndClose(const QByteArray &reportedPath, bool sync = true) {
        if (sync && ::fsync(fd_) != 0) {
            fail(Kind::sync, reportedPath, errno);
        }
        if (::fstat(fd_, &written_) != 0) {
            fail(Kind::write, reportedPath, errno);
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) {
            fail(Kind::write, reportedPath, errno);
        }
    }

    // After a successful rename the temporary name is gone; nothing is left to remove.
    void placed() { path_.clear(); }

    // The file as it stood once written and closed.
    const struct stat &written() const { return written_; }

private:
    void closeQuietly() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    int fd_ = -1;
    QByteArray path_;
    struct stat written_ = {};
};

// Makes the rename itself durable. Some file systems cannot sync a folder (EINVAL); the rename stands.
void syncFolder(const QByteArray &folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fail(Kind::sync, folder, errno);
    }
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0 && error != EINVAL) {
        fail(Kind::sync, folder, error);
    }
}

enum class Comparison { equal, different };

// Whether `path` holds exactly `bytes`; a file that cannot be read counts as different. When equal and
// `mode` is given, the file is given that mode in place.
Comparison compareAndFixMode(const QByteArray &path, const QByteArray &bytes, std::optional<mode_t> mode) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return Comparison::different;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != bytes.size()) {
        return Comparison::different;
    }
    QByteArray buffer(qsizetype(copyChunk), Qt::Uninitialized);
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const ssize_t got = ::read(fd, buffer.data(), copyChunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || offset + got > bytes.size() ||
            std::memcmp(buffer.constData(), bytes.constData() + offset, size_t(got)) != 0) {
            return Comparison::different;
        }
        offset += got;
    }
    char extra = 0;
    if (::read(fd, &extra, 1) != 0) {
        return Comparison::different; // grew meanwhile, or unreadable
    }
    if (mode && (info.st_mode & 07777) != (*mode & 07777) && ::fchmod(fd, *mode & 07777) != 0) {
        fail(Kind::write, path, errno);
    }
    return Comparison::equal;
}

} // namespace

AtomicFile::Error::Error(Kind kind, QString path, int errorNumber)
    : kind_(kind)
    , path_(std::move(path))
    , errorNumber_(errorNumber)
    , what_(userText().toUtf8()) {}

QString AtomicFile::Error::userText() const {
    QString pattern;
    switch (kind_) {
    case Kind::folder:
        pattern = QStringLiteral("Could not create the folder %1: %2");
        break;
    case Kind::link:
        pattern = QStringLiteral("Could not follow the link %1: %2");
        break;
    case Kind::read:
        pattern = QStringLiteral("Could not read %1: %2");
        break;
    case Kind::temporary:
        pattern = QStringLiteral("Could not create a temporary file in %1: %2");
        break;
    case Kind::write:
        pattern = QStringLiteral("Could not write %1: %2");
        break;
    case Kind::sync:
        pattern = QStringLiteral("Could not save %1 to disk: %2");
        break;
    case Kind::replace:
        pattern = QStringLiteral("Could not replace %1: %2");
        break;
    case Kind::backup:
        pattern = QStringLiteral("Could not make the backup %1: %2");
        break;
    case Kind::notAFile:
        return QStringLiteral("%1 is not a regular file, so it was left alone.").arg(path_);
    case Kind::readOnly:
        return QStringLiteral("%1 is read-only, so it was left alone.").arg(path_);
    case Kind::notYours:
        return QStringLiteral("%1 belongs to another user, so it was left alone.").arg(path_);
    }
    return pattern.arg(path_, qt_error_string(errorNumber_));
}

AtomicFile::Result AtomicFile::write(const QString &path, const QByteArray &bytes) {
    return write(path, bytes, Options{});
}

namespace {

// What stands at a resolved target: nothing yet, or a regular file (anything else is refused).
std::optional<struct stat> existingFile(const QByteArray &target) {
    struct stat info = {};
    if (::lstat(target.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt; // a missing folder on the way is reported by the step that needs it
        }
        fail(Kind::read, target, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        fail(Kind::notAFile, target, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    return info;
}

enum class InPlace { written, abandoned, torn };

// Copies the finished temporary file into the target's own inode, for a target whose hard links must stay one
// file. `expected` is the target as examined: a different file there now is left alone. `result` receives the
// target as it stood once the bytes were in.
InPlace copyInPlace(const QByteArray &temporaryPath, const QByteArray &target, const struct stat &expected,
                    std::optional<mode_t> mode, bool synced, struct stat &result) {
    const FileDescriptor source(::open(temporaryPath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!source.isOpen()) {
        fail(Kind::write, target, errno);
    }
    const FileDescriptor file(::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    if (!file.isOpen()) {
        fail(Kind::replace, target, errno);
    }
    const int fd = file.get();
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        fail(Kind::replace, target, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        fail(Kind::notAFile, target, EINVAL);
    }
    if (info.st_dev != expected.st_dev || info.st_ino != expected.st_ino) {
        fail(Kind::replace, target, ESTALE); // replaced meanwhile by another program: theirs stands
    }
    // Writing into a shared inode interleaves with another program's in-place save: under the lease, the other
    // program's open waits until the bytes are in.
    const FileLease::Answer alone = FileLease::holdAlone(fd);
    if (alone == FileLease::Answer::no) {
        return InPlace::abandoned; // another program has it open: perhaps writing it right now
    }
    struct Release {
        int fd;
        bool held;
        ~Release() {
            if (held) {
                FileLease::release(fd);
            }
        }
    } release{fd, alone == FileLease::Answer::yes};
    QByteArray buffer(qsizetype(copyChunk), Qt::Uninitialized);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(source.get(), buffer.data(), copyChunk, offset);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(Kind::write, target, errno);
        }
        if (got == 0) {
            break;
        }
        ssize_t done = 0;
        while (done < got) {
            const ssize_t written = ::pwrite(fd, buffer.constData() + done, size_t(got - done), offset + done);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail(Kind::write, target, errno);
            }
            done += written;
        }
        offset += got;
    }
    if (::ftruncate(fd, offset) != 0) {
        fail(Kind::write, target, errno);
    }
    if (mode && (info.st_mode & 07777) != (*mode & 07777) && ::fchmod(fd, *mode & 07777) != 0) {
        fail(Kind::write, target, errno);
    }
    if (synced && ::fsync(fd) != 0) {
        fail(Kind::sync, target, errno);
    }
    if (::fstat(fd, &result) != 0) {
        fail(Kind::write, target, errno);
    }
    if (release.held) {
        return InPlace::written;
    }
    // Nothing kept other programs out: what the file holds now is read back against what was written.
    QByteArray held(qsizetype(copyChunk), Qt::Uninitialized);
    for (off_t at = 0;; at += off_t(copyChunk)) {
        const ssize_t wanted = ::pread(source.get(), buffer.data(), copyChunk, at);
        const ssize_t found = ::pread(fd, held.data(), copyChunk, at);
        if (wanted < 0 || found < 0) {
            fail(Kind::write, target, errno);
        }
        if (wanted != found || std::memcmp(buffer.constData(), held.constData(), size_t(wanted)) != 0) {
            return InPlace::torn;
        }
        if (wanted == 0) {
            break;
        }
    }
    return InPlace::written;
}

enum class Exchange { placed, abandoned, unsupported };

// Puts the finished temporary file in the target's place in one step, as AtomicFile::Options::afterExchange says.
Exchange exchange(Temporary &temporary, const QByteArray &target, bool targetExists,
                  const std::function<bool(const QString &)> &afterExchange) {
    const auto refused = [](int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; };
    if (!targetExists) {
        if (::renameat2(AT_FDCWD, temporary.path().constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
            temporary.placed();
            return Exchange::placed;
        }
        if (errno == EEXIST) {
            return Exchange::abandoned; // another program made the file meanwhile: theirs stands
        }
        if (refused(errno)) {
            return Exchange::unsupported;
        }
        fail(Kind::replace, target, errno);
    }
    struct stat ours = {};
    if (::lstat(temporary.path().constData(), &ours) != 0) {
        fail(Kind::replace, target, errno);
    }
    if (::renameat2(AT_FDCWD, temporary.path().constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) != 0) {
        if (errno == ENOENT) {
            return Exchange::abandoned; // removed meanwhile: not the file the edit was planned on
        }
        if (refused(errno)) {
            return Exchange::unsupported;
        }
        fail(Kind::replace, target, errno);
    }
    // The temporary name now holds what was swapped out; either way it is removed with the temporary file.
    const auto swapBack = [&] {
        struct stat now = {};
        if (::lstat(target.constData(), &now) == 0 && now.st_dev == ours.st_dev && now.st_ino == ours.st_ino) {
            ::renameat2(AT_FDCWD, temporary.path().constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE);
        }
    };
    bool keep = false;
    try {
        keep = afterExchange(display(temporary.path()));
    } catch (...) {
        swapBack();
        throw;
    }
    if (!keep) {
        swapBack();
        return Exchange::abandoned;
    }
    return Exchange::placed;
}

// Replaces the file at `path` with what `fill` writes into the temporary file; `bytes`, when given, are the whole
// new content, for Options::skipWhenEqual.
AtomicFile::Result replace(const QString &path, const AtomicFile::Options &options, const QByteArray *bytes,
                           const std::function<void(Temporary &, const QByteArray &target)> &fill) {
    using Options = AtomicFile::Options;
    using Result = AtomicFile::Result;
    const QByteArray given = native(path);
    const QByteArray target = resolve(given);
    const auto [folder, name] = split(target);
    if (name.isEmpty()) {
        fail(Kind::replace, target, EISDIR);
    }
    const std::optional<struct stat> existing = existingFile(target);
    if (!existing && target != given && !options.createLinkTarget) {
        fail(Kind::link, given, ENOENT); // a link to nothing
    }
    if (options.createFolders) {
        makeFolders(folder, options.folderMode);
    }

    std::optional<mode_t> mode = options.mode;
    if (options.keepMode && existing) {
        mode = existing->st_mode & 0777;
    }

    if (bytes && options.skipWhenEqual && compareAndFixMode(target, *bytes, mode) == Comparison::equal) {
        return Result::unchanged;
    }
    if (options.keepMode && existing && (existing->st_mode & S_IWUSR) == 0) {
        fail(Kind::readOnly, target, EACCES);
    }

    Temporary temporary(folder, name, mode.value_or(0644));
    if (mode) {
        temporary.setMode(*mode, target);
    }
    const bool synced = options.durability == Options::Durability::synced;
    fill(temporary, target);
    temporary.syncAndClose(target, synced);
    if (options.beforeReplace && !options.beforeReplace()) {
        return Result::abandoned;
    }
    // Whatever stands there now is what the rename would replace: never anything but a regular file.
    const std::optional<struct stat> current = existingFile(target);
    if (options.keepHardLinks && current && current->st_nlink > 1) {
        struct stat written = {};
        switch (copyInPlace(temporary.path(), target, *current, mode, synced, written)) {
        case InPlace::written:
            if (options.placed) {
                options.placed(written);
            }
            return Result::written;
        case InPlace::abandoned:
            return Result::abandoned;
        case InPlace::torn:
            break;
        }
        return Result::torn;
    }
    if (options.afterExchange) {
        switch (exchange(temporary, target, current.has_value(), options.afterExchange)) {
        case Exchange::placed:
            if (synced) {
                syncFolder(folder);
            }
            if (options.placed) {
                options.placed(temporary.written());
            }
            return Result::written;
        case Exchange::abandoned:
            return Result::abandoned;
        case Exchange::unsupported:
            break;
        }
    }
    if (::rename(temporary.path().constData(), target.constData()) != 0) {
        fail(Kind::replace, target, errno);
    }
    temporary.placed();
    if (synced) {
        syncFolder(folder);
    }
    if (options.placed) {
        options.placed(temporary.written());
    }
    return Result::written;
}

} // namespace

AtomicFile::Result AtomicFile::write(const QString &path, const QByteArray &bytes, const Options &options) {
    return replace(path, options, &bytes, [&bytes](Temporary &temporary, const QByteArray &target) {
        temporary.writeAll(bytes.constData(), size_t(bytes.size()), target);
    });
}

AtomicFile::Result AtomicFile::writeParts(const QString &path, const std::function<void(const Parts &sink)> &produce,
                                          const Options &options) {
    return replace(path, options, nullptr, [&produce, &options](Temporary &temporary, const QByteArray &target) {
        // A large file's pages are handed to the disk as they are written, while the rest is still being made, so
        // that the flush before the rename finds little left to wait for. Only a start: the flush still decides.
        constexpr off_t startWritingEvery = off_t(1) << 20;
        off_t written = 0;
        off_t started = 0;
        produce([&](std::string_view part) {
            temporary.writeAll(part.data(), part.size(), target);
            written += off_t(part.size());
            if (options.durability == Options::Durability::synced && written - started >= startWritingEvery) {
                ::sync_file_range(temporary.fd(), started, written - started, SYNC_FILE_RANGE_WRITE);
                started = written;
            }
        });
    });
}

QString AtomicFile::backupPath(const QString &path) {
    return path + QStringLiteral(".tarnwick-backup");
}

QString AtomicFile::resolvedTarget(const QString &path) {
    return display(resolve(native(path)));
}

AtomicFile::Backup AtomicFile::backupOnce(const QString &path) {
    const QByteArray original = native(path);
    const QByteArray backup = native(backupPath(path));
    struct stat info = {};
    if (::lstat(backup.constData(), &info) == 0) {
        return Backup::alreadyThere;
    }
    if (errno != ENOENT) {
        fail(Kind::backup, backup, errno);
    }

    const int source = ::open(original.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (source < 0) {
        if (errno == ENOENT) {
            return Backup::noFile;
        }
        fail(Kind::read, original, errno);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{source};
    if (::fstat(source, &info) != 0) {
        fail(Kind::read, original, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        fail(Kind::notAFile, original, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }

    const auto [folder, name] = split(backup);
    Temporary temporary(folder, name, info.st_mode & 0777);
    temporary.setMode(info.st_mode & 0777, backup);
    QByteArray buffer(qsizetype(copyChunk), Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), copyChunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(Kind::read, original, errno);
        }
        if (got == 0) {
            break;
        }
        temporary.writeAll(buffer.constData(), size_t(got), backup);
    }
    const timespec times[2] = {info.st_atim, info.st_mtim};
    if (::futimens(temporary.fd(), times) != 0) {
        fail(Kind::backup, backup, errno);
    }
    temporary.syncAndClose(backup);

    // Never over an existing backup, even one that appeared while we copied.
    if (::renameat2(AT_FDCWD, temporary.path().constData(), AT_FDCWD, backup.constData(), RENAME_NOREPLACE) != 0) {
        int error = errno;
        if (error == EINVAL || error == ENOSYS) {
            // No RENAME_NOREPLACE on this file system: link() fails on an existing name just the same.
            error = ::link(temporary.path().constData(), backup.constData()) == 0 ? 0 : errno;
        }
        if (error == EEXIST) {
            return Backup::alreadyThere;
        }
        if (error != 0) {
            fail(Kind::backup, backup, error);
        }
        // Linked: the temporary name is removed by its destructor.
    } else {
        temporary.placed();
    }
    syncFolder(folder);
    return Backup::made;
}

} // namespace tarnwick::platform
