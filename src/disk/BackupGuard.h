#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>

namespace tarnwick {

// Rebuildable folders that backups copy again and again though one install or build brings them back:
// dependency, environment and build folders in the repositories past sessions ran in (and their Claude Code
// worktrees), Xcode's build folder and the package caches of the home folder. A folder counts as skipped by
// backups when it carries a cache-directory tag, the "CACHEDIR.TAG" file that borg, restic and
// tar --exclude-caches leave out. Listing changes nothing; the tag writers are used by the speed monitor.
// Stateless; safe on any thread; blocks while it reads the disk.
class BackupGuard {
public:
    BackupGuard() = delete;

    // What a rebuildable folder holds; declared in the order the page shows them.
    enum class Group { dependencies, python, build, xcode, caches };
    static QString rawValue(Group group);
    static std::optional<Group> fromRawValue(const QString &raw);
    static QList<Group> allGroups();

    // One rebuildable folder. Identity: `path`.
    struct Folder {
        QString path;
        Group group = Group::dependencies;
        // The name of the repository it was found in; absent for Xcode's folder and the caches.
        std::optional<QString> repository;
        // Whether backups leave it out (it holds a cache-directory tag).
        bool skipped = false;
        // Allocated size; absent here, the speed monitor measures it.
        std::optional<qint64> bytes;

        const QString &id() const { return path; }
        bool operator==(const Folder &) const = default;
    };

    // Folder path -> (group, repository name) of one listing; a path stored again replaces its pair.
    using PathMap = std::map<QString, std::pair<Group, std::optional<QString>>>;

    // Folders are listed at depths 0 to this below a walk's root.
    static constexpr int depthLimit = 3;

    // The file name, the first bytes that make it a tag, and the whole tag the app writes.
    static QString tagName() { return QStringLiteral("CACHEDIR.TAG"); }
    static QByteArray tagSignature() { return QByteArrayLiteral("Signature: 8a477f597d28d172789f06886806bc55"); }
    static QByteArray tagContents();

    // The rebuildable folders of `repositories` (each walked with the worktrees the worktree discovery finds in
    // it, so never behind a linked holder or entry) and `home`, sorted by path (code point order), with their
    // skip flags.
    static QList<Folder> folders(const QStringList &repositories, const QString &home);
    // Adds the rebuildable folders at and below `folder` (at `depth` of its walk) to `map`; a matched folder
    // and hidden folders are not entered, links never (`folder` included: a link there lists nothing).
    static void rebuildable(const QString &folder, int depth, PathMap &map, const std::optional<QString> &repository);
    // The records of `map`, in its order, with their skip flags and no sizes.
    static QList<Folder> skippedFlags(const PathMap &map);
    // A folder itself, not a link to one.
    static bool isDirectory(const QString &path);
    // The package caches of `home`, in a fixed order (seven).
    static QStringList cacheFolders(const QString &home);
    // Whether a backup tool is there to ask about: the tag needs none, so always.
    static bool timeMachineSetUp() { return true; }

    // Whether `folder` (not followed when it is a link) holds a regular file named tagName() that begins with
    // tagSignature(); a link of that name does not count.
    static bool isSkipped(const QString &folder);
    // Whether `folder` still is a folder of `group` that the listing of `home` would hold: a real folder whose
    // name (and marker beside or inside it) make it one.
    static bool stillRebuildable(const QString &folder, Group group, const QString &home);
    // The group a real folder (not a link) belongs to by its name and the marker beside or inside it, as a
    // repository's listing matches it: node_modules, a Python environment, a build or Xcode folder. None for
    // anything else; the home's package caches are not told by their names and give none.
    static std::optional<Group> rebuildableGroup(const QString &folder);
    // Whether the entry at `relative` below `root` ("/"-separated, as git prints it) is, or lies inside, a folder
    // rebuildableGroup() places in a group: only what an install or a build brings back. The rule of this listing
    // alone, where a wrong guess costs a backup at most: a folder named venv or .venv counts only with its
    // pyvenv.cfg, and a link counts never. Nothing is deleted by it (what a worktree's removal may delete unasked
    // is WorktreeLeftovers's to prove).
    static bool isRebuildable(const QString &root, const QString &relative);
    // The folder of that rule the entry at `relative` is or lies in, relative to `root` like `relative` (its
    // first parts); none when isRebuildable() says no.
    static std::optional<QString> rebuildableFolder(const QString &root, const QString &relative);
    // Writes the tag into `folder`, opened without following a link; never over an existing file. Whether the
    // tag is there afterwards.
    static bool writeTag(const QString &folder);
    // Removes the tag from `folder` when it is one (a regular file beginning with the signature); anything else
    // of that name stays. Whether no tag is there afterwards.
    static bool removeTag(const QString &folder);
};

} // namespace tarnwick
