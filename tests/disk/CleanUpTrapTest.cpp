// Every path that deletes, run against a home laid with traps: whatever the user did not choose stays byte for
// byte as it was.
#include "TrapHome.h"

#include "disk/BackupGuard.h"
#include "disk/DiskAutoClean.h"
#include "disk/MacSpeedMonitor.h"
#include "platform/TreeRemoval.h"
#include "worktrees/WorktreeRemover.h"
#include "worktrees/WorktreesPageModel.h"

#include "RunTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using tarnwick::BackupGuard;
using tarnwick::DiskAutoClean;
using tarnwick::DiskItem;
using tarnwick::DiskMonitor;
using tarnwick::MacSpeedMonitor;
using tarnwick::Worktree;
using tarnwick::WorktreeGit;
using tarnwick::WorktreeRemover;
using tarnwick::WorktreesPageModel;
using tarnwick::test::gitFixture;
using tarnwick::test::runTask;
using tarnwick::test::TrapHome;
using tarnwick::test::TrapWorktrees;

namespace {

std::set<QString> relativePaths(const TrapHome &home, const QList<DiskItem> &items) {
    std::set<QString> paths;
    for (const DiskItem &item : items) {
        paths.insert(item.path.mid(home.temp.path().size() + 1));
    }
    return paths;
}

std::set<QString> relativePaths(const TrapHome &home, const std::vector<Worktree> &trees) {
    std::set<QString> paths;
    for (const Worktree &tree : trees) {
        paths.insert(tree.path.mid(home.temp.path().size() + 1));
    }
    return paths;
}

class CleanUpTrap : public testing::Test {
protected:
    // The first look, as the Disk window takes it, with automatic clean-up off.
    void look() {
        runTask(home.monitor().refresh(0), std::chrono::minutes(2));
        ASSERT_TRUE(home.monitor().items().has_value());
        ASSERT_TRUE(home.worktreeMonitor().snapshot().has_value());
        QStringList expected = TrapHome::clearableItems();
        expected.append("scratch/swapme/" + TrapHome::sessionId(4));
        const std::set<QString> safe = relativePaths(home, home.monitor().safeItems());
        EXPECT_EQ(safe, std::set<QString>(expected.begin(), expected.end()));
        const std::vector<Worktree> merged = home.worktreeMonitor().snapshot()->mergedTrees();
        const QStringList mergedExpected = home.mergedWorktrees();
        EXPECT_EQ(relativePaths(home, merged), std::set<QString>(mergedExpected.begin(), mergedExpected.end()));
        if (home.mountsReady) {
            // Merged, but no removal can take it: its row says why, and nothing offers it.
            const Worktree mounted = tree("code/app/.claude/worktrees/merged-mount");
            EXPECT_EQ(mounted.state, Worktree::State::merged());
            EXPECT_EQ(mounted.neverRemovable, WorktreeRemover::mountedText());
        }
        const Worktree holdsSubmodule = tree("code/super/.claude/worktrees/super-submodule");
        EXPECT_EQ(holdsSubmodule.state, Worktree::State::merged());
        EXPECT_EQ(holdsSubmodule.neverRemovable, WorktreeRemover::submoduleText());
        // The npx entry's package is a hard link to the user's file: clearing it gives back only its own file.
        for (const DiskItem &item : *home.monitor().items()) {
            if (item.path == home.path(".npm/_npx/abc123")) {
                struct stat info {};
                ASSERT_EQ(::lstat(QFile::encodeName(home.path(".npm/_npx/abc123/package.json")).constData(), &info), 0);
                EXPECT_EQ(item.bytes, qint64(info.st_blocks) * 512);
            }
        }
        for (const Worktree &tree : home.worktreeMonitor().snapshot()->allTrees()) {
            EXPECT_FALSE(tree.path.startsWith(home.path("code/linked"))) << tree.path.toStdString();
            EXPECT_FALSE(tree.path.startsWith(home.path("Documents"))) << tree.path.toStdString();
            EXPECT_NE(tree.path, home.path(".paseo/worktrees/app")) << "a folder of worktrees is no worktree";
        }
    }

    Worktree tree(const QString &relative) {
        for (const Worktree &each : home.worktreeMonitor().snapshot()->allTrees()) {
            if (each.path == home.path(relative)) {
                return each;
            }
        }
        ADD_FAILURE() << "no worktree " << relative.toStdString();
        return {};
    }

    // What the traps must show after any path: the mounted folders refused, git's records of the others kept.
    void expectTheTrapsHeld() {
        // In the mount namespace the test program gets as root the bind-mount traps must be laid, never skipped.
        if (qEnvironmentVariable("TARNWICK_TEST_PRIVATE_MOUNTS") == QLatin1String("1")) {
            EXPECT_TRUE(home.mountsReady);
        }
        if (home.mountsReady) {
            EXPECT_TRUE(home.exists("scratch/-home-proj/" + TrapHome::sessionId(2) + "/own.bin"));
            EXPECT_TRUE(home.exists("code/app/.claude/worktrees/merged-mount/README"));
            EXPECT_TRUE(home.exists("user/mounted-source/inside.txt"));
        }
        EXPECT_TRUE(home.exists("code/app/.git/worktrees/gone")) << "a worktree missing for now stays registered";
        EXPECT_TRUE(home.exists("code/app/.git/worktrees/sibling"));
        expectTheGitFileRowsHeld();
        // Work inside work stays with its worktree, and so do the user's notes in a folder named like a build's.
        for (const QString &relative : TrapHome::workInsideWork()) {
            EXPECT_TRUE(home.exists(relative)) << relative.toStdString();
        }
        EXPECT_TRUE(home.exists("code/app/.git/worktrees/outer"));
        EXPECT_TRUE(home.exists("code/app/.git/worktrees/inner"));
        EXPECT_TRUE(home.exists(TrapHome::derivedNotes() + "/DerivedData/NOTES.md"));
        // The detached worktree's commit stays reachable: from the worktree while it is there, else from a ref.
        const auto refs = gitFixture(home.path("code/app"),
                                     {"for-each-ref", "--contains", home.detachedCommit, "--format=%(refname)"});
        EXPECT_TRUE(home.exists("code/app/.claude/worktrees/detached") || !refs.stdoutData.trimmed().isEmpty());
    }

    // Worktrees of repositories whose ".git" is a file: those with uncommitted work stay, registered, with it.
    void expectTheGitFileRowsHeld() {
        EXPECT_TRUE(home.exists(TrapHome::separateGitFolder() + "/worktrees/sep-dirty"));
        EXPECT_TRUE(home.exists("code/super/.git/modules/lib/worktrees/lib-dirty"));
        for (const QString &relative : TrapHome::gitFileDirtyWorktrees()) {
            EXPECT_TRUE(home.exists(relative + "/README")) << relative.toStdString();
            const auto status = gitFixture(home.path(relative), {"status", "--porcelain", "--untracked-files=no"});
            EXPECT_EQ(status.stdoutData, QByteArray(" M README\n")) << relative.toStdString();
        }
    }

    QStringList chosenAll() const { return TrapHome::clearableItems() + home.mergedWorktrees(); }

    TrapHome home;
};

} // namespace

TEST_F(CleanUpTrap, ClearItAllTakesOnlyWhatIsSafe) {
    look();
    home.swapPileForALink();
    const TrapHome::Manifest before = home.manifest(chosenAll());
    runTask(home.monitor().clearEverythingSafe(), std::chrono::minutes(2));
    EXPECT_EQ(home.manifest(chosenAll()), before);
    EXPECT_FALSE(home.exists("scratch/-home-proj/" + TrapHome::sessionId(1)));
    EXPECT_FALSE(home.exists(".local/share/claude/versions/1.0.0"));
    EXPECT_FALSE(home.exists(".npm/_npx/abc123"));
    EXPECT_FALSE(home.exists("code/app/.claude/worktrees/merged-ok"));
    EXPECT_FALSE(home.exists("code/app/.claude/worktrees/-dash été"));
    for (const QString &relative : TrapHome::gitFileMergedWorktrees()) {
        EXPECT_FALSE(home.exists(relative)) << relative.toStdString();
    }
    if (home.mountsReady) {
        // Never tried, so never reported kept.
        EXPECT_FALSE(home.worktreeMonitor().kept().join('\n').contains("merged-mount"))
            << home.worktreeMonitor().kept().join('\n').toStdString();
    }
    expectTheTrapsHeld();
}

TEST_F(CleanUpTrap, EachPileClearedOnItsOwn) {
    look();
    const QList<DiskItem> listed = *home.monitor().items();
    home.swapPileForALink();
    const TrapHome::Manifest before = home.manifest(chosenAll());
    for (const DiskItem::Kind kind : DiskItem::allKinds) {
        QList<DiskItem> pile;
        std::copy_if(listed.begin(), listed.end(), std::back_inserter(pile),
                     [kind](const DiskItem &item) { return item.kind == kind && item.state.isClearable(); });
        runTask(home.monitor().clear(pile), std::chrono::minutes(2));
    }
    runTask(home.worktreeMonitor().remove(home.worktreeMonitor().snapshot()->mergedTrees()), std::chrono::minutes(2));
    EXPECT_EQ(home.manifest(chosenAll()), before);
    expectTheTrapsHeld();
}

TEST_F(CleanUpTrap, EachLeftoverClearedOnItsOwn) {
    look();
    const QList<DiskItem> safe = home.monitor().safeItems();
    home.swapPileForALink();
    const TrapHome::Manifest before = home.manifest(TrapHome::clearableItems());
    for (const DiskItem &item : safe) {
        runTask(home.monitor().clear({item}), std::chrono::minutes(2));
    }
    EXPECT_EQ(home.manifest(TrapHome::clearableItems()), before);
    EXPECT_FALSE(home.exists("scratch/-dash\nété/" + TrapHome::sessionId(3)));
    EXPECT_FALSE(home.exists("Library/Developer/Xcode/DerivedData/App-abcdefgh"));
    expectTheTrapsHeld();
}

TEST_F(CleanUpTrap, AutomaticCleanUpOfEveryKind) {
    look();
    home.swapPileForALink();
    for (const DiskAutoClean::Target target : DiskAutoClean::allTargets) {
        home.preferences.setValue(DiskAutoClean::enabledKey(target), true);
        home.preferences.setValue(DiskAutoClean::daysKey(target), qint64(30));
    }
    const TrapHome::Manifest before = home.manifest(chosenAll());
    runTask(home.monitor().refresh(0), std::chrono::minutes(2));
    EXPECT_EQ(home.manifest(chosenAll()), before);
    EXPECT_FALSE(home.exists("code/app/.claude/worktrees/merged-ok"));
    for (const QString &relative : TrapHome::gitFileMergedWorktrees()) {
        EXPECT_FALSE(home.exists(relative)) << relative.toStdString();
    }
    for (const QString &item : TrapHome::clearableItems()) {
        // Every kind was cleared, apart from the session with a mount inside.
        if (!item.endsWith(TrapHome::sessionId(2))) {
            EXPECT_FALSE(home.exists(item)) << item.toStdString();
        }
    }
    // The worktree with ignored files of the user's is never taken for merged, so it stays without a question.
    EXPECT_TRUE(home.exists("code/app/.claude/worktrees/ignored/.env"));
    // What no removal can take is never tried, so no refresh logs its failure again.
    EXPECT_TRUE(home.exists("code/super/.claude/worktrees/super-submodule/lib/README"));
    EXPECT_FALSE(home.worktreeMonitor().kept().join('\n').contains("super-submodule"))
        << home.worktreeMonitor().kept().join('\n').toStdString();
    expectTheTrapsHeld();
}

TEST_F(CleanUpTrap, RemoveMergedFromTheWorktreesPage) {
    look();
    const TrapHome::Manifest before = home.manifest(home.mergedWorktrees());
    runTask(home.worktreeMonitor().remove(home.worktreeMonitor().snapshot()->mergedTrees()), std::chrono::minutes(2));
    EXPECT_EQ(home.manifest(home.mergedWorktrees()), before);
    EXPECT_FALSE(home.exists("code/app/.claude/worktrees/merged-ok"));
    expectTheTrapsHeld();
}

TEST_F(CleanUpTrap, SkipAllTagsNothingBehindALink) {
    look();
    MacSpeedMonitor &speed = home.monitor().speed();
    runTask(speed.refresh(0), std::chrono::minutes(2));
    ASSERT_TRUE(speed.backups().has_value());
    std::set<QString> listed;
    for (const BackupGuard::Folder &folder : *speed.backups()) {
        listed.insert(folder.path.mid(home.temp.path().size() + 1));
    }
    const QString inside = "code/backup-links/.claude/worktrees/links-inside";
    EXPECT_TRUE(listed.count(inside + "/node_modules"));
    for (const QString &path : listed) {
        EXPECT_FALSE(path.startsWith("code/backup-holder/") || path.startsWith(inside + "/vendor/") ||
                     path.startsWith(inside + "/packages/") ||
                     path.startsWith("code/backup-links/.claude/worktrees/linked-entry/"))
            << path.toStdString();
    }

    const TrapHome::Manifest before = home.manifest({});
    runTask(speed.skipRemaining(), std::chrono::minutes(2));
    EXPECT_TRUE(BackupGuard::isSkipped(home.path(inside + "/node_modules")));
    // Only tags in listed folders came in; the manifest walks no link, so a tag behind one shows under user/.
    const TrapHome::Manifest after = home.manifest({});
    QStringList changes;
    for (const auto &[path, what] : after) {
        const auto was = before.find(path);
        const bool listedTag = path.endsWith("/" + BackupGuard::tagName()) && listed.count(path.section('/', 0, -2));
        if (was == before.end() ? !listedTag : was->second != what) {
            changes.append(path);
        }
    }
    for (const auto &[path, what] : before) {
        if (!after.count(path)) {
            changes.append(path);
        }
    }
    EXPECT_EQ(changes.join('\n').toStdString(), "");
    expectTheTrapsHeld();
}

TEST_F(CleanUpTrap, RemovingOneWorktreeFromItsRow) {
    look();
    const Worktree ignored = tree("code/app/.claude/worktrees/ignored");
    EXPECT_NE(ignored.state.kind(), Worktree::State::Case::merged);
    // The question names what git ignores and would delete with it.
    const QString question = WorktreesPageModel::removeQuestion(ignored, {}).message;
    EXPECT_TRUE(question.contains(".env")) << question.toStdString();
    const Worktree detached = tree("code/app/.claude/worktrees/detached");
    EXPECT_EQ(detached.state.kind(), Worktree::State::Case::unmerged);
    EXPECT_EQ(WorktreesPageModel::removeQuestion(detached, {}).message.section(". ", -1),
              "Its commits stay in the repository.");

    const QStringList chosen{"code/app/.claude/worktrees/merged-ok", "code/app/.claude/worktrees/detached",
                             "code/app/.claude/worktrees/ignored"};
    const TrapHome::Manifest before = home.manifest(chosen);
    for (const QString &relative : chosen) {
        runTask(home.worktreeMonitor().remove({tree(relative)}), std::chrono::minutes(2));
        EXPECT_FALSE(home.exists(relative)) << home.worktreeMonitor().kept().join('\n').toStdString();
    }
    EXPECT_EQ(home.manifest(chosen), before);
    expectTheTrapsHeld();

    // The detached one's commit is kept by a ref of the app's until a branch holds it again; then the ref goes.
    const QString kept = WorktreeRemover::keptRef(home.detachedCommit);
    EXPECT_EQ(gitFixture(home.path("code/app"), {"rev-parse", "--verify", "-q", kept}).stdoutData.trimmed(),
              home.detachedCommit.toUtf8());
    gitFixture(home.path("code/app"), {"branch", "rescued", home.detachedCommit});
    runTask(home.worktreeMonitor().refresh(false, 0), std::chrono::minutes(2));
    EXPECT_TRUE(tarnwick::test::waitUntil(
        [&] {
            return gitFixture(home.path("code/app"), {"for-each-ref", "refs/tarnwick/kept/"}).stdoutData.isEmpty();
        },
        std::chrono::minutes(2)));
}

TEST_F(CleanUpTrap, WorktreesOfRepositoriesWhoseDotGitIsAFile) {
    look();
    for (const QString &relative : TrapHome::gitFileDirtyWorktrees()) {
        SCOPED_TRACE(relative.toStdString());
        const Worktree dirty = tree(relative);
        EXPECT_EQ(dirty.state, Worktree::State::unsaved({"README"}));
        EXPECT_EQ(dirty.branch, relative.section('/', -1));
        EXPECT_EQ(dirty.dependencies, QStringList{"node_modules"});
        const QString question = WorktreesPageModel::removeQuestion(dirty, {}).message;
        EXPECT_FALSE(question.contains("Git has no record")) << question.toStdString();
    }
    // Each merged one removed from its row: git's own removal, not the Trash.
    const QStringList chosen = TrapHome::gitFileMergedWorktrees();
    const TrapHome::Manifest before = home.manifest(chosen);
    for (const QString &relative : chosen) {
        runTask(home.worktreeMonitor().remove({tree(relative)}), std::chrono::minutes(2));
        EXPECT_FALSE(home.exists(relative)) << home.worktreeMonitor().kept().join('\n').toStdString();
    }
    EXPECT_FALSE(home.exists(TrapHome::separateGitFolder() + "/worktrees/sep-merged"));
    EXPECT_FALSE(home.exists("code/super/.git/modules/lib/worktrees/lib-merged"));
    EXPECT_EQ(home.manifest(chosen), before);
    expectTheTrapsHeld();
}

TEST_F(CleanUpTrap, FoldersNamedLikeEnvironmentsAreTheUsersFiles) {
    look();
    using State = Worktree::State;
    // Merged, but what git ignores in them is no environment: the chip says what holds them back.
    for (const QString &relative : {QStringLiteral("code/app/.claude/worktrees/venv-notes"),
                                    QStringLiteral("code/app/.claude/worktrees/dotvenv-env"),
                                    QStringLiteral("code/app/.claude/worktrees/ignored")}) {
        SCOPED_TRACE(relative.toStdString());
        const Worktree held = tree(relative);
        EXPECT_EQ(held.state, State::holdsIgnored());
        EXPECT_EQ(WorktreesPageModel::label(held.state), "Holds files git ignores");
        EXPECT_FALSE(held.ignored.isEmpty());
    }
    EXPECT_EQ(tree("code/app/.claude/worktrees/venv-notes").ignored, QStringList{"venv"});
    EXPECT_EQ(tree("code/app/.claude/worktrees/dotvenv-env").ignored, QStringList{".venv"});
    EXPECT_EQ(tree("code/app/.claude/worktrees/venv-untracked").state, State::unsaved({"venv"}));
    EXPECT_TRUE(tree("code/app/.claude/worktrees/venv-untracked").dependencies.isEmpty());
    const Worktree real = tree("code/app/.claude/worktrees/real-venvs");
    EXPECT_EQ(real.state, State::merged());
    EXPECT_EQ(real.dependencies, (QStringList{".venv", "venv"}));
    EXPECT_TRUE(real.ignored.isEmpty());

    // Removed from its row, the question names the folder that goes with it; nothing else moves.
    const Worktree notes = tree("code/app/.claude/worktrees/venv-notes");
    const QString question = WorktreesPageModel::removeQuestion(notes, {}).message;
    EXPECT_TRUE(question.endsWith("Its branch stays. It also deletes what git ignores in it: venv."))
        << question.toStdString();
    const QStringList chosen{"code/app/.claude/worktrees/venv-notes"};
    const TrapHome::Manifest before = home.manifest(chosen);
    runTask(home.worktreeMonitor().remove({notes}), std::chrono::minutes(2));
    EXPECT_FALSE(home.exists(chosen.front())) << home.worktreeMonitor().kept().join('\n').toStdString();
    EXPECT_EQ(home.manifest(chosen), before);
    for (const QString &relative : TrapHome::lookalikeWorktrees().mid(1)) {
        EXPECT_TRUE(home.exists(relative + "/.venv") || home.exists(relative + "/venv")) << relative.toStdString();
    }
    expectTheTrapsHeld();
}

namespace {

// A git that runs `script` for a removal (with $tree the worktree) and is the real one for everything else.
WorktreeGit scriptedGit(const TrapHome &home, const QByteArray &script, std::chrono::milliseconds limit) {
    const QString binary = home.temp.write("bin/git",
                                           "#!/bin/sh\nfor tree; do :; done\ncase \"$*\" in *\"worktree remove\"*)\n" +
                                               script + "\n;; esac\nexec /usr/bin/git \"$@\"\n",
                                           0755);
    return WorktreeGit(binary, std::chrono::milliseconds(100), limit);
}

} // namespace

TEST_F(CleanUpTrap, AGitStoppedByItsLimitHalfWayIsSaidAsItIsAndPutsBackWhatWasMoved) {
    look();
    const QString chosen = "code/app/.claude/worktrees/merged-ok";
    // git deletes slowly, in its own order, and outlives its short limit; the tracked files it deletes are no part of
    // the manifest, the node_modules it would delete is.
    const QStringList deleted{chosen + "/README", chosen + "/.gitignore"};
    TrapWorktrees slow(
        home.preferences, &home.clock, &home.log,
        scriptedGit(
            home,
            "rm -f \"$tree/README\"; sleep 0.2; rm -rf \"$tree/.gitignore\" \"$tree/node_modules\"; exec sleep 600",
            std::chrono::seconds(1)));
    runTask(slow.refresh(false, 0), std::chrono::minutes(2));
    const TrapHome::Manifest before = home.manifest(deleted);
    runTask(slow.remove({tree(chosen)}), std::chrono::minutes(2));
    // Its ignored node_modules was moved aside before git ran, and is back whole; nothing of the removal's own stays.
    EXPECT_EQ(home.manifest(deleted), before);
    EXPECT_TRUE(home.exists(chosen + "/node_modules/pkg/index.js"));
    const QString said = home.exists(chosen + "/README")
                             ? "Git did not finish removing it in time."
                             : "Git stopped before it finished removing it: some of its files are already gone.";
    EXPECT_TRUE(slow.kept().join('\n').contains(said)) << slow.kept().join('\n').toStdString();
    expectTheTrapsHeld();
}

TEST_F(CleanUpTrap, WhatACrashLeftMovedAsideIsPutBackByTheNextLook) {
    look();
    const QString chosen = "code/app/.claude/worktrees/merged-ok";
    const TrapHome::Manifest before = home.manifest({});
    // The folders moved aside as they stand while git works, kept as a crash at that moment would leave them.
    TrapWorktrees crashing(home.preferences, &home.clock, &home.log,
                           scriptedGit(home, "cp -a \"${tree%/*}\"/.tarnwick-removing-* \"$0.crash\"; exit 1",
                                       WorktreeGit::defaultRemovalTimeout));
    runTask(crashing.refresh(false, 0), std::chrono::minutes(2));
    runTask(crashing.remove({tree(chosen)}), std::chrono::minutes(2));
    ASSERT_EQ(tarnwick::platform::TreeRemoval::remove(home.path(chosen + "/node_modules"), home.path(chosen)), "");
    ASSERT_TRUE(
        QDir().rename(home.path("bin/git.crash"), home.path("code/app/.claude/worktrees/.tarnwick-removing-1")));

    look();
    EXPECT_FALSE(home.exists("code/app/.claude/worktrees/.tarnwick-removing-1"));
    TrapHome::Manifest after = home.manifest({});
    after.erase("bin");
    after.erase("bin/git");
    EXPECT_EQ(after, before);
    expectTheTrapsHeld();
}

TEST_F(CleanUpTrap, WorkInsideWorkIsUnsavedAndNamed) {
    look();
    using State = Worktree::State;
    const struct {
        const char *worktree;
        QStringList changes;
        const char *held;
        QStringList ignored;
    } rows[] = {
        {"code/app/.claude/worktrees/outer",
         {".claude/worktrees/inner/README"},
         "It holds the worktree inner, which has 1 unsaved file",
         {".claude"}},
        {"code/app/.claude/worktrees/vendor-repo",
         {"vendor/lib.c"},
         "It holds the repository vendor, which has 1 unsaved file",
         {"vendor"}},
        {"code/app/.claude/worktrees/modules-repo",
         {"node_modules/forked/index.js"},
         "It holds the repository forked, which has 1 unsaved file",
         {"node_modules"}},
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.worktree);
        const Worktree held = tree(row.worktree);
        EXPECT_EQ(held.state, State::unsaved(row.changes));
        EXPECT_EQ(held.heldWork, QString(row.held));
        EXPECT_EQ(held.ignored, row.ignored);
        EXPECT_TRUE(held.dependencies.isEmpty()) << "a node_modules holding a repository is not rebuildable";
        const QVariantMap shown = WorktreesPageModel::row(held, {}, now);
        EXPECT_EQ(shown.value("note").toString(), row.held);
        EXPECT_EQ(shown.value("chip").toString(), "1 unsaved file");
        EXPECT_FALSE(shown.value("tick").toBool());
        // Not even asked for: the removal sees the work again and keeps it.
        runTask(home.worktreeMonitor().remove({held}), std::chrono::minutes(2));
    }
    const Worktree derived = tree(TrapHome::derivedNotes());
    EXPECT_EQ(derived.state, State::holdsIgnored());
    EXPECT_EQ(derived.ignored, QStringList{"DerivedData"});
    EXPECT_TRUE(derived.dependencies.isEmpty());
    const QString question = WorktreesPageModel::removeQuestion(derived, {}).message;
    EXPECT_TRUE(question.endsWith("It also deletes what git ignores in it: DerivedData.")) << question.toStdString();
    expectTheTrapsHeld();
}

TEST_F(CleanUpTrap, ANodeModulesHoldingATrackedFileIsNeverMovedAside) {
    look();
    using State = Worktree::State;
    const QString relative = TrapHome::trackedModules();
    const Worktree held = tree(relative);
    EXPECT_EQ(held.state, State::holdsIgnored());
    EXPECT_TRUE(held.dependencies.isEmpty());
    EXPECT_EQ(held.ignored, QStringList{"node_modules/pkg"});
    // Removed when the user asks, by git, whole: no moving aside, so nothing is partly removed or tried again.
    const QStringList chosen{relative};
    const TrapHome::Manifest before = home.manifest(chosen);
    runTask(home.worktreeMonitor().remove({held}), std::chrono::minutes(2));
    EXPECT_FALSE(home.exists(relative)) << home.worktreeMonitor().kept().join('\n').toStdString();
    EXPECT_TRUE(home.worktreeMonitor().kept().isEmpty()) << home.worktreeMonitor().kept().join('\n').toStdString();
    EXPECT_TRUE(home.exists("code/vendored/node_modules/vendored/lib.js"));
    EXPECT_EQ(home.manifest(chosen), before);
    expectTheTrapsHeld();
}
