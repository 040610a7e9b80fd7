/*
 * Sorts what a worktree holds into folders that can be built again and work that would be lost
 * with it. sort() drives the rest: folder() finds the proven build or dependency folder an ignored
 * path lies in, tracked() asks git which of those hold tracked files, and nested() walks the other
 * paths for repositories, which held() then questions through git. Doubt counts against removal: a
 * folder that cannot be read whole is not proven, a failed tracked() counts every folder as
 * tracked, and a repository git gives no usable answer for is marked unchecked.
 */
#include "worktrees/WorktreeLeftovers.h"

#include "worktrees/HeldFolder.h"
#include "worktrees/WorktreeGit.h"

#include "platform/FileDescriptor.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace {

using platform::FileDescriptor;

// Deeper than any install or build goes: a tree this deep is not shown to be free of a ".git".
constexpr int depthLimit = 256;

bool isRegularAt(int folder, const char *name) {
    // The look is at the entry itself, so a link named like the marker is no proof, even when it
    // leads to a regular file.
    struct stat info = {};
    return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// The entries of an open folder with their types (never followed); false when it could not be read whole.
struct Entry {
    QByteArray name;
    mode_t type = 0;
};
bool entries(int folder, std::vector<Entry> &found) {
    // fdopendir() takes over its descriptor and closedir() closes it, so a duplicate is handed
    // over and the caller's stays open. The two share one read position: a second listing of the
    // same open folder would start where the first ended, which is why each caller lists a
    // descriptor once.
    const int copy = ::dup(folder);
    if (copy < 0) {
        return false;
    }
    DIR *listing = ::fdopendir(copy);
    if (listing == nullptr) {
        ::close(copy);
        return false;
    }
    bool whole = true;
    // readdir() returns null both at the end and on an error, and only errno tells them apart. It
    // is cleared before the loop and must be read before closedir(), which may change it.
    errno = 0;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        // The folder's own record of the type spares a look at each of a big install's files.
        switch (entry->d_type) {
        case DT_DIR:
            found.push_back({name, S_IFDIR});
            continue;
        case DT_REG:
            found.push_back({name, S_IFREG});
            continue;
        case DT_LNK:
            found.push_back({name, S_IFLNK});
            continue;
        case DT_UNKNOWN:
            break;
        default:
            // Turned into the S_IF bits that fstatat() gives, so callers compare one kind of
            // constant whichever way the type was learned.
            found.push_back({name, mode_t(DTTOIF(entry->d_type))});
            continue;
        }
        struct stat info = {};
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that vanished since it was listed, or cannot be looked at, makes the
            // listing incomplete; the others are still gathered.
            whole = false;
            continue;
        }
        found.push_back({name, mode_t(info.st_mode & S_IFMT)});
    }
    whole = whole && errno == 0;
    ::closedir(listing);
    return whole;
}

// Walks the open folder (at `relative` below the worktree) for ".git" entries on the same file system. Whether
// every folder on the way could be read.
bool walk(int folder, const QString &relative, dev_t device, int depth, std::vector<WorktreeLeftovers::Nested> &found) {
    // The starting folder is depth 0, so folders down to depth 256 are listed and one at 257 gives
    // false. The limit also bounds the open descriptors, as each level keeps its child open while
    // the walk goes on below it.
    if (depth > depthLimit) {
        return false;
    }
    std::vector<Entry> listed;
    bool whole = entries(folder, listed);
    for (const Entry &entry : listed) {
        if (entry.name == ".git") {
            // What is recorded is the folder holding the ".git", not the ".git" itself. A linked
            // worktree has a file there that names its repository, where a repository of its own
            // has a folder; heldText() picks its words by this flag.
            found.push_back({relative, entry.type == S_IFREG});
        }
    }
    for (const Entry &entry : listed) {
        // The search goes on beside a ".git" that was found, so a repository inside another is
        // found as well. Links have their own type and are not entered.
        if (entry.type != S_IFDIR || entry.name == ".git") {
            continue;
        }
        const FileDescriptor child(HeldFolder::openAt(folder, entry.name));
        struct stat info = {};
        if (!child.isOpen() || ::fstat(child.get(), &info) != 0) {
            whole = false;
            continue;
        }
        // Another file system mounted inside is never entered (and no removal takes a worktree holding one).
        if (info.st_dev != device) {
            continue;
        }
        const QString name = QFile::decodeName(entry.name);
        // walk() stands left of the `&&` so that it runs even when `whole` is already false: the
        // repositories in later folders must still be found after one that could not be read.
        whole = walk(child.get(), relative.isEmpty() ? name : relative + QLatin1Char('/') + name, device, depth + 1,
                     found) &&
                whole;
    }
    return whole;
}

// The marker beside a folder that proves it, by the folder's name; empty for the folders proven from inside.
const char *markerBeside(const QString &name) {
    // The marker is looked for in the parent: `web/node_modules` needs `web/package.json`, and
    // `crates/a/target` needs `crates/a/Cargo.toml`.
    if (name == QLatin1String("node_modules") || name == QLatin1String(".next") || name == QLatin1String(".nuxt") ||
        name == QLatin1String(".svelte-kit") || name == QLatin1String(".turbo")) {
        return "package.json";
    }
    if (name == QLatin1String("target")) {
        return "Cargo.toml";
    }
    if (name == QLatin1String(".build")) {
        return "Package.swift";
    }
    // An empty name matches no file, so a name that has neither a marker here nor a branch of its
    // own in isProven() stays unproven.
    return "";
}

bool compiledOnly(int folder) {
    std::vector<Entry> listed;
    if (!entries(folder, listed)) {
        return false;
    }
    // An empty folder passes, since there is no entry to fail it. A single `.py` source, subfolder
    // or link is enough to fail.
    return std::all_of(listed.begin(), listed.end(), [](const Entry &entry) {
        return entry.type == S_IFREG && (entry.name.endsWith(".pyc") || entry.name.endsWith(".pyo"));
    });
}

bool isLinkAt(int folder, const QByteArray &name) {
    // The entry itself is asked about, so a link whose target is gone still counts as one.
    struct stat info = {};
    return ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// One nested status's paths, relative to the outer worktree.
QStringList statusPaths(const QString &porcelain, const QString &prefix) {
    // With the prefix `vendor/lib`, an entry `src/a.c` becomes `vendor/lib/src/a.c`. sort() relies
    // on this form to compare the paths with other repositories' folders and to list them among
    // the outer worktree's changes.
    QStringList paths;
    for (const Worktree::StatusEntry &entry : Worktree::statusEntries(porcelain)) {
        paths.append(prefix + QLatin1Char('/') + entry.path);
    }
    return paths;
}

bool succeeded(const std::optional<WorktreeGit::Result> &result) {
    return result && result->status == 0;
}

bool within(const QString &path, const QString &folder) {
    // The added slash keeps siblings apart: `target/debug` is within `target`, `target2` is not.
    // `folder` must come without a slash at its end.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

const QStringList &WorktreeLeftovers::folderNames() {
    // A name here makes a folder a candidate, no more. A new one also needs its marker in
    // markerBeside() or a check of its own in isProven().
    static const QStringList names{QStringLiteral(".build"),      QStringLiteral(".next"),
                                   QStringLiteral(".nuxt"),       QStringLiteral(".svelte-kit"),
                                   QStringLiteral(".turbo"),      QStringLiteral(".venv"),
                                   QStringLiteral("__pycache__"), QStringLiteral("node_modules"),
                                   QStringLiteral("target"),      QStringLiteral("venv")};
    return names;
}

bool WorktreeLeftovers::isProven(const QString &worktree, const QString &relative) {
    // Empty parts are dropped, so `web/target/` is read as `web/target`. A ".." is refused because
    // it could lead out of the worktree.
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(QStringLiteral(".")) || parts.contains(QStringLiteral("..")) ||
        !folderNames().contains(parts.last())) {
        return false;
    }
    const FileDescriptor root(::open(QFile::encodeName(worktree).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.isOpen()) {
        return false;
    }
    // The marker and the contents are both checked through descriptors held open from here on, so
    // a rename in the middle cannot pair one folder's marker with another folder's contents.
    const FileDescriptor parent(HeldFolder::below(root.get(), parts.mid(0, parts.size() - 1)));
    if (!parent.isOpen()) {
        return false;
    }
    const FileDescriptor folder(HeldFolder::openAt(parent.get(), QFile::encodeName(parts.last())));
    struct stat info = {};
    if (!folder.isOpen() || ::fstat(folder.get(), &info) != 0) {
        return false;
    }
    const QString &name = parts.last();
    if (name == QLatin1String("venv") || name == QLatin1String(".venv")) {
        // A virtual environment is proven by the file Python writes inside it, not by a neighbour.
        // It must still get through the walk below.
        if (!isRegularAt(folder.get(), "pyvenv.cfg")) {
            return false;
        }
    } else if (name == QLatin1String("__pycache__")) {
        // Compiled files alone, no folder: nothing else to walk.
        return compiledOnly(folder.get());
    } else if (!isRegularAt(parent.get(), markerBeside(name))) {
        return false;
    }
    std::vector<Nested> repositories;
    // The marker is not enough: one nested repository, one unreadable folder or too deep a tree
    // leaves the folder unproven.
    return walk(folder.get(), relative, info.st_dev, 0, repositories) && repositories.empty();
}

std::optional<QString> WorktreeLeftovers::folder(const QString &worktree, const QString &relative) {
    // Good for a single question. A caller with many paths passes one map of its own, so that a
    // folder shared by thousands of ignored files is walked once.
    std::map<QString, bool> proven;
    return folder(worktree, relative, proven);
}

std::optional<QString> WorktreeLeftovers::folder(const QString &worktree, const QString &relative,
                                                 std::map<QString, bool> &proven) {
    // Only a path as git prints one below the worktree: parts joined by single "/", none "." or "..".
    const QStringList parts = relative.split(QLatin1Char('/'));
    // Empty parts are kept by this split, so an empty path (one empty part), `/a` and `a//b` all
    // end here.
    if (std::any_of(parts.begin(), parts.end(), [](const QString &part) {
            return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
        })) {
        return std::nullopt;
    }
    const FileDescriptor root(::open(QFile::encodeName(worktree).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.isOpen()) {
        return std::nullopt;
    }
    FileDescriptor current(::dup(root.get()));
    QStringList walked;
    // The outermost proven folder wins. For `web/node_modules/x/a.js`, `web` is no known name and
    // is opened; `web/node_modules` is then returned if proven. If it is not, the search goes on
    // inside it, where a deeper folder may still be proven.
    for (const QString &part : parts) {
        const QByteArray name = QFile::encodeName(part);
        walked.append(part);
        const QString sofar = walked.join(QLatin1Char('/'));
        // A link in a dependency folder's place is shared dependencies: removing it deletes the link alone.
        if (Worktree::dependencyNames().contains(part) && isLinkAt(current.get(), name)) {
            return sofar;
        }
        if (folderNames().contains(part)) {
            // Refusals are remembered as well as proofs. The keys are paths relative to the
            // worktree, so one map must not serve two worktrees.
            auto known = proven.find(sofar);
            if (known == proven.end()) {
                known = proven.emplace(sofar, isProven(worktree, sofar)).first;
            }
            if (known->second) {
                return sofar;
            }
        }
        // Nothing is looked for through a link or below a file.
        current.reset(HeldFolder::openAt(current.get(), name));
        if (!current.isOpen()) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QStringList WorktreeLeftovers::tracked(const QStringList &folders, const QString &worktree, const WorktreeGit &git) {
    // With no pathspec `ls-files` would list every tracked file, for an answer that is empty
    // anyway.
    if (folders.isEmpty()) {
        return {};
    }
    // Literal pathspecs keep a `*`, a `[` or a leading `:` in a folder's name from being read as a
    // pattern. `-z` prints names unquoted with a NUL after each, so they can be compared with
    // `folders` as they stand.
    const std::optional<WorktreeGit::Result> listed =
        git.run(QStringList{QStringLiteral("--literal-pathspecs"), QStringLiteral("ls-files"), QStringLiteral("-z"),
                            QStringLiteral("--")} +
                    folders,
                worktree);
    if (!succeeded(listed)) {
        // Without an answer every folder counts as holding tracked files, which makes sort()
        // report them as changed or ignored and not as rebuildable.
        return folders;
    }
    const QStringList files = listed->output.split(QChar(u'\0'), Qt::SkipEmptyParts);
    QStringList holding;
    for (const QString &folder : folders) {
        // within() also accepts the folder's own path, as when git tracks a link of that name.
        if (std::any_of(files.begin(), files.end(), [&folder](const QString &file) { return within(file, folder); })) {
            holding.append(folder);
        }
    }
    return holding;
}

std::vector<WorktreeLeftovers::Nested> WorktreeLeftovers::nested(const QString &worktree, const QString &relative) {
    std::vector<Nested> found;
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(QStringLiteral(".")) || parts.contains(QStringLiteral(".."))) {
        return found;
    }
    const FileDescriptor root(::open(QFile::encodeName(worktree).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.isOpen()) {
        return found;
    }
    const FileDescriptor folder(HeldFolder::below(root.get(), parts));
    struct stat info = {};
    if (!folder.isOpen() || ::fstat(folder.get(), &info) != 0) {
        return found;
    }
    // Joined again from its parts, `a//b/` is passed on as `a/b`. sort() tells repositories apart
    // by this string, so one folder must have one spelling.
    walk(folder.get(), parts.join(QLatin1Char('/')), info.st_dev, 0, found);
    return found;
}

WorktreeLeftovers::Held WorktreeLeftovers::held(const QString &worktree, const Nested &nested, const WorktreeGit &git) {
    // Three questions in turn: is this a repository of its own that git may be used in, what does
    // its status list, and which commits would be lost. A failure that marks it unchecked ends the
    // questions, and changes gathered before it stay in the result.
    Held held;
    const QString path = worktree + QLatin1Char('/') + nested.folder;
    // git looks no higher than the nested folder: a ".git" it cannot use must never lead it to the outer worktree.
    const std::map<QString, QString> ceiling{
        {QStringLiteral("GIT_CEILING_DIRECTORIES"), Worktree::resolved(path.section(QLatin1Char('/'), 0, -2))}};
    const std::optional<WorktreeGit::Result> top =
        git.run({QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, path, ceiling);
    // The top git reports must be the nested folder itself, and both sides are resolved so that
    // two spellings of one place compare equal. refusal() has to come before `status`, which can
    // start a clean filter named in the repository's own config.
    if (!succeeded(top) || Worktree::resolved(top->output.trimmed()) != Worktree::resolved(path) || git.refusal(path)) {
        held.unchecked = true;
        return held;
    }
    // The untracked mode is given outright, so a `status.showUntrackedFiles=no` in the config
    // cannot hide new files. Submodules are left out here because a checked-out one has a ".git"
    // of its own for the walk to find, and is asked about separately.
    const std::optional<WorktreeGit::Result> status =
        git.run({QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"),
                 QStringLiteral("--untracked-files=normal"), QStringLiteral("--ignore-submodules=all")},
                path, ceiling);
    if (!succeeded(status)) {
        held.unchecked = true;
        return held;
    }
    held.changes = statusPaths(status->output, nested.folder);

    // The common directory is where branches and objects are kept: a repository's own ".git", or
    // the main repository's for a linked worktree. By default it may be printed relative to the
    // folder, hence the absolute format.
    const std::optional<WorktreeGit::Result> common = git.run(
        {QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"), QStringLiteral("--git-common-dir")},
        path, ceiling);
    if (!succeeded(common)) {
        held.unchecked = true;
        return held;
    }
    // Tells whether the refs disappear with the outer worktree. For `/w/outer`, a common directory
    // `/w/outer/lib/.git` is inside and `/w/main/.git` is not.
    const bool inside = within(Worktree::resolved(common->output.trimmed()), Worktree::resolved(worktree));
    // HEAD names no commit until the first one is made, and naming it to `rev-list` would then
    // fail. Other branches may still hold commits, so the inside case goes on without it.
    const std::optional<WorktreeGit::Result> head = git.run({QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                                                             QStringLiteral("-q"), QStringLiteral("HEAD^{commit}")},
                                                            path, ceiling);
    QStringList count{QStringLiteral("rev-list"), QStringLiteral("--count")};
    if (inside) {
        // Its refs go with it: only what a remote holds is kept.
        if (succeeded(head)) {
            // Named beside the branches because a detached HEAD may hold commits that no branch
            // reaches.
            count << QStringLiteral("HEAD");
        }
        // With `main` two commits ahead of its remote branch the count is 2. With no remote
        // nothing is subtracted, and every commit counts.
        count << QStringLiteral("--branches") << QStringLiteral("--not") << QStringLiteral("--remotes");
    } else {
        // Its repository stays: a branch, a tag or any other ref of it keeps what it holds.
        if (!succeeded(head)) {
            return held;
        }
        // On a branch the count is 0, since the branch is itself one of the refs subtracted. Only
        // a detached HEAD can be ahead of them all.
        count << QStringLiteral("HEAD") << QStringLiteral("--not") << QStringLiteral("--glob=refs/*");
    }
    const std::optional<WorktreeGit::Result> counted = git.run(count, path, ceiling);
    bool number = false;
    // `number` stays false both when the run failed and when its output is no integer that fits,
    // so a failed count is never taken for zero commits.
    const int commits = succeeded(counted) ? counted->output.trimmed().toInt(&number) : 0;
    if (!number) {
        held.unchecked = true;
        return held;
    }
    held.commits = commits;
    return held;
}

QString WorktreeLeftovers::heldText(const std::vector<std::pair<Nested, Held>> &held) {
    // A nested worktree at `vendor/lib` with two changes and one commit gives "It holds the
    // worktree lib, which has 2 unsaved files and 1 commit no remote holds". Several are joined by
    // "; ", and the text is empty when none holds work.
    QStringList items;
    for (const auto &[nested, work] : held) {
        if (!work.holdsWork()) {
            continue;
        }
        QString item = (nested.worktree ? QStringLiteral("the worktree ") : QStringLiteral("the repository ")) +
                       nested.folder.section(QLatin1Char('/'), -1) + QStringLiteral(", which ");
        // Comes before the counts: whatever was gathered ahead of the failure is incomplete and is
        // not told as a number.
        if (work.unchecked) {
            item += QStringLiteral("git could not check");
        } else {
            QStringList has;
            const qsizetype files = work.changes.size();
            if (files > 0) {
                has << (files == 1 ? QStringLiteral("1 unsaved file")
                                   : QString::number(files) + QStringLiteral(" unsaved files"));
            }
            if (work.commits > 0) {
                has << (work.commits == 1 ? QStringLiteral("1 commit no remote holds")
                                          : QString::number(work.commits) + QStringLiteral(" commits no remote holds"));
            }
            item += QStringLiteral("has ") + has.join(QStringLiteral(" and "));
        }
        items.append(item);
    }
    return items.isEmpty() ? QString() : QStringLiteral("It holds ") + items.join(QStringLiteral("; "));
}

WorktreeLeftovers::Sorted WorktreeLeftovers::sort(const Worktree::Changes &found, const QString &worktree,
                                                  const WorktreeGit &git) {
    Sorted sorted;
    // Worktree::changes() has just proven the untracked ones on the disk.
    std::map<QString, bool> proven;
    for (const QString &folder : found.dependencies) {
        proven.emplace(folder, true);
    }
    // Each ignored entry with the proven folder it lies in, if any.
    std::vector<std::pair<QString, std::optional<QString>>> ignored;
    QStringList candidates;
    for (const QString &path : found.ignored) {
        std::optional<QString> folder = WorktreeLeftovers::folder(worktree, path, proven);
        // Many ignored paths share a folder; each folder is kept once, as these become the
        // pathspecs of the single `ls-files` run below.
        if (folder && !candidates.contains(*folder)) {
            candidates.append(*folder);
        }
        ignored.emplace_back(path, std::move(folder));
    }
    for (const QString &folder : found.dependencies) {
        if (!candidates.contains(folder)) {
            candidates.append(folder);
        }
    }
    const QStringList tracked = WorktreeLeftovers::tracked(candidates, worktree, git);

    // Every path not proven is walked for work inside it; a proven folder's walk found none.
    QStringList walked;
    QStringList rebuildable;
    for (const QString &folder : found.dependencies) {
        if (tracked.contains(folder)) {
            // It holds files git tracks, so it is told as a change and not offered as something to
            // build again.
            sorted.changed.append(folder);
        } else {
            rebuildable.append(folder);
        }
    }
    for (const auto &[path, folder] : ignored) {
        if (folder && !tracked.contains(*folder)) {
            // The folder stands in for the path: `target/debug/a.o` adds `target`. The repeats
            // this leaves are dropped in the last loop.
            rebuildable.append(*folder);
            continue;
        }
        sorted.ignored.append(path);
        // A path in a proven folder with tracked files is listed as ignored but not walked again.
        if (!folder) {
            walked.append(path);
        }
    }
    // Set aside first, so that the worktree's own changes come ahead of these folders in the final
    // list.
    const QStringList changed = sorted.changed;
    sorted.changed = found.changed + changed;
    // The outer status shows an untracked nested repository as one folder without its contents, so
    // changed paths must be walked too.
    walked += found.changed;

    std::set<QString> seen;
    std::vector<std::pair<Nested, Held>> held;
    for (const QString &path : walked) {
        for (const Nested &each : nested(worktree, path)) {
            // Two walked paths may overlap and reach the same repository, which must be asked
            // about and counted once.
            if (seen.insert(each.folder).second) {
                held.emplace_back(each, Held{});
            }
        }
    }
    // Folders are read in whatever order the file system gives; sorting makes the text and the
    // list of changes the same from run to run.
    std::sort(held.begin(), held.end(), [](const auto &a, const auto &b) { return a.first.folder < b.first.folder; });
    // `seen` must be complete before this loop: `a` is asked before `a/b`, yet `a/b` has to be
    // dropped from its changes already. heldText() comes after, so that it counts what is left.
    for (auto &[each, work] : held) {
        work = WorktreeLeftovers::held(worktree, each, git);
        // A repository inside another is untracked there, and asked about on its own: it is no file of the other's.
        work.changes.removeIf([&seen](const QString &path) { return seen.count(path) > 0; });
        sorted.changed += work.changes;
    }
    if (const QString text = heldText(held); !text.isEmpty()) {
        sorted.heldWork = text;
    }

    // Sorted, a folder comes before what lies inside it, which goes along with it.
    std::sort(rebuildable.begin(), rebuildable.end());
    for (const QString &folder : rebuildable) {
        // All kept folders are compared, not just the last: `a-b` sorts between `a` and `a/c`, as
        // "-" comes before "/". An equal path counts as within, which removes the repeats.
        const bool along = std::any_of(sorted.dependencies.begin(), sorted.dependencies.end(),
                                       [&folder](const QString &kept) { return within(folder, kept); });
        if (!along) {
            sorted.dependencies.append(folder);
        }
    }
    return sorted;
}

} // namespace tarnwick
