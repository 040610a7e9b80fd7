#pragma once

#include <QString>

#include <optional>

namespace tarnwick {

// How much disk a folder takes. Stateless; nothing is logged or thrown; safe on any thread.
class FolderSize {
public:
    // The allocated bytes (st_blocks x 512) of every regular file under `folder`, hidden ones included. The walk
    // never follows a symbolic link below `folder` (a link to a large file elsewhere costs nothing), though
    // `folder` itself may be one; subfolders or files that cannot be read are skipped. Absent when `folder`
    // cannot be walked at all (missing, not a folder, unreadable); callers that want 0 then use value_or(0).
    // Memory grows with the longest path and the widest folder, not with the number of files.
    static std::optional<qint64> allocated(const QString &folder);
};

} // namespace tarnwick
