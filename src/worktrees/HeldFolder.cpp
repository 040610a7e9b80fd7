#include "worktrees/HeldFolder.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

int HeldFolder::openAt(int parent, const QByteArray &name) {
    return ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int HeldFolder::below(int start, const QStringList &parts, bool create, bool *missing) {
    int folder = ::dup(start);
    for (const QString &part : parts) {
        if (folder < 0) {
            break;
        }
        const QByteArray name = QFile::encodeName(part);
        int next = openAt(folder, name);
        if (next < 0 && errno == ENOENT && create && ::mkdirat(folder, name.constData(), 0755) == 0) {
            next = openAt(folder, name);
        }
        if (next < 0 && errno == ENOENT && missing != nullptr) {
            *missing = true;
        }
        ::close(folder);
        folder = next;
    }
    return folder;
}

} // namespace tarnwick
