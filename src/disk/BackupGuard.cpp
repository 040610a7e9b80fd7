/*
 * Finds folders whose contents can be made again, such as dependencies, build outputs and caches,
 * and marks them for backup tools with a cache directory tag. folders() walks the repositories,
 * adds fixed places under the home folder and reads for each result whether it has a tag. The
 * checks on a single path use the same name rules as the walk, through match(). No state is kept
 * between calls: the tag on disk is the record, and it is read anew each time.
 */
#include "disk/BackupGuard.h"

#include "disk/DiskScanner.h"
#include "platform/FileDescriptor.h"
#include "worktrees/WorktreeSnapshot.h"

#include <QFile>

#include <QSet>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace {

using platform::FileDescriptor;

// The one table behind both conversions and the order of allGroups(). A group without a row here
// has an empty raw value and can't be read back.
const std::pair<BackupGuard::Group, const char *> groupNames[] = {
    {BackupGuard::Group::dependencies, "dependencies"},
    {BackupGuard::Group::python, "python"},
    {BackupGuard::Group::build, "build"},
    {BackupGuard::Group::xcode, "xcode"},
    {BackupGuard::Group::caches, "caches"},
};

// The build outputs that count only beside a package.json.
const QStringList javaScriptBuilds{QStringLiteral(".next"), QStringLiteral(".nuxt"), QStringLiteral(".svelte-kit"),
                                   QStringLiteral(".turbo")};

// lstat looks at the entry itself, so a link counts as existing even when its target is gone.
bool existsAt(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The group an entry named `name` at `child` belongs to, given the names beside it; none when it is no match.
std::optional<BackupGuard::Group> match(const QString &name, const QString &child,
                                        const std::function<bool(const QString &)> &besideIt) {
    using Group = BackupGuard::Group;
    if (name == QLatin1String("node_modules")) {
        return Group::dependencies;
    }
    // A virtual environment is proved by a file inside it, the build folders below by a manifest
    // beside them. A `target` next to Cargo.toml is a build output; without one it is an ordinary
    // folder, and the walk goes into it.
    if (name == QLatin1String(".venv") || name == QLatin1String("venv")) {
        return existsAt(child + QStringLiteral("/pyvenv.cfg")) ? std::optional(Group::python) : std::nullopt;
    }
    if (name == QLatin1String(".build")) {
        return besideIt(QStringLiteral("Package.swift")) ? std::optional(Group::build) : std::nullopt;
    }
    if (name == QLatin1String("target")) {
        return besideIt(QStringLiteral("Cargo.toml")) ? std::optional(Group::build) : std::nullopt;
    }
    if (javaScriptBuilds.contains(name)) {
        return besideIt(QStringLiteral("package.json")) ? std::optional(Group::build) : std::nullopt;
    }
    if (name == QLatin1String("DerivedData")) {
        return Group::xcode;
    }
    return std::nullopt;
}

// O_NOFOLLOW makes the open fail when the last part of the path is a link. Callers then work
// relative to the descriptor, so renaming the folder afterwards doesn't lead them elsewhere.
FileDescriptor openFolder(const QString &folder) {
    return FileDescriptor(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Whether the folder open as `folder` holds a tag: a regular file of the tag's name (no link, no FIFO to
// block on) that begins with the signature.
bool holdsTag(int folder) {
    const QByteArray name = QFile::encodeName(BackupGuard::tagName());
    FileDescriptor file(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) {
        return false;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const QByteArray signature = BackupGuard::tagSignature();
    QByteArray head(signature.size(), '\0');
    qsizetype read = 0;
    // A read may return fewer bytes than asked for, so the rest is requested until the buffer is
    // full. An end of file before that means the file is shorter than the signature and is no tag.
    while (read < head.size()) {
        const ssize_t got = ::read(file.get(), head.data() + read, size_t(head.size() - read));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        read += got;
    }
    return head == signature;
}

// Goes on after a partial write: if 60 of 100 bytes are taken, the next call starts at byte 60
// with 40 left. False can therefore leave part of the bytes in the file.
bool writeAll(int fd, const QByteArray &bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        written += put;
    }
    return true;
}

} // namespace

QString BackupGuard::rawValue(Group group) {
    for (const auto &[each, name] : groupNames) {
        if (each == group) {
            return QString::fromLatin1(name);
        }
    }
    return {};
}

// The match is exact, case included; an unknown name gives none.
std::optional<BackupGuard::Group> BackupGuard::fromRawValue(const QString &raw) {
    for (const auto &[each, name] : groupNames) {
        if (raw == QLatin1String(name)) {
            return each;
        }
    }
    return std::nullopt;
}

QList<BackupGuard::Group> BackupGuard::allGroups() {
    QList<Group> groups;
    for (const auto &[each, name] : groupNames) {
        Q_UNUSED(name)
        groups.append(each);
    }
    return groups;
}

// The signature has to come first, because holdsTag compares only the beginning of the file.
QByteArray BackupGuard::tagContents() {
    return tagSignature() + QByteArrayLiteral("\n"
                                              "# This file is a cache directory tag created by Tarnwick.\n"
                                              "# For information about cache directory tags, see:\n"
                                              "#\thttps://bford.info/cachedir/\n");
}

QList<BackupGuard::Folder> BackupGuard::folders(const QStringList &repositories, const QString &home) {
    // Keyed by path, so a folder reached twice is listed once, with the group assigned last.
    PathMap map;
    for (const QString &repository : repositories) {
        // The last part that isn't empty: "/src/app/" gives "app". Folders in the repository's
        // worktrees are listed under this name too.
        const QString name = repository.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
        // Claude Code's worktrees as the worktree discovery finds them: behind a linked holder or as a linked
        // entry lie the user's own folders, and a tag written there would keep them out of backups.
        const QStringList roots = QStringList{repository} + WorktreeSnapshot::claudeWorktreeFolders(repository);
        for (const QString &root : roots) {
            rebuildable(root, 0, map, name);
        }
    }
    const QString derivedData = home + QStringLiteral("/Library/Developer/Xcode/DerivedData");
    if (isDirectory(derivedData)) {
        map[derivedData] = {Group::xcode, std::nullopt};
    }
    for (const QString &cache : cacheFolders(home)) {
        if (isDirectory(cache)) {
            map[cache] = {Group::caches, std::nullopt};
        }
    }
    QList<Folder> records = skippedFlags(map);
    std::sort(records.begin(), records.end(), [](const Folder &a, const Folder &b) { return a.path < b.path; });
    return records;
}

// Collects matches below `folder`, and doesn't descend into a match, so packages nested in a
// node_modules aren't listed on their own. The root has depth 0 and a folder at the limit is still
// read: with a limit of 2, matches up to three levels below the root are found.
void BackupGuard::rebuildable(const QString &folder, int depth, PathMap &map,
                              const std::optional<QString> &repository) {
    if (depth > depthLimit) {
        return;
    }
    // Listed without following a link: a folder swapped for one after it was looked at is not walked.
    const QStringList entries = DiskScanner::contents(folder);
    const QSet<QString> names(entries.begin(), entries.end());
    const auto besideIt = [&names](const QString &name) { return names.contains(name); };
    for (const QString &entry : entries) {
        const QString child = folder + QLatin1Char('/') + entry;
        if (!isDirectory(child)) {
            continue;
        }
        // Tested before the leading dot, since .venv, .build and .next are matches themselves;
        // other hidden folders are left out of the walk.
        if (const auto group = match(entry, child, besideIt)) {
            map[child] = {*group, repository};
        } else if (!entry.startsWith(QLatin1Char('.'))) {
            rebuildable(child, depth + 1, map, repository);
        }
    }
}

QList<BackupGuard::Folder> BackupGuard::skippedFlags(const PathMap &map) {
    QList<Folder> records;
    for (const auto &[path, pair] : map) {
        records.append({path, pair.first, pair.second, isSkipped(path), std::nullopt});
    }
    return records;
}

// A link to a folder is not a folder here, which keeps the walk and the path checks from passing
// through links.
bool BackupGuard::isDirectory(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Candidates only, whether they exist or not. stillRebuildable compares a folder with these
// strings exactly, so a trailing slash would make it fail.
QStringList BackupGuard::cacheFolders(const QString &home) {
    QStringList folders;
    for (const char *relative : {".npm", ".local/share/pnpm", ".pnpm-store", ".cargo/registry", ".gradle/caches",
                                 "go/pkg/mod", ".bun/install/cache"}) {
        folders.append(home + QLatin1Char('/') + QLatin1String(relative));
    }
    return folders;
}

// A folder that can't be opened counts as not skipped.
bool BackupGuard::isSkipped(const QString &folder) {
    const FileDescriptor opened = openFolder(folder);
    return opened.isOpen() && holdsTag(opened.get());
}

// Judges the folder as it is now, not as it was listed: once Cargo.toml is gone, its `target` no
// longer passes as build. Caches are checked against the fixed list because match() has no rule
// for them.
bool BackupGuard::stillRebuildable(const QString &folder, Group group, const QString &home) {
    if (!isDirectory(folder)) {
        return false;
    }
    if (group == Group::caches) {
        return cacheFolders(home).contains(folder);
    }
    return rebuildableGroup(folder) == group;
}

std::optional<BackupGuard::Group> BackupGuard::rebuildableGroup(const QString &folder) {
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    // Turns away a name without a slash as well as an entry directly under "/", where the slash is
    // at 0.
    if (slash <= 0 || !isDirectory(folder)) {
        return std::nullopt;
    }
    const QString parent = folder.left(slash);
    const QString name = folder.mid(slash + 1);
    const auto besideIt = [&parent](const QString &sibling) { return existsAt(parent + QLatin1Char('/') + sibling); };
    return match(name, folder, besideIt);
}

bool BackupGuard::isRebuildable(const QString &root, const QString &relative) {
    return rebuildableFolder(root, relative).has_value();
}

// Goes down from the root and returns the outermost match: for "web/node_modules/a/b.js", "web"
// has no group and is a folder, then "web/node_modules" matches and is returned. The root itself
// is not tested. A "." or ".." part is refused, as it would break the step-by-step descent from
// the root.
std::optional<QString> BackupGuard::rebuildableFolder(const QString &root, const QString &relative) {
    QString folder = root;
    QStringList walked;
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            return std::nullopt;
        }
        folder += QLatin1Char('/') + part;
        walked.append(part);
        if (rebuildableGroup(folder)) {
            return walked.join(QLatin1Char('/'));
        }
        // Nothing is looked for through a link or below a file.
        if (!isDirectory(folder)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool BackupGuard::writeTag(const QString &folder) {
    const FileDescriptor opened = openFolder(folder);
    if (!opened.isOpen()) {
        return false;
    }
    const QByteArray name = QFile::encodeName(tagName());
    // O_EXCL means an existing file of this name is never overwritten. The open then fails, and
    // the check at the end decides: true for a valid tag already there, false for other contents.
    FileDescriptor file(
        ::openat(opened.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.isOpen()) {
        // The umask must not make the tag unreadable to the backup tool's user.
        const bool written = ::fchmod(file.get(), 0644) == 0 && writeAll(file.get(), tagContents());
        // close() stands first in the condition so that it runs in both cases, and its failure
        // counts as a failed write. An incomplete tag is removed again.
        if (file.close() != 0 || !written) {
            ::unlinkat(opened.get(), name.constData(), 0);
        }
    }
    return holdsTag(opened.get());
}

bool BackupGuard::removeTag(const QString &folder) {
    const FileDescriptor opened = openFolder(folder);
    if (!opened.isOpen()) {
        return !isSkipped(folder);
    }
    // Only a file with the signature is deleted; a user's own file of the same name stays. The
    // result comes from looking again, so a failed unlink shows up as false.
    if (holdsTag(opened.get())) {
        ::unlinkat(opened.get(), QFile::encodeName(tagName()).constData(), 0);
    }
    return !holdsTag(opened.get());
}

} // namespace tarnwick
