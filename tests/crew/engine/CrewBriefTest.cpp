/*
 * Checks, line for line, the Markdown brief that CrewDigestWriter builds for the chief of staff,
 * and then the agent definition and the arguments for `claude`. A brief draws on the members and
 * report passed in, on files under the home, and on the versions saved in the keeper's history.
 * The fixture puts installer, keeper and writer on one temporary home, so a test lays out files
 * and history first and calls brief afterwards. Time and zone are arguments too, which keeps the
 * dates in the text fixed.
 */
#include "crew/engine/CrewDigestWriter.h"

#include "TempHome.h"
#include "crew/engine/CrewFindings.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using tarnwick::AgentUsage;
using tarnwick::CrewAttention;
using tarnwick::CrewDigestWriter;
using tarnwick::CrewFinding;
using tarnwick::CrewFindings;
using tarnwick::CrewHistory;
using tarnwick::CrewInstaller;
using tarnwick::CrewKeeper;
using tarnwick::CrewNote;
using tarnwick::CrewReport;
using tarnwick::TeamMember;
using tarnwick::test::TempHome;

namespace {

const QTimeZone utc = QTimeZone::utc();
const QDateTime now = QDateTime(QDate(2026, 12, 20), QTime(9, 0), utc);

// Builds text that ends in a newline, as the brief does. An empty string in the list is a blank
// line: {"a", "", "b"} gives "a\n\nb\n".
QString joined(std::initializer_list<QString> lines) {
    QStringList list(lines);
    return list.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

class CrewBrief : public ::testing::Test {
protected:
    // The order of these four matters: members are initialised as declared, and each one is built
    // from the one before it.
    TempHome home;
    CrewInstaller installer{home.path(), home.file(QStringLiteral("support"))};
    CrewKeeper keeper{installer};
    CrewDigestWriter writer{keeper};

    // Writes a real charter file as well, so that the brief has a path to list. Notebook and
    // ledger are left out, and without a persona the brief has to make a label from the agent's
    // name.
    TeamMember member(const QString &name, std::optional<TeamMember::Persona> persona, AgentUsage usage = {}) {
        TeamMember result;
        result.name = name;
        result.charterURL = home.write(QStringLiteral(".claude/agents/") + name + QStringLiteral(".md"), "---\n");
        result.persona = std::move(persona);
        result.usage = std::move(usage);
        return result;
    }
    static TeamMember::Persona persona(const QString &name, std::optional<QString> title) {
        return TeamMember::Persona{name, std::nullopt, std::move(title), std::nullopt, std::nullopt};
    }
    static AgentUsage runs(std::int64_t count, std::int64_t tokens, std::optional<QString> project) {
        AgentUsage usage;
        usage.runs = count;
        usage.tokens = tokens;
        usage.lastProject = std::move(project);
        return usage;
    }
};

} // namespace

TEST_F(CrewBrief, FirstDigestWithLabelsAndUsage) {
    // Each member takes another route to its label. Wren's title is put in lower case after the
    // name, Bram's is dropped because it repeats the name, and `code-reviewer` has no persona, so
    // its name becomes "Code reviewer". The usage differs as well: "1 run" in the singular, a
    // missing project, and no runs at all.
    const QList<TeamMember> members = {
        member("wren", persona("Wren", QStringLiteral("Code Reviewer")), runs(1, 120, QStringLiteral("shop"))),
        member("bram", persona("Bram", QStringLiteral("Bram")), runs(2, 5000, std::nullopt)),
        member("code-reviewer", std::nullopt),
    };
    const QString none = QStringLiteral("(none yet)");
    const QString expected = joined({
        QStringLiteral("# Crew brief \u00b7 20 December 2026"),
        QString(),
        QStringLiteral("This is the first digest."),
        QString(),
        QStringLiteral("## This week"),
        QString(),
        QStringLiteral("- Wren, code reviewer (agent `wren`): 1 run, 120 tokens, last in shop."),
        QStringLiteral("- Bram (agent `bram`): 2 runs, 5000 tokens, last in an unknown project."),
        QStringLiteral("- Code reviewer (agent `code-reviewer`): no runs this week."),
        QString(),
        QStringLiteral("## Files to read"),
        QString(),
        QStringLiteral("Read every file listed. A file marked (none yet) does not exist."),
        QString(),
        QStringLiteral("- Wren, code reviewer (agent `wren`)"),
        QStringLiteral("  - charter: ") + members[0].charterURL,
        QStringLiteral("  - notebook: ") + none,
        QStringLiteral("  - ledger: ") + none,
        QStringLiteral("- Bram (agent `bram`)"),
        QStringLiteral("  - charter: ") + members[1].charterURL,
        QStringLiteral("  - notebook: ") + none,
        QStringLiteral("  - ledger: ") + none,
        QStringLiteral("- Code reviewer (agent `code-reviewer`)"),
        QStringLiteral("  - charter: ") + members[2].charterURL,
        QStringLiteral("  - notebook: ") + none,
        QStringLiteral("  - ledger: ") + none,
        QString(),
        QStringLiteral("## What changed since each member was first seen"),
        QString(),
        QStringLiteral("Nothing changed."),
        QString(),
        QStringLiteral("## Findings so far"),
        QString(),
        QStringLiteral("No findings have been logged."),
    });
    // With no digest on disk, the changes are headed "since each member was first seen". In the
    // check after this one there are no members; the sections keep their headings and their lists
    // are empty, which leaves two blank lines before the next heading.
    EXPECT_EQ(writer.brief(members, CrewReport{}, now, utc), expected);

    // No members at all.
    EXPECT_EQ(writer.brief({}, CrewReport{}, now, utc),
              joined({QStringLiteral("# Crew brief \u00b7 20 December 2026"), QString(),
                      QStringLiteral("This is the first digest."), QString(), QStringLiteral("## This week"), QString(),
                      QString(), QStringLiteral("## Files to read"), QString(),
                      QStringLiteral("Read every file listed. A file marked (none yet) does not exist."), QString(),
                      QString(), QStringLiteral("## What changed since each member was first seen"), QString(),
                      QStringLiteral("Nothing changed."), QString(), QStringLiteral("## Findings so far"), QString(),
                      QStringLiteral("No findings have been logged.")}));
}

TEST_F(CrewBrief, LastDigestChangesFindingsAndFlags) {
    home.write(QStringLiteral("support/Digests/digest-20261212T090000Z.md"), "# Crew digest\n");
    // The later of the two digests counts. The time in its name, 09:00 UTC on 19 December, gives
    // both the date in the brief and the point from which changes are shown.
    home.write(QStringLiteral("support/Digests/digest-20261219T090000Z.md"), "# Crew digest\n");

    TeamMember wren = member("wren", persona("Wren", std::nullopt));
    TeamMember::Notebook notebook;
    notebook.url = home.write(QStringLiteral(".claude/agent-memory/wren/MEMORY.md"), "# Notes\n");
    wren.notebook = notebook;
    // Neither the member nor the report is given this path, yet the brief lists it: the writer
    // looks for the ledger under the agent's name.
    const QString ledger = home.write(QStringLiteral(".claude/agent-memory/wren/ledger.md"), "# Ledger\n");
    const TeamMember bram = member("bram", std::nullopt);

    // Wren's charter: stored before the last digest, then edited (+2 −1).
    keeper.history.save("l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\n", "wren", CrewHistory::Kind::charter,
                        QDateTime(QDate(2026, 12, 18), QTime(9, 0), utc));
    // Two lines are added (X, Y) and one is removed (l1), hence +2 −1. The diff keeps two
    // unchanged lines beside each change, l2 and l3 after the first, l8 and l9 before the second,
    // and l4 to l7 shrink to "...".
    keeper.history.save("X\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nY\n", "wren", CrewHistory::Kind::charter,
                        QDateTime(QDate(2026, 12, 20), QTime(8, 0), utc));

    // Bram's notebook grew by a line since the last digest.
    keeper.history.save("a\n", "bram", CrewHistory::Kind::notebook, QDateTime(QDate(2026, 12, 19), QTime(9, 0), utc));
    // The version saved at the very time of the last digest is the one compared against, so only
    // `b` is new: +1 −0.
    keeper.history.save("a\nb\n", "bram", CrewHistory::Kind::notebook,
                        QDateTime(QDate(2026, 12, 20), QTime(8, 0), utc));

    // The counts of findings come from these notes, not from the ledger file, which holds only a
    // heading here.
    CrewReport report;
    CrewNote note;
    const auto finding = [](CrewFinding::Status status, const char *summary) {
        // One well-formed ledger line serves for every status: it is parsed as open, then the
        // status is overwritten. The result is dereferenced unchecked, so the line has to stay one
        // that parseLine accepts.
        CrewFinding result = *CrewFindings::parseLine(QStringLiteral("- [open] 2026-12-01 | shop | a.cpp:1 | ") +
                                                      QString::fromUtf8(summary));
        result.status = status;
        return result;
    };
    using Status = CrewFinding::Status;
    // The brief has no word for fixed findings; it counts them as dismissed. So d, f and the fixed
    // e make "3 dismissed", next to 2 open (a, b) and 1 kept (c).
    note.findings = {finding(Status::open, "a"),      finding(Status::open, "b"),  finding(Status::kept, "c"),
                     finding(Status::dismissed, "d"), finding(Status::fixed, "e"), finding(Status::dismissed, "f")};
    report.notes.insert(QStringLiteral("wren"), note);
    // A note without findings gets no line in the brief, so Bram is missing from that section.
    report.notes.insert(QStringLiteral("bram"), CrewNote{});
    CrewAttention guard;
    guard.kind = CrewAttention::Kind::guardMissing;
    guard.member = QStringLiteral("wren");
    guard.displayName = QStringLiteral("Wren");
    // Differs from `guard` only in kind and count. The brief leaves this kind out of "Already
    // flagged by the app", where only the guard's title is expected.
    CrewAttention tasks = guard;
    tasks.kind = CrewAttention::Kind::findings;
    tasks.count = 2;
    report.attention = {guard, tasks};

    const QString text = writer.brief({wren, bram}, report, now, utc);
    // The counts in the headings use the minus sign U+2212, while removed lines in the diff start
    // with a plain hyphen.
    const QString expected = joined({
        QStringLiteral("# Crew brief \u00b7 20 December 2026"),
        QString(),
        QStringLiteral("The last digest was written on 19 December 2026."),
        QString(),
        QStringLiteral("## This week"),
        QString(),
        QStringLiteral("- Wren (agent `wren`): no runs this week."),
        QStringLiteral("- Bram (agent `bram`): no runs this week."),
        QString(),
        QStringLiteral("## Files to read"),
        QString(),
        QStringLiteral("Read every file listed. A file marked (none yet) does not exist."),
        QString(),
        QStringLiteral("- Wren (agent `wren`)"),
        QStringLiteral("  - charter: ") + wren.charterURL,
        QStringLiteral("  - notebook: ") + notebook.url,
        QStringLiteral("  - ledger: ") + ledger,
        QStringLiteral("- Bram (agent `bram`)"),
        QStringLiteral("  - charter: ") + bram.charterURL,
        QStringLiteral("  - notebook: (none yet)"),
        QStringLiteral("  - ledger: (none yet)"),
        QString(),
        QStringLiteral("## What changed since 19 December 2026"),
        QString(),
        QStringLiteral("### Wren's charter (+2 \u22121)"),
        QStringLiteral("```diff"),
        QStringLiteral("- l1"),
        QStringLiteral("+ X"),
        QStringLiteral("  l2"),
        QStringLiteral("  l3"),
        QStringLiteral("  ..."),
        QStringLiteral("  l8"),
        QStringLiteral("  l9"),
        QStringLiteral("+ Y"),
        QStringLiteral("```"),
        QString(),
        QStringLiteral("### Bram's notebook (+1 \u22120)"),
        QStringLiteral("```diff"),
        QStringLiteral("  a"),
        QStringLiteral("+ b"),
        QStringLiteral("```"),
        QString(),
        QStringLiteral("## Findings so far"),
        QString(),
        QStringLiteral("- Wren: 2 open, 1 kept, 3 dismissed."),
        QString(),
        QStringLiteral("## Already flagged by the app"),
        QString(),
        QStringLiteral("- ") + guard.title() + QLatin1Char('.'),
    });
    EXPECT_EQ(text, expected);

    // Findings only of an agent outside the snapshot: no member line, and not "No findings have been logged."
    CrewReport elsewhere;
    elsewhere.notes.insert(QStringLiteral("ghost"), note);
    // The text has to end right after the heading's blank line, so any line about the unknown
    // agent would fail the check.
    const QString other = writer.brief({bram}, elsewhere, now, utc);
    EXPECT_TRUE(other.endsWith(QStringLiteral("## Findings so far\n\n"))) << other.toStdString();
}

TEST_F(CrewBrief, LineBreaksInTheCrewsTextsStayOnTheirLine) {
    // A name, title or project of the crew's files that holds a line break must not start a line of the brief's
    // own, such as a heading the chief of staff would take for the brief's.
    const QList<TeamMember> members = {
        member(QStringLiteral("max\r## Decisions"),
               persona(QStringLiteral("Max\u2028# Crew brief"), QStringLiteral("Lead\nReviewer")),
               runs(1, 10, QStringLiteral("shop\u0085```"))),
    };
    const QString text = writer.brief(members, CrewReport{}, now, utc);
    // Each break turns into one space, whichever kind it is: a carriage return in the agent's
    // name, U+2028 in the display name, a newline in the title and U+0085 in the project.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "\n- Max # Crew brief, lead reviewer (agent `max ## Decisions`): 1 run, 10 tokens, last in shop ```.\n")))
        << text.toStdString();
    // This looks at the whole brief, so it also covers the charter's path, which contains the
    // agent's name and with it the carriage return.
    for (const QChar c : {QChar(u'\r'), QChar(0x2028), QChar(0x0085)}) {
        EXPECT_FALSE(text.contains(c)) << text.toStdString();
    }
    // These are the four section headings. The title is the first line, with no newline before it,
    // so it isn't counted; a fifth match would be a heading that came from the crew's texts.
    EXPECT_EQ(text.count(QStringLiteral("\n#")), 4) << text.toStdString();
}

TEST_F(CrewBrief, AgentsJSONAndArguments) {
    const QJsonDocument document = QJsonDocument::fromJson(CrewDigestWriter::agentsJSON().toUtf8());
    ASSERT_TRUE(document.isObject());
    const QJsonObject chief = document.object().value(QStringLiteral("chief-of-staff")).toObject();
    EXPECT_EQ(document.object().size(), 1);
    EXPECT_EQ(chief.value(QStringLiteral("description")).toString(),
              QStringLiteral("Writes the weekly crew digest for Tarnwick."));
    // The same three tools appear in --allowedTools below, so a change to one list has to be made
    // in the other.
    EXPECT_EQ(chief.value(QStringLiteral("tools")).toArray(),
              (QJsonArray{QStringLiteral("Read"), QStringLiteral("Grep"), QStringLiteral("Glob")}));
    const QString prompt = chief.value(QStringLiteral("prompt")).toString();
    EXPECT_EQ(prompt, CrewDigestWriter::chiefOfStaffPrompt());
    // The length and the number of lines pin the whole prompt: an edit to its wording has to
    // update them. It has no newline at its end, so 28 newlines give 29 parts.
    EXPECT_EQ(prompt.size(), 1770);
    EXPECT_EQ(prompt.split(QLatin1Char('\n')).size(), 29);
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("You are Aurelia, chief of staff")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("say \"Nothing to report.\"\n")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("write \"None this week.\" and no list.")));

    // The name after --agent must be the key used in the JSON, which is passed inline as a single
    // argument. The brief itself is not among the arguments.
    EXPECT_EQ(
        CrewDigestWriter::arguments(QStringLiteral("sonnet")),
        (QStringList{"-p", "--no-session-persistence", "--model", "sonnet", "--agents", CrewDigestWriter::agentsJSON(),
                     "--agent", "chief-of-staff", "--allowedTools", "Read,Grep,Glob"}));
}
