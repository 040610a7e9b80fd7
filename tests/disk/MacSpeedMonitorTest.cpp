#include "disk/MacSpeedMonitor.h"

#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include "QtPrinters.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <functional>
#include <memory>
#include <ostream>
#include <unistd.h>

using tarnwick::BackupGuard;
using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::MacSpeedMonitor;
using tarnwick::SpotlightGuard;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using namespace std::chrono_literals;

namespace {

// Waits for a condition the monitor's own work makes true; the limit only ends a test that hangs.
bool waitFor(const std::function<bool()> &done) {
    const QDeadlineTimer limit(20s);
    while (!done()) {
        if (limit.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// A home with Claude Code session logs, a process table with the indexer's miner, and a tracker3 stand-in that
// answers from files: ANSWERS/<folder name> is printed, ANSWERS/<folder name>.fail makes the run fail, else it
// prints "Results:\n  3". Every run appends "<folder name> <whether TAGCHECK existed>" to RUNS.
class MonitorFixture : public testing::Test {
protected:
    MonitorFixture() {
        temp.mkdir(".claude/projects");
        temp.mkdir("answers");
        writeTracker(temp.file("Code/a/node_modules/CACHEDIR.TAG"));
        const QString process = temp.mkdir("proc/42");
        ::symlink("/usr/libexec/tracker-miner-fs-3", QFile::encodeName(process + "/exe").constData());
        temp.write("proc/42/stat", "42 (tracker-miner-f) S 1 1 1 0 -1 0 0 0 0 0 10 5 0 0 20 0 4 0 100\n");
    }

    void writeTracker(const QString &tagCheck) {
        const QByteArray script = "#!/bin/sh\n"
                                  "url=$(printf '%s' \"$5\" | sed -n 's/.*STRSTARTS(?url, \"\\([^\"]*\\)\").*/\\1/p')\n"
                                  "name=$(basename \"$url\")\n"
                                  "tagged=no\n"
                                  "[ -f '" +
                                  QFile::encodeName(tagCheck) +
                                  "' ] && tagged=yes\n"
                                  "echo \"$name $tagged\" >> '" +
                                  QFile::encodeName(temp.file("runs")) +
                                  "'\n"
                                  "answers='" +
                                  QFile::encodeName(temp.file("answers")) +
                                  "'\n"
                                  "[ -e \"$answers/$name.fail\" ] && exit 1\n"
                                  "if [ -f \"$answers/$name\" ]; then cat \"$answers/$name\"; "
                                  "else printf 'Results:\\n  3\\n'; fi\n";
        tracker = temp.write("bin/tracker3", script, 0755);
    }

    // A repository (with a ".git" folder and a node_modules) that a session ran in.
    QString repository(const QString &relative) {
        const QString path = temp.mkdir(relative);
        temp.mkdir(relative + "/.git");
        temp.mkdir(relative + "/node_modules");
        temp.write(relative + "/node_modules/pkg/index.js", QByteArray(5000, 'x'));
        const QString project = QString(relative).replace('/', '-');
        temp.write(".claude/projects/" + project + "/s.jsonl", "{\"cwd\":\"" + path.toUtf8() + "\"}\n");
        return path;
    }

    MacSpeedMonitor &monitor() {
        if (!monitor_) {
            MacSpeedMonitor::Options options;
            options.home = temp.path();
            options.clock = &clock;
            options.log = &log;
            options.tracker = tracker;
            options.procRoot = temp.file("proc");
            options.cpuIntervalMs = 0;
            options.walkPoll = 5ms;
            monitor_ = std::make_unique<MacSpeedMonitor>(temp.file(".claude"), preferences, options);
        }
        return *monitor_;
    }

    QStringList runs() const {
        return QString::fromUtf8(temp.exists("runs") ? temp.read("runs") : QByteArray())
            .split('\n', Qt::SkipEmptyParts);
    }

    const BackupGuard::Folder *backup(const QString &relative) {
        if (!monitor().backups()) {
            return nullptr;
        }
        for (const auto &folder : *monitor().backups()) {
            if (folder.path == temp.file(relative)) {
                return &folder;
            }
        }
        return nullptr;
    }

    QString lastLine() const { return log.entries().isEmpty() ? QString() : log.entries().last().message; }

    TempHome temp;
    tarnwick::platform::Preferences preferences{temp.file("config/preferences.json")};
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    tarnwick::platform::ManualClock clock;
    QString tracker;
    std::unique_ptr<MacSpeedMonitor> monitor_;
};

TEST_F(MonitorFixture, ListsTheProjectsInsideSyncedFoldersOnly) {
    temp.write(".config/syncthing/config.xml", "<configuration><folder id=\"a\" path=\"~/Sync\"/></configuration>");
    repository("Code/outside");
    repository("Sync/inside");
    const QString worktree = temp.mkdir("Sync/inside/.claude/worktrees/fix-1");
    temp.write(".claude/projects/worktree/s.jsonl", "{\"cwd\":\"" + worktree.toUtf8() + "\"}\n");

    runTask(monitor().refresh(0));
    ASSERT_TRUE(monitor().icloud());
    EXPECT_EQ(*monitor().icloud(),
              (QList<tarnwick::SyncedFolders::Repository>{{temp.file("Sync/inside"), "Syncthing", 1}}));
}

TEST_F(MonitorFixture, RefreshesByAgeAndOneAtATime) {
    repository("Code/a");
    repository("Code/b");
    EXPECT_FALSE(monitor().spotlight());
    EXPECT_TRUE(monitor().timeMachineSetUp());

    QCoro::Task<> first = monitor().refresh(0);
    EXPECT_TRUE(monitor().isRefreshing());
    runTask(monitor().refresh(0), 1s); // returns at once, without waiting for the first
    EXPECT_TRUE(monitor().isRefreshing());
    runTask(std::move(first));
    EXPECT_FALSE(monitor().isRefreshing());
    ASSERT_TRUE(monitor().lookedAt());
    EXPECT_EQ(runs(), (QStringList{"Code no", ".claude no"}));

    ASSERT_TRUE(monitor().spotlight());
    const auto &groups = *monitor().spotlight();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].title, QStringLiteral("~/Code"));
    EXPECT_EQ(groups[0].detail, QStringLiteral("2 repos your sessions ran in"));
    EXPECT_EQ(groups[1].title, QStringLiteral("Claude Code"));
    EXPECT_EQ(monitor().indexedTotal(), 6);
    EXPECT_TRUE(monitor().spotlightAvailable());
    EXPECT_EQ(monitor().spotlightCPU(), 0.0);
    EXPECT_TRUE(monitor().icloud() && monitor().icloud()->isEmpty());

    ASSERT_TRUE(backup("Code/a/node_modules"));
    ASSERT_TRUE(backup("Code/b/node_modules"));
    EXPECT_GT(backup("Code/a/node_modules")->bytes.value_or(0), 0);
    EXPECT_EQ(monitor().unskippedBytes(),
              *backup("Code/a/node_modules")->bytes + *backup("Code/b/node_modules")->bytes);
    EXPECT_FALSE(monitor().problem());
    EXPECT_TRUE(log.entries().isEmpty());

    clock.advance(10s);
    runTask(monitor().refresh(30));
    EXPECT_EQ(runs().size(), 2);
    clock.advance(20s);
    runTask(monitor().refresh(30)); // exactly maxAge later goes ahead
    EXPECT_EQ(runs().size(), 4);
    runTask(monitor().refresh(0));
    EXPECT_EQ(runs().size(), 6);
}

TEST_F(MonitorFixture, SizesAreMeasuredOncePerFolder) {
    repository("Code/a");
    runTask(monitor().refresh(0));
    const qint64 first = backup("Code/a/node_modules")->bytes.value_or(-1);
    temp.write("Code/a/node_modules/pkg/more.js", QByteArray(100000, 'y'));
    runTask(monitor().refresh(0));
    EXPECT_EQ(backup("Code/a/node_modules")->bytes, first);
}

TEST_F(MonitorFixture, FailedCountsAddNothing) {
    repository("Code/a");
    temp.write("answers/a.fail", "");
    temp.write("answers/.claude", "garbage\n");
    runTask(monitor().refresh(0));
    ASSERT_TRUE(monitor().spotlight());
    ASSERT_EQ(monitor().spotlight()->size(), 2);
    EXPECT_EQ(monitor().spotlight()->at(0).indexed, 0);
    EXPECT_EQ(monitor().spotlight()->at(1).indexed, 0);

    temp.write("answers/one", " 1200\n");
    const SpotlightGuard::Folder group{
        SpotlightGuard::Folder::Kind::packages, {temp.file("x/fails"), temp.file("x/one")}, "t", "d", std::nullopt};
    temp.write("answers/fails.fail", "");
    EXPECT_EQ(MacSpeedMonitor::indexedCount(group, tracker), 1200);
    EXPECT_EQ(MacSpeedMonitor::indexedCount(group, temp.file("bin/missing")), 0);
}

TEST_F(MonitorFixture, WithoutAMinerNothingIsCounted) {
    repository("Code/a");
    ASSERT_TRUE(QFile::remove(temp.file("proc/42/exe")));
    ::symlink("/usr/bin/bash", QFile::encodeName(temp.file("proc/42/exe")).constData());
    runTask(monitor().refresh(0));
    EXPECT_FALSE(monitor().spotlightAvailable());
    ASSERT_TRUE(monitor().spotlight());
    EXPECT_TRUE(monitor().spotlight()->isEmpty());
    EXPECT_EQ(monitor().indexedTotal(), 0);
    EXPECT_TRUE(runs().isEmpty());
    EXPECT_TRUE(backup("Code/a/node_modules"));
}

TEST_F(MonitorFixture, SkippingAndBackingUp) {
    repository("Code/a");
    repository("Code/b");
    repository("Code/c");
    temp.mkdir("Code/c/node_modules/CACHEDIR.TAG"); // cannot take the tag
    runTask(monitor().refresh(0));
    ASSERT_EQ(monitor().backups()->size(), 3);

    runTask(monitor().skipRemaining());
    EXPECT_EQ(monitor().problem(), QStringLiteral("Backups could not be told to skip 1 of them. Try again, or check "
                                                  "that you can write to those folders."));
    EXPECT_EQ(lastLine(), QStringLiteral("Speed: Time Machine skips 2 folders"));
    EXPECT_TRUE(backup("Code/a/node_modules")->skipped);
    EXPECT_TRUE(backup("Code/b/node_modules")->skipped);
    EXPECT_FALSE(backup("Code/c/node_modules")->skipped);
    EXPECT_TRUE(BackupGuard::isSkipped(temp.file("Code/a/node_modules")));
    EXPECT_TRUE(monitor().changing().isEmpty());
    // Skipped folders never count, measured or not.
    EXPECT_EQ(monitor().unskippedBytes(), backup("Code/c/node_modules")->bytes);

    // Nothing to change: the last outcome stays and nothing is logged.
    const qsizetype lines = log.entries().size();
    runTask(monitor().setSkipped(QList<BackupGuard::Folder>(), true));
    // A folder the guard did not list is never tagged.
    const QString stray = temp.mkdir("stray/node_modules");
    runTask(monitor().setSkipped(QList<BackupGuard::Folder>{{stray, BackupGuard::Group::dependencies, {}, false, {}}},
                                 true));
    EXPECT_FALSE(temp.exists("stray/node_modules/CACHEDIR.TAG"));
    EXPECT_EQ(log.entries().size(), lines);
    EXPECT_TRUE(monitor().problem());

    const QList<BackupGuard::Folder> two{*backup("Code/a/node_modules"), *backup("Code/b/node_modules")};
    runTask(monitor().setSkipped(two, false));
    EXPECT_FALSE(monitor().problem());
    EXPECT_EQ(lastLine(), QStringLiteral("Speed: Time Machine backs up 2 folders"));
    EXPECT_FALSE(backup("Code/a/node_modules")->skipped);
    EXPECT_FALSE(temp.exists("Code/a/node_modules/CACHEDIR.TAG"));
    EXPECT_FALSE(temp.exists("Code/b/node_modules/CACHEDIR.TAG"));

    // Per group: only the folders not yet in the wanted state.
    runTask(monitor().setSkipped(BackupGuard::Group::dependencies, true));
    EXPECT_EQ(lastLine(), QStringLiteral("Speed: Time Machine skips 2 folders"));
}

TEST_F(MonitorFixture, AFolderReplacedSinceTheListingIsNotTagged) {
    repository("Code/a");
    repository("Code/b");
    runTask(monitor().refresh(0));
    ASSERT_EQ(monitor().backups()->size(), 2);
    // One became a link to a folder elsewhere, the other lost what made it rebuildable.
    ASSERT_TRUE(QDir(temp.file("Code/a/node_modules")).removeRecursively());
    const QString elsewhere = temp.mkdir("elsewhere");
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                        QFile::encodeName(temp.file("Code/a/node_modules")).constData()),
              0);
    ASSERT_TRUE(QDir(temp.file("Code/b/node_modules")).removeRecursively());
    temp.mkdir("Code/b/node_modules_renamed");
    runTask(monitor().skipRemaining());
    EXPECT_FALSE(temp.exists("elsewhere/CACHEDIR.TAG"));
    EXPECT_FALSE(temp.exists("Code/b/node_modules/CACHEDIR.TAG"));
    EXPECT_EQ(monitor().problem(), QStringLiteral("Backups could not be told to skip 2 of them. Try again, or check "
                                                  "that you can write to those folders."));
    EXPECT_EQ(lastLine(), QStringLiteral("Speed: Time Machine skips 0 folders"));
}

TEST_F(MonitorFixture, AutoSkipTagsNewFoldersBeforeCounting) {
    repository("Code/a");
    preferences.setValue(MacSpeedMonitor::autoSkipKey(), true);
    runTask(monitor().refresh(0));
    EXPECT_TRUE(backup("Code/a/node_modules")->skipped);
    EXPECT_EQ(runs(), (QStringList{"a yes", ".claude yes"}));
    EXPECT_EQ(lastLine(), QStringLiteral("Speed: Time Machine skips 1 folders"));
}

TEST_F(MonitorFixture, TurningAutoSkipOnSkipsWhatIsLeft) {
    repository("Code/a");
    runTask(monitor().refresh(0));
    EXPECT_FALSE(backup("Code/a/node_modules")->skipped);
    monitor().setAutoSkip(true);
    EXPECT_EQ(preferences.boolValue(MacSpeedMonitor::autoSkipKey()), true);
    ASSERT_TRUE(waitFor([&] { return backup("Code/a/node_modules")->skipped; }));
    monitor().setAutoSkip(false);
    EXPECT_EQ(preferences.boolValue(MacSpeedMonitor::autoSkipKey()), false);
    EXPECT_TRUE(BackupGuard::isSkipped(temp.file("Code/a/node_modules")));
}

TEST_F(MonitorFixture, WalkThroughRecountsFourTimesAfterItsPauses) {
    repository("Code/a");
    runTask(monitor().refresh(0));
    ASSERT_EQ(runs().size(), 2);
    const QList<SpotlightGuard::Folder> groups = *monitor().spotlight();
    monitor().walkedThrough(groups);
    EXPECT_EQ(lastLine(), QStringLiteral("Speed: walked through Search Privacy for ~/Code/a, Claude Code"));

    qsizetype expected = 2;
    qint64 step = 10;
    for (const int pause : MacSpeedMonitor::walkPauses) {
        temp.write("answers/.claude", "Results:\n  " + QByteArray::number(++step) + "\n");
        clock.advance(std::chrono::seconds(pause - 1));
        QCoreApplication::processEvents();
        EXPECT_EQ(runs().size(), expected) << pause;
        clock.advance(1s);
        expected += 2;
        // The last group's count lands when the recount is over and the next pause has begun.
        ASSERT_TRUE(waitFor([&] { return monitor().spotlight()->at(1).indexed == step; })) << pause;
        EXPECT_EQ(runs().size(), expected);
    }
    // The series is over.
    clock.advance(1h);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs().size(), expected);
}

TEST(MacSpeedMonitorRules, CountsCarryOverByKey) {
    using Folder = SpotlightGuard::Folder;
    const auto group = [](QStringList paths, std::optional<qint64> indexed) {
        return Folder{Folder::Kind::code, std::move(paths), "t", "d", indexed};
    };
    EXPECT_EQ(MacSpeedMonitor::carryCounts(std::nullopt, {group({"/a"}, 4)}), (QList<Folder>{group({"/a"}, {})}));
    EXPECT_EQ(MacSpeedMonitor::carryCounts(QList<Folder>{group({"/a"}, 5), group({"/a"}, 9)}, {group({"/a"}, {})}),
              (QList<Folder>{group({"/a"}, 5)}));
    EXPECT_EQ(MacSpeedMonitor::carryCounts(QList<Folder>{group({"/a"}, 5), group({"/b", "/c"}, 2)},
                                           {group({"/a"}, {}), group({"/b"}, {}), group({"/d"}, {})}),
              (QList<Folder>{group({"/a"}, 5), group({"/b"}, {}), group({"/d"}, {})}));
    EXPECT_EQ(MacSpeedMonitor::carryCounts(QList<Folder>{group({"/a"}, {})}, {group({"/a"}, {})}),
              (QList<Folder>{group({"/a"}, {})}));
}

TEST(MacSpeedMonitorRules, Totals) {
    using Folder = SpotlightGuard::Folder;
    const Folder counted{Folder::Kind::code, {"/a"}, "t", "d", 7};
    const Folder uncounted{Folder::Kind::code, {"/b"}, "t", "d", std::nullopt};
    EXPECT_EQ(MacSpeedMonitor::indexedTotal(std::nullopt), std::nullopt);
    EXPECT_EQ(MacSpeedMonitor::indexedTotal(QList<Folder>{}), 0);
    EXPECT_EQ(MacSpeedMonitor::indexedTotal(QList<Folder>{counted, uncounted}), std::nullopt);
    EXPECT_EQ(MacSpeedMonitor::indexedTotal(QList<Folder>{counted, counted}), 14);

    using Backup = BackupGuard::Folder;
    const auto folder = [](bool skipped, std::optional<qint64> bytes) {
        return Backup{"/x", BackupGuard::Group::dependencies, {}, skipped, bytes};
    };
    EXPECT_EQ(MacSpeedMonitor::unskippedBytes(std::nullopt), std::nullopt);
    EXPECT_EQ(MacSpeedMonitor::unskippedBytes(QList<Backup>{}), 0);
    EXPECT_EQ(MacSpeedMonitor::unskippedBytes(QList<Backup>{folder(true, {}), folder(true, 50)}), 0);
    EXPECT_EQ(MacSpeedMonitor::unskippedBytes(QList<Backup>{folder(false, 10), folder(true, 50), folder(false, 5)}),
              15);
    EXPECT_EQ(MacSpeedMonitor::unskippedBytes(QList<Backup>{folder(false, 10), folder(false, {})}), std::nullopt);
}

TEST(MacSpeedMonitorRules, CountText) {
    const std::pair<const char *, std::optional<qint64>> cases[] = {
        {" 1200\n", 1200}, {"Results:\n  42\n", 42}, {"+7", 7},          {"-3", -3},  {"abc", {}},
        {"", {}},          {"12 items\n", {}},       {"Results:\n", {}}, {"+-4", {}},
    };
    for (const auto &[text, count] : cases) {
        EXPECT_EQ(MacSpeedMonitor::parseCount(QString::fromLatin1(text)), count) << text;
    }
}

TEST(MacSpeedMonitorRules, QueriesCarryTheFolderOnlyPercentEncoded) {
    const QStringList arguments = MacSpeedMonitor::countArguments(QStringLiteral("/home/me/a \"b\\c/ü'x"));
    ASSERT_EQ(arguments.size(), 5);
    EXPECT_EQ(arguments.mid(0, 4),
              (QStringList{"sparql", "--dbus-service", "org.freedesktop.Tracker3.Miner.Files", "--query"}));
    EXPECT_TRUE(arguments[4].contains(QStringLiteral("\"file:///home/me/a%20%22b%5Cc/%C3%BC'x/\"")))
        << arguments[4].toStdString();
    EXPECT_EQ(arguments[4].count('"'), 2);
    EXPECT_FALSE(arguments[4].contains('\\'));
}

TEST(MacSpeedMonitorRules, RepositoryRoots) {
    TempHome temp;
    const QString home = temp.path();
    temp.mkdir("Code/app/.git");
    temp.mkdir("Code/app/src/deep");
    temp.mkdir("Code/main/.git/worktrees/wt");
    temp.write("Code/wt/.git", "gitdir: " + temp.file("Code/main/.git/worktrees/wt").toUtf8() + "\n");
    temp.mkdir(".git");
    temp.mkdir("loose");
    temp.mkdir("Documents/doc/.git");
    const QStringList sessions{temp.file("Code/app/src/deep"), temp.file("Code/app/.claude/worktrees/fix-1/src"),
                               temp.file("Code/wt"),           temp.file("loose"),
                               temp.file("Documents/doc"),     temp.file("Code/gone/.claude/worktrees/x")};
    const QStringList guarded{temp.file("Documents")};
    EXPECT_EQ(MacSpeedMonitor::repositoryRoots(sessions, guarded, false, home),
              (QStringList{temp.file("Code/app"), temp.file("Code/main")}));
    EXPECT_EQ(MacSpeedMonitor::repositoryRoots(sessions, guarded, true, home),
              (QStringList{temp.file("Code/app"), temp.file("Code/main"), temp.file("Documents/doc")}));
}

} // namespace
