#pragma once

#include <QString>
#include <QStringList>

namespace tarnwick {

// Projects that agent sessions ran in inside a folder that a cloud drive keeps in sync: every file an agent
// writes there is uploaded, which slows builds and the machine. The app never moves a project itself; it
// offers a request the user can hand a coding agent. Stateless; safe on any thread.
class ICloudCheck {
public:
    ICloudCheck() = delete;

    // One project inside a synced folder. Identity: `path`.
    struct Repository {
        // The synced root, "/", and the first folder level below it on a session folder's path.
        QString path;
        // "iCloud Drive", or the name of the synced root's folder ("Desktop", "Documents").
        QString place;
        // How many distinct Claude Code worktrees inside the project sessions ran in.
        int worktrees = 0;

        const QString &id() const { return path; }
        bool operator==(const Repository &) const = default;
    };

    // The folders a cloud drive syncs for `home`, in the order iCloud Drive, Desktop, Documents. There is no
    // iCloud on Linux, so there are none.
    static QStringList syncedRoots(const QString &home);

    // The folder name a root's place reads as "iCloud Drive".
    static QString cloudDocsFolderName() { return QStringLiteral("com~apple~CloudDocs"); }

    // The request to paste into a coding agent so that it moves the project at `path` out.
    static QString prompt(const QString &path);
};

} // namespace tarnwick
