#pragma once

#include "service/PreferenceKeys.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick::platform {
class Preferences;
}

namespace tarnwick {

// The folders the app stays out of unless the user has allowed it, and the test whether a path lies in
// one. On Linux these are the home folder's desktop, documents and downloads folders (where the
// user's XDG user-dirs file puts them, else "Desktop", "Documents" and "Downloads"), and the mount
// points of removable and network media (/media and /run/media/<login>), where a scan would wake
// disks or stall on a mount that went away.
class DiskAccess {
public:
    struct ProtectedFolders {
        QStringList folders;
        // The preference "diskProtectedFoldersAllowed": true only when it holds the Boolean true.
        bool allowed = false;
    };

    static QString allowedPreferenceKey() { return PreferenceKeys::diskProtectedFoldersAllowed.key(); }

    // The protected folders of `home`, in this order: desktop, documents, downloads, /media,
    // /run/media/<login>; and whether the user allowed looking into them. The user-dirs file is read
    // from the session's XDG config folder when `home` is the app's home folder, else from
    // home + "/.config". Never fails.
    static ProtectedFolders protectedFolders(const QString &home, const platform::Preferences &defaults);

    // The first folder of `folders` that equals `path` or holds it (the path begins with the folder
    // followed by "/"), compared as texts; empty when none does. "Documents2" is not inside "Documents".
    // Safe on any thread.
    static std::optional<QString> protectedFolder(const QString &path, const QStringList &folders);
};

} // namespace tarnwick
