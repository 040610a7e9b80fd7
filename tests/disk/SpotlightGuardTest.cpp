/*
 * Pins how SpotlightGuard turns repository paths and a home folder into rows of folders, and how
 * it works out the indexers' share of the processor. The path tests pass a home that is only text,
 * while the row tests lay real folders in a TempHome, because stores count only where they exist.
 * The process tests write a small process table through addProcess, read it with indexerTicks and
 * hand two such readings to cpuPercent. Each test builds its own folders, so the order of the
 * tests does not matter.
 */
#include "disk/SpotlightGuard.h"

#include "QtPrinters.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <limits>
#include <ostream>
#include <unistd.h>

using tarnwick::SpotlightGuard;
using tarnwick::test::TempHome;
using Kind = SpotlightGuard::Folder::Kind;

namespace {

const QString home = QStringLiteral("/home/me");

// Takes the part after the home without a leading slash: h("Code/a") gives "/home/me/Code/a". The
// text is read as Latin-1, so keep it to ASCII.
QString h(const char *rest) {
    return home + QLatin1Char('/') + QLatin1String(rest);
}

struct CodeCase {
    const char *name;
    QStringList repositories;
    // Each folder with its number of repositories. The lists are compared in order, so a case pins
    // the sorting as well as the grouping.
    QList<std::pair<QString, qint64>> expected;
};

class CodeRootsTest : public testing::TestWithParam<CodeCase> {};

TEST_P(CodeRootsTest, GroupsRepositoriesByTheirFolder) {
    EXPECT_EQ(SpotlightGuard::codeRoots(GetParam().repositories, home), GetParam().expected);
}

// Two repositories in Code make one row of 2, but those directly in the home or in Documents stay
// separate, as grouping them would name the whole home or all of Documents. Code/a/sub/c lies
// inside Code/a and does not raise the count. The order ignores case and compares numbers by
// value: alpha comes before Documents, and app9 before app10.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodeRootsTest,
    testing::Values(
        CodeCase{"none", {}, {}}, CodeCase{"twoInOneFolder", {h("Code/a"), h("Code/b")}, {{h("Code"), 2}}},
        CodeCase{"directlyInHome", {h("a"), h("b")}, {{h("a"), 1}, {h("b"), 1}}},
        CodeCase{
            "twoInDocuments", {h("Documents/a"), h("Documents/b")}, {{h("Documents/a"), 1}, {h("Documents/b"), 1}}},
        CodeCase{"nestedRepositoryDropped", {h("Code/a"), h("Code/b"), h("Code/a/sub/c")}, {{h("Code"), 2}}},
        CodeCase{"fileManagerOrder",
                 {h("Documents/app10"), h("Zeta/x"), h("Documents/app9"), h("alpha/y")},
                 {{h("alpha/y"), 1}, {h("Documents/app9"), 1}, {h("Documents/app10"), 1}, {h("Zeta/x"), 1}}},
        CodeCase{"outsideHome", {QStringLiteral("/srv/a"), QStringLiteral("/srv/b")}, {{QStringLiteral("/srv"), 2}}}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(SpotlightGuardTest, PathTexts) {
    EXPECT_EQ(SpotlightGuard::tildeForm(h("Code/app"), home), QStringLiteral("~/Code/app"));
    EXPECT_EQ(SpotlightGuard::tildeForm(home, home), home);
    // "/home/meme" begins with the same characters as "/home/me", so a match has to end at a
    // folder boundary.
    EXPECT_EQ(SpotlightGuard::tildeForm(QStringLiteral("/home/meme/x"), home), QStringLiteral("/home/meme/x"));
    EXPECT_EQ(SpotlightGuard::summary({h(".npm")}, home), QStringLiteral("~/.npm"));
    EXPECT_EQ(SpotlightGuard::summary({h("a"), h("b"), h("c")}, home), QStringLiteral("~/a and 2 more"));
}

TEST(SpotlightGuardTest, KindsByTheirStoredNames) {
    // The kinds are listed by hand: a new one is covered only once it is added here.
    for (const Kind kind :
         {Kind::code, Kind::worktrees, Kind::packages, Kind::xcode, Kind::claude, Kind::codex, Kind::claudeApp}) {
        EXPECT_EQ(SpotlightGuard::Folder::fromRawValue(SpotlightGuard::Folder::rawValue(kind)), kind);
    }
    // The round trip above would still pass if both directions changed together, so one stored
    // text is pinned as well.
    EXPECT_EQ(SpotlightGuard::Folder::rawValue(Kind::claudeApp), QStringLiteral("claudeApp"));
    EXPECT_EQ(SpotlightGuard::Folder::fromRawValue(QStringLiteral("Code")), std::nullopt);
}

// The folders are made in another order than the rows expected, so the order must come from
// folders(). Eight folders make five rows: two worktree holders, three package stores, and one
// each for the rest.
TEST(SpotlightGuardTest, NoRepositoriesStillListsTheOtherGroupsInOrder) {
    TempHome temp;
    const QString root = temp.path();
    temp.mkdir(QStringLiteral(".codex"));
    temp.mkdir(QStringLiteral(".config/Claude"));
    temp.mkdir(QStringLiteral(".claude"));
    temp.mkdir(QStringLiteral(".npm"));
    temp.mkdir(QStringLiteral(".local/share/pnpm"));
    temp.mkdir(QStringLiteral(".pnpm-store"));
    temp.mkdir(QStringLiteral("orca/workspaces"));
    temp.mkdir(QStringLiteral(".paseo/worktrees"));

    const QList<SpotlightGuard::Folder> rows = SpotlightGuard::folders({}, root);
    // An assertion that stops the test, since the lines below index the list and would run past
    // the end of a shorter one.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].kind, Kind::worktrees);
    EXPECT_EQ(rows[0].paths, QStringList({root + "/.paseo/worktrees", root + "/orca/workspaces"}));
    EXPECT_EQ(rows[0].title, QStringLiteral("Other tools' worktrees"));
    EXPECT_EQ(rows[0].detail, QStringLiteral("~/.paseo/worktrees and 1 more"));
    EXPECT_EQ(rows[1].kind, Kind::packages);
    EXPECT_EQ(rows[1].title, QStringLiteral("npm and pnpm stores"));
    EXPECT_EQ(rows[1].detail, QStringLiteral("~/.local/share/pnpm and 2 more"));
    EXPECT_EQ(rows[2].kind, Kind::claude);
    EXPECT_EQ(rows[2].detail, QStringLiteral("~/.claude"));
    EXPECT_EQ(rows[3].kind, Kind::claudeApp);
    EXPECT_EQ(rows[3].title, QStringLiteral("Claude desktop app"));
    EXPECT_EQ(rows[3].detail, QStringLiteral("~/.config/Claude"));
    EXPECT_EQ(rows[4].kind, Kind::codex);
    for (const auto &row : rows) {
        EXPECT_FALSE(row.indexed);
    }
}

// Code holds two repositories and becomes one row with a count; solo holds a single one, so the
// row names the repository itself and the wording turns singular.
TEST(SpotlightGuardTest, CodeRowsComeFirstAndOnlyTheStoresThatExistCount) {
    TempHome temp;
    const QString root = temp.path();
    temp.mkdir(QStringLiteral(".npm"));
    const QList<SpotlightGuard::Folder> rows =
        SpotlightGuard::folders({root + "/Code/a", root + "/Code/b", root + "/solo/c"}, root);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].kind, Kind::code);
    EXPECT_EQ(rows[0].paths, QStringList{root + "/Code"});
    EXPECT_EQ(rows[0].title, QStringLiteral("~/Code"));
    EXPECT_EQ(rows[0].detail, QStringLiteral("2 repos your sessions ran in"));
    EXPECT_EQ(rows[1].title, QStringLiteral("~/solo/c"));
    EXPECT_EQ(rows[1].detail, QStringLiteral("A repo your sessions ran in"));
    EXPECT_EQ(rows[2].kind, Kind::packages);
    EXPECT_EQ(rows[2].detail, QStringLiteral("~/.npm"));
    EXPECT_EQ(rows[0].id(), root + "/Code");
}

// Kind, title, detail and the last value all differ between the two, yet the ids are equal: only
// the paths make the id.
TEST(SpotlightGuardTest, GroupIdJoinsPaths) {
    const SpotlightGuard::Folder a{Kind::packages, {"/x", "/y"}, "t", "d", std::nullopt};
    const SpotlightGuard::Folder b{Kind::worktrees, {"/x", "/y"}, "u", "e", 4};
    EXPECT_EQ(a.id(), QStringLiteral("/x|/y"));
    EXPECT_EQ(a.id(), b.id());
}

// A process folder of a fixture process table.
void addProcess(const TempHome &temp, const QString &proc, int pid, const QString &exe, const char *comm, qint64 utime,
                qint64 stime) {
    const QString folder = temp.mkdir(proc + "/" + QString::number(pid));
    // An empty exe leaves the link out, as for a process whose executable cannot be read.
    if (!exe.isEmpty()) {
        // symlink stores the target as text, so the executable need not exist. A failure here ends
        // only this helper; the calling test goes on.
        ASSERT_EQ(::symlink(QFile::encodeName(exe).constData(), QFile::encodeName(folder + "/exe").constData()), 0);
    }
    // The fields follow Linux's stat layout, where utime and stime are the 14th and 15th. The
    // fillers before them hold that position, so none may be added or dropped.
    const QByteArray stat = QByteArray::number(pid) + " (" + comm + ") S 1 1 1 0 -1 4194560 100 0 0 0 " +
                            QByteArray::number(utime) + " " + QByteArray::number(stime) + " 0 0 20 0 4 0 100\n";
    temp.write(proc + "/" + QString::number(pid) + "/stat", stat);
}

TEST(SpotlightGuardTest, IndexerTicksFromTheProcessTable) {
    TempHome temp;
    for (const QString &proc : {QStringLiteral("before"), QStringLiteral("after")}) {
        const bool late = proc == QLatin1String("after");
        addProcess(temp, proc, 10, "/usr/libexec/tracker-miner-fs-3", "tracker-miner-f", late ? 150 : 100, 20);
        // A name with ") " inside its command, and a deleted executable.
        addProcess(temp, proc, 11, "/usr/libexec/tracker-extract-3 (deleted)", "a) b", late ? 40 : 10, late ? 5 : 5);
        // One letter longer than the miner's name, so a prefix match would wrongly count its 900
        // ticks.
        addProcess(temp, proc, 12, "/usr/bin/tracker-miner-fs-3x", "x", late ? 900 : 0, 0);
        // The command says tracker-extract but the executable is bash: the executable decides.
        addProcess(temp, proc, 13, "/usr/bin/bash", "tracker-extract", late ? 900 : 0, 0);
    }
    // One only in the later table: it started in between.
    addProcess(temp, "after", 14, "/usr/libexec/tracker-extract-3", "tracker-extract", 500, 0);
    temp.write("after/self", "not a process");

    const auto before = SpotlightGuard::indexerTicks(temp.file("before"), SpotlightGuard::processNames());
    const auto after = SpotlightGuard::indexerTicks(temp.file("after"), SpotlightGuard::processNames());
    // User and system ticks are added: 100 + 20 and 10 + 5.
    EXPECT_EQ(before, (SpotlightGuard::Ticks{{10, 120}, {11, 15}}));
    EXPECT_EQ(after.value(14), 500);
    // 50 + 30 ticks at 100 per second over two seconds: 40% of one core.
    EXPECT_DOUBLE_EQ(SpotlightGuard::cpuPercent(before, after, 2.0, 100), 40.0);
    // No elapsed time gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(SpotlightGuard::cpuPercent(before, after, 0.0, 100), 0.0);
    // Without an earlier reading no process has a gain to measure, so its whole count is not taken
    // for one.
    EXPECT_DOUBLE_EQ(SpotlightGuard::cpuPercent({}, after, 1.0, 100), 0.0);
    EXPECT_TRUE(SpotlightGuard::isRunning(temp.file("before"), SpotlightGuard::minerProcessName()));
    EXPECT_FALSE(SpotlightGuard::isRunning(temp.file("none"), SpotlightGuard::minerProcessName()));
    EXPECT_DOUBLE_EQ(SpotlightGuard::spotlightCPU(temp.file("none"), 0), 0.0);
}

TEST(SpotlightGuardTest, TicksPastSixtyFourBitsTellNothing) {
    TempHome temp;
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    // most + 9 does not fit in 64 bits, so this process is left out; the next one adds up to
    // exactly most and stays.
    addProcess(temp, "proc", 30, "/usr/libexec/tracker-miner-fs-3", "tracker-miner-f", most, 9);
    addProcess(temp, "proc", 31, "/usr/libexec/tracker-extract-3", "tracker-extract", most - 9, 9);
    const auto ticks = SpotlightGuard::indexerTicks(temp.file("proc"), SpotlightGuard::processNames());
    EXPECT_EQ(ticks, (SpotlightGuard::Ticks{{31, most}}));
    // Two processes that each gained nearly all of 64 bits: the share is their sum, not a wrapped one.
    const SpotlightGuard::Ticks before{{1, 0}, {2, 0}};
    const SpotlightGuard::Ticks after{{1, most}, {2, most}};
    EXPECT_DOUBLE_EQ(SpotlightGuard::cpuPercent(before, after, 1.0, 100), 2.0 * double(most));
}

TEST(SpotlightGuardTest, CommandLineNamesAProcessWithoutAReadableExecutable) {
    TempHome temp;
    addProcess(temp, "proc", 20, {}, "tracker-miner-f", 7, 1);
    // The length is given because the text holds NULs, at which a plain C string would end: 31
    // characters of path, a NUL, 6 of flag and a NUL make 39.
    temp.write("proc/20/cmdline", QByteArray("/usr/libexec/tracker-miner-fs-3\0--flag\0", 39));
    EXPECT_EQ(SpotlightGuard::indexerTicks(temp.file("proc"), SpotlightGuard::processNames()),
              (SpotlightGuard::Ticks{{20, 8}}));
}

TEST(SpotlightGuardTest, SettingsOpenTheDesktopsSearchPage) {
    const auto command = SpotlightGuard::openSettings();
    EXPECT_EQ(command.program, QStringLiteral("gnome-control-center"));
    EXPECT_EQ(command.arguments, QStringList{QStringLiteral("search")});
}

} // namespace
