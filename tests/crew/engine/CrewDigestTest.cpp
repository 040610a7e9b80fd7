/*
 * Checks how digests are saved as stamped Markdown files, found again by name, and read for
 * decisions and member sections. The tests on files share a fixture with a temporary home and a
 * writer working inside it, so saving and finding go through the real disk. The other tests build
 * a digest from a text in memory and compare what its methods return. Both halves rest on the same
 * idea: the file name alone gives a digest's order and date, and the text alone gives its
 * decisions, whose ids are positions counted from 0.
 */
#include "crew/engine/CrewDigest.h"
#include "crew/engine/CrewDigestWriter.h"

#include "TempHome.h"
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using tarnwick::CrewDigest;
using tarnwick::CrewDigestWriter;
using tarnwick::CrewInstaller;
using tarnwick::CrewKeeper;
using tarnwick::test::TempHome;
using Decision = CrewDigest::Decision;

namespace {

// The 400 ms are there on purpose: file names carry whole seconds, so this fraction shows where
// the exact time is kept and where it is lost.
const QDateTime saved = QDateTime(QDate(2026, 12, 19), QTime(15, 30, 0, 400), Qt::UTC);

// The path and date are fixed because the tests that use this helper compare only what comes out
// of the text.
CrewDigest digestOf(const QString &text) {
    return CrewDigest{QStringLiteral("/d/digest-20261219T153000Z.md"), saved, text};
}

// An empty member stands for a decision line that has no readable bold name.
Decision decision(int id, std::optional<QString> member, const QString &text, bool done) {
    return Decision{id, std::move(member), text, done};
}

// Gives each test its own home, so the digests saved by one test are not found by another.
class CrewDigestFiles : public ::testing::Test {
protected:
    TempHome home;
    // Must stay below home: members are initialised in the order they are declared, and this
    // initialiser already asks home for its paths.
    CrewDigestWriter writer{
        CrewKeeper(CrewInstaller(home.path(), home.file(QStringLiteral("support")), QStringLiteral("/none")))};

    // Gives a path relative to the home, as home.read, home.write and home.mkdir take it. Wrap it
    // in home.file to compare it with the url of a digest.
    QString digestFile(const QString &name) const { return QStringLiteral("support/Digests/") + name; }
};

} // namespace

// A name that is taken gets a letter after the stamp instead of being written over, so the first
// file must still hold its own text after three saves.
TEST_F(CrewDigestFiles, SavesBesideADigestOfTheSameSecond) {
    EXPECT_EQ(writer.folder(), home.file(QStringLiteral("support/Digests")));
    // Before the first save there is no digest to find, and that is an empty result, not an error.
    EXPECT_EQ(writer.latest(), std::nullopt);

    const CrewDigest first = writer.save(QStringLiteral("# Crew digest · one\n"), saved);
    EXPECT_EQ(first.url, home.file(digestFile(QStringLiteral("digest-20261219T153000Z.md"))));
    // The digest that save returns keeps the exact time it was given, with the 400 ms that the
    // file name drops.
    EXPECT_EQ(first.date, saved);
    EXPECT_EQ(first.text, QStringLiteral("# Crew digest · one\n"));
    EXPECT_EQ(home.read(digestFile(QStringLiteral("digest-20261219T153000Z.md"))), "# Crew digest · one\n");

    // 400 ms plus 500 ms is 900 ms, still second 15:30:00, so this save collides with the first
    // and gets the letter a. The third has an earlier time than the second but still gets b:
    // letters follow the order of saving, not the fractions.
    const CrewDigest second = writer.save(QStringLiteral("two\n"), saved.addMSecs(500));
    const CrewDigest third = writer.save(QStringLiteral("three\n"), saved);
    EXPECT_EQ(second.url, home.file(digestFile(QStringLiteral("digest-20261219T153000Za.md"))));
    EXPECT_EQ(third.url, home.file(digestFile(QStringLiteral("digest-20261219T153000Zb.md"))));
    EXPECT_EQ(home.read(digestFile(QStringLiteral("digest-20261219T153000Z.md"))), "# Crew digest · one\n");
    // The date is read back from the name, so it is 15:30:00 sharp, without the 400 ms and
    // whatever the letter.
    EXPECT_EQ(writer.latest(), (CrewDigest{third.url, QDateTime(QDate(2026, 12, 19), QTime(15, 30), Qt::UTC),
                                           QStringLiteral("three\n")}));

    // A later second needs no letter, and its name sorts after every lettered name of the second
    // before: 153001Z comes after 153000Zb because the last digit decides first.
    const CrewDigest later = writer.save(QStringLiteral("later\n"), saved.addSecs(1));
    EXPECT_EQ(later.url, home.file(digestFile(QStringLiteral("digest-20261219T153001Z.md"))));
    EXPECT_EQ(writer.latest()->url, later.url);
}

// After z the next suffix is za, not aa. Names are compared as text, so aa would land between a
// and b, and latest() would go on returning the z file.
TEST_F(CrewDigestFiles, NamesSortInSavingOrderPastTheLastLetter) {
    home.write(digestFile(QStringLiteral("digest-20261219T153000Z.md")), "0");
    // With the plain name this takes up 27 names of one second, so the next save has no single
    // letter left.
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        home.write(digestFile(QStringLiteral("digest-20261219T153000Z%1.md").arg(QChar(letter))), "x");
    }
    const CrewDigest next = writer.save(QStringLiteral("next"), saved);
    EXPECT_EQ(next.url, home.file(digestFile(QStringLiteral("digest-20261219T153000Zza.md"))));
    EXPECT_EQ(writer.latest()->text, QStringLiteral("next"));
}

// The strays carry the year 2027 or a word that sorts after the digits, so nearly any of them
// would win if its name were accepted. That leaves the 19 December file only when the prefix, the
// form of the stamp, the lower-case suffix and the ending are all checked.
TEST_F(CrewDigestFiles, FindsTheNewestNameThatIsAStamp) {
    home.write(digestFile(QStringLiteral("digest-20261212T090000Z.md")), "older");
    home.write(digestFile(QStringLiteral("digest-20261219T090000Z.md")), "newest");
    home.write(digestFile(QStringLiteral("digest-notes.md")), "stray");
    home.write(digestFile(QStringLiteral("digest-20271219T090000Z.txt")), "not markdown");
    home.write(digestFile(QStringLiteral("digest-20271219T090000ZA.md")), "a capital suffix");
    home.write(digestFile(QStringLiteral("digest-20271219T090000.000Z.md")), "a version stamp");
    home.write(digestFile(QStringLiteral("notes-20271219T090000Z.md")), "another prefix");
    home.write(digestFile(QStringLiteral("brief.md")), "the brief");
    const std::optional<CrewDigest> latest = writer.latest();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->url, home.file(digestFile(QStringLiteral("digest-20261219T090000Z.md"))));
    EXPECT_EQ(latest->date, QDateTime(QDate(2026, 12, 19), QTime(9, 0), Qt::UTC));
    EXPECT_EQ(latest->text, QStringLiteral("newest"));

    // The newest cannot be read: no digest, the older ones are not tried.
    home.mkdir(digestFile(QStringLiteral("digest-20261220T090000Z.md")));
    // A folder bears the newest valid name here, so the name is chosen but the reading fails.
    EXPECT_EQ(writer.latest(), std::nullopt);
    QFile::remove(home.file(digestFile(QStringLiteral("digest-20261220T090000Z.md"))));
    QDir().rmdir(home.file(digestFile(QStringLiteral("digest-20261220T090000Z.md"))));
    // The bytes FF and FE never occur in UTF-8, so this newest file can be opened but not decoded.
    home.write(digestFile(QStringLiteral("digest-20261221T090000Z.md")), "\xff\xfe not UTF-8");
    EXPECT_EQ(writer.latest(), std::nullopt);
}

// A plain file stands where the folder belongs. Saving has to report that, while looking for the
// latest digest merely finds none.
TEST_F(CrewDigestFiles, SaveThrowsWhenTheFolderCannotBeMade) {
    home.write(QStringLiteral("support/Digests"), "in the way");
    EXPECT_THROW(writer.save(QStringLiteral("text"), saved), tarnwick::platform::AtomicFile::Error);
    EXPECT_EQ(writer.latest(), std::nullopt);
}

TEST(CrewDigestDecisions, ParsesDecisionLines) {
    // The box holds exactly one character: a space, x or X. The colon may stand inside the bold
    // name, right after it or after a space. A bold name that is never closed is no name, and the
    // whole rest becomes the text. A line without text is no decision, even when it names a
    // member.
    const struct {
        const char *line;
        std::optional<Decision> decision;
    } cases[] = {
        {"- [ ] **Wren**: Keep the retry?",
         decision(3, QStringLiteral("Wren"), QStringLiteral("Keep the retry?"), false)},
        {"- [x] **Wren**: Done", decision(3, QStringLiteral("Wren"), QStringLiteral("Done"), true)},
        {"- [X] **Bram** : Upper case", decision(3, QStringLiteral("Bram"), QStringLiteral("Upper case"), true)},
        {" \t- [ ]   **Wren:**  trimmed  \t", decision(3, QStringLiteral("Wren"), QStringLiteral("trimmed"), false)},
        {"- [ ] No bold name", decision(3, std::nullopt, QStringLiteral("No bold name"), false)},
        {"- [ ] **Wren: no closing", decision(3, std::nullopt, QStringLiteral("**Wren: no closing"), false)},
        {"- [ ]**Wren**:tight", decision(3, QStringLiteral("Wren"), QStringLiteral("tight"), false)},
        {"- [ ]", std::nullopt},
        {"- [ ]    ", std::nullopt},
        {"- [x] **Wren**:", std::nullopt},
        {"- [ ] **Wren** : ", std::nullopt},
        {"- [y] **Wren**: other box", std::nullopt},
        {"- [  ] **Wren**: two spaces", std::nullopt},
        {"* [ ] **Wren**: other bullet", std::nullopt},
        {"-[ ] **Wren**: no space", std::nullopt},
        {"Plain text", std::nullopt},
    };
    for (const auto &item : cases) {
        // The id 3 is just handed through: the caller counts the lines, the parser does not.
        EXPECT_EQ(CrewDigest::parseDecision(QString::fromUtf8(item.line), 3), item.decision) << item.line;
    }
}

TEST(CrewDigestDecisions, ListsTheDecisionsSections) {
    // The heading matches in any case and with spaces around it. Lines end here in LF, CRLF or
    // U+2028, and a ### heading does not end the section, while the next ## heading does.
    const CrewDigest digest = digestOf(QStringLiteral("# Crew digest · 19 December\n"
                                                      "- [ ] **Wren**: not in a decisions section\n"
                                                      "## In short\n"
                                                      "All quiet.\n"
                                                      "##  DECISIONS \t\r\n"
                                                      "- [ ] **Wren**: First?\r\n"
                                                      "- [ ] \n"
                                                      "Some words between.\n"
                                                      "### Still inside\n"
                                                      "- [x] **Bram**: Second\u2028"
                                                      "- [ ] Third\n"
                                                      "## Wren\n"
                                                      "- [ ] **Wren**: after the section\n"
                                                      "## Decisions\n"
                                                      "- [ ] **Edda**: Fourth\n"));
    // The ids count only lines that are decisions and run on across sections. The empty box after
    // Wren's line takes no id, so Bram gets 1, and Edda in the second section gets 3 instead of
    // starting again at 0.
    const QList<Decision> expected = {
        decision(0, QStringLiteral("Wren"), QStringLiteral("First?"), false),
        decision(1, QStringLiteral("Bram"), QStringLiteral("Second"), true),
        decision(2, std::nullopt, QStringLiteral("Third"), false),
        decision(3, QStringLiteral("Edda"), QStringLiteral("Fourth"), false),
    };
    EXPECT_EQ(digest.decisions(), expected);
    // The open ones keep their ids from the full list, 0, 2 and 3, so an id can be handed to
    // setDecision without converting it.
    EXPECT_EQ(digest.openDecisions(), (QList<Decision>{expected[0], expected[2], expected[3]}));
    EXPECT_TRUE(digestOf(QStringLiteral("# Crew digest\n## In short\n- [ ] **Wren**: no\n")).decisions().isEmpty());
    // "#" and "### " lines are no headings: they do not open a section.
    EXPECT_TRUE(digestOf(QStringLiteral("# Decisions\n- [ ] a\n### Decisions\n- [ ] b\n")).decisions().isEmpty());
}

TEST(CrewDigestDecisions, TicksOneBox) {
    const CrewDigest digest = digestOf(QStringLiteral("# Crew digest\r\n"
                                                      "## Decisions\n"
                                                      "- [ ] **Wren**: One\n"
                                                      "- [ ] **Bram**: Two [really]\n"
                                                      "  - [X] **Edda**: Three\n"
                                                      "- [ ] **Pip**: Not yet\n"
                                                      "## Wren\n"
                                                      "- [ ] **Wren**: not a decision here\n"));
    // Id 1 is Bram's line. Only the character in its box changes: the brackets in "[really]", the
    // other boxes and the final line break stay, while the CRLF in the first line comes out as LF.
    EXPECT_EQ(digest.setDecision(1, true), QStringLiteral("# Crew digest\n"
                                                          "## Decisions\n"
                                                          "- [ ] **Wren**: One\n"
                                                          "- [x] **Bram**: Two [really]\n"
                                                          "  - [X] **Edda**: Three\n"
                                                          "- [ ] **Pip**: Not yet\n"
                                                          "## Wren\n"
                                                          "- [ ] **Wren**: not a decision here\n"));
    // Clearing works on an upper-case X too and keeps the indentation of the line.
    const QString cleared = digest.setDecision(2, false);
    EXPECT_TRUE(cleared.contains(QStringLiteral("\n  - [ ] **Edda**: Three\n")));
    // With Edda's box cleared, all four decisions of the section are open. The box under "## Wren"
    // is not counted.
    EXPECT_EQ(digestOf(cleared).openDecisions().size(), 4);
    // An id of no line: only the line breaks change.
    EXPECT_EQ(digest.setDecision(9, true), QString(digest.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // U+2029 and a lone CR count as line breaks too and become LF, even in a text without
    // decisions.
    EXPECT_EQ(digestOf(QStringLiteral("a\u2029b\rc")).setDecision(0, true), QStringLiteral("a\nb\nc"));
}

// The cut runs from the Decisions heading up to the next ## heading or the end of the text. After
// a cut the blank lines around the whole text go as well.
TEST(CrewDigestDecisions, CutsTheDecisionsSectionOut) {
    EXPECT_EQ(digestOf(QStringLiteral("\n# Crew digest\n## In short\nQuiet.\n## Decisions\n- [ ] **Wren**: One\n"
                                      "\n## Wren\nNotes.\n\n"))
                  .textWithoutDecisions(),
              QStringLiteral("# Crew digest\n## In short\nQuiet.\n## Wren\nNotes."));
    EXPECT_EQ(digestOf(QStringLiteral("# Crew digest\n## In short\nQuiet.\n\n## decisions\n- [ ] One\n\n"))
                  .textWithoutDecisions(),
              QStringLiteral("# Crew digest\n## In short\nQuiet."));
    // Without such a section the text comes back exactly as it was, with its trailing blank lines.
    const QString without = QStringLiteral("# Crew digest\n## In short\nQuiet.\n\n");
    EXPECT_EQ(digestOf(without).textWithoutDecisions(), without);
}

// A member is covered when a ## heading bears the name, in any case and with any spaces. A ###
// heading or a name in a decision line does not count.
TEST(CrewDigestDecisions, TellsWhichMembersItCovers) {
    const CrewDigest digest = digestOf(
        QStringLiteral("# Crew digest\n\n## In short\n##   wren \n### Bram\n## Decisions\n- [ ] **Bram**: x\n"));
    EXPECT_EQ(digest.covered({QStringLiteral("Wren"), QStringLiteral("Bram")}), (QStringList{QStringLiteral("Wren")}));
    const CrewDigest both = digestOf(QStringLiteral("## Bram\n## WREN\n"));
    // The answer takes its order and spelling from the names asked for, not from the text: Bram's
    // heading comes first and Wren's is in capitals, yet the result is Wren, Bram.
    EXPECT_EQ(both.covered({QStringLiteral("Wren"), QStringLiteral("Bram"), QStringLiteral("Edda")}),
              (QStringList{QStringLiteral("Wren"), QStringLiteral("Bram")}));
}
