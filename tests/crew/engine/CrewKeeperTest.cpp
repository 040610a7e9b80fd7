/*
 * Runs CrewKeeper against real files in a temporary home and checks the attention items and notes
 * it reports, the history it stores and the state it remembers. Most cases follow one path: put a
 * member's charter, notebook, ledger or scheduled findings on disk, call report with a fixed time,
 * then compare the outcome. Reports are not read-only, because they store versions and baselines
 * that later calls in the same test compare against, so the order of writes and reports is part of
 * each case. The last two tests need no files and check the texts and derived values of plain
 * structs.
 */
#include "crew/engine/CrewKeeper.h"

#include "TempHome.h"
#include "crew/engine/CrewFindings.h"
#include "crew/team/TeamScanner.h"
#include "platform/Crypto.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <thread>

using tarnwick::CrewAttention;
using tarnwick::CrewFinding;
using tarnwick::CrewFindings;
using tarnwick::CrewHistory;
using tarnwick::CrewInstaller;
using tarnwick::CrewKeeper;
using tarnwick::CrewNote;
using tarnwick::CrewReport;
using tarnwick::CrewRole;
using tarnwick::TeamMember;
using tarnwick::TeamScanner;
using tarnwick::platform::Crypto::sha256Hex;
using tarnwick::test::TempHome;
using Kind = CrewAttention::Kind;

namespace {

const QString jsonField = QStringLiteral(TARNWICK_BINARY_DIR "/src/tarnwick-json-field");
// A fixed time, passed in wherever a time is needed, keeps version ids, ages and growth the same
// on each run. UTC avoids clock changes, so adding 86400 seconds is exactly one day later.
const QDateTime now = QDateTime(QDate(2026, 12, 20), QTime(9, 0), Qt::UTC);
constexpr qint64 day = 86400;

QString text(const QByteArray &bytes) {
    return QString::fromUtf8(bytes);
}

// A longer result starts with the whole of a shorter one: 30 and then 52 lines differ by 22 added
// and none removed. The growth and change tests rely on that for their numbers.
QByteArray numberedLines(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        bytes += "line " + QByteArray::number(i) + '\n';
    }
    return bytes;
}

// Keeps the order of the items, since the sorting test compares the sequence and not just the set.
QStringList idsOf(const QList<CrewAttention> &items) {
    QStringList ids;
    for (const CrewAttention &item : items) {
        ids.append(item.id);
    }
    return ids;
}

// A set as one readable line, for messages.
std::string sorted(const QSet<QString> &ids) {
    // QSet iterates in no fixed order, so the ids are sorted to make equal sets give equal
    // strings.
    QStringList list(ids.begin(), ids.end());
    list.sort();
    return list.join(u' ').toStdString();
}

// Tells whether a path still leads to the same file, which it would not after a save that swaps in
// a new one. Zero stands for a failed stat, so a caller has to rule it out before comparing two
// results.
ino_t inodeOf(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Items made here differ in nothing but their id, which is what announcing and noticing go by.
CrewAttention attention(const QString &id) {
    CrewAttention item;
    item.kind = Kind::findings;
    item.member = QStringLiteral("wren");
    item.displayName = QStringLiteral("Wren");
    item.id = id;
    return item;
}

// GoogleTest builds a new fixture for each test, so history, baselines and state start out empty
// every time and nothing carries over between tests.
class CrewKeeperFiles : public ::testing::Test {
protected:
    // Members are built in the order they are declared: the installer needs the home's paths and
    // the keeper needs the installer, so these three must stay in this order.
    TempHome home;
    CrewInstaller installer{home.path(), home.file(QStringLiteral("support")), jsonField};
    CrewKeeper keeper{installer};

    // A crew member installed from a role, as hiring leaves it.
    TeamMember crew(const QString &id, const QString &name) {
        CrewRole role;
        role.id = id;
        role.name = name;
        // Gives "wren" for "Wren", the face that the expected items and notes below spell out.
        role.face = name.toLower();
        role.title = QStringLiteral("Reviewer");
        role.does = QStringLiteral("Reads the code.");
        role.tools = {QStringLiteral("Read"), QStringLiteral("Bash")};
        role.instructions = QStringLiteral("You read code.");
        TeamMember member;
        // The id names the member in files, item ids and note keys, while the persona's name is
        // what titles show.
        member.name = id;
        // Installing writes the real charter, guard included, so a report straight afterwards
        // finds nothing to raise. Tests that need an edited or unguarded charter start from these
        // bytes.
        member.charterURL = installer.install(role, CrewInstaller::Model::sonnet);
        member.persona = TeamMember::Persona{name, role.face, role.title, std::nullopt, std::nullopt};
        return member;
    }

    // One of the owner's own agents: no crew marker, no guard, no baseline.
    TeamMember own(const QString &id) {
        // No persona is set, so the display name has to come from the id: "release_reviewer" is
        // reported as "Release reviewer", without a face.
        TeamMember member;
        member.name = id;
        member.charterURL = home.write(QStringLiteral(".claude/agents/") + id + QStringLiteral(".md"),
                                       "---\nname: " + id.toUtf8() + "\ndescription: mine\n---\nMine.\n");
        return member;
    }

    // Writes the file and fills in the scanned facts from the same bytes, so both agree. Reports
    // judge fullness and growth by the facts but store versions from the file, so a test that
    // changes only one of them does so on purpose. The member is changed in place and must be
    // passed to the next report.
    void setNotebook(TeamMember &member, const QByteArray &bytes) {
        const QString file = QStringLiteral(".claude/agent-memory/") + member.name + QStringLiteral("/MEMORY.md");
        TeamMember::Notebook notebook;
        notebook.url = home.write(file, bytes);
        notebook.lines = tarnwick::LineDiff::split(text(bytes)).size();
        notebook.bytes = bytes.size();
        member.notebook = notebook;
    }

    QString charterFile(const TeamMember &member) const { return member.charterURL; }
    // Writes past the installer, so the baseline stays as it was and the keeper sees an edit from
    // outside. The path is built from the name, not from charterURL.
    void writeCharter(const TeamMember &member, const QByteArray &bytes) const {
        home.write(QStringLiteral(".claude/agents/") + member.name + QStringLiteral(".md"), bytes);
    }
    QByteArray charter(const TeamMember &member) const {
        return home.read(QStringLiteral(".claude/agents/") + member.name + QStringLiteral(".md"));
    }
    void writeLedger(const QString &member, const QByteArray &bytes) const {
        home.write(QStringLiteral(".claude/agent-memory/") + member + QStringLiteral("/ledger.md"), bytes);
    }
    // Lands in the support folder that the installer was given above, which is where the keeper
    // looks for it.
    void writeScheduled(const QByteArray &json) const {
        home.write(QStringLiteral("support/scheduled-findings.json"), json);
    }
    // Runs a full report and drops the notes. Its side effects remain: a call may store versions
    // or write a missing baseline, even where a test looks only at the items.
    QList<CrewAttention> reportOn(const QList<TeamMember> &members, const QDateTime &at = now) const {
        return keeper.report(members, at).attention;
    }
};

} // namespace

TEST_F(CrewKeeperFiles, RaisesGuardAndCharterItemsForCrewMembersOnly) {
    const TeamMember wren = crew(QStringLiteral("test-reviewer"), QStringLiteral("Wren"));
    const CrewReport first = keeper.report({wren}, now);
    EXPECT_TRUE(first.attention.isEmpty());
    ASSERT_TRUE(first.notes.contains(wren.name));
    EXPECT_EQ(first.notes[wren.name].displayName, QStringLiteral("Wren"));
    EXPECT_EQ(first.notes[wren.name].face, QStringLiteral("wren"));

    // One byte changed raises the edit under the new bytes' digest; the old bytes back raise nothing.
    const QByteArray original = charter(wren);
    QByteArray edited = original;
    // Changes the byte before the last one, so length and final byte stay the same and only the
    // content can give the edit away.
    edited[edited.size() - 2] = 'X';
    writeCharter(wren, edited);
    CrewAttention expected;
    expected.kind = Kind::charterEdited;
    expected.member = wren.name;
    expected.displayName = QStringLiteral("Wren");
    expected.face = QStringLiteral("wren");
    // The digest is of the bytes now on disk, so a second, different edit gets a new id and counts
    // as a new item, while the same edit keeps its id from report to report.
    expected.id = QStringLiteral("charterEdited/test-reviewer/") + sha256Hex(edited).left(12);
    EXPECT_EQ(reportOn({wren}), (QList<CrewAttention>{expected}));
    // QByteArray and QString return everything when asked for more than they hold, so this makes
    // sure that the digest part really has 12 characters.
    EXPECT_EQ(expected.id.size(), QStringLiteral("charterEdited/test-reviewer/").size() + 12);
    writeCharter(wren, original);
    EXPECT_TRUE(reportOn({wren}).isEmpty());

    // Without the guard hook only the guard item is raised, though the charter also differs from its baseline.
    const QByteArray unguarded = QByteArray(original).replace("guard.sh", "other.sh");
    writeCharter(wren, unguarded);
    const QList<CrewAttention> guardGone = reportOn({wren});
    ASSERT_EQ(guardGone.size(), 1);
    EXPECT_EQ(guardGone[0].kind, Kind::guardMissing);
    EXPECT_EQ(guardGone[0].id, QStringLiteral("guardMissing/test-reviewer/") + sha256Hex(unguarded).left(12));

    // A deleted baseline is taken from the charter as it stands, silently.
    writeCharter(wren, edited);
    // Asserted, because a failed removal would leave the old baseline in place. It also shows that
    // there was one to remove. The charter written just before has its guard, so no guard item can
    // hide the result.
    ASSERT_TRUE(QFile::remove(installer.baselineFile(wren.name)));
    EXPECT_TRUE(reportOn({wren}).isEmpty());
    EXPECT_EQ(home.read(QStringLiteral("support/Written/test-reviewer.md")), edited);
    // A second report compares the edited charter with the baseline just taken from it and still
    // finds no difference.
    EXPECT_TRUE(reportOn({wren}).isEmpty());

    // The owner's own agent has neither guard nor baseline, and gets no item for either.
    const TeamMember mine = own(QStringLiteral("release_reviewer"));
    const CrewReport withOwn = keeper.report({wren, mine}, now);
    EXPECT_TRUE(withOwn.attention.isEmpty());
    EXPECT_EQ(withOwn.notes[mine.name].displayName, QStringLiteral("Release reviewer"));
    EXPECT_EQ(withOwn.notes[mine.name].face, std::nullopt);
    // Reporting on an agent of the owner's must not create a baseline either, or the owner's next
    // edit would be raised as a change from outside.
    EXPECT_FALSE(QFile::exists(installer.baselineFile(mine.name)));
    EXPECT_TRUE(keeper.history.versions(mine.name, CrewHistory::Kind::charter).isEmpty());

    // A charter that cannot be read: a note, no item.
    TeamMember unreadable = wren;
    // A directory where the file should be makes reading fail whatever rights the test runs with.
    // The name is unchanged, so the note is still found under it.
    unreadable.charterURL = home.mkdir(QStringLiteral("elsewhere/test-reviewer.md"));
    const CrewReport blind = keeper.report({unreadable}, now);
    EXPECT_TRUE(blind.attention.isEmpty());
    EXPECT_TRUE(blind.notes.contains(wren.name));
}

TEST_F(CrewKeeperFiles, AProfileSavedWithAByteOrderMarkOrOtherLineEndsIsIntact) {
    const TeamMember wren = crew(QStringLiteral("test-reviewer"), QStringLiteral("Wren"));
    const QByteArray installed = charter(wren);
    // The three bytes that encode U+FEFF in UTF-8, which some editors put at the start of a file.
    const QByteArray mark = "\xEF\xBB\xBF";
    const auto ended = [&](const char *ending) { return QByteArray(installed).replace("\n", ending); };
    const QByteArray unguarded = QByteArray(installed).replace("guard.sh", "other.sh");
    struct Case {
        const char *label;
        QByteArray bytes;
        bool guarded;
    };
    const std::vector<Case> cases = {
        {"as installed", installed, true},
        {"byte order mark", mark + installed, true},
        {"crlf", ended("\r\n"), true},
        {"byte order mark and crlf", mark + ended("\r\n"), true},
        {"byte order mark and cr", mark + ended("\r"), true},
        {"byte order mark without the guard", mark + unguarded, false},
    };
    for (const Case &item : cases) {
        // Written before acceptEdit, because the bytes to accept must already be on disk.
        writeCharter(wren, item.bytes);
        installer.acceptEdit(wren.name); // the owner kept the editor's save: only the guard can raise an item
        EXPECT_TRUE(CrewInstaller::isCrewFile(charterFile(wren))) << item.label;
        // A fresh set for each case, so a name taken in one round cannot affect the name read in
        // the next.
        QSet<QString> taken;
        const std::optional<TeamMember> read = TeamScanner::member(charterFile(wren), taken);
        ASSERT_TRUE(read.has_value()) << item.label;
        EXPECT_EQ(read->name, wren.name) << item.label;
        ASSERT_TRUE(read->persona.has_value()) << item.label;
        EXPECT_EQ(read->persona->name, QStringLiteral("Wren")) << item.label;
        QList<CrewAttention> expected;
        // For guarded cases the expected list stays empty, so the comparison below also proves
        // that no other kind of item was raised.
        if (!item.guarded) {
            expected.append(CrewAttention());
            expected.back().kind = Kind::guardMissing;
            expected.back().member = wren.name;
            expected.back().displayName = QStringLiteral("Wren");
            expected.back().face = QStringLiteral("wren");
            // Taken over the raw bytes, byte order mark included, although reading the profile
            // looks past the mark.
            expected.back().id = QStringLiteral("guardMissing/test-reviewer/") + sha256Hex(item.bytes).left(12);
        }
        EXPECT_EQ(reportOn({wren}), expected) << item.label;
        EXPECT_EQ(charter(wren), item.bytes) << item.label << ": the check never writes the profile";
    }
}

TEST_F(CrewKeeperFiles, KeepsHistoryForTheCrewsOwnMembersOnly) {
    TeamMember wren = crew(QStringLiteral("test-reviewer"), QStringLiteral("Wren"));
    setNotebook(wren, "- one\n");
    TeamMember mine = own(QStringLiteral("release_reviewer"));
    mine.memoryScope = QStringLiteral("user");
    setNotebook(mine, "- mine\n");
    // The owner's own agent, changed between reports as owners do: never a version of it, nor of its notebook.
    keeper.report({wren, mine}, now);
    writeCharter(mine, charter(mine) + QByteArray(1024 * 1024, 'x') + "\n");
    setNotebook(mine, "- mine\n- more\n");
    setNotebook(wren, "- one\n- two\n");
    // A minute later than the first report, so the new versions have a later time than the ones
    // before.
    const CrewReport second = keeper.report({wren, mine}, now.addSecs(60));
    using HKind = CrewHistory::Kind;
    EXPECT_TRUE(keeper.history.versions(mine.name, HKind::charter).isEmpty());
    EXPECT_TRUE(keeper.history.versions(mine.name, HKind::notebook).isEmpty());
    // Not even an empty history folder is made for the owner's agent.
    EXPECT_FALSE(QFileInfo::exists(*keeper.history.folder(mine.name, HKind::charter)));
    EXPECT_FALSE(second.notes[mine.name].hasHistory);
    // Two reports but one charter version: unchanged bytes are not stored again. The notebook went
    // from one line to two in between, so it has two versions.
    EXPECT_EQ(keeper.history.versions(wren.name, HKind::charter).size(), 1);
    EXPECT_EQ(keeper.history.versions(wren.name, HKind::notebook).size(), 2);
    EXPECT_TRUE(second.notes[wren.name].hasHistory);

    // A file of the owner's put in a member's place since the scan (the marker gone) is theirs too.
    writeCharter(wren, "---\nname: test-reviewer\n---\nNow mine.\n");
    setNotebook(wren, "- one\n- two\n- three\n");
    // The member passed in still has its persona from the scan, so what decides is the marker in
    // the file at the time of the report. Neither the new charter nor the third notebook line is
    // stored.
    keeper.report({wren}, now.addSecs(120));
    EXPECT_EQ(keeper.history.versions(wren.name, HKind::charter).size(), 1);
    EXPECT_EQ(keeper.history.versions(wren.name, HKind::notebook).size(), 2);
}

TEST_F(CrewKeeperFiles, RaisesTheNotebookItemAtTheThresholds) {
    // Either limit is enough, and both are inclusive: 180 lines or 22500 bytes raise the item,
    // while 179 lines with 22499 bytes stay just below both.
    const struct {
        std::int64_t lines;
        std::int64_t bytes;
        bool full;
    } cases[] = {
        {179, 22499, false},
        {180, 0, true},
        {0, 22500, true},
        {180, 22500, true},
    };
    TeamMember wren = crew(QStringLiteral("test-reviewer"), QStringLiteral("Wren"));
    TeamMember mine = own(QStringLiteral("release_reviewer"));
    for (const auto &item : cases) {
        // The scanned facts decide, also when the file itself cannot be read.
        for (TeamMember *member : {&wren, &mine}) {
            member->notebook =
                TeamMember::Notebook{home.file(QStringLiteral("no/MEMORY.md")), item.lines, item.bytes, std::nullopt};
        }
        const QList<CrewAttention> items = reportOn({wren, mine});
        if (!item.full) {
            EXPECT_TRUE(items.isEmpty()) << item.lines << " " << item.bytes;
            continue;
        }
        ASSERT_EQ(items.size(), 2) << item.lines << " " << item.bytes;
        // The id ends in a fixed word instead of a digest, so a notebook that keeps growing stays
        // the same item and is not announced again. "Release reviewer" sorts before "Wren", though
        // it was passed second.
        EXPECT_EQ(items[0].id, QStringLiteral("notebookFull/release_reviewer/full"));
        EXPECT_EQ(items[0].title(), QStringLiteral("Release reviewer's memory is nearly full"));
        EXPECT_EQ(items[1].id, QStringLiteral("notebookFull/test-reviewer/full"));
        EXPECT_EQ(items[1].title(), QStringLiteral("Wren's memory is nearly full"));
        EXPECT_EQ(items[1].face, QStringLiteral("wren"));
    }
    // Without a notebook there is nothing to be full.
    wren.notebook.reset();
    mine.notebook.reset();
    EXPECT_TRUE(reportOn({wren, mine}).isEmpty());
}

TEST_F(CrewKeeperFiles, RaisesTasksFromScheduledFindingsOnly) {
    const TeamMember wren = crew(QStringLiteral("test-reviewer"), QStringLiteral("Wren"));
    const QByteArray ledger = "# Ledger\n"
                              "- [open] 2026-12-01 | shop | src/a.cpp:1 | First finding.\n"
                              "- [open] 2026-12-01 | shop | src/b.cpp:2 | Second finding.\n"
                              "- [open] 2026-12-01 | shop | src/c.cpp:3 | Third finding.\n"
                              "- [open] 2026-12-01 | shop | src/d.cpp:4 | Found by hand.\n";
    writeLedger(wren.name, ledger);
    const QList<CrewFinding> findings = CrewFindings::parse(text(ledger));
    ASSERT_EQ(findings.size(), 4);
    QStringList lines;
    for (const CrewFinding &finding : findings) {
        // line() leaves out the status in brackets: the first one reads "2026-12-01 | shop |
        // src/a.cpp:1 | First finding.". A ruling in the ledger therefore does not break the match
        // with the scheduled findings.
        lines.append(finding.line());
    }
    const auto scheduled = [&](const QStringList &chosen) {
        QByteArray json = "{\"test-reviewer\":[";
        for (qsizetype i = 0; i < chosen.size(); ++i) {
            // The inner brackets build a QByteArray first, as two plain C strings cannot be added.
            // Nothing is escaped, so the chosen lines must hold no quotes or backslashes.
            json += (i > 0 ? "," : "") + ("\"" + chosen[i].toUtf8() + "\"");
        }
        // A second member's entry shows that findings are looked up by member and that a
        // stranger's are ignored.
        writeScheduled(json + "],\"someone-else\":[\"x\"]}");
    };

    // Open findings that no scheduled run reported raise nothing.
    EXPECT_TRUE(reportOn({wren}).isEmpty());
    // The note carries all four findings from the ledger, even though none of them became an item.
    EXPECT_EQ(keeper.report({wren}, now).notes[wren.name].findings, findings);

    scheduled({lines[0]});
    const QList<CrewAttention> one = reportOn({wren});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].kind, Kind::findings);
    EXPECT_EQ(one[0].id, QStringLiteral("findings/test-reviewer/") + sha256Hex(lines[0].toUtf8()).left(12));
    EXPECT_EQ(one[0].count, 1);
    EXPECT_EQ(one[0].title(), QStringLiteral("Wren has 1 task for you"));
    EXPECT_EQ(one[0].message(), QStringLiteral("First finding."));

    // Listed as third, first, second on purpose: both the detail and the digest must come out in
    // ledger order.
    scheduled({lines[2], lines[0], lines[1]});
    const QList<CrewAttention> three = reportOn({wren});
    ASSERT_EQ(three.size(), 1);
    EXPECT_EQ(three[0].count, 3);
    EXPECT_EQ(three[0].title(), QStringLiteral("Wren has 3 tasks for you"));
    EXPECT_EQ(three[0].detail, QStringLiteral("First finding."));
    // The fingerprint follows the ledger's order, not the file's.
    EXPECT_EQ(three[0].id,
              QStringLiteral("findings/test-reviewer/") + sha256Hex(lines.mid(0, 3).join(u'\n').toUtf8()).left(12));

    // A ruling changes the subject, so the item comes back under a new id.
    writeLedger(wren.name, QByteArray(ledger).replace("[open] 2026-12-01 | shop | src/a.cpp",
                                                      "[kept] 2026-12-01 | shop | src/a.cpp"));
    // The scheduled file still names three findings, but the first is now kept, so two tasks
    // remain and the second finding moves up as the detail. The ruled one still counts as a
    // scheduled task that was dealt with.
    const CrewReport ruled = keeper.report({wren}, now);
    ASSERT_EQ(ruled.attention.size(), 1);
    EXPECT_EQ(ruled.attention[0].count, 2);
    EXPECT_EQ(ruled.attention[0].detail, QStringLiteral("Second finding."));
    EXPECT_NE(ruled.attention[0].id, three[0].id);
    EXPECT_EQ(ruled.notes[wren.name].ruledTasks(), 1);
    // The first number counts kept findings, the second all findings with a ruling: one of one
    // here.
    EXPECT_EQ(ruled.notes[wren.name].rulingCounts(), std::make_pair(std::int64_t(1), std::int64_t(1)));

    // Kept, dismissed and fixed each close a task. The fourth finding is still open, but no
    // scheduled run reported it, so nothing is raised.
    writeLedger(wren.name, QByteArray(ledger)
                               .replace("[open] 2026-12-01 | shop | src/a", "[kept] 2026-12-01 | shop | src/a")
                               .replace("[open] 2026-12-01 | shop | src/b", "[dismissed] 2026-12-01 | shop | src/b")
                               .replace("[open] 2026-12-01 | shop | src/c", "[fixed] 2026-12-01 | shop | src/c"));
    EXPECT_TRUE(reportOn({wren}).isEmpty());

    // A scheduled-findings file that cannot be decoded counts as empty; so does a ledger that cannot be read.
    writeLedger(wren.name, ledger);
    // Valid JSON of the wrong shape: a string where a list is expected.
    writeScheduled("{\"test-reviewer\":\"not a list\"}");
    EXPECT_TRUE(reportOn({wren}).isEmpty());
    scheduled({lines[0]});
    // The file has to go first, since a directory cannot be made over it. The directory then makes
    // the ledger unreadable rather than merely absent.
    QFile::remove(home.file(QStringLiteral(".claude/agent-memory/test-reviewer/ledger.md")));
    home.mkdir(QStringLiteral(".claude/agent-memory/test-reviewer/ledger.md"));
    const CrewReport noLedger = keeper.report({wren}, now);
    EXPECT_TRUE(noLedger.attention.isEmpty());
    EXPECT_TRUE(noLedger.notes[wren.name].findings.isEmpty());
    // The scheduled lines are loaded apart from the ledger and stay in the note even when no
    // finding matches them.
    EXPECT_EQ(noLedger.notes[wren.name].scheduled, QSet<QString>{lines[0]});
}

TEST_F(CrewKeeperFiles, SortsByKindThenDisplayNameWithTheDecisionsItem) {
    TeamMember zed = crew(QStringLiteral("zed-reviewer"), QStringLiteral("Zed"));
    TeamMember ada = crew(QStringLiteral("ada-reviewer"), QStringLiteral("ada"));
    TeamMember bram = own(QStringLiteral("bram_own"));
    for (TeamMember *member : {&zed, &ada, &bram}) {
        // Exactly 180 lines, the least that counts as nearly full, so all three members raise a
        // notebook item.
        setNotebook(*member, numberedLines(180));
    }
    // Zed now has an edited charter and a full notebook: one member can raise several items of
    // different kinds, and these are sorted apart.
    writeCharter(zed, charter(zed) + "edited\n");
    writeLedger(ada.name, "- [open] 2026-12-01 | shop | a.cpp:1 | Look here.\n");
    writeScheduled("{\"ada-reviewer\":[\"2026-12-01 | shop | a.cpp:1 | Look here.\"]}");
    home.write(QStringLiteral("support/Digests/digest-20261212T090000Z.md"),
               "# Crew digest\n## Decisions\n- [ ] **Wren**: Older?\n");
    // Only the later of the two digests counts, so "Older?" does not show up in the count or the
    // detail.
    home.write(QStringLiteral("support/Digests/digest-20261219T153000Z.md"),
               "# Crew digest · 19 December\n## In short\nQuiet.\n## Decisions\n"
               "- [x] **Zed**: Settled\n- [ ] **Zed**: Keep the retry?\n- [ ] Rename the folder?\n");

    const QList<CrewAttention> items = reportOn({zed, ada, bram});
    // Kinds come first: edited charters, findings, decisions, full notebooks. Within a kind the
    // display names compare with case, so "Bram own" and "Zed" come before "ada", because capitals
    // have lower codes than small letters.
    EXPECT_EQ(idsOf(items), (QStringList{
                                QStringLiteral("charterEdited/zed-reviewer/") + sha256Hex(charter(zed)).left(12),
                                QStringLiteral("findings/ada-reviewer/") +
                                    sha256Hex("2026-12-01 | shop | a.cpp:1 | Look here.").left(12),
                                QStringLiteral("decisions/digest-20261219T153000Z"),
                                QStringLiteral("notebookFull/bram_own/full"),
                                QStringLiteral("notebookFull/zed-reviewer/full"),
                                QStringLiteral("notebookFull/ada-reviewer/full"),
                            }));
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[1].kind, Kind::findings);
    EXPECT_EQ(items[1].member, ada.name);
    const CrewAttention &decisions = items[2];
    EXPECT_EQ(decisions.kind, Kind::decisions);
    // Decisions belong to this fixed member, who is raised although she is not among the members
    // passed to the report.
    EXPECT_EQ(decisions.member, QStringLiteral("chief-of-staff"));
    EXPECT_EQ(decisions.displayName, QStringLiteral("Aurelia"));
    EXPECT_EQ(decisions.face, QStringLiteral("aurelia"));
    // Three entries, one of them ticked, leave two. The detail is the first one still open,
    // without the bold name in front of it.
    EXPECT_EQ(decisions.count, 2);
    EXPECT_EQ(decisions.detail, QStringLiteral("Keep the retry?"));
    EXPECT_EQ(decisions.title(), QStringLiteral("Aurelia has 2 decisions for you"));
    EXPECT_EQ(decisions.message(), QStringLiteral("Keep the retry?"));

    // Every decision ticked: no item.
    home.write(QStringLiteral("support/Digests/digest-20261219T153000Z.md"),
               "# Crew digest\n## Decisions\n- [x] **Zed**: Settled\n");
    // The older digest still has an open decision, but the keeper does not fall back to it once
    // the latest one is settled.
    const QList<CrewAttention> settled = reportOn({zed});
    EXPECT_TRUE(std::none_of(settled.begin(), settled.end(),
                             [](const CrewAttention &item) { return item.kind == Kind::decisions; }));
}

TEST_F(CrewKeeperFiles, MeasuresNotebookGrowthAgainstAboutAWeekAgo) {
    TeamMember wren = crew(QStringLiteral("test-reviewer"), QStringLiteral("Wren"));
    const QDateTime start = now.addSecs(-8 * day);
    const auto reportWith = [&](int lines, const QDateTime &at) {
        // Each call replaces the notebook and reports at the given time, which stores one more
        // version for the later calls to measure against.
        setNotebook(wren, numberedLines(lines));
        return keeper.report({wren}, at).notes[wren.name];
    };

    const CrewNote first = reportWith(30, start);
    EXPECT_EQ(first.notebookGrowth, std::nullopt);
    // One version of each file is not a history yet: it takes a second version of something to
    // compare.
    EXPECT_FALSE(first.hasHistory);
    EXPECT_FALSE(first.hasUnseenChanges);

    // No version is a week old yet: the oldest is the baseline.
    const CrewNote second = reportWith(40, start.addSecs(day / 2));
    // 40 lines now against 30 in the oldest version.
    EXPECT_EQ(second.notebookGrowth, 10);
    EXPECT_TRUE(second.hasHistory);
    EXPECT_TRUE(second.hasUnseenChanges);

    reportWith(45, start.addSecs(3 * day));
    // A week before now is one day after start. The newest version at or before that moment is the
    // one with 40 lines, stored half a day after start, so growth is 52 - 40 = 12. The version
    // with 45 lines is too recent to be the baseline.
    const CrewNote latest = reportWith(52, now);
    EXPECT_EQ(latest.notebookGrowth, 12); // against the 40 lines stored eight and a half days ago
    EXPECT_EQ(keeper.history.versions(wren.name, CrewHistory::Kind::notebook).size(), 4);

    // Unchanged against that version: no growth. Lost lines: a negative one.
    wren.notebook->lines = 40;
    EXPECT_EQ(keeper.report({wren}, now).notes[wren.name].notebookGrowth, std::nullopt);
    wren.notebook->lines = 38;
    EXPECT_EQ(keeper.report({wren}, now).notes[wren.name].notebookGrowth, -2);
}

TEST_F(CrewKeeperFiles, TellsChangesSinceLastSeenAndSinceADate) {
    TeamMember wren = crew(QStringLiteral("test-reviewer"), QStringLiteral("Wren"));
    const QDateTime start = now.addSecs(-8 * day);
    const auto store = [&](int lines, const QDateTime &at) {
        setNotebook(wren, numberedLines(lines));
        return keeper.report({wren}, at).notes[wren.name];
    };
    using HKind = CrewHistory::Kind;
    // Returns added and removed lines. No change at all becomes -1 and -1, which no real
    // comparison can give, so it cannot be mistaken for an empty one.
    const auto counts = [](const std::optional<CrewKeeper::Change> &change) {
        return change ? tarnwick::LineDiff::counts(change->lines) : std::make_pair(qsizetype(-1), qsizetype(-1));
    };

    store(30, start);
    EXPECT_EQ(keeper.change(wren.name, HKind::notebook, keeper.loadState().seen), std::nullopt);
    // Naming the full type picks the overload that takes a date; the call above uses the one that
    // takes the seen ids.
    EXPECT_EQ(keeper.change(wren.name, HKind::notebook, std::optional<QDateTime>()), std::nullopt);
    store(40, start.addSecs(day / 2));
    store(52, now);

    const std::optional<CrewKeeper::Change> unseen = keeper.change(wren.name, HKind::notebook, keeper.loadState().seen);
    ASSERT_TRUE(unseen);
    EXPECT_EQ(unseen->kind, HKind::notebook);
    EXPECT_EQ(unseen->since, start);
    // Nothing has been seen yet, so the comparison starts at the oldest version: from 30 to 52
    // lines, 22 added. The 30 shared lines are in the result too, which makes 52.
    EXPECT_EQ(counts(unseen), std::make_pair(qsizetype(22), qsizetype(0)));
    EXPECT_EQ(unseen->lines.size(), 52); // the whole comparison, not folded

    keeper.markSeen(wren.name);
    const CrewKeeper::State seen = keeper.loadState();
    const QList<CrewHistory::Version> notebooks = keeper.history.versions(wren.name, HKind::notebook);
    // Marking a member seen records the id of the newest version for each kind, under the member's
    // name and the kind.
    EXPECT_EQ(seen.seen.value(QStringLiteral("test-reviewer/notebook")), notebooks.last().id);
    EXPECT_EQ(seen.seen.value(QStringLiteral("test-reviewer/charter")),
              keeper.history.versions(wren.name, HKind::charter).last().id);
    EXPECT_EQ(keeper.change(wren.name, HKind::notebook, seen.seen), std::nullopt);
    EXPECT_FALSE(keeper.report({wren}, now).notes[wren.name].hasUnseenChanges);
    EXPECT_EQ(keeper.change(wren.name, HKind::charter, seen.seen), std::nullopt); // one version only

    const CrewNote afterEdit = store(53, now.addSecs(60));
    EXPECT_TRUE(afterEdit.hasUnseenChanges);
    const std::optional<CrewKeeper::Change> edit = keeper.change(wren.name, HKind::notebook, keeper.loadState().seen);
    ASSERT_TRUE(edit);
    // Measured from the version that was newest when the member was marked seen, so only the 53rd
    // line is new.
    EXPECT_EQ(edit->since, now);
    EXPECT_EQ(counts(edit), std::make_pair(qsizetype(1), qsizetype(0)));

    // A seen version that is gone: from the oldest.
    QMap<QString, QString> gone = seen.seen;
    gone.insert(QStringLiteral("test-reviewer/notebook"), QStringLiteral("20200101T000000.000Z"));
    // From the oldest version again: 53 - 30 = 23 lines.
    EXPECT_EQ(counts(keeper.change(wren.name, HKind::notebook, gone)), std::make_pair(qsizetype(23), qsizetype(0)));

    // Since a date: from the newest version at or before it; from the oldest without one.
    const auto since = [&](const std::optional<QDateTime> &date) {
        return keeper.change(wren.name, HKind::notebook, date);
    };
    // One day after start, the newest version is the one with 40 lines from half a day earlier,
    // hence 53 - 40 = 13 added lines.
    EXPECT_EQ(since(start.addSecs(day))->since, start.addSecs(day / 2));
    EXPECT_EQ(counts(since(start.addSecs(day))), std::make_pair(qsizetype(13), qsizetype(0)));
    // A version stored at exactly the given moment counts as before it.
    EXPECT_EQ(since(start.addSecs(day / 2))->since, start.addSecs(day / 2));
    EXPECT_EQ(since(std::nullopt)->since, start);
    EXPECT_EQ(since(start.addSecs(-day))->since, start);
    EXPECT_EQ(since(now.addSecs(3600)), std::nullopt); // the newest itself

    // Versions that differ only in a final line break compare as equal: no change.
    TeamMember bram = crew(QStringLiteral("bram"), QStringLiteral("Bram"));
    keeper.report({bram}, now);
    writeCharter(bram, charter(bram).chopped(1));
    keeper.report({bram}, now.addSecs(1));
    EXPECT_EQ(keeper.history.versions(bram.name, HKind::charter).size(), 2);
    EXPECT_EQ(keeper.change(bram.name, HKind::charter, QMap<QString, QString>()), std::nullopt);
    // The flag goes by stored versions and the change by compared lines, so the flag can be set
    // while there is no difference to show.
    EXPECT_TRUE(keeper.report({bram}, now).notes[bram.name].hasUnseenChanges);
}

TEST_F(CrewKeeperFiles, StateReadsBackEveryCharacterOfItsNamesAndIds) {
    // A member's name may begin with U+FEFF (it comes from a file name); read back without it, the ids would never
    // match and the same item would be announced again on every report.
    const QString mark = QStringLiteral("\uFEFF");
    CrewKeeper::State state;
    state.seen.insert(mark + QStringLiteral("max/charter"), mark + QStringLiteral("20260101T000000.000Z"));
    state.announced.insert(mark + QStringLiteral("findings/max/abc"));
    // Consists of nothing but two marks, so losing even one of them on the way through the file
    // makes the states unequal.
    state.noticed.insert(mark + mark);
    keeper.saveState(state);
    EXPECT_EQ(keeper.loadState(), state);
}

TEST_F(CrewKeeperFiles, AnnouncesEachItemOnceAndTracksWhatWasNoticed) {
    const QList<CrewAttention> items = {attention(QStringLiteral("a")), attention(QStringLiteral("b")),
                                        attention(QStringLiteral("c"))};
    const QString file = keeper.stateFile();
    EXPECT_EQ(file, home.file(QStringLiteral("support/History/state.json")));
    // No state file exists yet, and that reads as an empty state: every item is unnoticed.
    EXPECT_EQ(keeper.unnoticed(items), items);
    keeper.markNoticed({});
    // Marking nothing must not create the file either.
    EXPECT_FALSE(QFile::exists(file));

    EXPECT_EQ(keeper.announce(items), items);
    const ino_t written = inodeOf(file);
    // Rules out a failed stat, as two failures would give 0 both times and pass the comparison
    // below.
    ASSERT_NE(written, 0u);
    EXPECT_TRUE(keeper.announce(items).isEmpty());
    EXPECT_EQ(inodeOf(file), written); // nothing changed, nothing written

    // An item that goes away is forgotten; when it comes back it is new again.
    const QList<CrewAttention> withoutB = {items[0], items[2]};
    // Marks the item that is about to vanish, so the next announce has to clear its id from the
    // noticed set as well as from the announced one.
    keeper.markNoticed({items[1]});
    EXPECT_TRUE(keeper.announce(withoutB).isEmpty());
    EXPECT_EQ(keeper.loadState().announced, (QSet<QString>{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(keeper.loadState().noticed, QSet<QString>());
    EXPECT_EQ(keeper.announce(items), (QList<CrewAttention>{items[1]}));
    // Announcing does not mark anything as noticed, and the earlier mark on the second item went
    // when the item did.
    EXPECT_EQ(keeper.unnoticed(items), items);

    keeper.markNoticed(items);
    EXPECT_TRUE(keeper.unnoticed(items).isEmpty());
    const QList<CrewAttention> withD = {items[0], attention(QStringLiteral("d"))};
    // announce takes its list as everything that is current: it returns the new item and drops the
    // ids of those not listed. Of three noticed ids only "a" is left. Passing a partial list would
    // therefore forget the rest.
    EXPECT_EQ(keeper.announce(withD), (QList<CrewAttention>{withD[1]}));
    EXPECT_EQ(keeper.unnoticed(withD), (QList<CrewAttention>{withD[1]}));
    EXPECT_EQ(keeper.loadState().noticed, QSet<QString>{QStringLiteral("a")});
}

TEST_F(CrewKeeperFiles, ReadsTheStateStrictly) {
    CrewKeeper::State state;
    state.seen.insert(QStringLiteral("wren/charter"), QStringLiteral("20261219T153000.250Z"));
    state.announced = {QStringLiteral("a"), QStringLiteral("b")};
    state.noticed = {QStringLiteral("a")};
    keeper.saveState(state);
    EXPECT_EQ(keeper.loadState(), state);
    // Keys and ids are written in sorted order without spaces, so the same state gives the same
    // bytes although sets have no order.
    EXPECT_EQ(home.read(QStringLiteral("support/History/state.json")),
              "{\"announced\":[\"a\",\"b\"],\"noticed\":[\"a\"],\"seen\":{\"wren/charter\":\"20261219T153000.250Z\"}}");

    // Covers a missing key for each of the three, wrong types for values and containers, a root
    // that is no object, and empty or cut-off text. One bad part discards the whole state, so the
    // valid "a" in the first case is lost too.
    const char *broken[] = {
        "{\"announced\":[\"a\"],\"seen\":{}}",
        "{\"noticed\":[],\"seen\":{}}",
        "{\"announced\":[],\"noticed\":[]}",
        "{\"announced\":[1],\"noticed\":[],\"seen\":{}}",
        "{\"announced\":[],\"noticed\":\"a\",\"seen\":{}}",
        "{\"announced\":[],\"noticed\":[],\"seen\":[]}",
        "{\"announced\":[],\"noticed\":[],\"seen\":{\"a\":1}}",
        "[]",
        "",
        "{\"announced\":[],",
    };
    for (const char *bytes : broken) {
        home.write(QStringLiteral("support/History/state.json"), bytes);
        EXPECT_EQ(keeper.loadState(), CrewKeeper::State()) << bytes;
    }
    home.write(QStringLiteral("support/History/state.json"), "{\"announced\":[\"a\"],\"seen\":{},\"extra\":1}");
    const QList<CrewAttention> items = {attention(QStringLiteral("a"))};
    EXPECT_EQ(keeper.announce(items), items); // the state without "noticed" is empty: everything is new
    home.write(QStringLiteral("support/History/state.json"),
               "{\"announced\":[],\"noticed\":[\"x\"],\"seen\":{\"w/charter\":\"1\"},\"extra\":1}");
    EXPECT_EQ(keeper.loadState().noticed, QSet<QString>{QStringLiteral("x")}); // other keys are ignored

    // A state file that cannot be written leaves things as they were and throws nothing.
    QFile::remove(home.file(QStringLiteral("support/History/state.json")));
    // A directory at this path makes both reading and replacing the state file fail.
    home.mkdir(QStringLiteral("support/History/state.json"));
    keeper.saveState(state);
    keeper.markNoticed(items);
    EXPECT_EQ(keeper.loadState(), CrewKeeper::State());
}

TEST_F(CrewKeeperFiles, ConcurrentWritersLoseNoIds) {
    // The report task announces while the owner marks items noticed and members seen on other threads: each
    // read-change-write must keep the others' changes.
    QList<CrewAttention> items;
    for (int i = 0; i < 60; ++i) {
        items.append(attention(QStringLiteral("item-%1").arg(i)));
    }
    QStringList members;
    for (int i = 0; i < 20; ++i) {
        members.append(QStringLiteral("member-%1").arg(i));
        // markSeen records a member's newest version, so each member needs one stored before the
        // threads start.
        ASSERT_TRUE(keeper.history.save("charter", members.last(), CrewHistory::Kind::charter, now));
    }
    const int rounds = 60;
    std::thread announcer([&] {
        for (int round = 0; round < rounds; ++round) {
            // A new passing item each round makes every call write.
            keeper.announce(items + QList<CrewAttention>{attention(QStringLiteral("passing-%1").arg(round))});
        }
    });
    std::thread marker([&] {
        for (const CrewAttention &item : items) {
            keeper.markNoticed({item});
        }
    });
    std::thread viewer([&] {
        for (const QString &member : members) {
            keeper.markSeen(member);
        }
    });
    // All three threads are joined before the state is read and before the locals they capture by
    // reference go away.
    announcer.join();
    marker.join();
    viewer.join();
    const CrewKeeper::State state = keeper.loadState();
    QSet<QString> all;
    for (const CrewAttention &item : items) {
        all.insert(item.id);
    }
    EXPECT_EQ(sorted(state.noticed), sorted(all));
    // A lost update would show here as fewer than 20 entries, or above as a missing noticed id.
    EXPECT_EQ(state.seen.size(), members.size());
    // Each round drops the passing item of the round before, so of the 60 only "passing-59"
    // remains beside the regular items.
    EXPECT_EQ(sorted(state.announced), sorted(all + QSet<QString>{QStringLiteral("passing-%1").arg(rounds - 1)}));
}

TEST(CrewAttentionTexts, NameEveryKind) {
    // Sets the display name but no member id, since titles and messages are built from the display
    // name, count and detail alone.
    const auto make = [](Kind kind, std::int64_t count, const char *detail) {
        CrewAttention item;
        item.kind = kind;
        item.displayName = QStringLiteral("Wren");
        item.count = count;
        item.detail = QString::fromUtf8(detail);
        return item;
    };
    const struct {
        CrewAttention item;
        const char *raw;
        const char *title;
        const char *message;
    } cases[] = {
        {make(Kind::guardMissing, 0, ""), "guardMissing", "Wren's guard is gone",
         "The rule that kept Wren to their own memory is no longer in the profile. Nothing stops writes elsewhere."},
        {make(Kind::charterEdited, 0, ""), "charterEdited", "Wren's profile was edited",
         "It was changed outside Tarnwick. Have a look, then keep the edit or put the old profile back."},
        {make(Kind::findings, 1, "Look here."), "findings", "Wren has 1 task for you", "Look here."},
        {make(Kind::findings, 3, "First."), "findings", "Wren has 3 tasks for you", "First."},
        {make(Kind::decisions, 1, "Keep it?"), "decisions", "Wren has 1 decision for you", "Keep it?"},
        {make(Kind::decisions, 2, "Keep it?"), "decisions", "Wren has 2 decisions for you", "Keep it?"},
        {make(Kind::notebookFull, 0, ""), "notebookFull", "Wren's memory is nearly full",
         "Claude Code reads only the first 200 lines. Trim it so nothing is forgotten."},
    };
    for (const auto &entry : cases) {
        // These raw names are also the first part of the item ids, so changing one would make
        // items that were already announced look new.
        EXPECT_EQ(CrewAttention::rawValue(entry.item.kind), QString::fromUtf8(entry.raw));
        EXPECT_EQ(entry.item.title(), QString::fromUtf8(entry.title)) << entry.title;
        EXPECT_EQ(entry.item.message(), QString::fromUtf8(entry.message)) << entry.title;
    }
}

TEST(CrewNoteValues, DeriveTasksAndRulings) {
    const auto finding = [](CrewFinding::Status status, const char *summary) {
        // All findings share date, project and place, so only the summary tells their lines apart.
        CrewFinding item;
        item.status = status;
        item.date = QStringLiteral("2026-12-01");
        item.project = QStringLiteral("shop");
        item.place = QStringLiteral("a.cpp:1");
        item.summary = QString::fromUtf8(summary);
        return item;
    };
    CrewNote note;
    // By position: 0 and 2 are open, 1 and 5 kept, 3 dismissed and 4 fixed.
    note.findings = {finding(CrewFinding::Status::open, "one"),   finding(CrewFinding::Status::kept, "two"),
                     finding(CrewFinding::Status::open, "three"), finding(CrewFinding::Status::dismissed, "four"),
                     finding(CrewFinding::Status::fixed, "five"), finding(CrewFinding::Status::kept, "six")};
    EXPECT_EQ(note.openFindings(), (QList<CrewFinding>{note.findings[0], note.findings[2]}));
    // Open findings become tasks only once a scheduled run has reported them, and the scheduled
    // set is still empty.
    EXPECT_TRUE(note.tasks().isEmpty());
    EXPECT_EQ(note.ruledTasks(), 0);
    // Two kept out of four with a ruling; the two open ones are not counted.
    EXPECT_EQ(note.rulingCounts(), std::make_pair(std::int64_t(2), std::int64_t(4)));

    note.scheduled = {note.findings[2].line(), note.findings[1].line(), note.findings[4].line(),
                      QStringLiteral("not in the ledger")};
    // Of the scheduled lines, position 2 is open and thus a task, while 1 and 4 have rulings and
    // count as ruled. The line that matches no finding is counted in neither.
    EXPECT_EQ(note.tasks(), (QList<CrewFinding>{note.findings[2]}));
    EXPECT_EQ(note.ruledTasks(), 2);
}
