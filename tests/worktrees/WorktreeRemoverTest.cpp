#include "worktrees/WorktreeRemover.h"

#include "TempHome.h"
#include "WorktreeRepos.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using tarnwick::Worktree;
using tarnwick::WorktreeGit;
using tarnwick::WorktreeRemover;
using tarnwick::test::addWorktree;
using tarnwick::test::commitFile;
using tarnwick::test::gitOk;
using tarnwick::test::makeRepo;
using tarnwick::test::TempHome;
using tarnwick::test::writeFile;
using Failure = WorktreeRemover::Failure;
using State = Worktree::State;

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
}

TEST(WorktreeRemover, RemovesAMergedWorktreeWithGitAndItsDependencies) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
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
