/*
 * Runs small member files and in-memory texts through the crew readers and compares the results
 * with fixed expectations. The checks climb from the lowest layer up: splitting front matter into
 * a map, decoding and encoding bytes, trimming, then reading real files from a temporary home
 * folder into members. The file-based tests share a fixture that lays out `.claude/agents`, while
 * notebooks are written beside it under `.claude/agent-memory`. A member is read first and gets
 * its notebook in a second step, so a test that looks at notebooks has to attach them or use the
 * reading that does both.
 */
#include "crew/team/TeamScanner.h"

#include "TempHome.h"
#include "crew/team/CrewText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using tarnwick::TeamMember;
using tarnwick::TeamScanner;
using tarnwick::test::TempHome;

namespace {

using Map = QMap<QString, QString>;

// One row of the front matter table. An empty `expected` map stands both for a text with no usable
// block and for a block whose lines store nothing, since the parser returns a plain map and has no
// separate failure value.
struct FrontMatterCase {
    const char *name;
    QString text;
    Map expected;
};

// Puts `end` after each line, the last one included, so {"a", "b"} becomes "a\nb\n". A case that
// needs a text stopping right at a delimiter, or mixed line breaks, therefore spells out its
// string instead of calling this.
QString lines(std::initializer_list<const char *> list, const char *end = "\n") {
    QString text;
    for (const char *line : list) {
        text += QString::fromUtf8(line) + QString::fromUtf8(end);
    }
    return text;
}

} // namespace

TEST(TeamScannerFrontMatter, ReadsTheEdgeCases) {
    // A block counts only if the first line opens it and a later line closes it: the "no closing
    // line" row holds two good pairs and still expects nothing. Quotes come off only as a pair, so
    // `"open` keeps its quote, `""` becomes empty and is dropped like a bare `tools:`, and a lone
    // `"` stays because it cannot be both the opening and the closing one.
    const std::vector<FrontMatterCase> cases = {
        {"plain", lines({"---", "name: wren", "---", "body"}), {{"name", "wren"}}},
        {"no space after the colon", lines({"---", "name:wren", "---"}), {{"name", "wren"}}},
        {"no closing line", lines({"---", "name: wren", "model: opus"}), {}},
        {"only the delimiter", QStringLiteral("---"), {}},
        {"first line empty", lines({"", "---", "name: wren", "---"}), {}},
        {"first line text", lines({"title", "---", "name: wren", "---"}), {}},
        {"delimiters with blanks", lines({" \t--- ", "name: wren", "\t---  "}), {{"name", "wren"}}},
        {"delimiter with a no-break space", QStringLiteral("---\u00A0\nname: wren\n---\n"), {{"name", "wren"}}},
        {"indented, comment and list lines skipped",
         lines({"---", " name: indented", "\tmodel: tab", "# name: comment", "- name: item", "memory: user", "---"}),
         {{"memory", "user"}}},
        {"empty value stores nothing", lines({"---", "name:", "tools:", "  - Read", "---"}), {}},
        {"first colon splits", lines({"---", "description: a: b", "---"}), {{"description", "a: b"}}},
        {"later key wins", lines({"---", "model: sonnet", "model: opus", "---"}), {{"model", "opus"}}},
        {"double quotes and escapes",
         lines({"---", R"(description: "say \"hi\" and \\ back")", "---"}),
         {{"description", R"(say "hi" and \ back)"}}},
        {"single quotes keep backslashes",
         lines({"---", R"(description: 'a \" \\ b')", "---"}),
         {{"description", R"(a \" \\ b)"}}},
        {"an unclosed quote stays", lines({"---", R"(description: "open)", "---"}), {{"description", "\"open"}}},
        {"two quotes store nothing", lines({"---", R"(description: "")", "---"}), {}},
        {"one quote is a value", lines({"---", R"(description: ")", "---"}), {{"description", "\""}}},
        {"CRLF",
         lines({"---", "name: wren", "model: opus", "---", "body"}, "\r\n"),
         {{"name", "wren"}, {"model", "opus"}}},
        {"other line breaks",
         QStringLiteral("---\u2028name: wren\u0085model: opus\x0B---"),
         {{"name", "wren"}, {"model", "opus"}}},
        {"line without a colon", lines({"---", "just words", "name: wren", "---"}), {{"name", "wren"}}},
        {"a key of blanks", lines({"---", " : x", "\u3000: y", "---"}), {}},
        // A byte order mark left on by a reader that keeps it: skipped, as the agent's reader skips it.
        {"byte order mark", QChar(0xFEFF) + lines({"---", "name: wren", "---"}), {{"name", "wren"}}},
        {"byte order mark and CRLF", QChar(0xFEFF) + lines({"---", "name: wren", "---"}, "\r\n"), {{"name", "wren"}}},
    };
    for (const FrontMatterCase &test : cases) {
        EXPECT_EQ(TeamScanner::frontMatter(test.text), test.expected) << test.name;
    }
}

// What the crew's readers take from a member file's bytes, and what a write of the text gives back.
TEST(CrewTextBytes, DropsALeadingByteOrderMarkAndPutsItBackOnWriting) {
    const QByteArray mark = "\xEF\xBB\xBF";
    struct Case {
        const char *name;
        QByteArray bytes;
        // No value means the bytes could not be decoded. That differs from an empty text, which is
        // what a file holding only the mark gives.
        std::optional<QString> text;
    };
    const std::vector<Case> cases = {
        {"plain", "---\nname: wren\n", QStringLiteral("---\nname: wren\n")},
        {"marked", mark + "---\nname: wren\n", QStringLiteral("---\nname: wren\n")},
        {"marked CRLF", mark + "---\r\nname: wren\r\n", QStringLiteral("---\r\nname: wren\r\n")},
        {"only the mark", mark, QString()},
        {"a second mark is text", mark + mark + "x", QChar(0xFEFF) + QStringLiteral("x")},
        {"a mark later on is text", "x" + mark, QStringLiteral("x") + QChar(0xFEFF)},
        {"not UTF-8 after the mark", mark + "caf\xE9", std::nullopt},
    };
    for (const Case &test : cases) {
        // Just one leading mark is taken off. Two marks and an "x" decode to U+FEFF followed by
        // "x", so the second mark survives as a character of the text.
        const std::optional<QString> text = tarnwick::crewtext::decodeUtf8(test.bytes);
        EXPECT_EQ(text, test.text) << test.name;
        // Bytes that failed to decode have no text to write back, so the round trip below is left
        // out for them.
        if (!text) {
            continue;
        }
        // The decoded text no longer shows whether a mark was there, so the flag has to come from
        // the original bytes and be handed to the encoder. Without it, a marked file would come
        // back three bytes shorter. For "x" followed by a mark the flag must be false, or the
        // writing would add a second mark at the front.
        const bool marked = tarnwick::crewtext::hasByteOrderMark(test.bytes);
        EXPECT_EQ(tarnwick::crewtext::encodeUtf8(*text, marked), test.bytes) << test.name;
    }
}

// Trimming keeps every character inside what it keeps, a U+FEFF that comes first once the blanks are gone
// included, and counts characters beyond the Basic Multilingual Plane whole.
TEST(CrewTextTrimming, KeepsWhatLiesWithinTheBlanks) {
    using tarnwick::crewtext::trimBlanks;
    using tarnwick::crewtext::trimWhiteSpace;
    const QString mark(QChar(0xFEFF));
    // This character lies outside the Basic Multilingual Plane, so the string holds two UTF-16
    // units. A trim that counted code points but cut by units would split the pair.
    const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
    struct Case {
        QString text;
        QString blanksTrimmed;
        QString whiteSpaceTrimmed;
    };
    // The two functions differ on line breaks. "\n x \n" is unchanged by trimBlanks, because the
    // line feeds are no blanks and shield the spaces inside them, while trimWhiteSpace takes it
    // down to "x". The ideographic and no-break spaces go in both, and U+FEFF stops both.
    const std::vector<Case> cases = {
        {QStringLiteral("  a b\t"), QStringLiteral("a b"), QStringLiteral("a b")},
        {QStringLiteral(" ") + mark + QStringLiteral("/a.cpp "), mark + QStringLiteral("/a.cpp"),
         mark + QStringLiteral("/a.cpp")},
        {mark + QStringLiteral(" x"), mark + QStringLiteral(" x"), mark + QStringLiteral(" x")},
        {QStringLiteral("\u3000") + emoji + QStringLiteral("\u00A0"), emoji, emoji},
        {QStringLiteral("\n x \n"), QStringLiteral("\n x \n"), QStringLiteral("x")},
        {QStringLiteral(" \t "), QString(), QString()},
        {QString(), QString(), QString()},
    };
    for (const Case &test : cases) {
        EXPECT_EQ(trimBlanks(test.text), test.blanksTrimmed) << test.text.toStdString();
        EXPECT_EQ(trimWhiteSpace(test.text), test.whiteSpaceTrimmed) << test.text.toStdString();
    }
}

// GoogleTest builds a new fixture object for each test, so the paths are set up afresh every time.
class TeamScannerFiles : public ::testing::Test {
protected:
    // Has to stay declared before the two paths below: members are initialised in declaration
    // order, and both initialisers call into it.
    TempHome home;
    QString agents = home.mkdir(QStringLiteral(".claude/agents"));
    QString root = home.file(QStringLiteral(".claude"));

    // Writes the text as UTF-8 and returns the path, which tests compare with `charterURL` or pass
    // straight to the scanner. Content that must not be valid UTF-8 goes through `home.write` with
    // raw bytes instead.
    QString agent(const QString &file, const QString &text) {
        return home.write(QStringLiteral(".claude/agents/") + file, text.toUtf8());
    }
    // Keeps the order of the members, so comparing the result checks the sorting as well as the
    // selection.
    static QStringList names(const QList<TeamMember> &members) {
        QStringList list;
        for (const TeamMember &member : members) {
            list.append(member.name);
        }
        return list;
    }
};

TEST_F(TeamScannerFiles, ReadsAMemberWithItsPersona) {
    const QString path =
        agent(QStringLiteral("security-reviewer.md"),
              lines({"---", "name: security-reviewer", "description: Wren. Reads a change.", "model: sonnet",
                     "memory: user", "tarnwick-crew: 1", "tarnwick-name: Wren", "tarnwick-face: wren",
                     "tarnwick-title: Security reviewer", "---", "You are Wren."}));
    const QList<TeamMember> members = TeamScanner::crewMembers(agents);
    ASSERT_EQ(members.size(), 1);
    const TeamMember &member = members.first();
    EXPECT_EQ(member.name, "security-reviewer");
    EXPECT_EQ(member.description, "Wren. Reads a change.");
    EXPECT_EQ(member.model, "sonnet");
    EXPECT_EQ(member.memoryScope, "user");
    EXPECT_EQ(member.charterURL, path);
    ASSERT_TRUE(member.charterModified);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // Compared in whole seconds, because `stat` splits the time into seconds and nanoseconds and
    // only the first part is looked at here.
    EXPECT_EQ(member.charterModified->toSecsSinceEpoch(), info.st_mtim.tv_sec);
    ASSERT_TRUE(member.persona);
    EXPECT_EQ(member.persona->name, "Wren");
    EXPECT_EQ(member.persona->face, "wren");
    EXPECT_EQ(member.persona->title, "Security reviewer");
    EXPECT_FALSE(member.persona->community);
    EXPECT_FALSE(member.persona->communityVersion);
    // The file asks for `memory: user`, yet listing the crew attaches no notebook; that is left to
    // attachNotebook or readCrew.
    EXPECT_FALSE(member.notebook);
    EXPECT_EQ(member.usage, tarnwick::AgentUsage{});
    EXPECT_EQ(member.displayName(), "Wren");
}

TEST_F(TeamScannerFiles, DerivesPersonaNamesAndReadsVersions) {
    struct Case {
        const char *version;
        std::optional<std::int64_t> expected;
    };
    // A version is an optional sign followed by ASCII digits and must fit in 64 signed bits. The
    // two long rows sit on either side of that limit: the first is INT64_MAX, the next is one more
    // and gives no value instead of wrapping. The last row is a digit from another script.
    const std::vector<Case> cases = {{"3", 3},
                                     {"+3", 3},
                                     {"-2", -2},
                                     {"3.0", std::nullopt},
                                     {"v3", std::nullopt},
                                     {"-", std::nullopt},
                                     {"+", std::nullopt},
                                     {"9223372036854775807", INT64_MAX},
                                     {"9223372036854775808", std::nullopt},
                                     {"٣", std::nullopt}};
    for (const Case &test : cases) {
        // Empty again on each pass, since the rows reuse one file and one member name, and a name
        // left over from the pass before could count as a duplicate.
        QSet<QString> taken;
        const QString path = agent(
            QStringLiteral("x.md"),
            lines({"---", "name: old_tom-2", "tarnwick-crew: yes", "tarnwick-community: tom-x"}) +
                QStringLiteral("tarnwick-version: ") + QString::fromUtf8(test.version) + QStringLiteral("\n---\n"));
        const std::optional<TeamMember> member = TeamScanner::member(path, taken);
        ASSERT_TRUE(member && member->persona) << test.version;
        // With no `tarnwick-name` line, the name is derived from the member's own: underscores and
        // hyphens become spaces and the first letter is raised, so old_tom-2 gives "Old tom 2".
        EXPECT_EQ(member->persona->name, "Old tom 2");
        EXPECT_EQ(member->persona->community, "tom-x");
        // A version that cannot be read costs only the version; the persona and its community are
        // still there.
        EXPECT_EQ(member->persona->communityVersion, test.expected) << test.version;
    }
    // Without the marker there is no persona, and the display name is derived the same way.
    QSet<QString> taken;
    const std::optional<TeamMember> own =
        TeamScanner::member(agent(QStringLiteral("y.md"), lines({"---", "name: my_helper", "---"})), taken);
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->persona);
    EXPECT_EQ(own->displayName(), "My helper");
    // A first character without a single upper-case form stays as it is.
    EXPECT_EQ(TeamMember::derivedName(QStringLiteral("ßeta")), QStringLiteral("ßeta"));
    EXPECT_EQ(TeamMember::derivedName(QStringLiteral("élan-vital")), QStringLiteral("Élan vital"));
}

TEST_F(TeamScannerFiles, SkipsFilesThatAreNoMembers) {
    agent(QStringLiteral("a-unclosed.md"), lines({"---", "name: unclosed"}));
    agent(QStringLiteral("b-noname.md"), lines({"---", "description: none", "---"}));
    // The suffix is matched by case, so `.MD` is passed over even though the content is good.
    agent(QStringLiteral("c-upper.MD"), lines({"---", "name: upper", "---"}));
    agent(QStringLiteral(".hidden.md"), lines({"---", "name: hidden", "---"}));
    agent(QStringLiteral("d-text.txt"), lines({"---", "name: text", "---"}));
    // Byte E9 followed by a line feed is not valid UTF-8, so the whole file is skipped rather than
    // read with a replacement character.
    home.write(QStringLiteral(".claude/agents/e-latin1.md"), QByteArray("---\nname: caf\xE9\n---\n"));
    home.mkdir(QStringLiteral(".claude/agents/f-folder.md"));
    // Names that are not one plain path component would lead outside the crew's folders.
    agent(QStringLiteral("g-slash.md"), lines({"---", "name: ../../etc", "---"}));
    agent(QStringLiteral("h-dots.md"), lines({"---", "name: ..", "---"}));
    agent(QStringLiteral("i-dot.md"), lines({"---", "name: .", "---"}));
    agent(QStringLiteral("j-sub.md"), lines({"---", "name: a/b", "---"}));
    agent(QStringLiteral("k-nul.md"), QStringLiteral("---\nname: a") + QChar(u'\0') + QStringLiteral("b\n---\n"));
    // Sorts behind the rejected files, which shows that a bad file does not end the scan.
    agent(QStringLiteral("z-good.md"), lines({"---", "name: good", "---"}));
    home.write(QStringLiteral(".claude/agents/z-marked.md"), QByteArray("\xEF\xBB\xBF---\nname: marked\n---\n"));
    EXPECT_EQ(names(TeamScanner::crewMembers(agents)), (QStringList{QStringLiteral("good"), QStringLiteral("marked")}))
        << "a byte order mark before the front matter is dropped with the UTF-8 reading";
    EXPECT_TRUE(TeamScanner::crewMembers(home.file(QStringLiteral("nowhere"))).isEmpty());
}

// The file written first loses: order goes by path, not by creation, so a-own.md comes before
// b-crew.md. The absent persona shows that nothing of the losing file is merged into the winner.
TEST_F(TeamScannerFiles, TheFirstPathOwnsADuplicateName) {
    agent(QStringLiteral("b-crew.md"), lines({"---", "name: twin", "tarnwick-crew: 1", "---"}));
    agent(QStringLiteral("a-own.md"), lines({"---", "name: twin", "model: opus", "---"}));
    agent(QStringLiteral("c.md"), lines({"---", "name: other", "---"}));
    const QList<TeamMember> members = TeamScanner::crewMembers(agents);
    ASSERT_EQ(names(members), (QStringList{QStringLiteral("twin"), QStringLiteral("other")}));
    EXPECT_TRUE(members.first().charterURL.endsWith(QLatin1String("/a-own.md")));
    EXPECT_FALSE(members.first().persona);
}

// Four members cover scope and file separately: a has the user scope and a file, b a file under
// another scope, c the scope without a file, and d a file with no scope at all. Only a has both.
TEST_F(TeamScannerFiles, AttachesNotebooksOnlyForTheUserScope) {
    agent(QStringLiteral("a.md"), lines({"---", "name: a", "memory: user", "---"}));
    agent(QStringLiteral("b.md"), lines({"---", "name: b", "memory: project", "---"}));
    agent(QStringLiteral("c.md"), lines({"---", "name: c", "memory: user", "---"}));
    agent(QStringLiteral("d.md"), lines({"---", "name: d", "---"}));
    home.write(QStringLiteral(".claude/agent-memory/a/MEMORY.md"), "a\nb");
    home.write(QStringLiteral(".claude/agent-memory/b/MEMORY.md"), "b\n");
    home.write(QStringLiteral(".claude/agent-memory/d/MEMORY.md"), "d\n");
    QList<TeamMember> members = TeamScanner::crewMembers(agents);
    ASSERT_EQ(members.size(), 4);
    for (TeamMember &member : members) {
        // Takes the `.claude` folder, not the agents folder, because the notebook path is built
        // from there and the member's name.
        member = TeamScanner::attachNotebook(member, root);
    }
    ASSERT_TRUE(members[0].notebook);
    EXPECT_EQ(members[0].notebook->url, root + QStringLiteral("/agent-memory/a/MEMORY.md"));
    EXPECT_EQ(members[0].notebook->lines, 2);
    EXPECT_EQ(members[0].notebook->bytes, 3);
    EXPECT_TRUE(members[0].notebook->modified);
    EXPECT_FALSE(members[1].notebook) << "another scope never gets one";
    EXPECT_FALSE(members[2].notebook) << "a missing MEMORY.md gives none";
    EXPECT_FALSE(members[3].notebook);
    EXPECT_EQ(TeamScanner::readCrew(root), members) << "the quick reading of the crew is the same";
    // The date the listing gave is the one a single read gives.
    QSet<QString> taken;
    EXPECT_EQ(TeamScanner::member(members[0].charterURL, taken)->charterModified, members[0].charterModified);
}

TEST_F(TeamScannerFiles, CountsNotebookLines) {
    struct Case {
        QByteArray bytes;
        std::int64_t lines;
    };
    // The count is the number of line feeds, plus one when the last line has none: "a\nb" has one
    // feed and an open line, so 2, and "a\nb\n" has two feeds, also 2. A carriage return adds no
    // line.
    const std::vector<Case> cases = {{"a\nb", 2}, {"a\nb\n", 2}, {"\n", 1}, {"", 0}, {"a", 1}, {"a\r\nb\r\n", 2}};
    for (const Case &test : cases) {
        const QString path = home.write(QStringLiteral("MEMORY.md"), test.bytes);
        const auto notebook = TeamScanner::notebook(path);
        // An empty file is still a notebook, with zero lines and zero bytes; only the folder
        // further down gives none.
        ASSERT_TRUE(notebook);
        EXPECT_EQ(notebook->lines, test.lines) << test.bytes.toStdString();
        EXPECT_EQ(notebook->bytes, test.bytes.size());
    }
    EXPECT_FALSE(TeamScanner::notebook(home.mkdir(QStringLiteral("folder/MEMORY.md"))));
}
