#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tarnwick {

// Projects that agent sessions ran in inside a folder a sync client keeps in sync (Dropbox, Nextcloud,
// ownCloud, OneDrive, Syncthing, an rclone mount): every file an agent writes there is uploaded, which slows
// builds and the machine. The app never moves a project itself; it offers a request the user can hand a coding
// agent. Stateless; safe on any thread.
class SyncedFolders {
public:
    SyncedFolders() = delete;

    // One project inside a synced folder. Identity: `path`.
    struct Repository {
        // The synced root, "/", and the first folder level below it on a session folder's path.
        QString path;
        // The name of the tool that syncs the root ("Dropbox", "Syncthing" …).
        QString place;
        // How many distinct Claude Code worktrees inside the project sessions ran in.
        int worktrees = 0;

        const QString &id() const { return path; }
        bool operator==(const Repository &) const = default;
    };

    // A folder a sync client syncs, and the client's name.
    struct Root {
        QString path;
        QString tool;
        bool operator==(const Root &) const = default;
    };

    // Where the clients' settings are looked for. Every `~` in them stands for `home`.
    struct Places {
        QString home;
        // $XDG_CONFIG_HOME and $XDG_STATE_HOME of that home.
        QString configHome;
        QString stateHome;
        // The mount table of this process.
        QString mounts = QStringLiteral("/proc/self/mounts");
    };
    // The places of `home`, its mount table under `procRoot`; the XDG folders follow the environment only for
    // the user's own home.
    static Places places(const QString &home, const QString &procRoot = QStringLiteral("/proc"));

    // The folders the sync clients sync, read from their own settings: Dropbox, Nextcloud, ownCloud, the onedrive
    // client, Syncthing, then rclone and onedriver mounts. Absolute, cleaned and each once; a folder inside
    // another comes before it, so a project counts in the innermost. A file that is missing, not a regular
    // file, too large or malformed adds nothing. Blocks; for a worker.
    static QList<Root> syncedRoots(const Places &places);

    // No settings file is read past this size.
    static constexpr std::int64_t maxSettingsBytes = 4 * 1024 * 1024;

    // The request to paste into a coding agent so that it moves the project at `path` out.
    static QString prompt(const QString &path);

    // The readers of each client's settings, on the file's bytes.
    static QStringList dropboxFolders(const QByteArray &infoJson);
    // Nextcloud's and ownCloud's: the `localPath` of every folder of every account.
    static QStringList desktopClientFolders(const QByteArray &settings);
    static QStringList syncthingFolders(const QByteArray &configXml, const QString &home);
    // The onedrive client's `sync_dir`; its default ~/OneDrive once the client is signed in.
    static QStringList oneDriveFolders(const QByteArray &config, const QString &home, bool signedIn);
    static QList<Root> mountedFolders(const QByteArray &mounts);
};

} // namespace tarnwick
