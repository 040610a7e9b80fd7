/*
 * These tests pin down two things: when worktree records and snapshots count as equal or merged,
 * and which folders are read out of session logs. The equality tests copy a base value, change a
 * single field and expect a difference. The session tests write JSON-lines logs into a temporary
 * home, give them modification times relative to a fixed `now`, and pass that same `now` to
 * `sessionFolders`, so results do not depend on the real clock. A log must be dated after it is
 * written, because writing resets its time.
 */
#include "worktrees/WorktreeSnapshot.h"

#include "QtPrinters.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <functional>
#include <ostream>
#include <sys/stat.h>

using tarnwick::Worktree;
using tarnwick::WorktreeSnapshot;
using tarnwick::test::TempHome;
using State = Worktree::State;

namespace tarnwick {
// googletest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// `Worktree`. Elsewhere a failed comparison would dump raw bytes instead of the path.
inline void PrintTo(const Worktree &tree, std::ostream *out) {
    *out << tree.path.toStdString();
}
} // namespace tarnwick

namespace {

// The default state equals a default-built `State`, so tests that do not care about the verdict
// can leave it out.
Worktree tree(const QString &path, State state = State::unmerged()) {
    Worktree worktree;
    worktree.path = path;
    worktree.repository = QStringLiteral("/code/app");
    worktree.state = std::move(state);
    return worktree;
}

QStringList pathsOf(const std::vector<Worktree> &trees) {
    QStringList paths;
    for (const Worktree &worktree : trees) {
        paths.append(worktree.path);
    }
    return paths;
}

// A fixed "now" for the session-folder pass; the logs' dates are set relative to it.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// The ASSERT needs a function returning void, and on failure it leaves this helper but not the
// calling test.
void setModified(const QString &path, const QDateTime &date) {
    const qint64 ms = date.toMSecsSinceEpoch();
    // `utimensat` takes access time first and modification time second, each as seconds plus
    // nanoseconds. 1,500 ms becomes 1 s and 500,000,000 ns. A date before 1970 with a fraction of
    // a second would give a negative remainder, which the call rejects.
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1'000'000}, {ms / 1000, (ms % 1000) * 1'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

// A log whose lines name `folders`, written `age` seconds before now.
QString writeLog(const TempHome &home, const QString &relative, const QList<QByteArray> &folders, qint64 age) {
    QByteArray text;
    for (const QByteArray &folder : folders) {
        // The folder is pasted in without JSON escaping, so callers must not pass quotes or
        // backslashes. Each folder becomes one line, and the order of the list is the order in the
        // log.
        text += R"({"type":"user","cwd":")" + folder + "\"}\n";
    }
    const QString path = home.write(relative, text);
    // This has to follow the write, which would otherwise leave the real current time on the file.
    setModified(path, now.addSecs(-age));
    return path;
}

} // namespace

TEST(WorktreeState, ComparesTheCaseAndItsPayload) {
    EXPECT_EQ(State(), State::unmerged()) << "nobody's verdict is never merged";
    EXPECT_EQ(State::merged(), State::merged());
    EXPECT_EQ(State::unchecked(QStringLiteral("a")), State::unchecked(QStringLiteral("a")));
    EXPECT_NE(State::unchecked(QStringLiteral("Its git config could not be read.")),
              State::unchecked(QStringLiteral("Git could not read it.")));
    EXPECT_EQ(State::unsaved({QStringLiteral("a.txt")}), State::unsaved({QStringLiteral("a.txt")}));
    EXPECT_NE(State::unsaved({QStringLiteral("a.txt"), QStringLiteral("b")}),
              State::unsaved({QStringLiteral("b"), QStringLiteral("a.txt")}))
        << "in order";
    // Both payloads are empty here, so the kind alone has to tell the two states apart.
    EXPECT_NE(State::unsaved({}), State::unchecked({}));
    const State all[] = {State::unsaved({}), State::unchecked({}), State::merged(),  State::holdsIgnored(),
                         State::unmerged(),  State::inUse(),       State::orphaned()};
    for (size_t left = 0; left < std::size(all); ++left) {
        for (size_t right = 0; right < std::size(all); ++right) {
            // Runs over the ordered pairs, 7 × 7 = 49, so equality is checked in both directions.
            // Just the 7 pairs on the diagonal may be equal.
            EXPECT_EQ(all[left] == all[right], left == right) << left << " " << right;
        }
    }
    EXPECT_EQ(State::unsaved({QStringLiteral("x")}).changes(), QStringList{QStringLiteral("x")});
    EXPECT_EQ(State::unchecked(QStringLiteral("why")).reason(), QStringLiteral("why"));
    // Asking a state of another kind for its reason gives an empty string rather than failing.
    EXPECT_TRUE(State::merged().reason().isEmpty());
    EXPECT_EQ(State::inUse().kind(), State::Case::inUse);
}

TEST(WorktreeRecord, ComparesEveryField) {
    const Worktree base = tree(QStringLiteral("/code/app/.claude/worktrees/a"));
    EXPECT_EQ(base, base);
    EXPECT_EQ(base.id(), QStringLiteral("/code/app/.claude/worktrees/a"));
    // Each change touches one field. Setting `bytes` to 0 is a change too: a measured size of zero
    // is not the same as no size at all. A field added to the record is covered once it gets an
    // entry here.
    const std::function<void(Worktree &)> changes[] = {
        [](Worktree &w) { w.path += QStringLiteral("b"); },
        [](Worktree &w) { w.repository = QStringLiteral("/other"); },
        [](Worktree &w) { w.branch = QStringLiteral("main"); },
        [](Worktree &w) { w.state = State::merged(); },
        [](Worktree &w) { w.lastUsed = now; },
        [](Worktree &w) { w.dependencies = {QStringLiteral("node_modules")}; },
        [](Worktree &w) { w.bytes = 4096; },
        [](Worktree &w) { w.bytes = 0; },
        [](Worktree &w) { w.tool = QStringLiteral("Paseo"); },
    };
    for (size_t index = 0; index < std::size(changes); ++index) {
        Worktree changed = base;
        changes[index](changed);
        EXPECT_NE(changed, base) << "change " << index;
    }
    // The list above compares a set size with an unset one; this compares two set sizes.
    Worktree sized = base;
    sized.bytes = 10;
    Worktree resized = base;
    resized.bytes = 11;
    EXPECT_NE(sized, resized) << "differing only in bytes";
    Worktree unchecked = base;
    unchecked.state = State::unchecked(QStringLiteral("one"));
    Worktree otherReason = base;
    otherReason.state = State::unchecked(QStringLiteral("another"));
    EXPECT_NE(unchecked, otherReason);
}

TEST(WorktreeSnapshotRecord, DerivesAllAndMergedTreesInRepositoryOrder) {
    WorktreeSnapshot empty;
    EXPECT_TRUE(empty.allTrees().empty());
    EXPECT_TRUE(empty.mergedTrees().empty());

    WorktreeSnapshot snapshot;
    snapshot.scannedAt = now;
    // The roots stand in the order b, a, c and the trees of /c run downwards, so any sorting
    // inside the derived lists would show. /a has no trees and must add nothing.
    snapshot.repositories = {
        {QStringLiteral("/b"),
         {tree(QStringLiteral("/b/1"), State::merged()), tree(QStringLiteral("/b/2"), State::inUse()),
          tree(QStringLiteral("/b/3"), State::merged())},
         {},
         {},
         std::nullopt},
        {QStringLiteral("/a"), {}, {}, {}, std::nullopt},
        {QStringLiteral("/c"),
         {tree(QStringLiteral("/c/2"), State::unsaved({QStringLiteral("x")})),
          tree(QStringLiteral("/c/1"), State::merged()), tree(QStringLiteral("/c/0"), State::orphaned())},
         {},
         {},
         std::nullopt},
    };
    EXPECT_EQ(pathsOf(snapshot.allTrees()), (QStringList{"/b/1", "/b/2", "/b/3", "/c/2", "/c/1", "/c/0"}));
    // Filtering keeps the order: /b/2 is in use, /c/2 unsaved and /c/0 orphaned, which leaves
    // /b/1, /b/3 and /c/1.
    EXPECT_EQ(pathsOf(snapshot.mergedTrees()), (QStringList{"/b/1", "/b/3", "/c/1"}));
    EXPECT_EQ(snapshot.repositories.front().id(), QStringLiteral("/b"));
}

TEST(WorktreeSnapshotRecord, ComparesEveryField) {
    WorktreeSnapshot base;
    base.scannedAt = now;
    base.repositories = {{QStringLiteral("/a"), {tree(QStringLiteral("/a/w"))}, {}, {}, std::nullopt}};
    // Several changes reach through `front()`, so the base needs at least one repository holding
    // one tree. Every change gets a fresh copy, so clearing the repositories does not disturb the
    // changes after it.
    const std::function<void(WorktreeSnapshot &)> changes[] = {
        [](WorktreeSnapshot &s) { s.scannedAt = now.addSecs(1); },
        [](WorktreeSnapshot &s) { s.repositories.clear(); },
        [](WorktreeSnapshot &s) { s.repositories.front().root = QStringLiteral("/b"); },
        [](WorktreeSnapshot &s) { s.repositories.front().trees.front().bytes = 1; },
        [](WorktreeSnapshot &s) { s.repositories.front().shareable = {QStringLiteral("node_modules")}; },
        [](WorktreeSnapshot &s) { s.repositories.front().shared = {QStringLiteral("node_modules")}; },
        [](WorktreeSnapshot &s) { s.repositories.front().shareableBytes = 0; },
        [](WorktreeSnapshot &s) { s.unchecked = {QStringLiteral("Desktop")}; },
        [](WorktreeSnapshot &s) { s.blocked = {QStringLiteral("external disks")}; },
    };
    EXPECT_EQ(base, base);
    for (size_t index = 0; index < std::size(changes); ++index) {
        WorktreeSnapshot changed = base;
        changes[index](changed);
        EXPECT_NE(changed, base) << "change " << index;
    }
}

// Two rules overlap here. The newest log of a project gives the first folder it names, whatever
// its age, and logs from the last hour also give the folders near their end. A folder found
// several times keeps its latest date.
TEST(WorktreeSessionFolders, TheNewestLogsStartAndTheRecentLogsEnds) {
    TempHome home;
    const QString projects = home.mkdir(QStringLiteral("projects"));
    // An old project: only the first folder of its newest log counts.
    writeLog(home, QStringLiteral("projects/old/a.jsonl"), {"/old/earlier-log"}, 9000);
    // At 8,000 s this log is newer than a.jsonl at 9,000 s, so it speaks for the project. It is
    // too old for its end to be read, so its second folder must not appear.
    writeLog(home, QStringLiteral("projects/old/b.jsonl"), {"/old/newest", "/old/newest-second"}, 8000);
    // A busy project: two logs written within the hour name the same folder.
    writeLog(home, QStringLiteral("projects/busy/one.jsonl"), {"/shared", "/busy/one"}, 1200);
    // /shared is seen at 1,200 s and at 300 s in this project and at 100 s in the next one, so the
    // result holds it once, at 100 s.
    writeLog(home, QStringLiteral("projects/busy/two.jsonl"), {"/busy/two", "/shared"}, 300);
    // Another project names /shared too, later still, in an old log's start.
    writeLog(home, QStringLiteral("projects/.hidden/x.jsonl"), {"/shared"}, 100);
    // Not logs.
    writeLog(home, QStringLiteral("projects/busy/notes.txt"), {"/not/a/log"}, 10);
    // Dated 10 s before now, this would be the newest log of the project if a name that is all
    // suffix counted, and /no/stem would turn up in the result.
    writeLog(home, QStringLiteral("projects/busy/.jsonl"), {"/no/stem"}, 10);
    // A folder with a log's name, and below it a plain file lying where project folders are
    // expected: both have to be passed over without ending the scan.
    home.mkdir(QStringLiteral("projects/busy/folder.jsonl"));
    home.write(QStringLiteral("projects/a-file"), "{\"cwd\":\"/file\"}\n");

    const WorktreeSnapshot::SessionFolders expected = {
        {QStringLiteral("/old/newest"), now.addSecs(-8000)},
        {QStringLiteral("/busy/one"), now.addSecs(-1200)},
        {QStringLiteral("/busy/two"), now.addSecs(-300)},
        {QStringLiteral("/shared"), now.addSecs(-100)},
    };
    EXPECT_EQ(WorktreeSnapshot::sessionFolders(projects, now), expected);
}

TEST(WorktreeSessionFolders, ARecentLogWithoutACwdInItsStartStillRecordsItsEnd) {
    TempHome home;
    const QString projects = home.mkdir(QStringLiteral("projects"));
    QByteArray log;
    // Each line is 531 bytes and names no folder, so the loop stops after 371 lines, at 197,001
    // bytes. That puts the lines with a `cwd` far from the start of the file.
    while (log.size() < 3 * 65536) {
        log += R"({"type":"assistant","text":")" + QByteArray(500, 'x') + "\"}\n";
    }
    log += R"({"cwd":"/late/one"})"
           "\n"
           R"({"cwd":"/late/two"})"
           "\n";
    const QString path = home.write(QStringLiteral("projects/p/s.jsonl"), log);
    setModified(path, now.addSecs(-300));

    // Both folders near the end are recorded, not just the last one, and they share the log's
    // modification time.
    const WorktreeSnapshot::SessionFolders expected = {
        {QStringLiteral("/late/one"), now.addSecs(-300)},
        {QStringLiteral("/late/two"), now.addSecs(-300)},
    };
    EXPECT_EQ(WorktreeSnapshot::sessionFolders(projects, now), expected);
    // The content is the same and only the age changes, to more than an hour. With no folder in
    // its start the log then yields nothing.
    setModified(path, now.addSecs(-4000));
    EXPECT_TRUE(WorktreeSnapshot::sessionFolders(projects, now).empty()) << "no longer recent: its end is not read";
}

TEST(WorktreeSessionFolders, RecentMeansLessThanAnHourBeforeNow) {
    TempHome home;
    const QString projects = home.mkdir(QStringLiteral("projects"));
    // The newest log names its tail folder second, so only a tail read finds it.
    writeLog(home, QStringLiteral("projects/p/a.jsonl"), {"/first", "/second"}, 3599);
    writeLog(home, QStringLiteral("projects/q/b.jsonl"), {"/q/first", "/q/second"}, 3600);
    const WorktreeSnapshot::SessionFolders found = WorktreeSnapshot::sessionFolders(projects, now);
    EXPECT_TRUE(found.count(QStringLiteral("/second")));
    // The limit is strict: 3,599 s counts as recent, exactly 3,600 s does not. The start of the
    // older log is still read, because that rule has no age limit.
    EXPECT_FALSE(found.count(QStringLiteral("/q/second")));
    EXPECT_TRUE(found.count(QStringLiteral("/q/first")));
}

TEST(WorktreeSessionFolders, StandardizesFoldersAndBreaksTiesByName) {
    TempHome home;
    const QString projects = home.mkdir(QStringLiteral("projects"));
    // Both logs have the same time, so the name decides and a.jsonl wins although it is written
    // second. At two hours old neither end is read; otherwise /from/b would be found as well.
    writeLog(home, QStringLiteral("projects/p/b.jsonl"), {"/from/b"}, 7200);
    writeLog(home, QStringLiteral("projects/p/a.jsonl"), {"/code/./app/../lib//x"}, 7200);
    // Cleaning drops the `.`, lets `..` cancel `app` and merges the double slash, so
    // /code/./app/../lib//x becomes /code/lib/x.
    const WorktreeSnapshot::SessionFolders expected = {{QStringLiteral("/code/lib/x"), now.addSecs(-7200)}};
    EXPECT_EQ(WorktreeSnapshot::sessionFolders(projects, now), expected);
}

TEST(WorktreeSessionFolders, WhatCannotBeListedGivesNothing) {
    TempHome home;
    EXPECT_TRUE(WorktreeSnapshot::sessionFolders(home.file(QStringLiteral("missing")), now).empty());
    EXPECT_TRUE(WorktreeSnapshot::sessionFolders(home.write(QStringLiteral("file"), "x"), now).empty());
    // An empty path must not turn into a listing of the current directory, which is what `QDir`
    // takes an empty path to mean.
    EXPECT_TRUE(WorktreeSnapshot::sessionFolders(QString(), now).empty());
}
