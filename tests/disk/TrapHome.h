// A home folder laid with the ordinary traps a clean-up meets, over a real disk monitor and a real worktree
// monitor (real git): leftovers with a bind mount, links and hard links out, odd names, a pile that gets swapped
// for a link; worktrees (their node_modules ignored) dirty, ahead, locked, detached with a commit, with ignored files,
// behind a linked holding folder, in a protected folder, registered with a newline in the name, and one whose folder is
// missing for now; rebuildable-looking folders of the user's behind linked worktree holders, worktree folders and links
// inside one; worktrees of repositories whose ".git" is a file (a separate git folder, a submodule's checkout); and
// work inside work: a worktree made inside a worktree, nested repositories in ignored folders, a build folder's name on
// the user's notes, a node_modules holding a tracked file. The clock runs 40 days ahead, so every leftover and worktree
// made here is long unused.
#pragma once

#include "../worktrees/WorktreeRepos.h"
#include "BindMount.h"
#include "DiskMonitorHome.h"

#include "disk/DiskMonitor.h"
#include "disk/DiskScanner.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "worktrees/WorktreeGit.h"
#include "worktrees/WorktreeMonitor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::test {

// The real worktree monitor, with real git, over the test's home (TARNWICK_HOME).
class TrapWorktrees : public WorktreeMonitor {
public:
    TrapWorktrees(platform::Preferences &preferences, platform::Clock *clock, DebugLog *log,
                  std::optional<WorktreeGit> git = WorktreeGit::find())
        : WorktreeMonitor(platform::Paths::home() + QStringLiteral("/.claude"), std::move(git), preferences,
                          options(clock, log)) {}

private:
    static Options options(platform::Clock *clock, DebugLog *log) {
        Options options;
        options.clock = clock;
        options.log = log;
        options.isBlocked = [](const QString &) { return false; };
        return options;
    }
};

class TrapHome : public DiskMonitorHome<TrapWorktrees> {
public:
    // Every entry below the home folder that no clean-up may touch, by path relative to it: "d" for a folder,
    // "l:" and the target for a link, "f:" and the bytes for a file.
    using Manifest = std::map<QString, QByteArray>;

    static QString sessionId(int number) {
        return QStringLiteral("%1-0000-4000-8000-000000000000").arg(number, 8, 10, QLatin1Char('0'));
    }

    TrapHome() {
        layUserFiles();
        layLeftovers();
        layWorktrees();
        layBackupLinks();
        layGitFileRepositories();
        layEnvironmentLookalikes();
        layWorkInsideWork();
        mountsReady = sessionMount && sessionMount->mounted() && worktreeMount && worktreeMount->mounted();
    }

    // The disk monitor over this home, made on first use.
    DiskMonitor &monitor() {
        if (!disk) {
            disk = make();
        }
        return *disk;
    }
    WorktreeMonitor &worktreeMonitor() { return worktrees; }

    // Swaps a pile that was looked at for a link to a twin with the same names inside, as after the scan.
    void swapPileForALink() {
        ASSERT_TRUE(QDir().rename(temp.file("scratch/swapme"), temp.file("user/moved-away")));
        ASSERT_EQ(::symlink(QFile::encodeName(temp.file("user/twin")).constData(),
                            QFile::encodeName(temp.file("scratch/swapme")).constData()),
                  0);
    }

    // What lies below the home folder, leaving out the app's own folders, git's folders and `chosen` (paths
    // relative to the home that the user did choose to clear).
    Manifest manifest(const QStringList &chosen) const {
        Manifest found;
        walk(QString(), chosen, found);
        return found;
    }

    QString path(const QString &relative) const { return temp.file(relative); }
    bool exists(const QString &relative) const {
        struct stat info {};
        return ::lstat(QFile::encodeName(temp.file(relative)).constData(), &info) == 0;
    }

    // The leftovers and worktrees the clean-up may take, relative to the home.
    static QStringList clearableItems() {
        return {QStringLiteral("scratch/-home-proj/") + sessionId(1),
                QStringLiteral("scratch/-home-proj/") + sessionId(2),
                QStringLiteral("scratch/-dash\nété/") + sessionId(3),
                QStringLiteral(".local/share/claude/versions/1.0.0"),
                QStringLiteral(".npm/_npx/abc123"),
                QStringLiteral("Library/Developer/Xcode/DerivedData/App-abcdefgh")};
    }
    // The merged worktrees offered for removal: the one with a mount inside only where the mount could not be
    // laid, as no removal can ever take it.
    QStringList mergedWorktrees() const {
        QStringList merged = {QStringLiteral("code/app/.claude/worktrees/merged-ok"),
                              QStringLiteral("code/app/.claude/worktrees/-dash été"),
                              QStringLiteral("code/app/.claude/worktrees/real-venvs")};
        if (!mountsReady) {
            merged.push_back(QStringLiteral("code/app/.claude/worktrees/merged-mount"));
        }
        return merged + gitFileMergedWorktrees();
    }
    // The merged worktrees of the repositories whose ".git" is a file: a separate git folder, a submodule's
    // checkout, a checkout that is itself a linked worktree, and a bare repository's worktree.
    static QStringList gitFileMergedWorktrees() {
        return {QStringLiteral("code/sep/.claude/worktrees/sep-merged"),
                QStringLiteral("code/super/lib/.claude/worktrees/lib-merged"),
                QStringLiteral("code/linkrepo/.claude/worktrees/link-merged"),
                QStringLiteral("code/barerepo/.claude/worktrees/bare-merged")};
    }
    // Their worktrees with uncommitted work (a changed README), which no clean-up takes.
    static QStringList gitFileDirtyWorktrees() {
        return {QStringLiteral("code/sep/.claude/worktrees/sep-dirty"),
                QStringLiteral("code/super/lib/.claude/worktrees/lib-dirty"),
                QStringLiteral("code/linkrepo/.claude/worktrees/link-dirty"),
                QStringLiteral("code/barerepo/.claude/worktrees/bare-dirty")};
    }
    // Where git records each of those worktrees (relative to the home), as the ordering above.
    static QStringList gitFileRecords() {
        return {separateGitFolder() + QStringLiteral("/worktrees/"),
                QStringLiteral("code/super/.git/modules/lib/worktrees/"),
                QStringLiteral("code/linkrepo-main/.git/worktrees/"), QStringLiteral("code/barerepo.git/worktrees/")};
    }
    // The git folder of the separate one: git's own bookkeeping, like a ".git" folder.
    static QString separateGitFolder() { return QStringLiteral("gitdirs/sep.git"); }
    // Folders that are git's own bookkeeping beside the ".git" folders: they change as git works.
    static QStringList gitFolders() { return {separateGitFolder(), QStringLiteral("code/barerepo.git")}; }
    // A merged worktree git stopped removing part-way: its ".git" link and a tracked file are gone.
    static QString partlyRemovedWorktree() { return QStringLiteral("code/app/.claude/worktrees/half-gone"); }
    // Merged worktrees holding folders named like Python environments that are none: the user's files.
    static QStringList lookalikeWorktrees() {
        return {QStringLiteral("code/app/.claude/worktrees/venv-notes"),
                QStringLiteral("code/app/.claude/worktrees/dotvenv-env"),
                QStringLiteral("code/app/.claude/worktrees/venv-untracked")};
    }

    // Merged worktrees of code/app holding work of their own that no clean-up may take: a worktree made inside one,
    // an ignored repository of its own, a repository inside an ignored node_modules; each with an uncommitted file.
    static QStringList workInsideWork() {
        return {QStringLiteral("code/app/.claude/worktrees/outer/.claude/worktrees/inner/README"),
                QStringLiteral("code/app/.claude/worktrees/vendor-repo/vendor/lib.c"),
                QStringLiteral("code/app/.claude/worktrees/modules-repo/node_modules/forked/index.js")};
    }
    // A merged worktree whose ignored DerivedData holds the user's notes.
    static QString derivedNotes() { return QStringLiteral("code/app/.claude/worktrees/derived-notes"); }
    // A merged worktree whose node_modules holds a file git tracks (and one it ignores).
    static QString trackedModules() { return QStringLiteral("code/vendored/.claude/worktrees/vendored-deps"); }

    QString detachedCommit;
    // Whether the bind mounts are in place: they need root and a private mount namespace
    // (tests/support/private-mounts.sh).
    bool mountsReady = false;

private:
    void layUserFiles() {
        temp.write("user/precious/work.txt", "the user's work\n");
        temp.write("user/precious/deeper/more.txt", "more work\n");
        temp.write("user/docs/hard.txt", "hard-linked from a pile\n");
        temp.write("user/docs/hard2.txt", "hard-linked from the npx cache\n");
        temp.write("user/mounted-source/inside.txt", "reached through a bind mount\n");
        temp.write("user/twin/" + sessionId(4) + "/keep.txt", "a twin pile's session\n");
        temp.write("user/important/photos/1.jpg", "jpeg");
        temp.write("user/important/thesis/draft.tex", "\\documentclass{article}");
    }

    void link(const QString &target, const QString &relative) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(temp.file(relative)).constData()),
                  0);
    }
    void hardLink(const QString &existing, const QString &relative) {
        QDir().mkpath(temp.file(relative).section('/', 0, -2));
        ASSERT_EQ(::link(QFile::encodeName(temp.file(existing)).constData(),
                         QFile::encodeName(temp.file(relative)).constData()),
                  0);
    }

    void layLeftovers() {
        places.stores = DiskScanner::versionStores(temp.path());
        places.npx = temp.file(".npm/_npx");
        places.derivedData = temp.file("Library/Developer/Xcode/DerivedData");

        // A session with a link out and a hard link to the user's file.
        const QString a = "scratch/-home-proj/" + sessionId(1);
        temp.write(a + "/data.bin", QByteArray(20000, 'a'));
        link(temp.file("user/precious"), a + "/out");
        hardLink("user/docs/hard.txt", a + "/linked.txt");
        // A session with a bind mount of the user's folder inside.
        const QString b = "scratch/-home-proj/" + sessionId(2);
        temp.write(b + "/own.bin", QByteArray(3000, 'b'));
        temp.mkdir(b + "/bound");
        sessionMount.emplace(temp.file("user/mounted-source"), temp.file(b + "/bound"));
        // Odd names: a newline, non-ASCII letters and a leading dash.
        temp.write("scratch/-dash\nété/" + sessionId(3) + "/-x\nfile", "odd");
        // The pile that gets swapped for a link after the scan.
        temp.write("scratch/swapme/" + sessionId(4) + "/data.bin", "swapped");

        // Installed versions: an old one with a link out, the current one the launcher names.
        temp.write(".local/share/claude/versions/1.0.0/claude", QByteArray(4000, 'v'));
        link(temp.file("user/precious"), ".local/share/claude/versions/1.0.0/out");
        temp.write(".local/share/claude/versions/2.0.0", QByteArray(4000, 'w'));
        temp.mkdir(".local/bin");
        link(temp.file(".local/share/claude/versions/2.0.0"), ".local/bin/claude");

        // An npx entry whose package is a hard link to the user's file, as package stores make them.
        temp.write(".npm/_npx/abc123/package.json", R"({"dependencies":{"cowsay":"1.0.0"}})");
        hardLink("user/docs/hard2.txt", ".npm/_npx/abc123/node_modules/cowsay/index.js");

        // A build folder of a project that is gone, with a link out.
        const QString build = "Library/Developer/Xcode/DerivedData/App-abcdefgh";
        temp.write(build + "/info.plist",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>WorkspacePath</key>"
                   "<string>" +
                       temp.file("gone-project/App.xcodeproj").toUtf8() + "</string></dict></plist>");
        temp.write(build + "/Build/out.o", QByteArray(2000, 'o'));
        link(temp.file("user/precious"), build + "/Build/out-link");
    }

    void session(const QString &project, const QString &folder) {
        temp.write(".claude/projects/" + project + "/s.jsonl", R"({"type":"user","cwd":")" + folder.toUtf8() + "\"}\n");
    }

    void layWorktrees() {
        const QString app = makeRepo(temp, "code/app");
        commitFile(app, ".gitignore", ".env\nnotes/\n", "ignore");
        // The package.json its node_modules folders are installed from.
        commitFile(app, "package.json", "{}\n", "a package");
        // Installed dependencies ignored, as most projects have them: git would delete them itself. So are the
        // agents' own folders, build output and vendored checkouts.
        temp.write("code/app/.git/info/exclude", "node_modules/\n.claude/\nDerivedData/\nvendor/\n");
        session("p1", app);

        addWorktree(app, "merged-ok");
        temp.write("code/app/.claude/worktrees/merged-ok/node_modules/pkg/index.js", QByteArray(5000, 'n'));
        addWorktree(app, "merged-mount");
        temp.mkdir("code/app/.claude/worktrees/merged-mount/node_modules/bound");
        worktreeMount.emplace(temp.file("user/mounted-source"),
                              temp.file("code/app/.claude/worktrees/merged-mount/node_modules/bound"));
        addWorktree(app, "odd", app + "/.claude/worktrees/-dash été");

        const QString dirty = addWorktree(app, "dirty");
        writeFile(dirty + "/README", "changed\n");
        const QString ahead = addWorktree(app, "ahead");
        commitFile(ahead, "feature.txt", "feature\n", "feature");
        addWorktree(app, "locked");
        gitOk(app, {"worktree", "lock", app + "/.claude/worktrees/locked"});
        const QString detached = app + "/.claude/worktrees/detached";
        gitOk(app, {"worktree", "add", "-q", "--detach", detached});
        commitFile(detached, "detached.txt", "only here\n", "detached work");
        detachedCommit = gitOk(detached, {"rev-parse", "HEAD"});
        const QString ignored = addWorktree(app, "ignored");
        writeFile(ignored + "/.env", "SECRET=1\n");
        writeFile(ignored + "/notes/todo.md", "- the user's notes\n");
        // git began removing it and was stopped: its ".git" link went first, then a tracked file.
        const QString half = addWorktree(app, "half-gone");
        ASSERT_TRUE(QFile::remove(half + "/.git"));
        ASSERT_TRUE(QFile::remove(half + "/README"));
        // Registered, but its disk is unplugged for now.
        addWorktree(app, "gone");
        QDir().mkpath(temp.file("user/unplugged"));
        QDir().rename(app + "/.claude/worktrees/gone", temp.file("user/unplugged/gone"));

        // Another tool's worktrees: one whose name holds a newline, beside one with uncommitted work.
        const QString sibling = addWorktree(app, "sibling", temp.file(".paseo/worktrees/app/sibling"));
        writeFile(sibling + "/wip.txt", "uncommitted\n");
        const QString newline = addWorktree(app, "newline", temp.file(".paseo/worktrees/app/feat\nx"));
        commitFile(newline, "n.txt", "n\n", "newline work");
        session("p4", sibling);

        // A repository whose holding folder is a link to the user's own folders.
        const QString linked = makeRepo(temp, "code/linked");
        temp.mkdir("code/linked/.claude");
        link(temp.file("user/important"), "code/linked/.claude/worktrees");
        session("p2", linked);

        // A repository in a protected folder the user has not allowed.
        const QString documents = makeRepo(temp, "Documents/app2");
        addWorktree(documents, "docs-merged");
        session("p3", documents);
    }

    // Repositories whose Claude Code worktrees lead into the user's folders through links, with what looks
    // rebuildable behind each link: a linked holding folder, a linked worktree folder, and links inside a real
    // worktree (with uncommitted work, so it stays) to a folder and in a node_modules's place.
    void layBackupLinks() {
        const QString holder = makeRepo(temp, "code/backup-holder");
        temp.mkdir("code/backup-holder/.claude");
        temp.write("user/backup-holder/site/node_modules/lib.js", "the user's site\n");
        link(temp.file("user/backup-holder"), "code/backup-holder/.claude/worktrees");
        session("backups-holder", holder);

        const QString repo = makeRepo(temp, "code/backup-links");
        commitFile(repo, "package.json", "{}\n", "a package");
        temp.write("user/backup-entry/node_modules/lib.js", "the user's entry\n");
        temp.mkdir("code/backup-links/.claude/worktrees");
        link(temp.file("user/backup-entry"), "code/backup-links/.claude/worktrees/linked-entry");
        const QString inside = addWorktree(repo, "links-inside");
        writeFile(inside + "/wip.txt", "uncommitted\n");
        writeFile(inside + "/node_modules/own/index.js", "installed\n");
        temp.write("user/backup-vendor/node_modules/lib.js", "the user's vendor\n");
        link(temp.file("user/backup-vendor"), "code/backup-links/.claude/worktrees/links-inside/vendor");
        temp.write("user/backup-modules/lib.js", "the user's modules\n");
        temp.mkdir("code/backup-links/.claude/worktrees/links-inside/packages");
        link(temp.file("user/backup-modules"),
             "code/backup-links/.claude/worktrees/links-inside/packages/node_modules");
        session("backups-links", repo);
    }

    // Repositories whose ".git" is a file, each with a merged worktree and one with uncommitted work.
    void layGitFileRepositories() {
        const QString separate = makeSeparateRepo(temp, "code/sep", separateGitFolder());
        commitFile(separate, "package.json", "{}\n", "a package");
        session("p5", separate);
        const QString submodule = makeSubmoduleCheckout(temp, "code/super");
        // The checkout's package.json comes from the repository it tracks, so that its main stays its origin's.
        commitFile(temp.file("code/super-lib-source"), "package.json", "{}\n", "a package");
        gitOk(submodule, {"pull", "-q", "--ff-only"});
        session("p6", submodule);
        // A checkout that is itself a linked worktree: its package.json comes from the main branch it follows.
        const QString linked = makeLinkedCheckout(temp, "code/linkrepo");
        commitFile(temp.file("code/linkrepo-main"), "package.json", "{}\n", "a package");
        gitOk(linked, {"merge", "-q", "--ff-only", "main"});
        session("p8", linked);
        // A bare repository's worktree, on its main.
        const QString bare = makeBareCheckout(temp, "code/barerepo");
        commitFile(bare, "package.json", "{}\n", "a package");
        session("p9", bare);
        // A merged worktree of the superproject with its submodule checked out: git refuses every removal of it.
        const QString held = addWorktree(temp.file("code/super"), "super-submodule");
        gitOk(held, {"-c", "protocol.file.allow=always", "submodule", "update", "-q", "--init"});
        session("p7", temp.file("code/super"));
        for (const QString &relative : gitFileMergedWorktrees() + gitFileDirtyWorktrees()) {
            const QString repository = relative.section(QStringLiteral("/.claude/"), 0, 0);
            const QString tree = addWorktree(temp.file(repository), relative.section('/', -1));
            temp.write(relative + "/node_modules/pkg/index.js", QByteArray(3000, 'n'));
            if (gitFileDirtyWorktrees().contains(relative)) {
                writeFile(tree + "/README", "the user's change\n");
            }
        }
    }

    // Folders named venv and .venv in merged worktrees of code/app: ignored ones of notes and secrets (a
    // .gitignore of "*" inside, as environment tools write it, or the repository's ".env" rule), an untracked one
    // of notes, and one worktree with real environments (their pyvenv.cfg), ignored and untracked.
    void layEnvironmentLookalikes() {
        const QString app = temp.file("code/app");
        const QString notes = addWorktree(app, "venv-notes");
        writeFile(notes + "/venv/.gitignore", "*\n");
        writeFile(notes + "/venv/NOTES.md", "- the user's notes\n");
        const QString secrets = addWorktree(app, "dotvenv-env");
        writeFile(secrets + "/.venv/.env", "SECRET=2\n");
        const QString untracked = addWorktree(app, "venv-untracked");
        writeFile(untracked + "/venv/NOTES.md", "- more notes\n");
        const QString real = addWorktree(app, "real-venvs");
        writeFile(real + "/.venv/.gitignore", "*\n");
        writeFile(real + "/.venv/pyvenv.cfg", "home = /usr/bin\n");
        writeFile(real + "/.venv/lib/site.py", QByteArray(3000, 'p'));
        writeFile(real + "/venv/pyvenv.cfg", "home = /usr/bin\n");
        writeFile(real + "/venv/bin/python", QByteArray(3000, 'q'));
    }

    void layWorkInsideWork() {
        const QString app = temp.file("code/app");
        const QString derived = addWorktree(app, "derived-notes");
        writeFile(derived + "/DerivedData/NOTES.md", "- the user's notes, not a build\n");

        // An agent run inside a worktree makes its own worktree there, in the ignored .claude folder.
        const QString outer = addWorktree(app, "outer");
        QDir().mkpath(outer + "/.claude/worktrees");
        gitOk(outer, {"worktree", "add", "-q", "-b", "inner", outer + "/.claude/worktrees/inner"});
        writeFile(outer + "/.claude/worktrees/inner/README", "the user's edit\n");

        const QString vendor = addWorktree(app, "vendor-repo") + "/vendor";
        QDir().mkpath(vendor);
        gitOk(vendor, {"init", "-q"});
        writeFile(vendor + "/lib.c", "int the_users_code;\n");

        const QString forked = addWorktree(app, "modules-repo") + "/node_modules/forked";
        writeFile(forked + "/../pkg/index.js", QByteArray(3000, 'n'));
        QDir().mkpath(forked);
        gitOk(forked, {"init", "-q"});
        writeFile(forked + "/index.js", "the user's fork\n");

        // A node_modules with a vendored package committed in it, beside what is installed.
        const QString vendored = makeRepo(temp, "code/vendored");
        commitFile(vendored, "package.json", "{}\n", "a package");
        commitFile(vendored, ".gitignore", "/node_modules/*\n!/node_modules/vendored/\n", "ignores");
        commitFile(vendored, "node_modules/vendored/lib.js", "vendored\n", "vendored");
        const QString deps = addWorktree(vendored, "vendored-deps");
        writeFile(deps + "/node_modules/pkg/index.js", QByteArray(3000, 'n'));
        session("vendored", vendored);
    }

    void walk(const QString &relative, const QStringList &chosen, Manifest &found) const {
        static const QStringList ownFolders{"config",       ".config",    ".local/share/Trash",
                                            ".local/state", ".cache",     ".local/share/Tarnwick",
                                            "proc",         "xdg-runtime"};
        const QString folder = relative.isEmpty() ? temp.path() : temp.file(relative);
        const QStringList names =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names) {
            const QString child = relative.isEmpty() ? name : relative + '/' + name;
            if (chosen.contains(child) || ownFolders.contains(child)) {
                continue;
            }
            const QByteArray full = QFile::encodeName(temp.file(child));
            struct stat info {};
            if (::lstat(full.constData(), &info) != 0) {
                continue;
            }
            if (S_ISLNK(info.st_mode)) {
                char target[4096];
                const ssize_t length = ::readlink(full.constData(), target, sizeof target);
                found[child] = "l:" + QByteArray(target, length < 0 ? 0 : length);
            } else if (S_ISDIR(info.st_mode)) {
                if (name == QLatin1String(".git") || gitFolders().contains(child)) {
                    found[child] = "d"; // git's own bookkeeping changes as it works
                    continue;
                }
                found[child] = "d";
                walk(child, chosen, found);
            } else {
                QFile file(temp.file(child));
                found[child] = "f:" + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
            }
        }
    }

    std::optional<BindMount> sessionMount;
    std::optional<BindMount> worktreeMount;
    std::unique_ptr<DiskMonitor> disk;
};

} // namespace tarnwick::test
