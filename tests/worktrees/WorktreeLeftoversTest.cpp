/*
 * Builds folder trees and repositories on disk and checks how what git ignores or does not track
 * in a worktree is sorted: folders that can be built again, folders that hold tracked files, and
 * nested repositories with work of their own. Most cases call the separate steps directly, finding
 * nested repositories first, then asking git what each holds, then putting that into words. Some
 * go on to run the whole worktree check on the same tree, to see that its state, its list of
 * ignored entries and its text agree with the steps. Each test, and each row of the larger tables,
 * has its own temporary home.
 */
#include "worktrees/WorktreeLeftovers.h"

#include "worktrees/Worktree.h"
#include "worktrees/WorktreeGit.h"

#include "TempHome.h"
#include "WorktreeRepos.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using tarnwick::Worktree;
using tarnwick::WorktreeGit;
using tarnwick::WorktreeLeftovers;
using tarnwick::test::addWorktree;
using tarnwick::test::commitFile;
using tarnwick::test::commitPackage;
using tarnwick::test::gitOk;
using tarnwick::test::makeRepo;
using tarnwick::test::TempHome;
using tarnwick::test::writeFile;
using Held = WorktreeLeftovers::Held;
using Nested = WorktreeLeftovers::Nested;
using State = Worktree::State;

namespace {

// Takes an installed git for granted. These tests need its real answers, so there is no fallback
// for a machine without it.
WorktreeGit git() {
    return *WorktreeGit::find();
}

// Makes the parent folder first: for a link at "tree/node_modules/a/.git" the section call leaves
// "tree/node_modules/a". The target is stored as given and need not exist, so a link may dangle,
// and a relative target counts from the link's own folder. The leading "::" picks the system call
// over this function.
void symlink(const QString &target, const QString &link) {
    QDir().mkpath(link.section(QLatin1Char('/'), 0, -2));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

} // namespace

// Every folder counts only by its marker, as a real folder with no ".git" anywhere in it; nothing by its name alone.
TEST(WorktreeLeftovers, AFolderIsRebuildableOnlyByItsMarker) {
    struct Row {
        const char *name;
        // Files made below the worktree ("name" for a file, "name -> target" for a link, "name/" for a folder).
        QStringList made;
        // The entry as git prints it, and the proven folder it is or lies in.
        const char *entry;
        std::optional<QString> folder;
    };
    // Most names come with a row that has the marker and one that lacks it or has it in the wrong
    // form. The answer is the proven folder and not the entry: asked about "node_modules/pkg", it
    // gives "node_modules". Links differ by name: node_modules and .venv are accepted as links
    // even with no marker beside them, while a linked target is turned down despite its
    // Cargo.toml. A ".git" at any depth rules a folder out, be it a folder, a file or a dangling
    // link. __pycache__ has no marker beside it and is judged by its contents.
    const std::vector<Row> rows = {
        {"node_modules beside its package.json",
         {"package.json", "node_modules/pkg/index.js"},
         "node_modules",
         "node_modules"},
        {"something inside it goes with it",
         {"package.json", "node_modules/pkg/index.js"},
         "node_modules/pkg",
         "node_modules"},
        {"node_modules without a package.json", {"node_modules/pkg/index.js"}, "node_modules", std::nullopt},
        {"a path git never prints: absolute",
         {"package.json", "node_modules/pkg/index.js"},
         "/node_modules",
         std::nullopt},
        {"a path git never prints: an empty part",
         {"package.json", "node_modules/pkg/index.js"},
         "node_modules//pkg",
         std::nullopt},
        {"a path git never prints: a dot part",
         {"package.json", "node_modules/pkg/index.js"},
         "./node_modules",
         std::nullopt},
        {"a package.json that is a link",
         {"real.json", "package.json -> real.json", "node_modules/pkg/index.js"},
         "node_modules",
         std::nullopt},
        {"a package.json that is a folder",
         {"package.json/", "node_modules/pkg/index.js"},
         "node_modules",
         std::nullopt},
        {"a web part's node_modules",
         {"web/package.json", "web/node_modules/pkg/index.js"},
         "web/node_modules",
         "web/node_modules"},
        {"a node_modules behind a linked folder",
         {"elsewhere/package.json", "elsewhere/node_modules/pkg/index.js", "web -> elsewhere"},
         "web/node_modules",
         std::nullopt},
        {"a link named node_modules, as sharing makes it",
         {"elsewhere/lib.js", "node_modules -> elsewhere"},
         "node_modules",
         "node_modules"},
        {"a link named .venv", {"elsewhere/lib.py", ".venv -> elsewhere"}, ".venv", ".venv"},
        {"a link named target", {"Cargo.toml", "elsewhere/app", "target -> elsewhere"}, "target", std::nullopt},
        {"a file named node_modules", {"package.json", "node_modules"}, "node_modules", std::nullopt},
        {"node_modules holding a repository",
         {"package.json", "node_modules/fork/.git/HEAD"},
         "node_modules",
         std::nullopt},
        {"node_modules holding a worktree's .git file deep down",
         {"package.json", "node_modules/a/b/c/.git", "node_modules/a/b/c/index.js"},
         "node_modules",
         std::nullopt},
        {"node_modules holding a link named .git",
         {"package.json", "node_modules/a/.git -> /nowhere"},
         "node_modules",
         std::nullopt},
        {"venv holding its pyvenv.cfg", {"venv/pyvenv.cfg", "venv/bin/python"}, "venv", "venv"},
        {".venv holding its pyvenv.cfg", {".venv/pyvenv.cfg"}, ".venv/lib", ".venv"},
        {"venv of notes", {"venv/NOTES.md"}, "venv", std::nullopt},
        {"venv whose pyvenv.cfg is a folder", {"venv/pyvenv.cfg/"}, "venv", std::nullopt},
        {"target beside its Cargo.toml", {"Cargo.toml", "target/debug/app"}, "target", "target"},
        {"target of the user's", {"target/plan.md"}, "target", std::nullopt},
        {".build beside its Package.swift", {"Package.swift", ".build/debug/app"}, ".build", ".build"},
        {".build without a Package.swift", {"package.json", ".build/out"}, ".build", std::nullopt},
        {".next beside its package.json", {"package.json", ".next/cache/a"}, ".next", ".next"},
        {".nuxt beside its package.json", {"package.json", ".nuxt/a"}, ".nuxt", ".nuxt"},
        {".svelte-kit beside its package.json", {"package.json", ".svelte-kit/a"}, ".svelte-kit", ".svelte-kit"},
        {".turbo beside its package.json", {"package.json", ".turbo/a"}, ".turbo", ".turbo"},
        {".next without a package.json", {".next/cache/a"}, ".next", std::nullopt},
        {"__pycache__ of compiled files",
         {"app/__pycache__/a.cpython-311.pyc", "app/__pycache__/b.pyo"},
         "app/__pycache__",
         "app/__pycache__"},
        {"__pycache__ holding notes", {"__pycache__/a.pyc", "__pycache__/notes.txt"}, "__pycache__", std::nullopt},
        {"__pycache__ holding a folder", {"__pycache__/a.pyc", "__pycache__/more/b.pyc"}, "__pycache__", std::nullopt},
        {"__pycache__ holding a link",
         {"elsewhere.pyc", "__pycache__/a.pyc -> ../elsewhere.pyc"},
         "__pycache__",
         std::nullopt},
        {"DerivedData of the user's notes", {"DerivedData/NOTES.md"}, "DerivedData", std::nullopt},
        {"a build folder by its name", {"package.json", "build/out.o"}, "build", std::nullopt},
        {"an entry that is gone", {"package.json"}, "node_modules", std::nullopt},
        {"a path that climbs out", {"package.json", "node_modules/a"}, "../node_modules", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new home for each row, since a package.json left over from the row before would serve
        // as the marker for the next.
        TempHome home;
        const QString tree = home.mkdir("tree");
        for (const QString &made : row.made) {
            // Links are told apart before the trailing slash is looked at. "package.json ->
            // real.json" splits into the link's name, part 0, and its target, part 1, while the
            // helper takes the target first.
            if (made.contains(" -> ")) {
                symlink(made.section(" -> ", 1), tree + '/' + made.section(" -> ", 0, 0));
            } else if (made.endsWith('/')) {
                QDir().mkpath(tree + '/' + made);
            } else {
                // Every file gets the same contents, even pyvenv.cfg and Cargo.toml, so a marker
                // counts by being a real file in the right place and not by what is written in it.
                writeFile(tree + '/' + made, "x\n");
            }
        }
        EXPECT_EQ(WorktreeLeftovers::folder(tree, QString::fromUtf8(row.entry)), row.folder);
    }
}

TEST(WorktreeLeftovers, AFolderHoldingATrackedFileIsNoLeftover) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    commitPackage(repo);
    // The first pattern ignores the entries of node_modules and not the folder itself. Git does
    // not look inside an ignored folder, so with "/node_modules/" the exception for vendored would
    // have no effect.
    commitFile(repo, ".gitignore", "/node_modules/*\n!/node_modules/vendored/\n", "ignores");
    commitFile(repo, "node_modules/vendored/lib.js", "vendored\n", "vendored");
    // The asterisk is part of the folder's real name.
    commitFile(repo, "web/target*/plan.md", "a plan\n", "a folder whose name git would read as a pattern");
    const WorktreeGit runner = git();
    // Asked as a pattern, "web/target*" could match other names too; asked as plain text, it finds
    // just the folder of that name. "target" and "web/target" have no tracked file below them and
    // drop out.
    EXPECT_EQ(WorktreeLeftovers::tracked({"node_modules", "target", "web/target", "web/target*"}, repo, runner),
              (QStringList{"node_modules", "web/target*"}))
        << "a name with a pattern character is matched as it is";
    // With no candidate there is nothing to report. The repository does hold tracked files, so a
    // question without paths must not be answered with all of them.
    EXPECT_TRUE(WorktreeLeftovers::tracked({}, repo, runner).isEmpty());
    // Without an answer nothing is shown to be free of tracked files.
    const WorktreeGit broken(home.write("bin/git", "#!/bin/sh\nexit 128\n", 0755));
    // The failed run gives back the candidate itself, although the real git above left "target"
    // out. An error thus keeps a folder from being treated as free to rebuild.
    EXPECT_EQ(WorktreeLeftovers::tracked({"target"}, repo, broken), QStringList{"target"});

    const QString tree = addWorktree(repo, "feature");
    // Lies next to the tracked vendored folder and is ignored, so node_modules now holds both
    // kinds.
    writeFile(tree + "/node_modules/pkg/index.js", "installed\n");
    const Worktree checked = Worktree::check(tree, repo, Worktree::defaultBranch(repo, runner), std::nullopt, {},
                                             QDateTime::currentDateTimeUtc(), &runner, std::nullopt);
    EXPECT_EQ(checked.state, State::holdsIgnored());
    // The tracked file keeps node_modules as a whole out of the dependencies. What is reported
    // instead is the ignored part, "node_modules/pkg", which leaves the vendored files out of it.
    EXPECT_TRUE(checked.dependencies.isEmpty());
    EXPECT_EQ(checked.ignored, QStringList{"node_modules/pkg"});
}

// What lies in what git does not track and has a ".git" of its own is asked of git; its words name it.
TEST(WorktreeLeftovers, WorkInsideWorkIsAskedOfGit) {
    struct Row {
        const char *name;
        // Makes the nested one inside the worktree `tree` of `repo` and answers its folder, relative to the tree.
        std::function<QString(const TempHome &home, const QString &repo, const QString &tree)> make;
        // The folder relative to the worktree around it, and whether its ".git" is a file, as in a
        // linked worktree, or a folder, as in a repository of its own. That flag decides between
        // "worktree" and "repository" in the text.
        Nested nested;
        // The changed paths, relative to the outer worktree, then the number of commits that would
        // be lost, then whether git failed to answer. In the rows with a failure the other two
        // stay empty and zero.
        Held held;
        // Empty when nothing would be lost, and the checks at the end of the loop use that to
        // choose the expected state.
        QString text;
    };
    const std::vector<Row> rows = {
        {"an empty repository of its own",
         [](const TempHome &, const QString &, const QString &tree) {
             QDir().mkpath(tree + "/vendor");
             // No commit and no file: the repository is found as a nested one, but it holds no
             // work and so gets no words.
             gitOk(tree + "/vendor", {"init", "-q"});
             return QStringLiteral("vendor");
         },
         {"vendor", false},
         {},
         {}},
        {"a repository with an uncommitted file",
         [](const TempHome &, const QString &, const QString &tree) {
             QDir().mkpath(tree + "/vendor");
             gitOk(tree + "/vendor", {"init", "-q"});
             // Reported as "vendor/lib.c" and not "lib.c": paths are given from the outer
             // worktree, so that they make sense in its own list of changes.
             writeFile(tree + "/vendor/lib.c", "int x;\n");
             return QStringLiteral("vendor");
         },
         {"vendor", false},
         {{"vendor/lib.c"}, 0, false},
         "It holds the repository vendor, which has 1 unsaved file"},
        {"a repository with commits no remote holds and two changes",
         [](const TempHome &, const QString &, const QString &tree) {
             QDir().mkpath(tree + "/vendor");
             // The branch is named so that the result does not hang on the default the user's git
             // would choose.
             gitOk(tree + "/vendor", {"init", "-q", "-b", "main"});
             commitFile(tree + "/vendor", "a", "a\n", "one");
             commitFile(tree + "/vendor", "b", "b\n", "two");
             // An edit to a committed file and a new file count alike, so with "c" below there are
             // two changes. "b" stays as committed and is not listed. No remote is set up, which
             // leaves both commits held by none.
             writeFile(tree + "/vendor/a", "changed\n");
             writeFile(tree + "/vendor/c", "new\n");
             return QStringLiteral("vendor");
         },
         {"vendor", false},
         {{"vendor/a", "vendor/c"}, 2, false},
         "It holds the repository vendor, which has 2 unsaved files and 2 commits no remote holds"},
        {"a clone whose commits its remote holds",
         [](const TempHome &home, const QString &, const QString &tree) {
             const QString upstream = makeRepo(home, "upstream");
             // Cloning records the remote's branches, and they already reach every commit in the
             // clone. Unlike the repository made by init above, it therefore has no commits to
             // lose.
             gitOk(home.path(), {"clone", "-q", upstream, tree + "/deps/lib"});
             return QStringLiteral("deps/lib");
         },
         {"deps/lib", false},
         {},
         {}},
        {"a clone with one commit of its own",
         [](const TempHome &home, const QString &, const QString &tree) {
             const QString upstream = makeRepo(home, "upstream");
             gitOk(home.path(), {"clone", "-q", upstream, tree + "/deps/lib"});
             // Now one commit ahead of what the clone knows of its remote. The text names the
             // repository by the last part of its path, "lib" for "deps/lib".
             commitFile(tree + "/deps/lib", "mine", "mine\n", "mine");
             return QStringLiteral("deps/lib");
         },
         {"deps/lib", false},
         {{}, 1, false},
         "It holds the repository lib, which has 1 commit no remote holds"},
        {"a worktree of the repository made inside, with an edit",
         [](const TempHome &, const QString &, const QString &tree) {
             QDir().mkpath(tree + "/.claude/worktrees");
             // Added from inside the outer worktree, so both belong to the same repository. The
             // inner one gets a ".git" file, which makes the flag true.
             gitOk(tree, {"worktree", "add", "-q", "-b", "inner", tree + "/.claude/worktrees/inner"});
             writeFile(tree + "/.claude/worktrees/inner/README", "edited\n");
             return QStringLiteral(".claude/worktrees/inner");
         },
         {".claude/worktrees/inner", true},
         {{".claude/worktrees/inner/README"}, 0, false},
         "It holds the worktree inner, which has 1 unsaved file"},
        {"a worktree on a branch of the repository outside",
         [](const TempHome &, const QString &, const QString &tree) {
             QDir().mkpath(tree + "/.claude/worktrees");
             gitOk(tree, {"worktree", "add", "-q", "-b", "inner", tree + "/.claude/worktrees/inner"});
             // The commit is on the branch "inner", and branches are kept in the shared repository
             // outside this folder. Removing the folder would not lose it, so nothing is held,
             // although no remote has it either.
             commitFile(tree + "/.claude/worktrees/inner", "work", "work\n", "on its branch");
             return QStringLiteral(".claude/worktrees/inner");
         },
         {".claude/worktrees/inner", true},
         {},
         {}},
        {"a detached worktree with a commit no ref holds",
         [](const TempHome &, const QString &, const QString &tree) {
             QDir().mkpath(tree + "/.claude/worktrees");
             // Without a branch, the commit made next is reached through this worktree's own HEAD
             // alone and would go with the folder. That is the difference from the row before, and
             // it makes the count 1.
             gitOk(tree, {"worktree", "add", "-q", "--detach", tree + "/.claude/worktrees/inner"});
             commitFile(tree + "/.claude/worktrees/inner", "work", "work\n", "detached");
             return QStringLiteral(".claude/worktrees/inner");
         },
         {".claude/worktrees/inner", true},
         {{}, 1, false},
         "It holds the worktree inner, which has 1 commit no remote holds"},
        {"a .git folder git cannot use, never taken for the worktree around it",
         [](const TempHome &, const QString &, const QString &tree) {
             // Git passes over a ".git" folder that is no repository and goes on searching
             // upwards, where it would find the outer worktree and answer for that one. The answer
             // must not be taken as vendor's, so the expected result is that it could not be
             // checked.
             QDir().mkpath(tree + "/vendor/.git");
             writeFile(tree + "/vendor/lib.c", "int x;\n");
             return QStringLiteral("vendor");
         },
         {"vendor", false},
         {{}, 0, true},
         "It holds the repository vendor, which git could not check"},
        {"a .git file naming nothing",
         [](const TempHome &, const QString &, const QString &tree) {
             // The file alone makes this a worktree as far as finding it goes. Git then fails on
             // the folder it points to, so the edit to lib.c is not listed and the failure is
             // reported instead.
             writeFile(tree + "/vendor/.git", "gitdir: /nowhere\n");
             writeFile(tree + "/vendor/lib.c", "int x;\n");
             return QStringLiteral("vendor");
         },
         {"vendor", true},
         {{}, 0, true},
         "It holds the worktree vendor, which git could not check"},
        {"a repository whose own config names a program",
         [](const TempHome &, const QString &, const QString &tree) {
             QDir().mkpath(tree + "/vendor");
             gitOk(tree + "/vendor", {"init", "-q"});
             // Equal to the first row but for this setting, which is among the keys the runner's
             // refusal() turns down. The repository is then reported as not checked, even though
             // it is empty.
             gitOk(tree + "/vendor", {"config", "core.sshCommand", "ssh"});
             return QStringLiteral("vendor");
         },
         {"vendor", false},
         {{}, 0, true},
         "It holds the repository vendor, which git could not check"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TempHome home;
        const QString repo = makeRepo(home, "repo");
        // Committed before the worktree is made, so that its checkout has these rules too and git
        // counts the nested folders as ignored.
        commitFile(repo, ".gitignore", ".claude/\nvendor/\ndeps/\n", "ignores");
        const QString tree = addWorktree(repo, "outer");
        const QString folder = row.make(home, repo, tree);
        // The first part of the path, as the ignored entry appears in the outer worktree:
        // ".claude/worktrees/inner" becomes ".claude".
        const QString entry = folder.section('/', 0, 0);
        const std::vector<Nested> found = WorktreeLeftovers::nested(tree, entry);
        // An ASSERT, because front() below needs at least one element.
        ASSERT_EQ(found, std::vector<Nested>{row.nested});
        const WorktreeGit runner = git();
        const Held held = WorktreeLeftovers::held(tree, found.front(), runner);
        EXPECT_EQ(held, row.held);
        EXPECT_EQ(WorktreeLeftovers::heldText({{found.front(), held}}), row.text);

        // The worktree around it: unsaved while it holds work, its ignored folder named either way.
        const Worktree checked = Worktree::check(tree, repo, Worktree::defaultBranch(repo, runner), std::nullopt, {},
                                                 QDateTime::currentDateTimeUtc(), &runner, std::nullopt);
        // Any held work makes the outer worktree unsaved, even when there are no changed files to
        // list: the clone with one commit of its own expects unsaved with an empty list. The
        // folder stays among the ignored entries in both cases.
        EXPECT_EQ(checked.state, row.text.isEmpty() ? State::holdsIgnored() : State::unsaved(row.held.changes));
        EXPECT_EQ(checked.heldWork, row.text.isEmpty() ? std::nullopt : std::optional(row.text));
        EXPECT_EQ(checked.ignored, QStringList{entry});
        EXPECT_TRUE(checked.dependencies.isEmpty());
    }
}

TEST(WorktreeLeftovers, TheWordsForWhatItHolds) {
    const Nested inner{".claude/worktrees/inner", true};
    const Nested vendor{"vendor", false};
    EXPECT_EQ(WorktreeLeftovers::heldText({}), "");
    EXPECT_EQ(WorktreeLeftovers::heldText({{vendor, Held{}}}), "") << "a clean one holds nothing";
    // The number decides between "file" and "files", and the paths themselves do not appear in the
    // text.
    EXPECT_EQ(WorktreeLeftovers::heldText({{inner, Held{{"a", "b", "c"}, 0, false}}}),
              "It holds the worktree inner, which has 3 unsaved files");
    // Several are joined by a semicolon, with "It holds" said once at the front.
    EXPECT_EQ(WorktreeLeftovers::heldText({{inner, Held{{"a"}, 0, false}}, {vendor, Held{{}, 2, false}}}),
              "It holds the worktree inner, which has 1 unsaved file; the repository vendor, which has 2 commits no "
              "remote holds");
    // The clean repository comes first and is left out without leaving a separator behind. The
    // other has no changes and no commits either, but a failed check is worth words of its own.
    EXPECT_EQ(WorktreeLeftovers::heldText({{vendor, Held{}}, {inner, Held{{}, 0, true}}}),
              "It holds the worktree inner, which git could not check");
}

TEST(WorktreeLeftovers, NestedOnesAreFoundAtAnyDepthWithoutFollowingALink) {
    TempHome home;
    const QString tree = home.mkdir("tree");
    // An empty ".git" folder is enough: the search goes by the entry's presence and kind and does
    // not ask git whether it is usable.
    home.mkdir("tree/a/one/.git");
    // Lies inside the one above, so the search has to go on below a folder it has already
    // reported. Its ".git" is a file, hence the true flag.
    home.write("tree/a/one/deeper/two/.git", "gitdir: /x\n");
    home.mkdir("elsewhere/three/.git");
    // Behind this link is a folder that would count. Since the search for "a" must not report it,
    // the walk has to stop at links it meets on the way, not just at one it is given.
    symlink(home.file("elsewhere"), tree + "/a/linked");
    std::vector<Nested> found = WorktreeLeftovers::nested(tree, "a");
    // Sorted by path, so that the comparison does not depend on the order in which the file system
    // lists its entries.
    std::sort(found.begin(), found.end(), [](const Nested &x, const Nested &y) { return x.folder < y.folder; });
    EXPECT_EQ(found, (std::vector<Nested>{{"a/one", false}, {"a/one/deeper/two", true}}));
    EXPECT_TRUE(WorktreeLeftovers::nested(tree, "a/linked").empty()) << "a link is not followed";
    EXPECT_TRUE(WorktreeLeftovers::nested(tree, "missing").empty());
    // That path does exist and holds a repository, so the empty answer comes from refusing to
    // leave the worktree and not from finding nothing there.
    EXPECT_TRUE(WorktreeLeftovers::nested(tree, "../elsewhere").empty());
}

TEST(WorktreeLeftovers, ARepositoryInsideAnotherIsCountedOnce) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    commitFile(repo, ".gitignore", "vendor/\n", "ignores");
    const QString tree = addWorktree(repo, "outer");
    QDir().mkpath(tree + "/vendor/sub");
    gitOk(tree + "/vendor", {"init", "-q"});
    // To the repository around it, this one is an untracked entry, so its contents could be
    // counted a second time as a change of vendor's.
    gitOk(tree + "/vendor/sub", {"init", "-q"});
    writeFile(tree + "/vendor/sub/x.c", "int x;\n");
    const WorktreeGit runner = git();
    const Worktree checked = Worktree::check(tree, repo, Worktree::defaultBranch(repo, runner), std::nullopt, {},
                                             QDateTime::currentDateTimeUtc(), &runner, std::nullopt);
    // One path for one file: x.c belongs to the inner repository, and neither it nor "vendor/sub"
    // is listed again on behalf of vendor.
    EXPECT_EQ(checked.state, State::unsaved({"vendor/sub/x.c"}));
    // Apart from sub, vendor has no file and no commit, so it counts as clean and is not named in
    // the text.
    EXPECT_EQ(checked.heldWork, QString("It holds the repository sub, which has 1 unsaved file"));
    // Still the outermost ignored folder, as git sees it from the worktree, however many
    // repositories lie below it.
    EXPECT_EQ(checked.ignored, QStringList{"vendor"});
}
