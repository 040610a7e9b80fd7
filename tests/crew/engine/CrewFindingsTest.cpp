/*
 * Checks the reading and editing of a member's ledger of findings, the notebook pages for accepted
 * risks, and the record of findings from scheduled runs. A finding's line without its status is
 * the key that ties these together: rulings look for it, runs are compared by it, and the record
 * stores it. The tests on files share a fixture with a notebook folder in a temporary home, and
 * use a hook that runs just before a file is replaced to play another program writing at that
 * moment. In many of them the thing to prove is what stays as it was: other lines, file modes,
 * links, byte order marks and pages that cannot be read.
 */
#include "crew/engine/CrewFindings.h"

#include "BindMount.h"
#include "TempHome.h"
#include "crew/engine/CrewScheduledFindings.h"
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <functional>
#include <sys/stat.h>

using tarnwick::CrewFinding;
using tarnwick::CrewFindingRemark;
using tarnwick::CrewFindings;
using tarnwick::CrewScheduledFindings;
using tarnwick::TeamMember;
using tarnwick::platform::AtomicFile;
using tarnwick::test::BindMount;
using tarnwick::test::TempHome;
using Status = CrewFinding::Status;

namespace {

// Takes plain literals and decodes them as UTF-8. The four texts stand in the order they have on a
// ledger line.
CrewFinding finding(Status status, const char *date, const char *project, const char *place, const char *summary) {
    return {status, QString::fromUtf8(date), QString::fromUtf8(project), QString::fromUtf8(place),
            QString::fromUtf8(summary)};
}

} // namespace

TEST(CrewFindingsLine, ReadsTheGrammar) {
    struct Case {
        QString line;
        std::optional<CrewFinding> expected;
    };
    // The status is matched in any case, but with no spaces inside its brackets. The fields are
    // split at " | " with both spaces, and only at the first three places, so "a | b | c" stays
    // one summary. "d| p" is not split, which leaves three fields and no finding. Date, project
    // and place may be empty; the summary may not.
    const std::vector<Case> cases = {
        {"- [open] 2025-03-01 | app | src/a.c:12 | Token written to the log",
         finding(Status::open, "2025-03-01", "app", "src/a.c:12", "Token written to the log")},
        {"- [Kept] 2025-03-01 | app | - | Missing check",
         finding(Status::kept, "2025-03-01", "app", "-", "Missing check")},
        {"  - [DISMISSED]  d  |  p  |  f  |  s  \t", finding(Status::dismissed, "d", "p", "f", "s")},
        {"- [fixed]  |  |  | only a summary", finding(Status::fixed, "", "", "", "only a summary")},
        {"- [open] d | p | f | a | b | c", finding(Status::open, "d", "p", "f", "a | b | c")},
        {"- [open]d | p | f | s]", finding(Status::open, "d", "p", "f", "s]")},
        {"- [ open] d | p | f | s", std::nullopt},
        {"- [open ] d | p | f | s", std::nullopt},
        {"- [done] d | p | f | s", std::nullopt},
        {"- [open] d | p | f", std::nullopt},
        {"- [open] d | p | f | ", std::nullopt},
        {"- [open] d| p | f | s", std::nullopt},
        {"* [open] d | p | f | s", std::nullopt},
        {"- [open d | p | f | s", std::nullopt},
        {"# Ledger", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &test : cases) {
        EXPECT_EQ(CrewFindings::parseLine(test.line), test.expected) << test.line.toStdString();
    }
    // The status is left out of line(), so the key of a finding stays the same when a ruling
    // changes its status.
    EXPECT_EQ(finding(Status::kept, "d", "p", "f", "a | b").line(), "d | p | f | a | b");
    // Lines that differ only in the spaces around separators share their key.
    EXPECT_EQ(CrewFindings::parseLine("- [open] d |  p | f |   s")->line(),
              CrewFindings::parseLine("- [kept] d | p | f | s")->line());
}

// CRLF, CR, LF and U+2028 each end a line in this one text. Blank lines, the heading and the prose
// are passed over without an error.
TEST(CrewFindingsLine, ParsesLedgersInFileOrder) {
    const QString ledger = QStringLiteral("# Findings\r\n\r\n- [open] a | p | f | one\r- [kept] b | p | f | two\u2028"
                                          "prose\n- [fixed] c | p | f | three\x0Bstill\fthree");
    const QList<CrewFinding> findings = CrewFindings::parse(ledger);
    ASSERT_EQ(findings.size(), 3);
    EXPECT_EQ(findings[0].summary, "one");
    EXPECT_EQ(findings[1].status, Status::kept);
    EXPECT_EQ(findings[2].date, "c");
    EXPECT_EQ(findings[2].summary, "three\x0Bstill\fthree") << "a vertical tab or form feed breaks no ledger line";
    EXPECT_TRUE(CrewFindings::parse(QString()).isEmpty());
}

// Only the word in brackets is replaced. The indentation, the two spaces after the bracket and the
// trailing spaces of the line stay, and a second line with the same key keeps its status.
TEST(CrewFindingsLine, RewritesOnlyTheFirstMatch) {
    const QStringList lines = {"intro", "  - [Open]  d | p | f | s  ", "- [open] d | p | f | s",
                               "- [open] x | p | f | s"};
    bool replaced = false;
    const QStringList result = CrewFindings::rewrite(lines, QStringLiteral("d | p | f | s"), Status::kept, replaced);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(result, (QStringList{"intro", "  - [kept]  d | p | f | s  ", "- [open] d | p | f | s",
                                   "- [open] x | p | f | s"}));
    // Stays false when no line matches, which tells the caller that the unchanged lines are not a
    // success.
    bool none = false;
    EXPECT_EQ(CrewFindings::rewrite(lines, QStringLiteral("nothing"), Status::fixed, none), lines);
    EXPECT_FALSE(none);
    // The flag is read as well as set: when it is true on entry nothing is replaced, although the
    // first match is there.
    bool already = true;
    EXPECT_EQ(CrewFindings::rewrite(lines, QStringLiteral("d | p | f | s"), Status::fixed, already), lines);
}

// A member with a notebook folder but no ledger yet; each test puts the pages it needs. The order
// of the fields matters, since ledger is built from folder, and member from agentFile.
class CrewFindingsFiles : public ::testing::Test {
protected:
    TempHome home;
    QString agentFile = home.write(QStringLiteral(".claude/agents/wren.md"), "---\nname: wren\n---\n");
    QString folder = home.mkdir(QStringLiteral(".claude/agent-memory/wren"));
    QString ledger = folder + QStringLiteral("/ledger.md");
    // Only the name and the charter path are filled in, and the ledger path is worked out from
    // this member.
    TeamMember member = [this] {
        TeamMember made;
        made.name = QStringLiteral("wren");
        made.charterURL = agentFile;
        return made;
    }();

    // A file that cannot be opened gives a text no page holds, so a comparison with an empty or
    // expected page fails instead of passing by chance.
    QByteArray read(const QString &path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The file as it was saved a while ago: not a save still under way, which an edit waits out.
    void put(const QString &path, const QByteArray &bytes) const {
        QFile file(path);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        // home.age takes a path relative to the home, while the tests pass absolute ones.
        home.age(QDir(home.path()).relativeFilePath(path));
    }
};

TEST_F(CrewFindingsFiles, RulesAFindingInTheLedger) {
    EXPECT_EQ(CrewFindings::ledgerPath(member), ledger);
    // Two lines share one key, and a third has its status in mixed case. All lines end in CRLF, so
    // the result also shows what happens to line breaks.
    put(ledger, "# Ledger\r\n\r\n- [open] d | p | f | s\r\n- [open] d | p | f | s\r\n- [Open] e | p | f | t\r\n");
    ::chmod(QFile::encodeName(ledger).constData(), 0640);
    CrewFindings::rule(QStringLiteral("d | p | f | s"), Status::kept, member);
    // The first ruling changes the first of the two equal lines and turns each CRLF into LF. The
    // line with [Open] is not its target, so it keeps its capital.
    EXPECT_EQ(read(ledger), "# Ledger\n\n- [kept] d | p | f | s\n- [open] d | p | f | s\n- [Open] e | p | f | t\n");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(ledger).constData(), &info), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "the ledger keeps its mode";
    CrewFindings::rule(QStringLiteral("e | p | f | t"), Status::dismissed, member);
    EXPECT_EQ(read(ledger),
              "# Ledger\n\n- [kept] d | p | f | s\n- [open] d | p | f | s\n- [dismissed] e | p | f | t\n");
}

TEST_F(CrewFindingsFiles, RefusesAFindingNoLongerThere) {
    // The words "(edited)" belong to the summary, so the key is no longer "d | p | f | s". The
    // CRLF shows that a refused ruling does not even change the line breaks.
    const QByteArray before = "- [open] d | p | f | s (edited)\r\n";
    put(ledger, before);
    EXPECT_THROW(CrewFindings::rule(QStringLiteral("d | p | f | s"), Status::kept, member), CrewFindings::NotFound);
    EXPECT_EQ(read(ledger), before) << "byte for byte as it was";
    EXPECT_EQ(CrewFindings::NotFound().userText(), "The finding is no longer in the ledger as it was read.");
    QFile::remove(ledger);
    // A ledger that is missing, undecodable or a folder is a file error, kept apart from NotFound,
    // which means the ledger was read and the line was not in it.
    EXPECT_THROW(CrewFindings::rule(QStringLiteral("d | p | f | s"), Status::kept, member), AtomicFile::Error);
    // E9 is an accented e in Latin-1, but followed by a line break it is not valid UTF-8. Decoding
    // it with a replacement character and saving would damage the line.
    put(ledger, "- [open] d | p | f | caf\xE9\n");
    EXPECT_THROW(CrewFindings::rule(QStringLiteral("d | p | f | s"), Status::kept, member), AtomicFile::Error)
        << "not UTF-8";
    QFile::remove(ledger);
    home.mkdir(QStringLiteral(".claude/agent-memory/wren/ledger.md"));
    EXPECT_THROW(CrewFindings::rule(QStringLiteral("d | p | f | s"), Status::kept, member), AtomicFile::Error);
}

// The ruling is written to the file behind the link, which keeps its mode of 0600. Replacing the
// path itself would leave a separate copy there and the real ledger unchanged.
TEST_F(CrewFindingsFiles, RulesThroughASymlinkedLedger) {
    const QString real = home.write(QStringLiteral("kept-elsewhere/ledger.md"), "- [open] d | p | f | s\n", 0600);
    ASSERT_TRUE(QFile::link(real, ledger));
    CrewFindings::rule(QStringLiteral("d | p | f | s"), Status::fixed, member);
    EXPECT_TRUE(QFileInfo(ledger).isSymLink());
    EXPECT_EQ(read(real), "- [fixed] d | p | f | s\n");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(CrewFindingsFiles, KeepsALineAnotherProcessAppendsDuringARuling) {
    put(ledger, "- [open] d | p | f | s\n");
    int calls = 0;
    CrewFindings::Hooks hooks;
    // Runs after the ledger was read and before the new text takes its place, which is the gap in
    // which another program's write could be lost.
    hooks.beforeReplace = [&] {
        // Only the first call interferes. A change at every call would never leave a quiet moment
        // for the ruling to go through.
        if (calls++ == 0) {
            // The line and the path are passed as arguments $1 and $2, so the shell does not
            // interpret the characters in them, such as the bars. The "sh" before them fills $0.
            const int status = QProcess::execute(
                QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s\\n' \"$1\" >> \"$2\""),
                                            QStringLiteral("sh"), QStringLiteral("- [open] n | p | f | new"), ledger});
            ASSERT_EQ(status, 0);
        }
    };
    CrewFindings::rule(QStringLiteral("d | p | f | s"), Status::fixed, member, hooks);
    EXPECT_EQ(calls, 2) << "the ruling was made again on the new text";
    // Both changes are there: the ruling was not lost, and the appended line was not written over.
    EXPECT_EQ(read(ledger), "- [fixed] d | p | f | s\n- [open] n | p | f | new\n");

    // When the agent rewrote the line meanwhile, the ruling is refused on the new text.
    put(ledger, "- [open] d | p | f | s\n");
    calls = 0;
    hooks.beforeReplace = [&] {
        if (calls++ == 0) {
            put(ledger, "- [open] d | p | f | s, reworded\n");
        }
    };
    EXPECT_THROW(CrewFindings::rule(QStringLiteral("d | p | f | s"), Status::kept, member, hooks),
                 CrewFindings::NotFound);
    // The second attempt reads the reworded line, no longer finds the key and leaves the agent's
    // text as it is.
    EXPECT_EQ(read(ledger), "- [open] d | p | f | s, reworded\n");
}

// Compares a ledger before and after a run. A key is reported only if it was [kept] before and is
// [fixed] after: "two" was open, "three" was dismissed, and "four" was reworded, so its old key is
// gone. That leaves "one".
TEST(CrewFindingsRuns, ComparesAndPrompts) {
    const QList<CrewFinding> before = {
        finding(Status::kept, "a", "p", "f", "one"), finding(Status::open, "b", "p", "f", "two"),
        finding(Status::kept, "c", "p", "f", "three"), finding(Status::kept, "d", "p", "f", "four")};
    const QList<CrewFinding> after = {
        finding(Status::fixed, "a", "p", "f", "one"), finding(Status::fixed, "b", "p", "f", "two"),
        finding(Status::dismissed, "c", "p", "f", "three"), finding(Status::fixed, "d", "p", "f", "four, reworded")};
    EXPECT_EQ(CrewFindings::compare(before, after), QSet<QString>{QStringLiteral("a | p | f | one")});

    // The prompt is compared word for word, since it limits what the agent may edit. The count
    // decides between "1 finding" and "3 findings".
    EXPECT_EQ(CrewFindings::recheckPrompt(1, QStringLiteral("app")),
              "Before you finish: your ledger has 1 finding for app that the owner marked [kept], meaning they agreed "
              "it should be fixed. Look at each one in the code as it is now. If the problem is gone, change [kept] to "
              "[fixed] on that line with Edit and change nothing else on it. This is the only change to a bracketed "
              "word you may make. If it is still there, leave the line alone and say in your report that it is still "
              "there.");
    EXPECT_TRUE(
        CrewFindings::recheckPrompt(3, QStringLiteral("site")).contains(QLatin1String("has 3 findings for site that")));
}

TEST(CrewFindingsRemarks, ReadTheOpeningRemark) {
    struct Case {
        QString summary;
        CrewFindingRemark expected;
    };
    // The arguments are the labels, the line number of a recheck, the version it was seen at, and
    // the text to show.
    const auto remark = [](QStringList labels, std::optional<std::int64_t> recheck, std::optional<QString> at,
                           QString text) {
        return CrewFindingRemark{labels, recheck, at, text};
    };
    // The parts in the opening brackets are split at commas, and empty ones are dropped. A dotted
    // number is a version, and so is a hash such as abcdef1. abcdefa has no digit, abc12 is too
    // short and abcdef123456a too long, so these are labels, as is a part with full-width digits.
    // Labels are put in lower case. The text gets a capital only when a remark was taken off, and
    // if nothing follows the brackets, the whole summary is shown.
    const std::vector<Case> cases = {
        {"(security, a1b2c3d recheck of line 12) token written to the log",
         remark({"security"}, 12, "a1b2c3d", "Token written to the log")},
        {"(Security)", remark({"security"}, std::nullopt, std::nullopt, "(Security)")},
        {"(2.4.1) still there", remark({}, std::nullopt, "2.4.1", "Still there")},
        {"(1.2, abcdef1) x", remark({}, std::nullopt, "abcdef1", "X")},
        {"(abcdefa) x", remark({"abcdefa"}, std::nullopt, std::nullopt, "X")},
        {"(abc12) x", remark({"abc12"}, std::nullopt, std::nullopt, "X")},
        {"(abcdef123456a) x", remark({"abcdef123456a"}, std::nullopt, std::nullopt, "X")},
        {QStringLiteral("(\uFF11\uFF12\uFF13\uFF14abc) x"),
         remark({QStringLiteral("\uFF11\uFF12\uFF13\uFF14abc")}, std::nullopt, std::nullopt, "X")},
        {"(recheck of line 7) fine", remark({}, 7, std::nullopt, "Fine")},
        {"(recheck of line -3) fine", remark({}, -3, std::nullopt, "Fine")},
        {"(recheck of line seven) fine", remark({"recheck of line seven"}, std::nullopt, std::nullopt, "Fine")},
        {"(v2 recheck of line 4) fine", remark({}, 4, "v2", "Fine")},
        {"( , UI ,, Copy ) text", remark({"ui", "copy"}, std::nullopt, std::nullopt, "Text")},
        {"(ßig) ßtraße", remark({"ßig"}, std::nullopt, std::nullopt, "ßtraße")},
        {"(a) élan", remark({"a"}, std::nullopt, std::nullopt, "Élan")},
        {"see (security) here", remark({}, std::nullopt, std::nullopt, "see (security) here")},
        {"(unclosed", remark({}, std::nullopt, std::nullopt, "(unclosed")},
        {"plain", remark({}, std::nullopt, std::nullopt, "plain")},
    };
    for (const Case &test : cases) {
        EXPECT_EQ(CrewFindings::remarks(test.summary), test.expected) << test.summary.toStdString();
    }
}

// Follows one risk through its life: refused without a reason, accepted, accepted again, then
// removed.
TEST_F(CrewFindingsFiles, AcceptsARisk) {
    const CrewFinding risk = finding(Status::dismissed, "2025-03-01", "app", "src/a.c:12", "Token in the log");
    // 23:30 UTC on 4 March is 08:30 on 5 March in Tokyo, nine hours ahead, so the entry must bear
    // the 5th. This shows that the day is taken in the zone that is passed in.
    const QDateTime at(QDate(2025, 3, 4), QTime(23, 30), QTimeZone::utc());
    const QTimeZone tokyo("Asia/Tokyo");

    // A reason of nothing but spaces, tabs and line breaks counts as empty, and the call ends
    // before either page is made.
    CrewFindings::acceptRisk(risk, QStringLiteral(" \n\t "), folder, at, tokyo);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/accepted-risks.md"))) << "an empty reason writes nothing";
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/MEMORY.md")));

    CrewFindings::acceptRisk(risk, QStringLiteral("  Only in\n dev  builds "), folder, at, tokyo);
    // The date is the day of the acceptance, not the finding's own 2025-03-01. The line break and
    // double spaces in the reason become single spaces, because an entry has to fit on one line to
    // be found and removed as a line.
    const QByteArray entry = QStringLiteral("- 2025-03-05 | app | src/a.c:12 | Reviewer wrote: \"Token in the log\" | "
                                            "Owner\u2019s reason: Only in dev builds\n")
                                 .toUtf8();
    // A page that did not exist begins with this header, which tells the agent whose words are
    // whose. The entry follows after a blank line.
    EXPECT_EQ(
        read(folder + QStringLiteral("/accepted-risks.md")),
        "---\nname: accepted-risks\ndescription: Findings the owner dismissed, with the date and their reason. Do "
        "not raise these again. Only the owner's reason is the owner's words; the rest is what the reviewer "
        "wrote.\nmetadata:\n  type: feedback\n---\n\n" +
            entry);
    EXPECT_EQ(read(folder + QStringLiteral("/MEMORY.md")),
              QStringLiteral("- [Accepted risks](accepted-risks.md) \u2014 findings the owner dismissed, with the date "
                             "and their reason; check before raising one again\n")
                  .toUtf8());

    // A second acceptance adds a second entry and no second link.
    put(folder + QStringLiteral("/MEMORY.md"), "# Notes\n" + CrewFindings::acceptedRisksLink().toUtf8() + "\n- other");
    CrewFindings::acceptRisk(risk, QStringLiteral("Only in dev builds"), folder, at, tokyo);
    // Equal entries are not merged: each acceptance leaves its own line.
    EXPECT_EQ(read(folder + QStringLiteral("/accepted-risks.md")).count(entry), 2);
    // The page still lacks a final line break, so it was not rewritten when the link was already
    // there.
    EXPECT_EQ(read(folder + QStringLiteral("/MEMORY.md")),
              "# Notes\n" + CrewFindings::acceptedRisksLink().toUtf8() + "\n- other");

    // One removal takes every matching entry out, whatever its date and reason; the rest stays.
    put(folder + QStringLiteral("/accepted-risks.md"),
        read(folder + QStringLiteral("/accepted-risks.md")) +
            "- 2024-01-01 | app | src/a.c:12 | Reviewer wrote: \"Token in the log\" | Owner\u2019s reason: other\n"
            "- 2024-01-01 | web | src/a.c:12 | Reviewer wrote: \"Token in the log\" | Owner\u2019s reason: kept\n");
    // An entry matches by project, place and quoted summary. Both entries of 5 March and the one
    // from 2024 go; the one for "web" differs only in its project and stays.
    CrewFindings::removeAcceptedRisk(risk, folder);
    const QByteArray left = read(folder + QStringLiteral("/accepted-risks.md"));
    EXPECT_FALSE(left.contains("| app | src/a.c:12"));
    EXPECT_TRUE(left.contains("| web | src/a.c:12"));
    EXPECT_TRUE(left.startsWith("---\nname: accepted-risks\n"));
    const QByteArray settled = left;
    // With no matching entry left, a second removal leaves the page as it is, byte for byte.
    CrewFindings::removeAcceptedRisk(risk, folder);
    EXPECT_EQ(read(folder + QStringLiteral("/accepted-risks.md")), settled);
    CrewFindings::removeAcceptedRisk(risk, home.file(QStringLiteral("no-folder"))); // a missing page is no error
}

// Runs the same edits on pages with and without a byte order mark and compares the results. Apart
// from the mark they must be the same bytes, so the mark neither gets lost nor changes how the
// first line is read.
TEST_F(CrewFindingsFiles, APageWithAByteOrderMarkKeepsItThroughEveryEdit) {
    const CrewFinding risk = finding(Status::dismissed, "2025-03-01", "app", "src/a.c:12", "Token in the log");
    const QDateTime at(QDate(2025, 3, 4), QTime(12, 0), QTimeZone::utc());
    const QString risks = folder + QStringLiteral("/accepted-risks.md");
    const QString memory = folder + QStringLiteral("/MEMORY.md");
    // The ledger, MEMORY.md and accepted-risks.md after each edit, begun from pages that open with `mark`.
    const auto edited = [&](const QByteArray &mark, const char *ending) {
        // Puts the wanted line ending into a text written with LF, so each edit is tried on LF and
        // on CRLF pages.
        const auto ended = [ending](QByteArray text) { return text.replace("\n", ending); };
        put(ledger, mark + ended("# Ledger\n- [open] d | p | f | s\n"));
        put(memory, mark + ended("# Notes\n- other\n"));
        put(risks, mark + ended("---\nname: accepted-risks\n---\n"));
        // The order is the ledger after the ruling, MEMORY.md after the acceptance, then
        // accepted-risks.md with the entry and without it. The checks below use these positions, 0
        // to 3.
        QList<QByteArray> pages;
        CrewFindings::rule(QStringLiteral("d | p | f | s"), Status::kept, member);
        pages << read(ledger);
        CrewFindings::acceptRisk(risk, QStringLiteral("why"), folder, at, QTimeZone::utc());
        pages << read(memory) << read(risks);
        CrewFindings::removeAcceptedRisk(risk, folder);
        pages << read(risks);
        return pages;
    };
    const QByteArray mark = "\xEF\xBB\xBF";
    for (const char *ending : {"\n", "\r\n"}) {
        // Each call writes all three pages afresh, so the second run does not build on the first.
        const QList<QByteArray> plain = edited({}, ending);
        const QList<QByteArray> marked = edited(mark, ending);
        ASSERT_EQ(marked.size(), plain.size());
        for (qsizetype page = 0; page < plain.size(); ++page) {
            EXPECT_FALSE(plain[page].startsWith(mark)) << page << ": no mark is added to a page without one";
            EXPECT_EQ(marked[page], mark + plain[page]) << page << ", ending " << QByteArray(ending).toHex().data();
        }
        // The link goes under the heading, which the mark before it does not hide.
        EXPECT_TRUE(plain[1].startsWith("# Notes")) << plain[1].constData();
        EXPECT_TRUE(plain[2].contains("| app | src/a.c:12 |"));
        // The entry is found and removed again, so adding and removing agree on the line whichever
        // ending the page has.
        EXPECT_FALSE(plain[3].contains("| app | src/a.c:12 |"));
    }
}

TEST_F(CrewFindingsFiles, PlacesTheMemoryLinkAndCutsLongTexts) {
    const CrewFinding risk = finding(Status::dismissed, "d", "p", "f", "s");
    const QDateTime at(QDate(2025, 3, 4), QTime(12, 0), QTimeZone::utc());
    struct Case {
        QByteArray memory;
        QByteArray expected;
    };
    const QByteArray link = CrewFindings::acceptedRisksLink().toUtf8();
    // The link goes below a first line that is a heading, otherwise to the top. "#Wren" has no
    // space after the sign, so it is no heading. A page that is rewritten gets its missing final
    // line break. A line that already points to accepted-risks.md counts as the link whatever its
    // words, and the page is left alone.
    const std::vector<Case> cases = {
        {"# Wren\n- a\n", "# Wren\n" + link + "\n- a\n"},
        {"#Wren\n- a", link + "\n#Wren\n- a\n"},
        {"- a\n\n", link + "\n- a\n\n"},
        {"- [Risks](accepted-risks.md) old\n", "- [Risks](accepted-risks.md) old\n"},
    };
    for (const Case &test : cases) {
        put(folder + QStringLiteral("/MEMORY.md"), test.memory);
        CrewFindings::acceptRisk(risk, QStringLiteral("why"), folder, at, QTimeZone::utc());
        EXPECT_EQ(read(folder + QStringLiteral("/MEMORY.md")), test.expected) << test.memory.toStdString();
    }

    // A page without a final line break gets one before the entry; long texts are cut with an ellipsis.
    put(folder + QStringLiteral("/accepted-risks.md"), "existing");
    // One character over each limit: 401 in the summary and 301 in the reason. The ellipsis counts
    // towards the limit, so 399 letters and the ellipsis make 400, and 299 and the ellipsis make
    // 300.
    const CrewFinding wordy = finding(Status::dismissed, "d", "p", "f", QString(401, u's').toUtf8().constData());
    CrewFindings::acceptRisk(wordy, QString(301, u'r'), folder, at, QTimeZone::utc());
    const QString page = QString::fromUtf8(read(folder + QStringLiteral("/accepted-risks.md")));
    EXPECT_TRUE(page.startsWith(QStringLiteral("existing\n- 2025-03-04 | p | f | Reviewer wrote: \"") +
                                QString(399, u's') + QStringLiteral("\u2026\" | Owner\u2019s reason: ") +
                                QString(299, u'r') + QStringLiteral("\u2026\n")))
        << page.toStdString();
    // Exactly 300 and 400 characters stay whole; characters are what people see (an accent does not count).
    put(folder + QStringLiteral("/accepted-risks.md"), "");
    // Each letter is an e followed by a combining accent, so the string holds 600 code units but
    // 300 visible characters. Counting code units would cut it in half, and could part a letter
    // from its accent.
    QString accented;
    for (int i = 0; i < 300; ++i) {
        accented += QStringLiteral("e\u0301");
    }
    CrewFindings::acceptRisk(finding(Status::dismissed, "d", "p", "f", QString(400, u's').toUtf8().constData()),
                             accented, folder, at, QTimeZone::utc());
    const QString whole = QString::fromUtf8(read(folder + QStringLiteral("/accepted-risks.md")));
    EXPECT_TRUE(whole.contains(QString(400, u's') + u'"'));
    EXPECT_TRUE(whole.endsWith(accented + u'\n'));
    // The summary is cut the same way for removal, so the entry is found again.
    CrewFindings::removeAcceptedRisk(wordy, folder);
    EXPECT_FALSE(QString::fromUtf8(read(folder + QStringLiteral("/accepted-risks.md")))
                     .contains(QString(399, u's') + QChar(0x2026)));
}

TEST_F(CrewFindingsFiles, KeepsAMemoryLineTheAgentAddsMeanwhile) {
    put(folder + QStringLiteral("/MEMORY.md"), "# Wren\n- one\n");
    int calls = 0;
    CrewFindings::Hooks hooks;
    // The agent's new line arrives once, while the acceptance is under way. The finished memory
    // page must hold both that line and the link.
    hooks.beforeReplace = [&] {
        if (calls++ == 0) {
            put(folder + QStringLiteral("/MEMORY.md"), "# Wren\n- one\n- two\n");
        }
    };
    CrewFindings::acceptRisk(finding(Status::dismissed, "d", "p", "f", "s"), QStringLiteral("why"), folder,
                             QDateTime::currentDateTimeUtc(), QTimeZone::utc(), hooks);
    EXPECT_EQ(read(folder + QStringLiteral("/MEMORY.md")),
              "# Wren\n" + CrewFindings::acceptedRisksLink().toUtf8() + "\n- one\n- two\n");
}

// A page the member keeps saving, and one on a read-only mount, are left alone and said so in the words every editor
// of another program's file uses, naming the page.
TEST_F(CrewFindingsFiles, APageThatCannotBeChangedNowIsNamedAndSaidWhy) {
    const CrewFinding risk = finding(Status::dismissed, "d", "p", "f", "s");
    const QString risks = folder + QStringLiteral("/accepted-risks.md");
    const QByteArray before = "# Accepted risks\n";

    // The member saves the page again at every look.
    put(risks, before);
    int saves = 0;
    CrewFindings::Hooks hooks;
    // Each call saves the page with a new number, so no attempt finds the page as it was read. The
    // acceptance has to give up in the end instead of trying for ever or writing over the member's
    // text.
    hooks.beforeReplace = [&] { put(risks, before + "- mine " + QByteArray::number(++saves) + "\n"); };
    // Caught by hand instead of with EXPECT_THROW, because the wording and the kind of the error
    // are checked too.
    try {
        CrewFindings::acceptRisk(risk, QStringLiteral("why"), folder, QDateTime::currentDateTimeUtc(), QTimeZone::utc(),
                                 hooks);
        ADD_FAILURE() << "wrote over the member's saves";
    } catch (const AtomicFile::Error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("The crew member kept saving its notebook page (%1), so Tarnwick could not change it "
                                 "yet. It will go through once the crew member pauses: try again then.")
                      .arg(risks));
        EXPECT_EQ(error.kind(), AtomicFile::Error::Kind::replace);
    }
    // The counter still holds the number of the last save, so this is exactly the text the hook
    // wrote last.
    EXPECT_EQ(read(risks), before + "- mine " + QByteArray::number(saves) + "\n") << "the member's last save stands";

    // On a read-only mount, where the temporary file beside it cannot be made: the page is named, not its folder.
    put(risks, before);
    // Mounts the folder over itself as read-only, so the paths stay the same and only writing
    // fails. Changing the folder's mode would not give EROFS.
    const BindMount mount(folder, folder, BindMount::Access::readOnly);
    // Where such a mount cannot be made the rest is skipped. The part above has already run by
    // then.
    if (!mount.mounted()) {
        GTEST_SKIP() << "no private mount namespace";
    }
    try {
        CrewFindings::acceptRisk(risk, QStringLiteral("why"), folder, QDateTime::currentDateTimeUtc());
        ADD_FAILURE() << "wrote on a read-only mount";
    } catch (const AtomicFile::Error &error) {
        // The system's error number is kept next to the readable message, so a caller can still
        // tell the cause.
        EXPECT_EQ(error.errorNumber(), EROFS);
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("Could not change %1 because its file system is read-only.").arg(risks));
    }
    EXPECT_EQ(read(risks), before);
}

TEST_F(CrewFindingsFiles, FollowsASymlinkedMemoryAndThrowsWriteErrors) {
    const QString real = home.write(QStringLiteral("elsewhere/MEMORY.md"), "# Wren\n");
    // The memory page is a link to a file outside the notebook. The new link line must arrive in
    // that file.
    ASSERT_TRUE(QFile::link(real, folder + QStringLiteral("/MEMORY.md")));
    const CrewFinding risk = finding(Status::dismissed, "d", "p", "f", "s");
    CrewFindings::acceptRisk(risk, QStringLiteral("why"), folder, QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/MEMORY.md")).isSymLink()) << "the link stays a link";
    EXPECT_EQ(read(real), "# Wren\n" + CrewFindings::acceptedRisksLink().toUtf8() + "\n");

    // The page cannot be written: the error is thrown and MEMORY.md is not touched.
    const QString other = home.mkdir(QStringLiteral("other"));
    // A folder with something in it stands in the page's place, so the page can be neither read
    // nor replaced.
    home.mkdir(QStringLiteral("other/accepted-risks.md/inside"));
    EXPECT_THROW(CrewFindings::acceptRisk(risk, QStringLiteral("why"), other, QDateTime::currentDateTimeUtc()),
                 AtomicFile::Error);
    // The risks page is written first and the link to it second. If the first step fails, the
    // memory never points to a page that lacks the entry.
    EXPECT_FALSE(QFile::exists(other + QStringLiteral("/MEMORY.md")));
}

// Taking an unreadable page for an empty one would replace its content with a single new entry.
// Each case sets up a different obstacle on one of the two pages and expects an error with the
// obstacle still in place.
TEST_F(CrewFindingsFiles, APageThatCannotBeReadIsNeverWrittenFromNothing) {
    const CrewFinding risk = finding(Status::dismissed, "d", "p", "f", "s");
    // E9 followed by a quotation mark is not valid UTF-8, though the rest of the line is a proper
    // entry that would be lost.
    const QByteArray latin1 = "- 2024-01-01 | p | f | Reviewer wrote: \"caf\xe9\" | Owner's reason: mine\n";
    struct Case {
        const char *name;
        const char *page; // the page that cannot be read, in the notebook folder
        // Puts the obstacle at the given path. It runs once the notebook folder exists.
        std::function<void(const QString &place)> make;
    };
    const std::vector<Case> cases = {
        {"risksNotUtf8", "accepted-risks.md", [&](const QString &place) { put(place, latin1); }},
        {"memoryNotUtf8", "MEMORY.md", [&](const QString &place) { put(place, "# Wren\n" + latin1); }},
        {"risksLinkToAFifo", "accepted-risks.md",
         [&](const QString &place) {
             // Opening a FIFO for reading normally waits until someone writes to it, so an edit
             // that does not look at the kind of file first would hang here.
             const QString fifo = home.file(QStringLiteral("fifo"));
             ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
             ASSERT_TRUE(QFile::link(fifo, place));
         }},
        {"memoryAFolder", "MEMORY.md", [&](const QString &place) { ASSERT_TRUE(QDir().mkpath(place)); }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets a folder of its own, so an obstacle from one case cannot cause the error
        // expected in another.
        const QString notebook = home.mkdir(QStringLiteral("notebook-") + QLatin1String(test.name));
        const QString place = notebook + u'/' + QLatin1String(test.page);
        test.make(place);
        const QFileInfo before(place);
        // isFile() follows links and is true only for regular files. The folder and the FIFO are
        // therefore not read here, which for the FIFO would block the test.
        const QByteArray bytes = before.isFile() ? read(place) : QByteArray();
        EXPECT_THROW(CrewFindings::acceptRisk(risk, QStringLiteral("why"), notebook, QDateTime::currentDateTimeUtc()),
                     AtomicFile::Error);
        // Removing a risk concerns the risks page only, so it is expected to fail just in the
        // cases where that page is the unreadable one.
        if (QLatin1String(test.page) == QLatin1String("accepted-risks.md")) {
            EXPECT_THROW(CrewFindings::removeAcceptedRisk(risk, notebook), AtomicFile::Error);
        }
        const QFileInfo after(place);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
        if (before.isFile()) {
            EXPECT_EQ(read(place), bytes) << "the page was written over";
        }
    }
    // The FIFO behind the link is still a FIFO: nothing was renamed over it.
    struct stat info = {};
    // stat follows links, but it is given the FIFO's own path here, so it shows what stands there
    // now.
    ASSERT_EQ(::stat(QFile::encodeName(home.file(QStringLiteral("fifo"))).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// U+FEFF is the byte order mark when it opens a file, but at the start of a name or a line it is
// an ordinary character. It has to survive the way into the JSON file and back, or the stored key
// would no longer match the ledger.
TEST(CrewScheduledFindingsRecord, ReadsBackEveryCharacterOfItsNamesAndLines) {
    TempHome home;
    const CrewScheduledFindings file{home.file(QStringLiteral(".local/share/Tarnwick/Crew/scheduled-findings.json"))};
    QList<CrewFinding> findings = {finding(Status::open, "a", "p", "f", "one")};
    findings[0].date = QStringLiteral("\uFEFFa");
    file.record({findings[0].line()}, QStringLiteral("\uFEFFwren"), findings);
    EXPECT_EQ(file.read(), (QMap<QString, QStringList>{{QStringLiteral("\uFEFFwren"), {findings[0].line()}}}));
    // Makes sure the character really is in the key. If line() dropped it, the comparison above
    // would pass without proving anything.
    EXPECT_TRUE(findings[0].line().startsWith(QChar(0xFEFF)));
}

TEST(CrewScheduledFindingsRecord, KeepsLinesStillInTheLedger) {
    TempHome home;
    const CrewScheduledFindings file{home.file(QStringLiteral(".local/share/Tarnwick/Crew/scheduled-findings.json"))};
    const QList<CrewFinding> findings = {finding(Status::open, "a", "p", "f", "one"),
                                         finding(Status::open, "b", "p", "f", "two"),
                                         finding(Status::kept, "c", "p", "f", "three")};
    // The arguments are the new keys, the member's name and the ledger as it is now. "gone" is not
    // in that ledger and is not stored; the other two come back as a, then b.
    file.record({QStringLiteral("b | p | f | two"), QStringLiteral("a | p | f | one"), QStringLiteral("gone")},
                QStringLiteral("wren"), findings);
    EXPECT_EQ(file.read().value("wren"), (QStringList{"a | p | f | one", "b | p | f | two"}));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(home.file(QStringLiteral(".local/share/Tarnwick/Crew"))).constData(), &info), 0);
    // The folders did not exist, so record made them, and this one is open to its owner only.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    file.record({QStringLiteral("c | p | f | three")}, QStringLiteral("bram"), findings);
    // The ledger passed now holds only b and c. The stored a is dropped because it has left the
    // ledger, b stays from the earlier call, and c is added.
    file.record({QStringLiteral("c | p | f | three")}, QStringLiteral("wren"), {findings[1], findings[2]});
    EXPECT_EQ(file.read().value("wren"), (QStringList{"b | p | f | two", "c | p | f | three"}));
    // A call for one member leaves the list of another as it was.
    EXPECT_EQ(file.read().value("bram"), (QStringList{"c | p | f | three"}));

    // An empty set leaves the file untouched, even when some of its lines have left the ledger.
    QFile raw(file.url);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray before = raw.readAll();
    // Closed after each use because a QFile that is still open cannot be opened again.
    raw.close();
    EXPECT_FALSE(before.contains('\n')) << "written compact";
    // The ledger is empty as well, so tidying up would have removed every stored line of this
    // member.
    file.record({}, QStringLiteral("wren"), {});
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), before);
    raw.close();

    // An undecodable file counts as empty; a write that fails is ignored.
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Valid JSON, but with a number where a line of text belongs. The whole file then counts as
    // empty, not just this entry.
    raw.write(R"({"wren": [1]})");
    raw.close();
    EXPECT_TRUE(file.read().isEmpty());
    file.record({QStringLiteral("a | p | f | one")}, QStringLiteral("wren"), findings);
    // Recording starts from nothing and replaces the unusable file, so the record works again from
    // the next run on.
    EXPECT_EQ(file.read(), (QMap<QString, QStringList>{{"wren", {"a | p | f | one"}}}));
    // The parent of this path is a plain file, so neither the folder nor the record can be made.
    // The call returns without throwing, and reading gives an empty record.
    const CrewScheduledFindings blocked{home.write(QStringLiteral("file"), "x") +
                                        QStringLiteral("/scheduled-findings.json")};
    blocked.record({QStringLiteral("a | p | f | one")}, QStringLiteral("wren"), findings);
    EXPECT_TRUE(blocked.read().isEmpty());
    // Only the end of the path is compared, because the data folder before it depends on the
    // user's environment.
    EXPECT_TRUE(
        CrewScheduledFindings::standard().url.endsWith(QLatin1String("/Tarnwick/Crew/scheduled-findings.json")));
}
