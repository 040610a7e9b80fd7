#pragma once

#include <QString>

#include <optional>

namespace tarnwick {

// How much disk a folder takes. Stateless; nothing is logged or thrown; safe on any thread.
class FolderSize {
public:
    // The allocated bytes (st_blocks x 512) of every regular file under `folder`, hidden ones included, each file
    // counted once however many hard links to it the folder holds. The walk never follows a symbolic link below
    // `folder` (a link to a large file elsewhere costs nothing), though `folder` itself may be one, and never
    // enters another mount (a bind mount of the same file system included); subfolders or files that cannot be
    // read are skipped. Absent when `folder` cannot be walked at all (missing, not a folder, unreadable); callers
    // that want 0 then use value_or(0). Memory grows with the longest path, the widest folder and the number of
    // hard-linked files, not with the number of files.
    static std::optional<qint64> allocated(const QString &folder);
    // What removing `folder` would give back: as allocated(), but a file that also has links outside the folder
    // (a package store's hard links, say) counts nothing, as its data stays on the disk.
    static std::optional<qint64> freed(const QString &folder);
};

} // namespace tarnwick
