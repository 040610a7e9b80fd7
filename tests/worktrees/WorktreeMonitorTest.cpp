/*
 * Runs WorktreeMonitor against real git repositories in a temporary home, with a hand-moved clock,
 * an in-memory log and preferences of its own. Each scan starts from session logs under .claude,
 * whose cwd entries lead to the repositories. A test shapes the disk first, sets file dates last,
 * then drives refresh, remove or setSharing as coroutines through runTask. What happened is read
 * back from the snapshot, the kept reasons, the log lines, the stored preferences and the disk
 * itself.
 */
#include "worktrees/WorktreeMonitor.h"
#include "worktrees/WorktreeRemover.h"

#include "disk/DiskAccess.h"
#include "disk/DiskAutoClean.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include "RunTask.h"
#include "TempHome.h"
#include "WorktreeRepos.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <fcntl.h>
#include <future>
#include <stdexcept>
#include <sys/stat.h>

using namespace std::chrono_literals;
using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::DiskAutoClean;
using tarnwick::Worktree;
using tarnwick::WorktreeGit;
using tarnwick::WorktreeMonitor;
using tarnwick::WorktreeRemover;
using tarnwick::WorktreeSnapshot;
using tarnwick::platform::ManualClock;
using tarnwick::platform::Preferences;
using tarnwick::test::addWorktree;
using tarnwick::test::gitOk;
using tarnwick::test::makeRepo;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;
using tarnwick::test::writeFile;
using State = Worktree::State;
using Target = DiskAutoClean::Target;

namespace {

// Sets access and modification time alike. utimensat wants whole seconds plus nanoseconds, so 1500
// ms becomes 1 s and 500,000,000 ns. A failing ASSERT here leaves only this helper: the test is
// marked failed but runs on.
void setModified(const QString &path, const QDateTime &date) {
    const qint64 ms = date.toMSecsSinceEpoch();
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1'000'000}, {ms / 1000, (ms % 1000) * 1'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Makes every date the check reads of the worktree `age` old.
void age(const QString &tree, const QString &repo, const QDateTime &when) {
    // Git keeps a linked worktree's index and HEAD in the main repository, in a folder normally
    // named after the last part of the worktree's path: a tree ending in /old has
    // .git/worktrees/old. The path must not end in a slash, or that name comes out empty.
    const QString admin = repo + "/.git/worktrees/" + tree.section('/', -1);
    setModified(admin + "/index", when);
    setModified(admin + "/HEAD", when);
    // Adding or removing an entry directly in the tree renews this folder's date, so a test has to
    // finish such writes before it calls age.
    setModified(tree, when);
}

// Member order matters: home comes first because the preferences file and the repository live
// inside it, and it is destroyed last. Monitors hold pointers to clock and log, so they have to be
// gone before the fixture is; the tests keep them as locals.
struct MonitorFixture : ::testing::Test {
    TempHome home;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    // A null file pointer: the log has no DebugLogFile behind it, and the tests read its entries
    // from the object.
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    Preferences defaults{home.file("prefs.plist")};
    QString repo = makeRepo(home, "repo");

    MonitorFixture() {
        // One session line whose cwd is the repository. It ties the .claude folder to the
        // repository, so a scan has something to find.
        const QString path = home.write(".claude/projects/p/s.jsonl",
                                        R"({"type":"user","cwd":")" + repo.toUtf8() + "\"}\n");
        // Writing the file stamped it with the system's time; this moves it to two hours before
        // the manual clock.
        setModified(path, clock.now().addSecs(-7200));
    }

    // Passing std::nullopt builds a monitor that has no git. The isBlocked set here answers no for
    // every folder, so a test that needs another answer fills in its own Options instead of
    // calling this.
    std::unique_ptr<WorktreeMonitor> monitor(std::optional<WorktreeGit> git = WorktreeGit::find()) {
        WorktreeMonitor::Options options;
        options.home = home.path();
        options.clock = &clock;
        options.log = &log;
        options.isBlocked = [](const QString &) { return false; };
        return std::make_unique<WorktreeMonitor>(home.file(".claude"), std::move(git), defaults, options);
    }

    // Keeps only the message texts, in log order, so a test can compare the whole list and thereby
    // also prove that nothing else was logged.
    QStringList lines() const {
        QStringList all;
        for (const auto &entry : log.entries()) {
            all.append(entry.message);
        }
        return all;
    }

    // Has to run before the refresh that should clean. The number is stored as given; which values
    // count is decided on reading, as the test with a stored 10 shows.
    void autoClean(int days) {
        defaults.setValue(DiskAutoClean::enabledKey(Target::worktrees), true);
        defaults.setValue(DiskAutoClean::daysKey(Target::worktrees), days);
    }
};

// Builds a worktree by hand, as a scan might have reported it. The state is only a claim: remove
// checks the disk again, so a dirty tree passed as merged is still kept. Sizes stay unset unless
// the test fills them in.
Worktree withPath(const QString &path, const QString &repo, State state) {
    Worktree tree;
    tree.path = path;
    tree.repository = repo;
    tree.state = std::move(state);
    return tree;
}

} // namespace

// The limit is inclusive: 14 days are 1,209,600 seconds, and a tree last used exactly that long
// ago is stale, while one second less is not. A tree that names a tool, or has no last use, is not
// stale whatever the limit.
TEST(WorktreeMonitorStaleness, CountsWholeDaysOfClaudeCodesOwnWorktrees) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    Worktree tree;
    tree.lastUsed = now.addSecs(-14 * 86400);
    EXPECT_TRUE(WorktreeMonitor::isStale(tree, 14, now));
    tree.lastUsed = now.addSecs(-14 * 86400 + 1);
    EXPECT_FALSE(WorktreeMonitor::isStale(tree, 14, now));
    tree.tool = "Paseo";
    tree.lastUsed = now.addSecs(-100 * 86400);
    EXPECT_FALSE(WorktreeMonitor::isStale(tree, 14, now)) << "another tool's worktree is its own business";
    tree.tool.reset();
    tree.lastUsed.reset();
    EXPECT_FALSE(WorktreeMonitor::isStale(tree, 14, now));
}

// With a limit of 600 seconds a snapshot 10 seconds old is kept, so scannedAt stays put. A limit
// of 0 forces a new scan. The manual clock stands still during a scan, which is why scannedAt can
// be compared exactly with now().
TEST_F(MonitorFixture, ScansOnlyWhenTheSnapshotIsOlderThanMaxAge) {
    addWorktree(repo, "w");
    auto worktrees = monitor();
    runTask(worktrees->refresh(false, 600), 60s);
    ASSERT_TRUE(worktrees->snapshot().has_value());
    const QDateTime first = worktrees->snapshot()->scannedAt;
    EXPECT_EQ(worktrees->snapshot()->allTrees().size(), 1u);
    EXPECT_FALSE(worktrees->isRefreshing());
    clock.advance(10s);
    runTask(worktrees->refresh(false, 600), 60s);
    EXPECT_EQ(worktrees->snapshot()->scannedAt, first);
    runTask(worktrees->refresh(false, 0), 60s);
    EXPECT_EQ(worktrees->snapshot()->scannedAt, clock.now());
}

// A refresh drops the kept refs of the repositories it scanned whose commits a branch holds again.
TEST_F(MonitorFixture, ARefreshDropsAKeptRefABranchHoldsAgain) {
    addWorktree(repo, "w");
    const QString head = gitOk(repo, {"rev-parse", "HEAD"});
    const QString kept = WorktreeRemover::keptRef(head);
    // The kept ref points at HEAD, which the checked-out branch already holds, so the ref
    // qualifies for dropping from the start.
    gitOk(repo, {"update-ref", kept, head});
    auto worktrees = monitor();
    runTask(worktrees->refresh(false, 0), 60s);
    // Polled rather than checked once, since the drop and its log line may come after the refresh
    // task has finished. for-each-ref prints nothing once the ref is gone.
    EXPECT_TRUE(waitUntil([&] { return gitOk(repo, {"for-each-ref", "--format=%(refname)", kept}).isEmpty(); }, 60s));
    const QString dropped = QStringLiteral("Worktrees: dropped 1 kept refs whose commits a branch or tag holds again");
    EXPECT_TRUE(waitUntil([&] { return lines().contains(dropped); }, 60s));
}

TEST_F(MonitorFixture, ARefreshDuringARemovalReturnsAtOnce) {
    const QString tree = addWorktree(repo, "w");
    auto worktrees = monitor();
    // A QCoro task starts running when called, before anyone awaits it. The batch is therefore
    // registered in removing() by the next line, though nothing has driven it to its end yet.
    QCoro::Task<WorktreeMonitor::Outcome> removal = worktrees->remove({withPath(tree, repo, State::merged())});
    ASSERT_FALSE(worktrees->removing().isEmpty());
    // A limit of 0 would normally force a scan, so a task that is ready at once shows the refresh
    // was turned away and not merely satisfied by a recent snapshot.
    QCoro::Task<> refresh = worktrees->refresh(false, 0);
    EXPECT_TRUE(refresh.isReady());
    EXPECT_FALSE(worktrees->isRefreshing());
    QCoro::Task<WorktreeMonitor::Outcome> second = worktrees->remove({withPath(tree, repo, State::merged())});
    ASSERT_TRUE(second.isReady());
    EXPECT_EQ(runTask(std::move(second)), WorktreeMonitor::Outcome{}) << "one batch at a time";
    EXPECT_EQ(runTask(std::move(removal), 60s).removed, 1);
}

// The tree is 15 days old against a limit of 14, so the refresh removes it itself, without a call
// to remove, and then stores a record of the run.
TEST_F(MonitorFixture, AutoCleanRemovesAMergedWorktreeUnusedForTheDays) {
    const QString tree = addWorktree(repo, "old");
    age(tree, repo, clock.now().addSecs(-15 * 86400));
    autoClean(14);
    auto worktrees = monitor();
    runTask(worktrees->refresh(true, 0), 60s);
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(lines(), (QStringList{"Worktrees: removing 1 merged and unused for 14 days",
                                     "Worktrees: removed old from repo"}));
    const std::optional<DiskAutoClean::Record> record = DiskAutoClean::lastRun(Target::worktrees, defaults);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->count, 1);
    // Compared in whole seconds, so a difference in milliseconds between the stored date and the
    // clock does not matter.
    EXPECT_EQ(record->date.toSecsSinceEpoch(), clock.now().toSecsSinceEpoch());
    EXPECT_EQ(defaults.value(DiskAutoClean::lastKey(Target::worktrees)).toList().size(), 3);
    EXPECT_FALSE(worktrees->isRefreshing());
}

// The sibling's node_modules is a link into the old tree, so removing that tree would leave the
// sibling without its dependencies. The sibling is not aged and is no candidate itself. With
// nothing removed, the last-run key must stay unset.
TEST_F(MonitorFixture, AutoCleanWritesNoRecordWhenEveryCandidateIsKept) {
    tarnwick::test::commitPackage(repo);
    const QString tree = addWorktree(repo, "old");
    const QString sibling = addWorktree(repo, "user");
    writeFile(tree + "/node_modules/p/index.js", "x");
    ASSERT_TRUE(QFile::link(tree + "/node_modules", sibling + "/node_modules"));
    // Comes after the writes above: creating node_modules renewed the tree's date, and the tree
    // would otherwise look recently used.
    age(tree, repo, clock.now().addSecs(-15 * 86400));
    autoClean(14);
    auto worktrees = monitor();
    runTask(worktrees->refresh(true, 0), 60s);
    EXPECT_TRUE(QFileInfo::exists(tree));
    EXPECT_EQ(worktrees->kept(), QStringList{"old: user uses its installed dependencies."});
    EXPECT_TRUE(lines().contains("Worktrees: kept old: user uses its installed dependencies."));
    EXPECT_FALSE(defaults.value(DiskAutoClean::lastKey(Target::worktrees)).isValid());
}

// A tree 15 days old tells the two limits apart: at 10 days it would be removed, at 30 it stays.
// The empty log shows that no removal was even announced.
TEST_F(MonitorFixture, AStoredTenActsAsThirty) {
    const QString tree = addWorktree(repo, "old");
    age(tree, repo, clock.now().addSecs(-15 * 86400));
    autoClean(10);
    auto worktrees = monitor();
    runTask(worktrees->refresh(true, 0), 60s);
    EXPECT_TRUE(QFileInfo::exists(tree));
    EXPECT_TRUE(lines().isEmpty());
    ASSERT_TRUE(worktrees->snapshot().has_value());
    EXPECT_TRUE(worktrees->snapshot()->allTrees().front().bytes.has_value()) << "measured as usual";
}

// One batch with three endings: a tree with an untracked file is kept, an orphaned folder goes to
// the trash, and a clean merged tree is removed.
TEST_F(MonitorFixture, ABatchPublishesProgressAndCountsTrashedApart) {
    // The desktop trash on Linux lies in .local/share/Trash by default, so its parent folder is
    // made beforehand for the orphan.
    home.mkdir(".local/share");
    const QString dirty = addWorktree(repo, "a-dirty");
    writeFile(dirty + "/new.txt", "work");
    const QString orphan = home.mkdir("repo/.claude/worktrees/b-orphan");
    const QString clean = addWorktree(repo, "c-clean");
    auto worktrees = monitor();
    std::vector<std::optional<std::pair<int, int>>> seen;
    // Records the progress at each change signal, including the empty value published when no
    // batch is running.
    QObject::connect(worktrees.get(), &WorktreeMonitor::changed, [&] { seen.push_back(worktrees->progress()); });
    Worktree trashed = withPath(orphan, repo, State::orphaned());
    trashed.bytes = 100;
    Worktree removed = withPath(clean, repo, State::merged());
    removed.bytes = 40;
    const WorktreeMonitor::Outcome outcome =
        runTask(worktrees->remove({withPath(dirty, repo, State::merged()), trashed, removed}), 60s);
    // The sizes are those set by hand above, not measured: 40 bytes in 1 removed tree, then 100
    // bytes in 1 trashed one. The kept tree adds to neither pair.
    EXPECT_EQ(outcome, (WorktreeMonitor::Outcome{40, 1, 100, 1}));
    EXPECT_EQ(worktrees->kept(),
              QStringList{"a-dirty: It changed since it was checked: it is in use or has unsaved work."});
    EXPECT_EQ(worktrees->lastProblems(), worktrees->kept());
    // Searches from the back to skip the empty values sent after the batch ended. The last real
    // value is 3 of 3, so a kept tree counts as progress too.
    const auto last = std::find_if(seen.rbegin(), seen.rend(), [](const auto &each) { return each.has_value(); });
    ASSERT_NE(last, seen.rend());
    EXPECT_EQ(**last, std::make_pair(3, 3));
    EXPECT_FALSE(worktrees->progress().has_value());
    EXPECT_TRUE(worktrees->removing().isEmpty());
    EXPECT_EQ(lines(), (QStringList{"Worktrees: kept a-dirty: It changed since it was checked: it is in use or has "
                                    "unsaved work.",
                                    "Worktrees: removed b-orphan from repo", "Worktrees: removed c-clean from repo"}));
    ASSERT_TRUE(worktrees->snapshot().has_value()) << "the batch rescans at its end";
    EXPECT_EQ(worktrees->snapshot()->allTrees().size(), 1u);
}

// A measured size is cached together with the tree's last use, and only a changed last use makes
// the next scan measure again.
TEST_F(MonitorFixture, SizesAreReusedUntilTheLastUseChanges) {
    const QString tree = addWorktree(repo, "w");
    const QDateTime used = clock.now().addSecs(-3 * 86400);
    age(tree, repo, used);
    auto worktrees = monitor();
    runTask(worktrees->refresh(false, 0), 60s);
    const qint64 before = worktrees->snapshot()->allTrees().front().bytes.value_or(-1);
    ASSERT_GE(before, 0);

    writeFile(tree + "/sub/big.bin", QByteArray(256 * 1024, 'x'));
    // Creating sub renewed the tree's date. Putting the old date back hides the 262,144 new bytes
    // from the cache check.
    setModified(tree, used);
    runTask(worktrees->refresh(false, 0), 60s);
    EXPECT_EQ(worktrees->snapshot()->allTrees().front().bytes, before) << "same last use: the cached size";

    // The last use moves from three days ago to one day ago, so the cached size no longer applies
    // and the larger one is found.
    setModified(tree, clock.now().addSecs(-86400));
    runTask(worktrees->refresh(false, 0), 60s);
    EXPECT_GT(worktrees->snapshot()->allTrees().front().bytes.value_or(0), before);
}

// Without git the batch ends with an empty Outcome, and the folder stays even though it is passed
// as merged.
TEST_F(MonitorFixture, WithoutGitNothingIsRemoved) {
    const QString tree = addWorktree(repo, "w");
    auto worktrees = monitor(std::nullopt);
    EXPECT_EQ(runTask(worktrees->remove({withPath(tree, repo, State::merged())})), WorktreeMonitor::Outcome{});
    EXPECT_TRUE(QFileInfo::exists(tree));
}

TEST_F(MonitorFixture, SharingTwiceForOneRepositoryRunsOnce) {
    QDir().mkpath(repo + "/node_modules");
    addWorktree(repo, "w");
    auto worktrees = monitor();
    runTask(worktrees->refresh(false, 600), 60s);
    ASSERT_TRUE(worktrees->snapshot().has_value());
    // A copy, because the snapshot it comes from is replaced by later work while this value is
    // still passed to setSharing.
    const WorktreeSnapshot::Repository repository = worktrees->snapshot()->repositories.front();
    ASSERT_EQ(repository.shareable, QStringList{"node_modules"});
    QCoro::Task<> first = worktrees->setSharing(true, repository);
    EXPECT_TRUE(worktrees->sharing().contains(repo));
    // Asks for the opposite while the first call is busy with the same repository. The request is
    // dropped, not queued: sharing is still on at the end and only one line is logged.
    QCoro::Task<> second = worktrees->setSharing(false, repository);
    EXPECT_TRUE(second.isReady());
    runTask(std::move(first), 60s);
    EXPECT_TRUE(worktrees->sharing().isEmpty());
    EXPECT_EQ(worktrees->snapshot()->repositories.front().shared, QStringList{"node_modules"});
    EXPECT_EQ(lines(), QStringList{"Worktrees: sharing dependency folders in repo"});

    // Broken settings must not be overwritten. The call still finishes normally and reports the
    // reason both in the log and in kept().
    tarnwick::test::writeFile(repo + "/.claude/settings.local.json", "not json");
    runTask(worktrees->setSharing(false, repository), 60s);
    EXPECT_EQ(lines().last(), "Worktrees: stopped sharing dependency folders in repo: This repository's "
                              ".claude/settings.local.json is not valid JSON, so it was left alone.");
    EXPECT_EQ(worktrees->kept().size(), 1);
}

// The reverse of a refresh during a removal: a batch may run while a scan is under way. The scan
// has already seen the tree by then, so its result must be corrected before it is published.
TEST_F(MonitorFixture, ARemovalEndingDuringAScanIsNotRepublished) {
    const QString tree = addWorktree(repo, "gone");
    defaults.setValue(tarnwick::DiskAccess::allowedPreferenceKey(), true);
    const QString documents = home.mkdir("Documents/notes");
    const QString log2 = home.write(".claude/projects/q/s.jsonl", R"({"type":"user","cwd":")" + documents.toUtf8() + "\"}\n");
    setModified(log2, clock.now().addSecs(-7200));
    // The scan waits at its protected-folder question, after it has checked the worktrees, until let go.
    std::promise<void> letGo;
    // Shared, because the callback holds its own copy and may be asked more than once; a plain
    // std::future can be neither copied nor waited on after its value is taken.
    std::shared_future<void> released = letGo.get_future().share();
    std::atomic<bool> waiting{false};
    WorktreeMonitor::Options options;
    options.home = home.path();
    options.clock = &clock;
    options.log = &log;
    options.isBlocked = [released, &waiting](const QString &) {
        // Set before the wait, otherwise the test would never learn that the scan has reached this
        // point. It is atomic because the scan's worker writes it while the test's thread reads
        // it.
        waiting = true;
        released.wait();
        return false;
    };
    WorktreeMonitor worktrees(home.file(".claude"), WorktreeGit::find(), defaults, options);
    QCoro::Task<> scan = worktrees.refresh(false, 0);
    ASSERT_TRUE(tarnwick::test::waitUntil([&] { return waiting.load(); }, 60s));
    const WorktreeMonitor::Outcome outcome = runTask(worktrees.remove({withPath(tree, repo, State::merged())}), 60s);
    EXPECT_EQ(outcome.removed, 1);
    // Released only after the removal has finished, so the scan resumes with an answer that is
    // certainly out of date.
    letGo.set_value();
    runTask(std::move(scan), 60s);
    ASSERT_TRUE(worktrees.snapshot().has_value());
    EXPECT_TRUE(worktrees.snapshot()->allTrees().empty()) << "the removed worktree does not come back";
}

TEST_F(MonitorFixture, ABatchRemovesExactlyWhatItWasGiven) {
    const QString tree = addWorktree(repo, "done");
    const QString away = addWorktree(repo, "on-a-disk");
    // Its disk is unplugged for now: the folder is gone, git's record of it is not.
    ASSERT_TRUE(QDir().rename(away, home.file("unplugged")));
    auto worktrees = monitor();
    EXPECT_EQ(runTask(worktrees->remove({withPath(tree, repo, State::merged())}), 60s).removed, 1);
    EXPECT_FALSE(QFileInfo::exists(repo + "/.git/worktrees/done"));
    EXPECT_TRUE(QFileInfo::exists(repo + "/.git/worktrees/on-a-disk")) << "nothing else is pruned";
}

TEST_F(MonitorFixture, AutoCleanLeavesWhatGitIgnoresInAWorktree) {
    // The ignore rules are committed before the worktree is added, so its checkout contains them
    // too.
    tarnwick::test::commitFile(repo, ".gitignore", ".env\nnode_modules/\n", "ignores");
    tarnwick::test::commitPackage(repo);
    const QString tree = addWorktree(repo, "old");
    writeFile(tree + "/.env", "SECRET=1\n");
    writeFile(tree + "/node_modules/pkg/index.js", "x");
    age(tree, repo, clock.now().addSecs(-15 * 86400));
    autoClean(14);
    auto worktrees = monitor();
    runTask(worktrees->refresh(true, 0), 60s);
    EXPECT_TRUE(QFileInfo::exists(tree + "/.env"));
    ASSERT_TRUE(worktrees->snapshot().has_value());
    EXPECT_TRUE(worktrees->snapshot()->mergedTrees().empty());
    ASSERT_EQ(worktrees->snapshot()->allTrees().size(), 1u);
    // Old enough at 15 days, yet not offered as merged: the ignored .env would be lost with the
    // tree. node_modules is ignored as well but is not listed as a reason to hold it.
    EXPECT_EQ(worktrees->snapshot()->allTrees().front().state, State::holdsIgnored());
    EXPECT_EQ(worktrees->snapshot()->allTrees().front().ignored, QStringList{".env"});
    EXPECT_TRUE(lines().isEmpty());
}

// Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero has no end. A
// scan that simply read either settings file would hang or grow without limit, so both must count
// as no settings.
TEST_F(MonitorFixture, SettingsThatAreNoFilesNeitherHoldNorStopAScan) {
    addWorktree(repo, "w");
    QDir().mkpath(repo + "/.claude");
    ASSERT_EQ(::mkfifo(QFile::encodeName(repo + "/.claude/settings.json").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", repo + "/.claude/settings.local.json"));
    auto worktrees = monitor();
    runTask(worktrees->refresh(false, 0), 60s);
    EXPECT_FALSE(worktrees->isRefreshing());
    ASSERT_TRUE(worktrees->snapshot().has_value());
    ASSERT_EQ(worktrees->snapshot()->repositories.size(), 1u);
    EXPECT_TRUE(worktrees->snapshot()->repositories.front().shared.isEmpty());
}

// An exception on the worker must not reach the awaiting caller, and the refreshing flag must be
// cleared all the same.
TEST_F(MonitorFixture, AWorkerThatThrowsEndsTheBusyState) {
    addWorktree(repo, "w");
    defaults.setValue(tarnwick::DiskAccess::allowedPreferenceKey(), true);
    const QString documents = home.mkdir("Documents/notes");
    const QString other =
        home.write(".claude/projects/q/s.jsonl", R"({"type":"user","cwd":")" + documents.toUtf8() + "\"}\n");
    setModified(other, clock.now().addSecs(-7200));
    WorktreeMonitor::Options options;
    options.home = home.path();
    options.clock = &clock;
    options.log = &log;
    // The scan's protected-folder question, asked on the worker, fails.
    options.isBlocked = [](const QString &) -> bool { throw std::runtime_error("no answer"); };
    WorktreeMonitor worktrees(home.file(".claude"), WorktreeGit::find(), defaults, options);
    EXPECT_NO_THROW(runTask(worktrees.refresh(false, 0), 60s));
    EXPECT_FALSE(worktrees.isRefreshing()) << "the next refresh can run";
}

// The repository's settings file links to the user's own, so writing through it would change
// settings for everything. The request is refused with a reason, and the target must keep its
// exact bytes.
TEST_F(MonitorFixture, SharingThroughALinkedSettingsFileIsKeptWithItsReason) {
    QDir().mkpath(repo + "/node_modules");
    addWorktree(repo, "w");
    const QString user = home.write(".claude/settings.json", R"({"theme":"dark"})");
    QDir().mkpath(repo + "/.claude");
    ASSERT_TRUE(QFile::link(user, repo + "/.claude/settings.local.json"));
    auto worktrees = monitor();
    runTask(worktrees->refresh(false, 0), 60s);
    ASSERT_TRUE(worktrees->snapshot().has_value());
    runTask(worktrees->setSharing(true, worktrees->snapshot()->repositories.front()), 60s);
    EXPECT_EQ(
        worktrees->kept(),
        QStringList{"repo: This repository's .claude/settings.local.json is a symbolic link, so it was left alone."});
    QFile file(user);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), R"({"theme":"dark"})");
    EXPECT_TRUE(worktrees->sharing().isEmpty());
}
