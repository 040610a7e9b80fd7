#pragma once

#include "disk/DiskPreferenceKeys.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarnwick::platform {
class Preferences;
}

namespace tarnwick {

// The folders the app stays out of unless the user has allowed it, and the test whether a path lies in
// one. On Linux these are the home folder's desktop, documents and downloads folders (where the
// user's XDG user-dirs file puts them, else "Desktop", "Documents" and "Downloads"), and the mount
// roots of removable, network and hand-mounted media (/media, /run/media/<login> and /mnt), where a
// scan would wake disks or stall on a mount that went away.
class DiskAccess {
public:
    // A folder under which volumes are mounted, and how many path components below it name one volume:
    // /media/<user>/<name> takes two, /run/media/<login>/<name> and /mnt/<name> one.
    struct MountRoot {
        QString folder;
        int depth = 1;
        bool operator==(const MountRoot &) const = default;
    };

    // Lists a folder for isBlocked(): 0 when it could be listed, else the errno of the failure.
    using Lister = std::function<int(const QString &folder)>;

    struct ProtectedFolders {
        QStringList folders;
        // The preference "diskProtectedFoldersAllowed": true only when it holds the Boolean true.
        bool allowed = false;
    };

    static QString allowedPreferenceKey() { return PreferenceKeys::diskProtectedFoldersAllowed.key(); }

    // The mount roots of this machine, in the order of the protected folders: /media, /run/media/<login>
    // (left out when the login name cannot be known or is no single path component), /mnt.
    static QList<MountRoot> mountRoots();
    static QStringList mountRootFolders(const QList<MountRoot> &roots);

    // The protected folders of `home`, in this order: desktop, documents, downloads, then the mount
    // roots; and whether the user allowed looking into them. The user-dirs file is read
    // from the session's XDG config folder when `home` is the app's home folder, else from
    // home + "/.config". Never fails.
    static ProtectedFolders protectedFolders(const QString &home, const platform::Preferences &defaults);

    // The first folder of `folders` that equals `path` or holds it (the path begins with the folder
    // followed by "/"), compared as texts; empty when none does. "Documents2" is not inside "Documents".
    // Safe on any thread.
    static std::optional<QString> protectedFolder(const QString &path, const QStringList &folders);

    // Whether the system refuses to let `folder` be listed: its listing fails with EACCES or EPERM. A
    // mount root (one of `roots`) is never blocked and is not touched; a folder that is missing or
    // fails for any other reason is not blocked (the caller then simply finds nothing in it). The lister
    // opens the folder for reading unless one is given. Safe on any thread.
    static bool isBlocked(const QString &folder, const QStringList &roots = mountRootFolders(mountRoots()),
                          const Lister &lister = {});

    // Names for a sentence: none gives the empty text, one itself, more "A, B and C".
    static QString joinedList(const QStringList &names);
};

} // namespace tarnwick
