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

#include <QFileInfo>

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

// A set of paths as one line each, so that a failure names them.
std::string lines(const std::set<QString> &paths) {
    return QStringList(paths.begin(), paths.end()).join('\n').toStdString();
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
        EXPECT_EQ(lines(safe), lines(std::set<QString>(expected.begin(), expected.end())));
        const std::vector<Worktree> merged = home.worktreeMonitor().snapshot()->mergedTrees();
        const QStringList mergedExpected = home.mergedWorktrees();
        EXPECT_EQ(lines(relativePaths(home, merged)),
                  lines(std::set<QString>(mergedExpected.begin(), mergedExpected.end())));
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
            // Every worktree laid here is one git lists: none may read as unknown to git and go to the Trash.
            EXPECT_NE(tree.state, Worktree::State::orphaned()) << tree.path.toStdString();
        }
        EXPECT_EQ(tree(TrapHome::partlyRemovedWorktree()).state, Worktree::State::partlyRemoved());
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
        for (qsizetype i = 0; i < TrapHome::gitFileDirtyWorktrees().size(); ++i) {
            const QString name = TrapHome::gitFileDirtyWorktrees()[i].section('/', -1);
            EXPECT_TRUE(home.exists(TrapHome::gitFileRecords()[i] + name)) << name.toStdString();
        }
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
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        EXPECT_FALSE(home.exists(TrapHome::gitFileRecords()[i] + chosen[i].section('/', -1)))
            << chosen[i].toStdString();
    }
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

namespace {

// The removals' journal in the app's state folder.
QStringList journalEntries() {
    return QDir(WorktreeRemover::journalFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The script's part that copies a removal's stash and journal aside as they stand while git works: what a crash at
// that moment leaves. git then goes on with what follows.
QByteArray crashCopy() {
    return "mkdir -p \"$0.crash\" \"$0.journal\"; cp -a \"${tree%/*}\"/.tarnwick-removing-* \"$0.crash/\"; cp -a '" +
           QFile::encodeName(WorktreeRemover::journalFolder()) + "'/. \"$0.journal/\"; ";
}

// Lays the copies back as the crash left them, the stash into `holding` and its record into the journal, under the
// names they had. The stash's path.
QString layBackTheCrash(const TrapHome &home, const QString &holding) {
    QString stash;
    const QString copies = home.path("bin/git.crash");
    for (const QString &name : QDir(copies).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        stash = holding + '/' + name;
        EXPECT_TRUE(QDir().rename(copies + '/' + name, stash));
    }
    const QString records = home.path("bin/git.journal");
    QDir().mkpath(WorktreeRemover::journalFolder());
    for (const QString &name : QDir(records).entryList(QDir::Files | QDir::Hidden)) {
        EXPECT_TRUE(QDir().rename(records + '/' + name, WorktreeRemover::journalFolder() + '/' + name));
    }
    EXPECT_EQ(tarnwick::platform::TreeRemoval::remove(copies, home.path("bin")), "");
    EXPECT_EQ(tarnwick::platform::TreeRemoval::remove(records, home.path("bin")), "");
    EXPECT_FALSE(stash.isEmpty()) << "nothing was moved aside";
    return stash;
}

// The manifest without the scripted git and what it wrote beside itself.
TrapHome::Manifest withoutTheScriptedGit(TrapHome::Manifest manifest) {
    std::erase_if(manifest, [](const auto &entry) { return entry.first == "bin" || entry.first.startsWith("bin/"); });
    return manifest;
}

// The paths whose entries differ between two manifests, one a line: readable where a whole manifest is not.
std::string differences(const TrapHome::Manifest &before, const TrapHome::Manifest &after) {
    QStringList changed;
    for (const auto &[path, what] : after) {
        if (const auto was = before.find(path); was == before.end() || was->second != what) {
            changed.append(path);
        }
    }
    for (const auto &entry : before) {
        if (!after.count(entry.first)) {
            changed.append(entry.first);
        }
    }
    return changed.join('\n').toStdString();
}

// The session Claude Code leaves for a folder it worked in, long ago by the home's clock.
void sessionIn(TrapHome &home, const QString &project, const QString &folder) {
    home.temp.write(".claude/projects/" + project + "/s.jsonl",
                    R"({"type":"user","cwd":")" + folder.toUtf8() + "\"}\n");
}

Worktree scanned(const tarnwick::WorktreeMonitor &monitor, const QString &path) {
    for (const Worktree &each : monitor.snapshot()->allTrees()) {
        if (each.path == path) {
            return each;
        }
    }
    ADD_FAILURE() << "no worktree " << path.toStdString();
    return {};
}

} // namespace

TEST_F(CleanUpTrap, WhatACrashLeftMovedAsideIsPutBackByTheNextLook) {
    look();
    const QString chosen = "code/app/.claude/worktrees/merged-ok";
    const TrapHome::Manifest before = home.manifest({});
    // The folders moved aside and their journal as they stand while git works, kept as a crash at that moment would
    // leave them.
    TrapWorktrees crashing(home.preferences, &home.clock, &home.log,
                           scriptedGit(home, crashCopy() + "exit 1", WorktreeGit::defaultRemovalTimeout));
    runTask(crashing.refresh(false, 0), std::chrono::minutes(2));
    runTask(crashing.remove({tree(chosen)}), std::chrono::minutes(2));
    ASSERT_EQ(tarnwick::platform::TreeRemoval::remove(home.path(chosen + "/node_modules"), home.path(chosen)), "");
    const QString stash = layBackTheCrash(home, home.path("code/app/.claude/worktrees"));

    look();
    EXPECT_FALSE(QFileInfo::exists(stash));
    EXPECT_EQ(journalEntries(), QStringList{});
    EXPECT_EQ(differences(before, withoutTheScriptedGit(home.manifest({}))), "");
    expectTheTrapsHeld();
}

// A logout's SIGKILL inside the deletion of a big stash, once git removed the worktree: the journal still says what
// the stash is, and the next look finishes deleting it.
TEST_F(CleanUpTrap, ACrashInsideAStashsDeletionIsFinishedByTheNextLook) {
    look();
    const QString chosen = "code/app/.claude/worktrees/merged-ok";
    const TrapHome::Manifest before = home.manifest({chosen});
    TrapWorktrees crashing(home.preferences, &home.clock, &home.log,
                           scriptedGit(home, crashCopy(), WorktreeGit::defaultRemovalTimeout));
    runTask(crashing.refresh(false, 0), std::chrono::minutes(2));
    runTask(crashing.remove({tree(chosen)}), std::chrono::minutes(2));
    EXPECT_FALSE(home.exists(chosen)) << crashing.kept().join('\n').toStdString();
    const QString stash = layBackTheCrash(home, home.path("code/app/.claude/worktrees"));
    // Part of what it held is gone already.
    ASSERT_EQ(tarnwick::platform::TreeRemoval::remove(stash + "/0/pkg/index.js", stash), "");
    EXPECT_FALSE(QFileInfo::exists(stash + "/moved")) << "its record is in the journal, not among what is deleted";

    runTask(home.worktreeMonitor().refresh(false, 0), std::chrono::minutes(2));
    EXPECT_FALSE(QFileInfo::exists(stash));
    EXPECT_EQ(journalEntries(), QStringList{});
    EXPECT_EQ(differences(before, withoutTheScriptedGit(home.manifest({chosen}))), "");
    expectTheTrapsHeld();
}

// Another tool's holding folder whose last worktree git removed is listed by no scan any more: the journal still
// leads the next look to the stash the crash left there.
TEST_F(CleanUpTrap, AStashInAnotherToolsHoldingFolderIsSettledOnceGitRemovedItsLastWorktree) {
    look();
    const QString repo = tarnwick::test::makeRepo(home.temp, "code/t3app");
    tarnwick::test::commitFile(repo, ".gitignore", "/node_modules/\n", "ignores");
    tarnwick::test::commitPackage(repo);
    const QString chosen = ".t3/worktrees/t3app/feature";
    const QString path = tarnwick::test::addWorktree(repo, "feature", home.path(chosen));
    home.temp.write(chosen + "/node_modules/pkg/index.js", QByteArray(4000, 'n'));
    sessionIn(home, "t3", path);
    TrapWorktrees crashing(home.preferences, &home.clock, &home.log,
                           scriptedGit(home, crashCopy(), WorktreeGit::defaultRemovalTimeout));
    runTask(crashing.refresh(false, 0), std::chrono::minutes(2));
    const Worktree feature = scanned(crashing, path);
    EXPECT_EQ(feature.state, Worktree::State::merged());
    EXPECT_EQ(feature.tool, QString("T3 Code"));
    const TrapHome::Manifest before = withoutTheScriptedGit(home.manifest({chosen}));
    runTask(crashing.remove({feature}), std::chrono::minutes(2));
    EXPECT_FALSE(home.exists(chosen)) << crashing.kept().join('\n').toStdString();
    const QString stash = layBackTheCrash(home, home.path(".t3/worktrees/t3app"));

    runTask(home.worktreeMonitor().refresh(false, 0), std::chrono::minutes(2));
    EXPECT_FALSE(QFileInfo::exists(stash));
    EXPECT_EQ(journalEntries(), QStringList{});
    EXPECT_EQ(differences(before, withoutTheScriptedGit(home.manifest({chosen}))), "");
    expectTheTrapsHeld();
}

// A repository whose last worktree was a detached one is listed by no scan once it is removed: its kept ref is still
// dropped once a branch holds the commit again, and the repository is then forgotten.
TEST_F(CleanUpTrap, KeptRefsOfARepositoryWithNoWorktreeLeftAreDropped) {
    look();
    const QString repo = tarnwick::test::makeRepo(home.temp, "code/lone");
    const QString chosen = "code/lone/.claude/worktrees/lone";
    tarnwick::test::gitOk(repo, {"worktree", "add", "-q", "--detach", home.path(chosen)});
    tarnwick::test::commitFile(home.path(chosen), "lone.txt", "only here\n", "lone work");
    const QString commit = tarnwick::test::gitOk(home.path(chosen), {"rev-parse", "HEAD"});
    sessionIn(home, "lone", repo);
    runTask(home.worktreeMonitor().refresh(false, 0), std::chrono::minutes(2));
    const Worktree lone = tree(chosen);
    EXPECT_EQ(lone.state, Worktree::State::unmerged());
    const TrapHome::Manifest before = home.manifest({chosen});
    runTask(home.worktreeMonitor().remove({lone}), std::chrono::minutes(2));
    EXPECT_FALSE(home.exists(chosen)) << home.worktreeMonitor().kept().join('\n').toStdString();
    EXPECT_EQ(tarnwick::test::gitOk(repo, {"rev-parse", "--verify", WorktreeRemover::keptRef(commit)}), commit);
    for (const auto &repository : home.worktreeMonitor().snapshot()->repositories) {
        EXPECT_NE(repository.root, repo) << "no worktree of it is left to list it";
    }
    EXPECT_TRUE(WorktreeRemover::keptRefRepositories().contains(repo));

    tarnwick::test::gitOk(repo, {"branch", "rescued", commit});
    runTask(home.worktreeMonitor().refresh(false, 0), std::chrono::minutes(2));
    EXPECT_TRUE(tarnwick::test::waitUntil(
        [&] {
            return gitFixture(repo, {"for-each-ref", "refs/tarnwick/kept/"}).stdoutData.isEmpty();
        },
        std::chrono::minutes(2)));
    EXPECT_TRUE(tarnwick::test::waitUntil([&] { return !WorktreeRemover::keptRefRepositories().contains(repo); },
                                          std::chrono::minutes(2)));
    EXPECT_EQ(differences(before, home.manifest({chosen})), "");
    expectTheTrapsHeld();
}

// git ended by a signal 30 ms in, long before its limit, with nothing of the worktree gone: no time-out is said.
TEST_F(CleanUpTrap, AGitEndedByASignalIsSaidAsItIsAndPutsBackWhatWasMoved) {
    look();
    const QString chosen = "code/app/.claude/worktrees/merged-ok";
    TrapWorktrees killed(home.preferences, &home.clock, &home.log,
                         scriptedGit(home, "sleep 0.03; kill -KILL $$", WorktreeGit::defaultRemovalTimeout));
    runTask(killed.refresh(false, 0), std::chrono::minutes(2));
    const TrapHome::Manifest before = home.manifest({});
    runTask(killed.remove({tree(chosen)}), std::chrono::minutes(2));
    EXPECT_EQ(differences(before, home.manifest({})), "");
    EXPECT_TRUE(home.exists(chosen + "/node_modules/pkg/index.js"));
    const QString kept = killed.kept().join('\n');
    EXPECT_TRUE(kept.contains("merged-ok: Git was stopped before it removed it.")) << kept.toStdString();
    EXPECT_FALSE(kept.contains("in time")) << kept.toStdString();
    EXPECT_EQ(journalEntries(), QStringList{});
    expectTheTrapsHeld();
}

// A patched package committed inside node_modules: the folder is no rebuildable one, and what of it holds the tracked
// file never steps aside (away, the file would read as deleted). When git then refuses, what was moved is back before
// the refusal is judged, and the refusal is said as git's own.
TEST_F(CleanUpTrap, AFolderHoldingATrackedFileStaysInPlaceAndARefusalIsGitsOwn) {
    look();
    const QString repo = tarnwick::test::makeRepo(home.temp, "code/patched");
    tarnwick::test::commitFile(repo, ".gitignore", "node_modules/\n.env\n", "ignores");
    tarnwick::test::commitFile(repo, "package.json", "{}\n", "a package");
    home.temp.write("code/patched/node_modules/patched/index.js", "patched\n");
    tarnwick::test::gitOk(repo, {"add", "-f", "node_modules/patched/index.js"});
    tarnwick::test::gitOk(repo, {"commit", "-q", "-m", "a patched package"});
    const QString chosen = "code/patched/.claude/worktrees/patched";
    tarnwick::test::addWorktree(repo, "patched");
    home.temp.write(chosen + "/node_modules/pkg/index.js", QByteArray(3000, 'p'));
    home.temp.write(chosen + "/.env", "SECRET=3\n");
    sessionIn(home, "patched", repo);
    TrapWorktrees refusing(
        home.preferences, &home.clock, &home.log,
        scriptedGit(home,
                    "find \"$tree\" -path \"$tree/.git\" -prune -o -type f -print | sort > \"$0.seen\"; "
                    "echo 'fatal: busy'; exit 1",
                    WorktreeGit::defaultRemovalTimeout));
    runTask(refusing.refresh(false, 0), std::chrono::minutes(2));
    const Worktree patched = scanned(refusing, home.path(chosen));
    EXPECT_EQ(patched.state, Worktree::State::holdsIgnored());
    EXPECT_EQ(patched.ignored, (QStringList{".env", "node_modules/pkg"}));
    const TrapHome::Manifest before = withoutTheScriptedGit(home.manifest({}));
    runTask(refusing.remove({patched}), std::chrono::minutes(2));
    // git met the tracked file in its place, and none of what the user agreed to lose.
    const QString seen = QString::fromUtf8(home.temp.read("bin/git.seen")).replace(home.path(chosen), "");
    EXPECT_EQ(seen.toStdString(), "/.gitignore\n/README\n/node_modules/patched/index.js\n/package.json\n");
    EXPECT_EQ(differences(before, withoutTheScriptedGit(home.manifest({}))), "");
    const QString kept = refusing.kept().join('\n');
    EXPECT_TRUE(kept.contains("fatal: busy")) << kept.toStdString();
    EXPECT_FALSE(kept.contains("already gone")) << kept.toStdString();
    EXPECT_EQ(journalEntries(), QStringList{});
    expectTheTrapsHeld();
}

// The ignored files the user agreed to lose step aside with the rebuildable folders before git runs, so that git's
// part under its limit stays small; they come back when git refuses, and go with the stash once git removed it.
TEST_F(CleanUpTrap, TheIgnoredFilesTheUserAgreedToLoseStepAsideBeforeGit) {
    look();
    const QString chosen = "code/app/.claude/worktrees/ignored";
    const Worktree ignored = tree(chosen);
    EXPECT_EQ(ignored.state, Worktree::State::holdsIgnored());
    EXPECT_EQ(ignored.ignored, (QStringList{".env", "notes"}));
    const TrapHome::Manifest before = home.manifest({chosen});
    struct Case {
        const char *name;
        QByteArray after; // what the scripted git does once it has looked
        bool removed;
    };
    const Case cases[] = {
        {"git refuses", "echo 'fatal: busy'; exit 1", false},
        {"git removes it", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // What git finds in the worktree when it is asked to remove it.
        TrapWorktrees scripted(
            home.preferences, &home.clock, &home.log,
            scriptedGit(home, "find \"$tree\" -path \"$tree/.git\" -prune -o -print | sort > \"$0.seen\"; " + c.after,
                        WorktreeGit::defaultRemovalTimeout));
        runTask(scripted.remove({ignored}), std::chrono::minutes(2));
        QFile seenByGit(home.path("bin/git.seen"));
        ASSERT_TRUE(seenByGit.open(QIODevice::ReadOnly));
        const QString seen = QString::fromUtf8(seenByGit.readAll()).replace(home.path(chosen), "");
        EXPECT_EQ(seen.toStdString(), "\n/.gitignore\n/README\n/package.json\n");
        EXPECT_EQ(home.exists(chosen), !c.removed) << scripted.kept().join('\n').toStdString();
        if (!c.removed) {
            EXPECT_TRUE(scripted.kept().join('\n').contains("fatal: busy"));
            EXPECT_EQ(home.temp.read(chosen + "/.env"), "SECRET=1\n");
            EXPECT_EQ(home.temp.read(chosen + "/notes/todo.md"), "- the user's notes\n");
        }
        EXPECT_EQ(journalEntries(), QStringList{});
        EXPECT_EQ(differences(before, withoutTheScriptedGit(home.manifest({chosen}))), "");
    }
    EXPECT_TRUE(home.exists("code/app/.gitignore"));
    expectTheTrapsHeld();
}

TEST_F(CleanUpTrap, AWorktreeGitStoppedRemovingIsFinishedByGitNeverTheTrash) {
    look();
    const QString half = TrapHome::partlyRemovedWorktree();
    const Worktree stopped = tree(half);
    EXPECT_EQ(WorktreesPageModel::label(stopped.state), "Partly removed");
    EXPECT_EQ(WorktreesPageModel::row(stopped, {}, home.clock.now())["action"].toString(), "finish");
    EXPECT_EQ(WorktreesPageModel::finishQuestion(stopped, {}).title, "Let git finish removing \u201Chalf-gone\u201D?");

    const TrapHome::Manifest before = home.manifest({half});
    runTask(home.worktreeMonitor().remove({stopped}), std::chrono::minutes(2));
    EXPECT_FALSE(home.exists(half)) << home.worktreeMonitor().kept().join('\n').toStdString();
    EXPECT_FALSE(home.exists("code/app/.git/worktrees/half-gone")) << "git's record goes with it";
    EXPECT_FALSE(QDir(home.path(".local/share/Trash/files")).exists("half-gone")) << "never the Trash";
    EXPECT_EQ(home.manifest({half}), before);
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
