#include "worktrees/FolderSize.h"

#include <QFile>

#include <fts.h>
#include <sys/stat.h>

namespace tarnwick {

std::optional<qint64> FolderSize::allocated(const QString &folder) {
    QByteArray path = QFile::encodeName(folder);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    char *roots[] = {path.data(), nullptr};
    // FTS_PHYSICAL: links are reported as links, not followed (FTS_COMFOLLOW only for the folder named);
    // FTS_NOCHDIR: the process's working folder is shared by every thread and must not move.
    FTS *walk = ::fts_open(roots, FTS_PHYSICAL | FTS_COMFOLLOW | FTS_NOCHDIR, nullptr);
    if (walk == nullptr) {
        return std::nullopt;
    }
    std::optional<qint64> total;
    while (FTSENT *entry = ::fts_read(walk)) {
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
        if (entry->fts_info == FTS_F && entry->fts_statp != nullptr) {
            *total += qint64(entry->fts_statp->st_blocks) * 512;
        }
    }
    ::fts_close(walk);
    return total;
}

} // namespace tarnwick
