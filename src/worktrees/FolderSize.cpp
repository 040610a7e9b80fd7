#include "worktrees/FolderSize.h"

#include "platform/TreeRemoval.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <cstdlib>
#include <fts.h>
#include <sys/stat.h>

#include <optional>

namespace tarnwick {

namespace {

// The folders below `walked` (the path a walk starts from) that something is mounted on, as the walk names them.
// FTS_XDEV keeps other devices out, but a bind mount of the same file system keeps the device; the mount table
// tells those apart, read once per walk.
QSet<QByteArray> mountedBelow(const QByteArray &walked) {
    char *real = ::realpath(walked.constData(), nullptr);
    if (real == nullptr) {
        return {};
    }
    const QByteArray top(real);
    std::free(real);
    QSet<QByteArray> found;
    for (const QString &point : platform::TreeRemoval::mountPointsInside(QFile::decodeName(top))) {
        const QByteArray encoded = QFile::encodeName(point);
        if (encoded != top) { // a folder that is a mount point itself is what is measured
            const QByteArray below = top == "/" ? encoded : encoded.mid(top.size());
            found.insert(walked == "/" ? below : walked + below);
        }
    }
    return found;
}

struct InodeKey {
    dev_t device;
    ino_t inode;
    bool operator==(const InodeKey &) const = default;
};

size_t qHash(const InodeKey &key, size_t seed = 0) {
    return ::qHash(quint64(key.inode), seed) ^ ::qHash(quint64(key.device), seed);
}

struct Linked {
    qint64 bytes = 0;
    nlink_t links = 0;
    nlink_t seen = 0;
};

std::optional<qint64> walk(const QString &folder, bool onlyFreed) {
    QByteArray path = QFile::encodeName(folder);
    while (path.size() > 1 && path.endsWith('/')) {
        path.chop(1);
    }
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const QSet<QByteArray> mounted = mountedBelow(path);
    char *roots[] = {path.data(), nullptr};
    // FTS_PHYSICAL: links are reported as links, not followed (FTS_COMFOLLOW only for the folder named);
    // FTS_NOCHDIR: the process's working folder is shared by every thread and must not move; FTS_XDEV: no other
    // device, and the mount table keeps bind mounts of the same one out too.
    FTS *walking = ::fts_open(roots, FTS_PHYSICAL | FTS_COMFOLLOW | FTS_NOCHDIR | FTS_XDEV, nullptr);
    if (walking == nullptr) {
        return std::nullopt;
    }
    std::optional<qint64> total;
    // Files with more than one link: counted once, after the walk, when every link was met inside.
    QHash<InodeKey, Linked> linked;
    while (FTSENT *entry = ::fts_read(walking)) {
        if (entry->fts_level == FTS_ROOTLEVEL) {
            if (entry->fts_info == FTS_D) {
                total = 0;
                continue;
            }
            if (entry->fts_info == FTS_DP) {
                continue;
            }
            break; // the folder itself is missing, unreadable or no folder
        }
        if (entry->fts_info == FTS_D) {
            if (!mounted.isEmpty() && mounted.contains(QByteArray(entry->fts_path))) {
                ::fts_set(walking, entry, FTS_SKIP);
            }
            continue;
        }
        if (entry->fts_info != FTS_F || entry->fts_statp == nullptr) {
            continue;
        }
        const struct stat &info = *entry->fts_statp;
        const qint64 bytes = qint64(info.st_blocks) * 512;
        if (info.st_nlink <= 1) {
            *total += bytes;
            continue;
        }
        Linked &file = linked[InodeKey{info.st_dev, info.st_ino}];
        file.bytes = bytes;
        file.links = info.st_nlink;
        ++file.seen;
    }
    ::fts_close(walking);
    if (total) {
        for (const Linked &file : std::as_const(linked)) {
            if (!onlyFreed || file.seen >= file.links) {
                *total += file.bytes;
            }
        }
    }
    return total;
}

} // namespace

std::optional<qint64> FolderSize::allocated(const QString &folder) {
    return walk(folder, false);
}

std::optional<qint64> FolderSize::freed(const QString &folder) {
    return walk(folder, true);
}

} // namespace tarnwick
