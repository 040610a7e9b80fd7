#include "worktrees/WorktreeRemover.h"

#include "platform/TreeRemoval.h"

#include "BindMount.h"
#include "TempHome.h"
#include "WorktreeRepos.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <functional>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using tarnwick::Worktree;
using tarnwick::WorktreeGit;
using tarnwick::WorktreeRemover;
using tarnwick::test::addWorktree;
using tarnwick::test::BindMount;
using tarnwick::test::commitFile;
using tarnwick::test::commitPackage;
using tarnwick::test::gitOk;
using tarnwick::test::makeRepo;
using tarnwick::test::TempHome;
using tarnwick::test::writeFile;
using Failure = WorktreeRemover::Failure;
using State = Worktree::State;

using namespace std::chrono_literals;

namespace {

const QDateTime now = QDateTime::currentDateTimeUtc();

Worktree seen(const QString &path, const QString &repo, State state = State::merged()) {
    Worktree tree;
    tree.path = path;
    tree.repository = repo;
    tree.state = std::move(state);
    return tree;
}

std::optional<Failure> removing(const TempHome &home, const Worktree &tree, const QSet<QString> &batch = {},
                                const std::optional<WorktreeGit> &git = WorktreeGit::find()) {
    return WorktreeRemover::remove(tree, *git, home.file(".claude"), now, batch, Worktree::otherToolRoots(home.path()));
}

bool exists(const QString &path) {
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

} // namespace

TEST(WorktreeRemover, FailureTexts) {
    EXPECT_EQ(Failure({Failure::Case::shared, "b"}).text(), "b uses its installed dependencies.");
    EXPECT_EQ(Failure({Failure::Case::git, ""}).text(), "Git could not remove it.");
    EXPECT_EQ(Failure({Failure::Case::git, "fatal: no"}).text(), "fatal: no");
    EXPECT_EQ(Failure({Failure::Case::notAWorktree, ""}).text(), "It is not one of this repository's agent worktrees.");
    EXPECT_EQ(Failure({Failure::Case::changed, ""}).text(),
              "It changed since it was checked: it is in use or has unsaved work.");
    EXPECT_EQ(Failure({Failure::Case::mounted, ""}).text(), tarnwick::platform::TreeRemoval::mountText());
    EXPECT_EQ(Failure({Failure::Case::commitsKept, ""}).text(),
              "Git could not keep its commits in the repository, so it was left alone.");
    EXPECT_EQ(Failure({Failure::Case::unmoved, ""}).text(),
              "Its dependency folders could not be moved aside, so it was left alone.");
    EXPECT_EQ(
        Failure({Failure::Case::leftovers, "/r/.claude/worktrees/.tarnwick-removing-1: Permission denied"}).text(),
        "Git removed it, but its dependency folders could not be deleted from "
        "/r/.claude/worktrees/.tarnwick-removing-1: Permission denied");
    EXPECT_EQ(Failure({Failure::Case::unfinished, ""}).text(),
              "Git stopped before it finished removing it: some of its files are already gone.");
    EXPECT_EQ(
        Failure({Failure::Case::unfinished, "Its dependency folders could not be put back: they are in /s."}).text(),
        "Git stopped before it finished removing it: some of its files are already gone. Its dependency "
        "folders could not be put back: they are in /s.");
    EXPECT_EQ(Failure({Failure::Case::timedOut, ""}).text(), "Git did not finish removing it in time.");
    EXPECT_EQ(Failure({Failure::Case::stopped, ""}).text(), "Git was stopped before it removed it.");
    EXPECT_EQ(Failure({Failure::Case::stopped, "Its dependency folders could not be put back: they are in /s."}).text(),
              "Git was stopped before it removed it. Its dependency folders could not be put back: they are in /s.");
}

TEST(WorktreeRemover, RemovesAMergedWorktreeWithGitAndItsDependencies) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    commitPackage(repo);
    const QString tree = addWorktree(repo, "done");
    writeFile(tree + "/node_modules/pkg/index.js", "x");
    EXPECT_EQ(removing(home, seen(tree, repo)), std::nullopt);
    EXPECT_FALSE(exists(tree));
    EXPECT_EQ(gitOk(repo, {"worktree", "list", "--porcelain"}).count("worktree "), 1);
}

TEST(WorktreeRemover, RefusesWhatIsNoAgentWorktreeOfTheRepository) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    const QString elsewhere = addWorktree(repo, "real", home.file("elsewhere/real"));
    QDir().mkpath(repo + "/.claude/worktrees");
    const QString link = repo + "/.claude/worktrees/real";
    ASSERT_TRUE(QFile::link(elsewhere, link));
    EXPECT_EQ(removing(home, seen(link, repo)), (Failure{Failure::Case::notAWorktree, {}}));

    const QString paseo = home.mkdir(".paseo/worktrees/repo/unregistered");
    EXPECT_EQ(removing(home, seen(paseo, repo)), (Failure{Failure::Case::notAWorktree, {}}));
    EXPECT_TRUE(exists(elsewhere));
    EXPECT_TRUE(exists(paseo));
}

TEST(WorktreeRemover, ASiblingUsingItsDependenciesBlocksItUnlessRemovedAlongside) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    commitPackage(repo);
    const QString tree = addWorktree(repo, "first");
    const QString sibling = addWorktree(repo, "second");
    writeFile(tree + "/node_modules/pkg/index.js", "x");
    ASSERT_TRUE(QFile::link(tree + "/node_modules", sibling + "/node_modules"));
    EXPECT_EQ(removing(home, seen(tree, repo)), (Failure{Failure::Case::shared, "second"}));
    EXPECT_TRUE(exists(tree + "/node_modules/pkg/index.js"));
    EXPECT_EQ(removing(home, seen(tree, repo), {tree, sibling}), std::nullopt);
    EXPECT_FALSE(exists(tree));
}

TEST(WorktreeRemover, ALinkedDependencyFolderIsUnlinkedNotEmptied) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    writeFile(repo + "/node_modules/pkg/index.js", "shared");
    const QString tree = addWorktree(repo, "linked");
    ASSERT_TRUE(QFile::link(repo + "/node_modules", tree + "/node_modules"));
    EXPECT_EQ(removing(home, seen(tree, repo)), std::nullopt);
    EXPECT_TRUE(exists(repo + "/node_modules/pkg/index.js")) << "the main checkout's dependencies stay whole";
}

TEST(WorktreeRemover, TheFreshStateMustStillAllowIt) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    const QString dirty = addWorktree(repo, "dirty");
    writeFile(dirty + "/new.txt", "work");
    EXPECT_EQ(removing(home, seen(dirty, repo)), (Failure{Failure::Case::changed, {}}));

    const QString detached = addWorktree(repo, "detached");
    gitOk(detached, {"checkout", "-q", "--detach"});
    commitFile(detached, "extra", "new work\n", "new work");
    EXPECT_EQ(removing(home, seen(detached, repo, State::merged())), (Failure{Failure::Case::changed, {}}))
        << "seen merged, now unmerged: its new commits stay";
    EXPECT_EQ(removing(home, seen(detached, repo, State::unmerged())), std::nullopt);
}

TEST(WorktreeRemover, AnOrphanGoesToTheTrash) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    ASSERT_FALSE(home.exists(".local/share")) << "a fresh home has no data folder yet";
    const QString orphan = home.mkdir("repo/.claude/worktrees/orphan");
    writeFile(orphan + "/left.txt", "left");
    EXPECT_EQ(removing(home, seen(orphan, repo, State::orphaned())), std::nullopt);
    EXPECT_FALSE(exists(orphan));
    EXPECT_TRUE(exists(home.file(".local/share/Trash/files/orphan/left.txt")));

    const QString back = addWorktree(repo, "back");
    EXPECT_EQ(removing(home, seen(back, repo, State::orphaned())), (Failure{Failure::Case::changed, {}}))
        << "an orphan git knows again is no orphan";
}

TEST(WorktreeRemover, GitFailingSilentlyKeepsItWithTheGenericText) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    const QString tree = addWorktree(repo, "kept");
    const QString fake = home.write("bin/git",
                                    "#!/bin/sh\ncase \"$*\" in *\"worktree remove\"*) exit 1;; esac\n"
                                    "exec /usr/bin/git \"$@\"\n",
                                    0755);
    const std::optional<Failure> failure = removing(home, seen(tree, repo), {}, WorktreeGit(fake));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->text(), "Git could not remove it.");
    EXPECT_TRUE(exists(tree));
}

namespace {

// What stands in the holding folder beside the worktrees: nothing of the removal's own may stay.
QStringList holdingEntries(const QString &repo) {
    return QDir(repo + "/.claude/worktrees").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(WorktreeRemover, GitIsAskedBeforeTheDependenciesGo) {
    struct Case {
        const char *name;
        // The git the removal runs: "" for the real one, else a script's body run before the real git.
        QByteArray script;
        std::optional<QString> text;
    };
    const std::vector<Case> cases = {
        {"git removes it", "", std::nullopt},
        {"git refuses", "case \"$*\" in *\"worktree remove\"*) echo 'fatal: busy'; exit 1;; esac\n",
         QString("fatal: busy")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString repo = makeRepo(home, "repo");
        commitFile(repo, "web/package.json", "{}\n", "a web part");
        commitPackage(repo);
        const QString tree = addWorktree(repo, "done");
        writeFile(tree + "/node_modules/pkg/index.js", "x");
        writeFile(tree + "/web/node_modules/pkg/index.js", "y");
        std::optional<WorktreeGit> git = WorktreeGit::find();
        if (!c.script.isEmpty()) {
            git = WorktreeGit(home.write("bin/git", "#!/bin/sh\n" + c.script + "exec /usr/bin/git \"$@\"\n", 0755));
        }
        const std::optional<Failure> failure = removing(home, seen(tree, repo), {}, git);
        EXPECT_EQ(failure ? std::optional(failure->text()) : std::nullopt, c.text);
        EXPECT_EQ(exists(tree), c.text.has_value());
        EXPECT_EQ(exists(tree + "/node_modules/pkg/index.js"), c.text.has_value()) << "back in place on a refusal";
        EXPECT_EQ(exists(tree + "/web/node_modules/pkg/index.js"), c.text.has_value());
        EXPECT_EQ(holdingEntries(repo), c.text ? QStringList{"done"} : QStringList{});
    }
}

TEST(WorktreeRemover, ALinkedHoldingFolderIsNoPlaceOfWorktrees) {
    struct Case {
        const char *name;
        std::function<void(const QString &repo, const QString &elsewhere)> link;
    };
    const std::vector<Case> cases = {
        {"the worktrees folder",
         [](const QString &repo, const QString &elsewhere) {
             QDir().mkpath(repo + "/.claude");
             ASSERT_TRUE(QFile::link(elsewhere, repo + "/.claude/worktrees"));
         }},
        {"the .claude folder",
         [](const QString &repo, const QString &elsewhere) {
             QDir().mkpath(elsewhere + "/worktrees");
             ASSERT_TRUE(QFile::link(elsewhere, repo + "/.claude"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        home.mkdir(".local/share");
        const QString repo = makeRepo(home, "repo");
        const QString elsewhere = home.mkdir("photos");
        writeFile(elsewhere + "/mine/summer.jpg", "jpg");
        writeFile(elsewhere + "/worktrees/mine/summer.jpg", "jpg");
        c.link(repo, elsewhere);
        EXPECT_EQ(removing(home, seen(repo + "/.claude/worktrees/mine", repo, State::orphaned())),
                  (Failure{Failure::Case::notAWorktree, {}}));
        EXPECT_TRUE(exists(elsewhere + "/mine/summer.jpg"));
        EXPECT_TRUE(exists(elsewhere + "/worktrees/mine/summer.jpg"));
    }
}

TEST(WorktreeRemover, IgnoredFilesGoOnlyWhenTheCallerSawThem) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    commitFile(repo, ".gitignore", ".env\nnotes.md\n", "ignores");
    const QString tree = addWorktree(repo, "feature");
    writeFile(tree + "/.env", "SECRET=1\n");
    writeFile(tree + "/notes.md", "mine\n");
    Worktree asked = seen(tree, repo, State::unmerged());
    asked.ignored = QStringList{".env"};
    EXPECT_EQ(removing(home, asked), (Failure{Failure::Case::changed, {}})) << "notes.md was never named";
    EXPECT_EQ(removing(home, seen(tree, repo, State::merged())), (Failure{Failure::Case::changed, {}}))
        << "it was never merged";
    EXPECT_TRUE(exists(tree + "/notes.md"));
    asked.ignored = QStringList{".env", "notes.md"};
    EXPECT_EQ(removing(home, asked), std::nullopt);
    EXPECT_FALSE(exists(tree));
}

TEST(WorktreeRemover, AMergedWorktreeHoldingIgnoredFilesGoesOnlyWhenAsked) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    const QString tree = addWorktree(repo, "feature");
    // A folder named like a Python environment without its pyvenv.cfg is the user's, whatever its name.
    writeFile(tree + "/venv/.gitignore", "*\n");
    writeFile(tree + "/venv/NOTES.md", "mine\n");
    EXPECT_EQ(removing(home, seen(tree, repo)), (Failure{Failure::Case::changed, {}})) << "it is not merged";
    EXPECT_TRUE(exists(tree + "/venv/NOTES.md"));
    Worktree asked = seen(tree, repo, State::holdsIgnored());
    asked.ignored = QStringList{"venv"};
    EXPECT_EQ(removing(home, asked), std::nullopt);
    EXPECT_FALSE(exists(tree));
}

TEST(WorktreeRemover, ADetachedHeadsCommitsStayByARef) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    const QString detached = addWorktree(repo, "detached");
    gitOk(detached, {"checkout", "-q", "--detach"});
    commitFile(detached, "extra", "new work\n", "new work");
    const QString commit = gitOk(detached, {"rev-parse", "HEAD"});
    const QString refusing = home.write(
        "bin/git", "#!/bin/sh\ncase \"$*\" in *update-ref*) exit 1;; esac\nexec /usr/bin/git \"$@\"\n", 0755);
    EXPECT_EQ(removing(home, seen(detached, repo, State::unmerged()), {}, WorktreeGit(refusing)),
              (Failure{Failure::Case::commitsKept, {}}));
    EXPECT_TRUE(exists(detached));

    EXPECT_EQ(removing(home, seen(detached, repo, State::unmerged())), std::nullopt);
    EXPECT_FALSE(exists(detached));
    EXPECT_EQ(gitOk(repo, {"rev-parse", "--verify", WorktreeRemover::keptRef(commit)}), commit);
    EXPECT_EQ(WorktreeRemover::keptRef(commit), "refs/tarnwick/kept/" + commit);
    gitOk(repo, {"reflog", "expire", "--expire=now", "--all"});
    gitOk(repo, {"gc", "-q", "--prune=now"});
    EXPECT_EQ(gitOk(repo, {"cat-file", "-t", commit}), "commit") << "pruning leaves it";
}

// A kept ref goes once a branch or a tag reaches its commit again; one still needed stays, and so does a ref of
// that folder the app did not make.
TEST(WorktreeRemover, AKeptRefGoesOnceABranchOrTagHoldsItsCommitAgain) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    const WorktreeGit git(QStringLiteral("/usr/bin/git"));
    struct Case {
        const char *name;
        const char *holder; // what reaches the commit again; empty: nothing
        bool dropped;
    };
    const Case cases[] = {
        {"a branch", "refs/heads/rescued", true},
        {"a tag", "refs/tags/v1", true},
        {"a remote-tracking ref only", "refs/remotes/origin/gone", false},
        {"nothing", "", false},
    };
    for (const Case &test : cases) {
        const QString detached = addWorktree(repo, QString::fromLatin1(test.name).replace(u' ', u'-'));
        gitOk(detached, {"checkout", "-q", "--detach"});
        commitFile(detached, "extra", QByteArray("work on ") + test.name + "\n", "work");
        const QString commit = gitOk(detached, {"rev-parse", "HEAD"});
        ASSERT_EQ(removing(home, seen(detached, repo, State::unmerged())), std::nullopt) << test.name;
        const QString kept = WorktreeRemover::keptRef(commit);
        ASSERT_EQ(gitOk(repo, {"rev-parse", "--verify", kept}), commit) << test.name;
        if (*test.holder != '\0') {
            gitOk(repo, {"update-ref", QString::fromLatin1(test.holder), commit});
        }
        EXPECT_EQ(WorktreeRemover::dropReachableKeptRefs(git, repo), test.dropped ? 1 : 0) << test.name;
        const QString listed = gitOk(repo, {"for-each-ref", "--format=%(refname)", kept});
        EXPECT_EQ(listed.isEmpty(), test.dropped) << test.name;
        EXPECT_EQ(gitOk(repo, {"cat-file", "-t", commit}), "commit") << test.name;
        if (*test.holder != '\0') {
            gitOk(repo, {"update-ref", "-d", QString::fromLatin1(test.holder)});
        }
        if (!test.dropped) {
            gitOk(repo, {"update-ref", "-d", kept});
        }
    }
    // Not of the app's making: another name under the folder, or a ref not named by its commit.
    const QString head = gitOk(repo, {"rev-parse", "HEAD"});
    gitOk(repo, {"update-ref", "refs/tarnwick/kept/by-hand", head});
    EXPECT_EQ(WorktreeRemover::dropReachableKeptRefs(git, repo), 0);
    EXPECT_EQ(gitOk(repo, {"rev-parse", "--verify", "refs/tarnwick/kept/by-hand"}), head);
}

// What no removal can ever take is known before any is tried: a checked-out submodule (git refuses every such
// worktree) or a mount inside; a submodule only registered, not checked out, is no hindrance, as for git.
TEST(WorktreeRemover, TellsWhatCanNeverBeRemoved) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    const QString library = makeRepo(home, "library");
    gitOk(repo, {"-c", "protocol.file.allow=always", "submodule", "add", "-q", library, "lib"});
    gitOk(repo, {"commit", "-q", "-m", "library"});
    const WorktreeGit git(QStringLiteral("/usr/bin/git"));

    const QString plain = addWorktree(repo, "plain");
    EXPECT_EQ(WorktreeRemover::neverRemovable(plain, git), std::nullopt) << "registered, not checked out";
    const QString checkedOut = addWorktree(repo, "checked-out");
    gitOk(checkedOut, {"-c", "protocol.file.allow=always", "submodule", "update", "-q", "--init"});
    EXPECT_EQ(WorktreeRemover::neverRemovable(checkedOut, git), WorktreeRemover::submoduleText());
    // git agrees.
    const std::optional<WorktreeGit::Result> refused = git.run({"worktree", "remove", checkedOut}, repo, {}, true);
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->status, 0) << refused->output.toStdString();
    EXPECT_TRUE(exists(checkedOut + "/README"));

    const QString mounted = addWorktree(repo, "mounted");
    writeFile(home.file("store/pkg/index.js"), "shared");
    BindMount bound(home.file("store/pkg"), home.mkdir("repo/.claude/worktrees/mounted/node_modules/pkg"));
    if (!bound.mounted()) {
        GTEST_SKIP() << "bind mounts need root and a private mount namespace";
    }
    EXPECT_EQ(WorktreeRemover::neverRemovable(mounted, git), WorktreeRemover::mountedText());
}

TEST(WorktreeRemover, NothingMountedInsideIsEverEmptied) {
    const std::vector<std::pair<const char *, State>> cases = {
        {"git would remove it", State::merged()},
        {"the Trash would take it", State::orphaned()},
    };
    for (const auto &[name, state] : cases) {
        SCOPED_TRACE(name);
        TempHome home;
        home.mkdir(".local/share");
        const QString repo = makeRepo(home, "repo");
        const QString tree =
            state == State::orphaned() ? home.mkdir("repo/.claude/worktrees/bound") : addWorktree(repo, "bound");
        writeFile(home.file("store/pkg/index.js"), "shared");
        const QString mountPoint = home.mkdir("repo/.claude/worktrees/bound/node_modules/pkg");
        BindMount bound(home.file("store/pkg"), mountPoint);
        if (!bound.mounted()) {
            GTEST_SKIP() << "bind mounts need root and a private mount namespace";
        }
        EXPECT_EQ(removing(home, seen(tree, repo, state)), (Failure{Failure::Case::mounted, {}}));
        EXPECT_TRUE(exists(home.file("store/pkg/index.js")));
        EXPECT_TRUE(exists(tree + "/node_modules/pkg/index.js"));
    }
}

namespace {

// A worktree of a repository that ignores its installed dependencies and build output, holding both, beside an
// untracked node_modules of a web part: every folder a rebuild brings back.
struct Rebuildables {
    explicit Rebuildables(const TempHome &home)
        : repo(makeRepo(home, "repo")) {
        commitFile(repo, ".gitignore", "/node_modules/\ntarget/\n", "ignores");
        commitFile(repo, "Cargo.toml", "[package]\n", "a crate");
        commitFile(repo, "web/package.json", "{}\n", "a web part");
        commitPackage(repo);
        tree = addWorktree(repo, "done");
        for (const QString &file : files()) {
            writeFile(tree + '/' + file, file.toUtf8());
        }
    }
    static QStringList files() {
        return {"node_modules/pkg/index.js", "target/debug/app", "web/node_modules/pkg/index.js"};
    }
    void expectBack() const {
        for (const QString &file : files()) {
            QFile read(tree + '/' + file);
            EXPECT_TRUE(read.open(QIODevice::ReadOnly) && read.readAll() == file.toUtf8()) << file.toStdString();
        }
        EXPECT_EQ(holdingEntries(repo), QStringList{"done"}) << "nothing of the removal's own stays";
    }
    // Deletes the rebuildable folders from the worktree, as they stand while a removal has them moved aside.
    void deleteFolders() const {
        for (const char *folder : {"node_modules", "target", "web/node_modules"}) {
            tarnwick::platform::TreeRemoval::remove(tree + '/' + QString(folder), tree);
        }
    }
    // A git that runs `script` for a removal (with $tree the worktree) and otherwise the real one.
    static WorktreeGit git(const TempHome &home, const QByteArray &script, std::chrono::milliseconds limit = 120s) {
        const QString binary = home.write("bin/git",
                                          "#!/bin/sh\nfor tree; do :; done\ncase \"$*\" in *\"worktree remove\"*)\n" +
                                              script + "\n;; esac\nexec /usr/bin/git \"$@\"\n",
                                          0755);
        return WorktreeGit(binary, 100ms, limit);
    }

    QString repo;
    QString tree;
};

} // namespace

TEST(WorktreeRemover, EveryRebuildableFolderStepsAsideBeforeGit) {
    TempHome home;
    const Rebuildables made(home);
    // What git finds in the worktree when it is asked to remove it.
    const WorktreeGit git =
        Rebuildables::git(home, "find \"$tree\" -path \"$tree/.git\" -prune -o -print | sort > \"$0.seen\"");
    EXPECT_EQ(removing(home, seen(made.tree, made.repo), {}, git), std::nullopt);
    QFile seenByGit(home.file("bin/git.seen"));
    ASSERT_TRUE(seenByGit.open(QIODevice::ReadOnly));
    const QString listed = QString::fromUtf8(seenByGit.readAll()).replace(made.tree, "");
    EXPECT_EQ(listed, "\n/.gitignore\n/Cargo.toml\n/README\n/package.json\n/web\n/web/package.json\n");
    EXPECT_FALSE(exists(made.tree));
    EXPECT_EQ(holdingEntries(made.repo), QStringList{});
}

TEST(WorktreeRemover, AGitRemovalThatDidNotGoThroughIsSaidAsItIsAndPutsTheFoldersBack) {
    const QString unfinished = "Git stopped before it finished removing it: some of its files are already gone.";
    const QString timedOut = "Git did not finish removing it in time.";
    const QString stopped = "Git was stopped before it removed it.";
    struct Case {
        const char *name;
        QByteArray script;
        std::chrono::milliseconds limit;
        // The text, or none for a removal that went through after all.
        std::optional<QString> text;
        // git runs against its limit, which may end it before it has deleted anything on a busy machine: what it
        // did delete decides the text.
        bool raced = false;
    };
    const std::vector<Case> cases = {
        {"git refuses", "echo 'fatal: busy'; exit 1", 120s, QString("fatal: busy")},
        {"git fails after deleting tracked files", "rm \"$tree/README\"; echo 'error: failed to delete'; exit 1", 120s,
         unfinished},
        // git outlives its limit: it has deleted a tracked file and its ".git" link, and waits.
        {"git stopped by its limit half-way", "rm \"$tree/README\" \"$tree/.git\"; exec sleep 600", 1s, unfinished,
         true},
        {"git stopped by its limit before deleting", "exec sleep 600", 1s, timedOut},
        // Ended by a signal long before its limit (another program's kill, the session's end): no time-out.
        {"git killed before deleting", "sleep 0.03; kill -KILL $$", 120s, stopped},
        {"git killed after deleting a tracked file", "rm \"$tree/README\"; kill -KILL $$", 120s, unfinished},
        // It deleted all of the folder but not its record: that is finished, the record dropped.
        {"git stopped once the folder was gone",
         "if [ ! -e \"$0.once\" ]; then : > \"$0.once\"; rm -rf \"$tree\"; exec sleep 600; fi", 1s, std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const Rebuildables made(home);
        const std::optional<Failure> failure =
            removing(home, seen(made.tree, made.repo), {}, Rebuildables::git(home, c.script, c.limit));
        std::optional<QString> text = c.text;
        if (c.raced && exists(made.tree)) {
            text = exists(made.tree + "/README") && exists(made.tree + "/.git") ? timedOut : unfinished;
        }
        EXPECT_EQ(failure ? std::optional(failure->text()) : std::nullopt, text);
        if (text) {
            made.expectBack();
        } else {
            EXPECT_FALSE(exists(made.tree));
            EXPECT_EQ(holdingEntries(made.repo), QStringList{});
            EXPECT_EQ(gitOk(made.repo, {"worktree", "list", "--porcelain"}).count("worktree "), 1);
        }
    }
}

namespace {

// The record earlier builds kept inside a stash: the worktree's folder name, then each slot and where it came from.
QByteArray earlierBuildsRecord(const QByteArray &worktree, const QList<QByteArray> &origins) {
    QByteArray record = worktree + '\0';
    for (qsizetype slot = 0; slot < origins.size(); ++slot) {
        record += QByteArray::number(slot) + '\0' + origins[slot] + '\0';
    }
    return record;
}

} // namespace

// Stashes of earlier builds, which recorded what they hold inside themselves, are still settled by their holding
// folder.
TEST(WorktreeRemover, WhatACrashLeftMovedAsideIsSettledByTheNextLook) {
    struct Case {
        const char *name;
        // Whether git went on to remove the worktree before the app died.
        bool gitRemovedIt;
    };
    for (const Case &c : {Case{"before git", false}, Case{"after git", true}}) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const Rebuildables made(home);
        // The stash as it stands while git works, kept as a crash would leave it.
        const WorktreeGit git =
            Rebuildables::git(home, "cp -a \"${tree%/*}\"/.tarnwick-removing-* \"$0.crash\"; exit 1");
        ASSERT_TRUE(removing(home, seen(made.tree, made.repo), {}, git).has_value());
        const QString holding = made.repo + "/.claude/worktrees";
        made.deleteFolders();
        if (c.gitRemovedIt) {
            gitOk(made.repo, {"worktree", "remove", made.tree});
        }
        ASSERT_TRUE(QDir().rename(home.file("bin/git.crash"), holding + "/.tarnwick-removing-5eed"));
        writeFile(holding + "/.tarnwick-removing-5eed/moved",
                  earlierBuildsRecord("done", {"node_modules", "target", "web/node_modules"}));

        // In use by a removal under way, or saying nothing of what it holds: left alone.
        {
            const int held = ::open(QFile::encodeName(holding + "/.tarnwick-removing-5eed").constData(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
            EXPECT_EQ(WorktreeRemover::settleStashes(holding), 0);
            ::close(held);
        }
        home.write("repo/.claude/worktrees/.tarnwick-removing-0ld/0/lib.js", "unknown");

        EXPECT_EQ(WorktreeRemover::settleStashes(holding), 1);
        EXPECT_TRUE(exists(holding + "/.tarnwick-removing-0ld/0/lib.js"));
        EXPECT_EQ(tarnwick::platform::TreeRemoval::remove(holding + "/.tarnwick-removing-0ld", holding), "");
        if (c.gitRemovedIt) {
            EXPECT_EQ(holdingEntries(made.repo), QStringList{});
        } else {
            made.expectBack();
        }
    }
}

TEST(WorktreeRemover, AWorktreeGitStoppedRemovingIsFinishedByGit) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    commitFile(repo, "more.txt", "more\n", "more");
    const QString half = addWorktree(repo, "half");
    // As a stopped `git worktree remove` leaves it: the link and part of the tracked files gone.
    ASSERT_TRUE(QFile::remove(half + "/.git"));
    ASSERT_TRUE(QFile::remove(half + "/README"));
    EXPECT_EQ(removing(home, seen(half, repo, State::merged())), (Failure{Failure::Case::changed, {}}))
        << "what was seen merged is not this";
    EXPECT_EQ(removing(home, seen(half, repo, State::partlyRemoved())), std::nullopt);
    EXPECT_FALSE(exists(half));
    EXPECT_FALSE(exists(repo + "/.git/worktrees/half"));
    EXPECT_FALSE(exists(home.file(".local/share/Trash/files/half")));
    EXPECT_EQ(gitOk(repo, {"rev-parse", "--verify", "-q", "half"}).size(), 40) << "its branch stays";

    // Anything that is more than what git already deleted stops it, and the worktree is whole again for a look.
    const QString touched = addWorktree(repo, "touched");
    ASSERT_TRUE(QFile::remove(touched + "/.git"));
    writeFile(touched + "/new.txt", "the user's new file\n");
    EXPECT_EQ(removing(home, seen(touched, repo, State::partlyRemoved())), (Failure{Failure::Case::changed, {}}));
    EXPECT_TRUE(exists(touched + "/new.txt"));
    EXPECT_TRUE(exists(touched + "/.git")) << "git put its link back";
    const QString edited = addWorktree(repo, "edited");
    ASSERT_TRUE(QFile::remove(edited + "/.git"));
    writeFile(edited + "/more.txt", "changed\n");
    EXPECT_EQ(removing(home, seen(edited, repo, State::partlyRemoved())), (Failure{Failure::Case::changed, {}}));
    EXPECT_TRUE(exists(edited + "/more.txt"));
}

namespace {

QStringList journalEntries() {
    return QDir(WorktreeRemover::journalFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A removal's stash and journal as they stand while git works, copied aside by the scripted git, to be laid back
// as a crash at that moment would leave them.
struct CrashCopy {
    // The script's part that copies them; git then goes on with what follows.
    static QByteArray script() {
        const QByteArray journal = QFile::encodeName(WorktreeRemover::journalFolder());
        return "mkdir -p \"$0.crash\" \"$0.journal\"; cp -a \"${tree%/*}\"/.tarnwick-removing-* \"$0.crash/\"; " +
               ("cp -a '" + journal + "'/. \"$0.journal/\"; ");
    }
    // A removal of `made` copied while git worked, then refused by git: what it moved is back in the worktree, and
    // the copies wait to be laid back.
    static void stoppedRemoval(const TempHome &home, const Rebuildables &made) {
        const WorktreeGit git = Rebuildables::git(home, script() + "exit 1");
        ASSERT_TRUE(removing(home, seen(made.tree, made.repo), {}, git).has_value());
    }
    // Lays the copies back: the stashes into `holding`, the records into the journal. The stash's name.
    static QString layBack(const TempHome &home, const QString &holding) {
        QString name;
        for (const QString &stash :
             QDir(home.file("bin/git.crash")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            EXPECT_TRUE(QDir().rename(home.file("bin/git.crash/" + stash), holding + '/' + stash));
            name = stash;
        }
        QDir().mkpath(WorktreeRemover::journalFolder());
        for (const QString &record : QDir(home.file("bin/git.journal")).entryList(QDir::Files | QDir::Hidden)) {
            EXPECT_TRUE(
                QDir().rename(home.file("bin/git.journal/" + record), WorktreeRemover::journalFolder() + '/' + record));
        }
        EXPECT_FALSE(name.isEmpty());
        return name;
    }
};

} // namespace

// Before the first folder moves, the journal in the app's state folder names the stash, its holding folder, the
// worktree and each entry's origin (NUL-separated: names may hold line breaks); once everything is back, or
// deleted, the record goes too.
TEST(WorktreeRemover, TheJournalNamesTheStashBeforeAnythingMoves) {
    TempHome home;
    const Rebuildables made(home);
    CrashCopy::stoppedRemoval(home, made);
    made.expectBack();
    EXPECT_EQ(journalEntries(), QStringList{});

    const QStringList records = QDir(home.file("bin/git.journal")).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(records.size(), 1);
    const QStringList stashes =
        QDir(home.file("bin/git.crash")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    ASSERT_EQ(stashes.size(), 1);
    EXPECT_EQ(WorktreeRemover::stashPrefix() + records.front(), stashes.front()) << "one record per stash";
    const QString holding = made.repo + "/.claude/worktrees";
    QByteArray expected;
    for (const QString &field :
         {QString("tarnwick-worktree-removal-1"), holding, holding + '/' + stashes.front(), made.tree, QString("0"),
          QString("node_modules"), QString("1"), QString("target"), QString("2"), QString("web/node_modules")}) {
        expected += QFile::encodeName(field) + '\0';
    }
    EXPECT_EQ(home.read("bin/git.journal/" + records.front()), expected);

    // A removal git went through leaves no record either.
    EXPECT_EQ(removing(home, seen(made.tree, made.repo)), std::nullopt);
    EXPECT_EQ(journalEntries(), QStringList{});
}

// Whatever the journal records is settled by the next look: put back while the worktree is there, deleted (entries
// first, record last) once git removed it, also half-deleted already and in a holding folder no scan lists.
TEST(WorktreeRemover, WhatACrashLeftIsSettledFromTheJournal) {
    struct Case {
        const char *name;
        bool gitRemovedIt;
        // Deleted from the stash before the crash, as a stop inside the stash's deletion leaves it.
        QString alreadyDeleted;
    };
    const Case cases[] = {
        {"before git", false, {}},
        {"after git", true, {}},
        {"inside the stash's deletion", true, "0"},
        {"inside a slot's deletion", true, "1/debug"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const Rebuildables made(home);
        const QString holding = made.repo + "/.claude/worktrees";
        CrashCopy::stoppedRemoval(home, made);
        made.deleteFolders();
        if (c.gitRemovedIt) {
            gitOk(made.repo, {"worktree", "remove", made.tree});
        }
        const QString stash = holding + '/' + CrashCopy::layBack(home, holding);
        if (!c.alreadyDeleted.isEmpty()) {
            ASSERT_EQ(tarnwick::platform::TreeRemoval::remove(stash + '/' + c.alreadyDeleted, stash), "");
        }
        EXPECT_FALSE(exists(stash + "/moved")) << "the record is in the journal alone";

        // In use by a removal under way: left alone.
        {
            const int held = ::open(QFile::encodeName(stash).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
            EXPECT_EQ(WorktreeRemover::settleJournal(), 0);
            ::close(held);
        }
        EXPECT_TRUE(exists(stash));
        EXPECT_EQ(journalEntries().size(), 1);

        EXPECT_EQ(WorktreeRemover::settleJournal(), 1);
        EXPECT_EQ(journalEntries(), QStringList{});
        if (c.gitRemovedIt) {
            EXPECT_EQ(holdingEntries(made.repo), QStringList{});
        } else {
            made.expectBack();
        }
        EXPECT_EQ(WorktreeRemover::settleJournal(), 0) << "nothing is settled twice";
    }
}

TEST(WorktreeRemover, WhatACrashLeftInAnotherToolsHoldingFolderIsSettledFromTheJournal) {
    for (const QString &root : {QStringLiteral(".paseo/worktrees"), QStringLiteral(".t3/worktrees")}) {
        SCOPED_TRACE(root.toStdString());
        TempHome home;
        const QString repo = makeRepo(home, "repo");
        commitFile(repo, ".gitignore", "/node_modules/\n", "ignores");
        commitPackage(repo);
        const QString tree = addWorktree(repo, "feature", home.file(root + "/repo/feature"));
        writeFile(tree + "/node_modules/pkg/index.js", "x");
        const WorktreeGit git = Rebuildables::git(home, CrashCopy::script());
        // git removes the worktree, the last of that holding folder, and the app stops before the stash goes.
        ASSERT_EQ(removing(home, seen(tree, repo), {}, git), std::nullopt);
        const QString holding = home.file(root + "/repo");
        const QString stash = holding + '/' + CrashCopy::layBack(home, holding);
        EXPECT_TRUE(exists(stash + "/0/pkg/index.js"));
        EXPECT_EQ(WorktreeRemover::settleStashes(holding), 0) << "it holds no record of its own";
        EXPECT_EQ(WorktreeRemover::settleJournal(), 1);
        EXPECT_FALSE(exists(stash));
        EXPECT_EQ(journalEntries(), QStringList{});
    }
}

TEST(WorktreeRemover, ARecordWhoseStashIsGoneIsDroppedAndOneBeingWrittenIsLeftAlone) {
    TempHome home;
    const Rebuildables made(home);
    const QString holding = made.repo + "/.claude/worktrees";
    CrashCopy::stoppedRemoval(home, made);
    const QString stash = CrashCopy::layBack(home, holding);
    ASSERT_EQ(tarnwick::platform::TreeRemoval::remove(holding + '/' + stash, holding), "");
    // A record whose header never reached the disk, from a removal that stopped before it made its stash; and one
    // that is being written.
    home.write(".local/state/Tarnwick/worktree-removals/.0ld.tmp", "tarnwick-worktree-removal-1");
    const QString writing =
        home.write(".local/state/Tarnwick/worktree-removals/.new.tmp", "tarnwick-worktree-removal-1");
    const int held = ::open(QFile::encodeName(writing).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_EQ(WorktreeRemover::settleJournal(), 0);
    EXPECT_EQ(journalEntries(), QStringList{".new.tmp"});
    ::close(held);
    made.expectBack();
}

TEST(WorktreeRemover, ARecordWhoseHoldingFolderIsAwayForNowWaitsForIt) {
    TempHome home;
    const Rebuildables made(home);
    const QString holding = made.repo + "/.claude/worktrees";
    CrashCopy::stoppedRemoval(home, made);
    made.deleteFolders();
    CrashCopy::layBack(home, holding);
    // The repository's disk is unplugged: the stash is away with it, and only the record says what it is.
    ASSERT_TRUE(QDir().rename(made.repo, home.file("unplugged")));
    EXPECT_EQ(WorktreeRemover::settleJournal(), 0);
    EXPECT_EQ(journalEntries().size(), 1);
    ASSERT_TRUE(QDir().rename(home.file("unplugged"), made.repo));
    EXPECT_EQ(WorktreeRemover::settleJournal(), 1);
    EXPECT_EQ(journalEntries(), QStringList{});
    made.expectBack();
}

TEST(WorktreeRemover, NothingMovesWithoutAJournal) {
    TempHome home;
    const Rebuildables made(home);
    // A file where the journal's folder should be.
    home.write(".local/state/Tarnwick/worktree-removals", "in the way");
    EXPECT_EQ(removing(home, seen(made.tree, made.repo)), (Failure{Failure::Case::unmoved, {}}));
    made.expectBack();
    EXPECT_EQ(home.read(".local/state/Tarnwick/worktree-removals"), "in the way");
}

// The ignored files the user agreed to lose step aside with the rebuildable folders, so that git's part stays small;
// they go with the stash once git removed the worktree, and come back when git refuses.
TEST(WorktreeRemover, TheIgnoredFilesTheUserAgreedToLoseStepAsideBeforeGit) {
    struct Case {
        const char *name;
        QByteArray after; // what the scripted git does once it has looked
        bool removed;
    };
    const Case cases[] = {
        {"git removes it", "", true},
        {"git refuses", "echo 'fatal: busy'; exit 1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const Rebuildables made(home);
        commitFile(made.repo, ".gitignore", "/node_modules/\ntarget/\n.env\nnotes/\n", "more ignores");
        gitOk(made.tree, {"merge", "-q", "--ff-only", "main"});
        writeFile(made.tree + "/.env", "SECRET=1\n");
        writeFile(made.tree + "/notes/todo.md", "- mine\n");
        writeFile(made.tree + "/notes/line\nbreak.md", "- mine too\n");
        Worktree asked = seen(made.tree, made.repo, State::holdsIgnored());
        asked.ignored = QStringList{".env", "notes"};
        const WorktreeGit git = Rebuildables::git(
            home, "find \"$tree\" -path \"$tree/.git\" -prune -o -print | sort > \"$0.seen\"; " + c.after);
        const std::optional<Failure> failure = removing(home, asked, {}, git);
        EXPECT_EQ(failure.has_value(), !c.removed) << (failure ? failure->text().toStdString() : "");
        const QString listed = QString::fromUtf8(home.read("bin/git.seen")).replace(made.tree, "");
        EXPECT_EQ(listed.toStdString(),
                  "\n/.gitignore\n/Cargo.toml\n/README\n/package.json\n/web\n/web/package.json\n");
        EXPECT_EQ(exists(made.tree), !c.removed);
        if (!c.removed) {
            made.expectBack();
            EXPECT_EQ(home.read(made.tree.mid(home.path().size() + 1) + "/.env"), "SECRET=1\n");
            EXPECT_TRUE(exists(made.tree + "/notes/todo.md"));
            EXPECT_TRUE(exists(made.tree + "/notes/line\nbreak.md"));
        } else {
            EXPECT_EQ(holdingEntries(made.repo), QStringList{});
        }
        EXPECT_EQ(journalEntries(), QStringList{});
    }
}

// A node_modules that holds a tracked file (a patched package committed inside it) is no rebuildable folder: the
// question names what git ignores in it, and once the user agreed, what holds a tracked file stays for git, which
// removes the worktree whole. Moved away, the tracked file would read as deleted and git would refuse it every time.
TEST(WorktreeRemover, AnIgnoredFolderHoldingATrackedFileIsLeftToGit) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    commitFile(repo, ".gitignore", "node_modules/\n", "ignores");
    commitPackage(repo);
    writeFile(repo + "/node_modules/patched/index.js", "patched\n");
    gitOk(repo, {"add", "-f", "node_modules/patched/index.js"});
    gitOk(repo, {"commit", "-q", "-m", "a patched package"});
    const QString tree = addWorktree(repo, "patched");
    writeFile(tree + "/node_modules/pkg/index.js", "installed\n");
    writeFile(tree + "/node_modules/.cache/x", "cached\n");
    const WorktreeGit git = *WorktreeGit::find();
    const Worktree asked =
        Worktree::check(tree, repo, Worktree::defaultBranch(repo, git), std::nullopt, {}, now, &git, std::nullopt);
    ASSERT_EQ(asked.state, State::holdsIgnored());
    EXPECT_TRUE(asked.dependencies.isEmpty()) << asked.dependencies.join(' ').toStdString();
    ASSERT_FALSE(asked.ignored.isEmpty());
    // A scripted git that lists what it finds: the tracked file is still in its place when git runs.
    const WorktreeGit scripted = Rebuildables::git(home, "find \"$tree/node_modules\" -type f | sort > \"$0.seen\"");
    EXPECT_EQ(removing(home, asked, {}, scripted), std::nullopt);
    EXPECT_TRUE(QString::fromUtf8(home.read("bin/git.seen")).contains("/node_modules/patched/index.js"));
    EXPECT_FALSE(exists(tree));
    EXPECT_EQ(holdingEntries(repo), QStringList{});
    EXPECT_EQ(journalEntries(), QStringList{});
}

// The repositories a kept ref was made in are recorded, so that their kept refs are dropped once reachable even when
// no worktree of theirs is left to scan; a repository is forgotten once it holds no kept ref, or is gone.
TEST(WorktreeRemover, KeptRefsAreLookedAfterWhereNoWorktreeIsLeft) {
    TempHome home;
    const WorktreeGit git(QStringLiteral("/usr/bin/git"));
    std::map<QString, QString> commits;
    for (const char *name : {"kept", "rescued", "gone"}) {
        const QString repo = makeRepo(home, name);
        const QString detached = addWorktree(repo, "detached");
        gitOk(detached, {"checkout", "-q", "--detach"});
        commitFile(detached, "extra", "new work\n", "new work");
        commits[repo] = gitOk(detached, {"rev-parse", "HEAD"});
        ASSERT_EQ(removing(home, seen(detached, repo, State::unmerged())), std::nullopt);
    }
    const QString kept = home.file("kept");
    const QString rescued = home.file("rescued");
    const QString gone = home.file("gone");
    EXPECT_EQ(WorktreeRemover::keptRefRepositories(), (QStringList{kept, rescued, gone}));
    EXPECT_EQ(WorktreeRemover::keptRefsRecord(), home.file(".local/state/Tarnwick/worktree-kept-refs"));

    gitOk(rescued, {"branch", "rescued", commits[rescued]});
    ASSERT_EQ(tarnwick::platform::TreeRemoval::remove(gone, home.path()), "");
    EXPECT_EQ(WorktreeRemover::dropKeptRefs(git, {}), 1);
    EXPECT_EQ(gitOk(rescued, {"for-each-ref", "refs/tarnwick/kept/"}), "");
    EXPECT_EQ(gitOk(kept, {"rev-parse", "--verify", WorktreeRemover::keptRef(commits[kept])}), commits[kept]);
    EXPECT_EQ(WorktreeRemover::keptRefRepositories(), QStringList{kept}) << "what holds no kept ref is forgotten";

    EXPECT_EQ(WorktreeRemover::dropKeptRefs(git, {}), 0);
    EXPECT_EQ(WorktreeRemover::keptRefRepositories(), QStringList{kept});
}
