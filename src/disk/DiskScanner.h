#pragma once

#include "disk/DiskAccess.h"
#include "disk/DiskItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarnwick {

// Finds what coding agents leave on disk and decides, item by item, whether it may be removed: the scratch folders
// of Claude Code sessions, installed Claude Code versions, build folders whose project is gone and npx cache
// entries. Simulators have no tool on Linux, so that part of a scan finds nothing.
//
// Everything is a static function: no state, nothing logged, nothing thrown, nothing changed on disk. What cannot
// be read is left out. The functions block while they read the disk or the process table; callers run them on a
// worker. Symbolic links never lead a scan out of its place: a link is never listed as a folder, taken for an
// item's folder or measured through, and dates are the entries' own. Only the small files read for texts (logs,
// package.json, info.plist) are read through a link, as regular files of bounded size.
class DiskScanner {
public:
    DiskScanner() = delete;

    // One folder of installed Claude Code versions: one entry (a file or a folder) per version, named by it.
    struct VersionStore {
        QString folder;
        // Shown as each item's detail: "Command line" or "Desktop app".
        QString label;
        // The entry the launcher points at, links resolved; absent when the store has no launcher.
        std::optional<QString> current;
        bool operator==(const VersionStore &) const = default;
    };

    // Where a scan looks.
    struct Places {
        // The per-session scratch folders of this user: "/tmp/claude-" and the real user id.
        QString scratch;
        QList<VersionStore> stores;
        // Xcode's build folder; finds nothing on Linux, where there is no Xcode.
        QString derivedData;
        // npx's cache of fetched packages.
        QString npx;
        QString simulators;
        // The simulator tool; always absent on Linux.
        std::optional<QString> simctl;
        bool operator==(const Places &) const = default;

        // The places of the current user (the app's home folder, the process's real user id).
        static Places standard();
    };

    // Why a removal was refused; description() is what the user reads.
    enum class Failure { notKnown, changed, simctlFailed };
    static QString description(Failure failure);

    // What a scan asks of the machine beyond its places; tests hand in trees of their own.
    struct System {
        // The process table: /proc/<pid>/exe links and /proc/<pid>/cmdline files.
        QString procRoot = QStringLiteral("/proc");
        QList<DiskAccess::MountRoot> mountRoots = DiskAccess::mountRoots();
        // Lists a protected folder for DiskAccess::isBlocked(); empty: the real listing.
        DiskAccess::Lister lister;
    };

    // A scratch or build item used less recently than this is clearable.
    static constexpr qint64 recentUseSeconds = 86'400;
    // The same for npx cache entries.
    static constexpr qint64 npxRecentUseSeconds = 2'592'000;
    // Bytes read from either end of a session log for its title.
    static constexpr qint64 titleReadLimit = 65'536;

    // Protected folder -> whether it may be listed; one per scan, so each folder is asked about once.
    using LookCache = QHash<QString, bool>;
    using LookTest = std::function<bool(const QString &path)>;

    // The scratch, version, build and npx items, in that order, each part in its own order. Reads the process
    // table twice (executables and command lines), whatever the folders hold. No sizes are measured.
    static QList<DiskItem> scan(const Places &places, const QString &claudeDirectory, const QDateTime &now,
                                const QStringList &protectedFolders, bool allowed, const System &system);
    // The same on this machine.
    static QList<DiskItem> scan(const Places &places, const QString &claudeDirectory, const QDateTime &now,
                                const QStringList &protectedFolders, bool allowed);
    // The items of one kind, listed as scan() lists them (the clearing's fresh look before each removal).
    static QList<DiskItem> items(DiskItem::Kind kind, const Places &places, const QString &claudeDirectory,
                                 const QDateTime &now, const QStringList &protectedFolders, bool allowed,
                                 const System &system);

    // The stores of `home`: ~/.local/share/claude/versions ("Command line", the launcher ~/.local/bin/claude) and
    // <config>/Claude/claude-code ("Desktop app", no launcher), <config> being the session's XDG config folder
    // for the app's home folder, else home + "/.config".
    static QList<VersionStore> versionStores(const QString &home);

    // One item per session folder (a UUID-named folder) of each project folder of `scratch`, or one "Unknown"
    // item for a project folder holding none. Nothing unless `scratch` is a safe scratch root.
    static QList<DiskItem> scratchItems(const QString &scratch, const QString &claudeDirectory, const QDateTime &now);
    // A real folder (no link), owned by the real user, writable by nobody else: anyone may create
    // "/tmp/claude-<uid>" first, and what lies in such a folder is not this user's to clear.
    static bool isSafeScratchRoot(const QString &scratch);

    // The version entries of each store in ascending version order; `running` are executables' paths.
    static QList<DiskItem> versionItems(const QList<VersionStore> &stores, const QStringList &running);

    // The build item of the entry `name` of `derivedData`: its info.plist names a workspace that the look test
    // allows, that no longer exists and whose volume is mounted. `name` must be one path component.
    static std::optional<DiskItem> derivedDataItem(const QString &name, const QString &derivedData,
                                                   const LookTest &mayLook, const QDateTime &now,
                                                   const QList<DiskAccess::MountRoot> &mountRoots);
    // The npx item of the entry `name` of `npx` (a folder with a package.json); `commands` are running command
    // lines. `name` must be one path component.
    static std::optional<DiskItem> npxItem(const QString &name, const QString &npx, const QStringList &commands,
                                           const QDateTime &now);

    // Whether a scan may look at `path`: always outside the protected folders; inside one only when allowed and
    // the folder is not blocked.
    static bool mayLook(const QString &path, const QStringList &protectedFolders, bool allowed, LookCache &cache,
                        const System &system);

    // The running executables: readable /proc/<pid>/exe links, resolved; no repeats, no order.
    static QStringList runningCommands(const QString &procRoot = QStringLiteral("/proc"));
    // The running command lines: /proc/<pid>/cmdline with its NULs as spaces, trimmed; empty ones left out.
    static QStringList commandLines(const QString &procRoot = QStringLiteral("/proc"));

    // Session id (lowercased) -> its log: the "jsonl" files of each folder of the projects folder. A session
    // met again replaces the earlier one.
    static QHash<QString, QString> sessionFiles(const QString &projectsFolder);
    // The last custom title in the log's last 64 KiB, else the first in its first 64 KiB; none when neither
    // gives a non-empty text.
    static std::optional<QString> sessionTitle(const QString &logPath);
    // The folder's date, then for each entry its date and the dates of the entries inside it.
    static QList<std::optional<QDateTime>> lastTouched(const QString &folder);
    // The modification date of the entry itself (a final link not followed).
    static std::optional<QDateTime> modificationDate(const QString &path);
    // The names in a folder, hidden ones included, sorted by code point; empty when it cannot be listed or is a
    // link (never followed).
    static QStringList contents(const QString &folder);
    // A folder itself, not a link to one.
    static bool isDirectory(const QString &path);

    // Two or more non-empty parts between dots, each of numeric characters only: 2.0.14 and 10.3, not 2,
    // 2.0.14-beta, 2..1, .5 or latest.
    static bool isVersionName(const QString &name);
    // Part by part as integers, a missing part 0: 2.0.9 before 2.0.10; 1.2 and 1.2.0 equal.
    static bool versionPrecedes(const QString &a, const QString &b);
    // "My-App-qwerty" -> "My-App": the name before its last "-" when only letters follow it.
    static QString projectName(const QString &derivedDataFolder);
    // Whether `path` lies on a volume under one of the mount roots whose folder does not exist.
    static bool isOnMissingVolume(const QString &path, const QList<DiskAccess::MountRoot> &mountRoots);
    // The keys of a package.json's "dependencies", sorted, joined with ", "; none without any.
    static std::optional<QString> npxToolNames(const QString &packageJson);
    // The text "WorkspacePath" of an XML property list's top dictionary; none for any other form.
    static std::optional<QString> workspacePath(const QByteArray &propertyList);

    // The bytes removing it gives back: a folder's files (FolderSize::freed: each file once, none with links
    // outside it), a regular file's own unless it has other links; 0 for anything else or a missing path.
    static qint64 size(const QString &path);

    // Runs a tool for at most 60 seconds, standard error to the null device; its standard output when it exits
    // with status 0, else none (also when it cannot start or runs out of time).
    static std::optional<QString> run(const QString &program, const QStringList &arguments);
    // The simulator tool: there is none on Linux.
    static std::optional<QString> simctlPath() { return std::nullopt; }

    // Whether `name` can be joined onto a folder as one entry: not empty, ".", ".." and without "/" or NUL.
    static bool isSingleComponent(const QString &name);
};

} // namespace tarnwick
