/*
 * Feeds shell text to ShellLineReader one line at a time and checks what it reports for each:
 * whether the line stands at the top level, whether it runs on, and which tokens it holds. The
 * reader carries open quotes, here-documents and blocks from one read() to the next, so the lines
 * of a case go through one reader in order, and each case starts with a fresh one. Two tables
 * drive the parameterized tests for placement and tokens. The plain tests after them cover token
 * flags and offsets, words split over lines, and the static helpers.
 */
#include "agents/ShellLineReader.h"

#include <gtest/gtest.h>

#include <QString>

#include <ostream>
#include <string>
#include <vector>

using tarnwick::ShellLineReader;

namespace {

// Lines read in order by one reader, and where each stands: 'T' on its own at the top level, '-' not
// (inside a here-document, a quoted text, a substitution or a block, or continued). `runsOn` likewise, when
// given: 'R' where the line does not end where it ends.
struct PlacementCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    std::vector<const char *> lines;
    // One mark for each entry of `lines`; a string of another length can never match.
    const char *topLevel;
    // Left null, the run-on marks are still collected but not compared.
    const char *runsOn = nullptr;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside the type;
// without it a failure would show the struct as raw bytes.
void PrintTo(const PlacementCase &c, std::ostream *out) {
    *out << c.name;
}

// Collects both kinds of mark in a single pass, because reading a line changes the reader's state.
// The run-on marks are appended to what `runsOn` already holds, so the caller passes an empty
// string.
std::string placements(const std::vector<const char *> &lines, std::string *runsOn) {
    ShellLineReader reader;
    std::string topLevel;
    for (const char *line : lines) {
        const ShellLineReader::Line read = reader.read(QString::fromUtf8(line));
        topLevel += read.topLevel ? 'T' : '-';
        *runsOn += read.runsOn ? 'R' : '-';
    }
    return topLevel;
}

class ShellLinePlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(ShellLinePlacementTest, EachLineStandsWhereTheShellReadsIt) {
    const PlacementCase &c = GetParam();
    std::string runsOn;
    EXPECT_EQ(placements(c.lines, &runsOn), c.topLevel);
    if (c.runsOn != nullptr) {
        EXPECT_EQ(runsOn, c.runsOn);
    }
}

// Most rows end with a plain assignment as a probe: a T there shows that the construct before it
// has closed. In TwoHeredocsOnOneLineInTheirOrder, "a" is the first text, "A" ends it, "b" is the
// second text and "B" ends that, so only the command and "x=1" get a T. The line holding a
// delimiter counts as inside. The strings are C++ literals, so "\\EOF" reaches the reader with one
// backslash. In DelimiterInAnsiQuotes, \x4f is the letter O and takes just two digits, which
// leaves F as a letter and makes the delimiter EOF.
const PlacementCase placementCases[] = {
    // Here-documents: each one's text from the next line on, several on one line in their order, each up to
    // the line that is exactly its delimiter.
    {"HeredocEndsAtItsDelimiter", {"cat <<EOF", "A=1", "EOF", "A=1"}, "T--T", "R---"},
    {"TwoHeredocsOnOneLineInTheirOrder", {"cat <<A <<B", "a", "A", "b", "B", "x=1"}, "T----T"},
    {"TheSecondDelimiterFirstEndsNothing", {"cat <<A <<B", "B", "A", "B", "x=1"}, "T---T"},
    {"HeredocsOfTwoCommandsOnOneLine", {"cat <<A; cat <<-B", "A", "\tB", "x=1"}, "T--T"},
    {"DelimiterMustBeTheWholeLine", {"cat <<EOF", " EOF", "EOF ", "EOFX", "EOF", "x=1"}, "T----T"},
    {"DashStripsLeadingTabs", {"cat <<-EOF", "\tbody", "\t\tEOF", "x=1"}, "T--T"},
    {"DashStripsNoSpaces", {"cat <<-EOF", "  EOF", "EOF", "x=1"}, "T--T"},
    {"NoDashKeepsTabs", {"cat <<EOF", "\tEOF", "EOF", "x=1"}, "T--T"},
    {"DelimiterAfterBlanks", {"cat << EOF", "EOF", "x=1"}, "T-T"},
    {"DelimiterInSingleQuotes", {"cat <<'E F'", "E F", "x=1"}, "T-T"},
    {"DelimiterInDoubleQuotes", {"cat <<\"EOF\"", "\"EOF\"", "EOF", "x=1"}, "T--T"},
    {"DelimiterEscaped", {"cat <<\\EOF", "\\EOF", "EOF", "x=1"}, "T--T"},
    {"DelimiterQuotedInPart", {"cat <<E'O'F", "EOF", "x=1"}, "T-T"},
    {"DelimiterInAnsiQuotes", {"cat <<$'E\\x4fF'", "EOF", "x=1"}, "T-T"},
    {"DelimiterRightAfterTheRedirection", {"cat<<EOF>out", "EOF", "x=1"}, "T-T"},
    {"HereStringOpensNoDocument", {"cat <<<EOF", "x=1"}, "TT", "--"},
    {"ShiftInArithmeticOpensNoDocument", {"(( x << 2 ))", "x=1"}, "TT"},
    {"ShiftInArithmeticExpansionOpensNoDocument", {"y=$(( 1 << 2 ))", "x=1"}, "TT"},
    {"ShiftInForArithmeticOpensNoDocument", {"for (( i = 1 << 2; i; i-- )); do :; done", "x=1"}, "TT"},
    {"HeredocInsideACommandSubstitution", {"x=$(cat <<EOF", "body )", "EOF", ")", "y=1"}, "T---T"},
    {"HeredocInsideASubstitutionWithADashDelimiter", {"x=$(cat <<-END", "\tEND", ")", "y=1"}, "T--T"},
    {"HeredocInAQuotedWordIsText", {"echo '<<EOF'", "x=1"}, "TT"},
    {"HeredocInACommentIsText", {"echo a # <<EOF", "x=1"}, "TT"},

    // Files saved with CRLF: the shell keeps the carriage return in the lines and in the delimiter word.
    {"CrlfHeredocEndsAtItsCrlfDelimiter", {"cat <<EOF\r", "body\r", "EOF\r", "x=1\r"}, "T--T"},
    {"LfDelimiterDoesNotEndAtACrlfLine", {"cat <<EOF", "EOF\r", "x=1", "EOF", "x=1"}, "T---T"},
    {"CrlfDelimiterDoesNotEndAtAnLfLine", {"cat <<EOF\r", "EOF", "x=1", "EOF\r", "x=1"}, "T---T"},
    {"CrlfDashHeredoc", {"cat <<-EOF\r", "\tEOF\r", "x=1\r"}, "T-T"},
    {"CrlfLinesStandAlone", {"A=1\r", "B=2\r"}, "TT", "--"},

    // Quoting: quotes run on over lines; a backslash escapes outside single quotes only.
    {"SingleQuotesRunOn", {"x='a", "b'", "y=1"}, "T-T", "R--"},
    {"DoubleQuotesRunOn", {"x=\"a", "b\"", "y=1"}, "T-T"},
    {"EscapedQuoteInDoubleQuotes", {"x=\"a\\\"", "b\"", "y=1"}, "T-T"},
    {"BackslashIsPlainInSingleQuotes", {"x='a\\'", "y=1"}, "TT"},
    {"EscapedQuoteInAnsiQuotes", {"x=$'a\\'", "b'", "y=1"}, "T-T"},
    {"EscapedQuoteOutsideQuotes", {"echo \\'", "y=1"}, "TT"},
    {"SingleQuoteInDoubleQuotes", {"x=\"it's\"", "y=1"}, "TT"},
    {"BacktickRunsOn", {"x=`date", "`", "y=1"}, "T-T"},
    {"CommandSubstitutionRunsOn", {"x=$(date", ")", "y=1"}, "T-T"},
    {"ParenthesisInQuotesInASubstitution", {"x=$(echo ')'", ")", "y=1"}, "T-T"},
    {"ParameterExpansionRunsOn", {"x=${y:-a", "}", "z=1"}, "T-T"},
    {"CaseInASubstitutionClosesNothingWithItsPattern", {"x=$(case a in", "a) echo ;;", "esac)", "y=1"}, "T--T"},

    // Comments: from an unquoted # that begins a word to the end of the line.
    {"QuoteInACommentIsText", {"# it's", "x=1"}, "TT"},
    {"QuoteInATrailingCommentIsText", {"echo a # 'b", "x=1"}, "TT"},
    {"HashInsideAWordIsNoComment", {"echo a#'b", "c'", "x=1"}, "T-T"},
    {"CommentInASubstitution", {"x=$(echo a # )", ")", "y=1"}, "T-T"},

    // Line continuations: a trailing backslash joins the next line only; an operator waits for its command
    // over blank and comment lines.
    {"TrailingBackslashJoinsTheNextLine", {"x=1 \\", "y=2", "z=3"}, "T-T", "R--"},
    {"TrailingBackslashThenABlankLine", {"x=1 \\", "", "y=2"}, "T-T"},
    {"AndWaitsOverBlankAndCommentLines", {"true &&", "", "# c", "A=1", "B=2"}, "T---T", "RRR--"},
    {"PipeWaitsForItsCommand", {"echo a |", "cat", "B=2"}, "T-T"},
    {"EscapedBackslashEndsTheLine", {"echo \\\\", "B=2"}, "TT"},
    {"BackslashInACommentJoinsNothing", {"# c \\", "B=2"}, "TT"},

    // Blocks: their lines are not the top level; one closed that never opened loses the reader for good.
    {"IfBlock", {"if true; then", "x=1", "fi", "y=1"}, "T--T"},
    {"FunctionBody", {"f() {", "x=1", "}", "y=1"}, "T--T"},
    {"LoopBlock", {"while true; do", "x=1", "done", "y=1"}, "T--T"},
    {"QuotedBraceClosesNothing", {"echo '}'", "x=1"}, "TT"},
    {"UnopenedCloseLosesTheReader", {"fi", "x=1", "y=2"}, "T--"},
};

// The generator puts the row's name in place of an index, so a single row can be picked with a
// test filter, such as one ending in /IfBlock.
INSTANTIATE_TEST_SUITE_P(Lines, ShellLinePlacementTest, ::testing::ValuesIn(placementCases),
                         [](const ::testing::TestParamInfo<PlacementCase> &param) {
                             return std::string(param.param.name);
                         });

struct WordsCase {
    const char *line;
    std::vector<const char *> tokens; // the token texts in order
};

// These rows have no name and their tests are numbered, so the printed line is what identifies a
// failing one.
void PrintTo(const WordsCase &c, std::ostream *out) {
    *out << '"' << c.line << '"';
}

class ShellLineTokensTest : public ::testing::TestWithParam<WordsCase> {};

TEST_P(ShellLineTokensTest, TheLineSplitsIntoItsWordsAndOperators) {
    const WordsCase &c = GetParam();
    ShellLineReader reader;
    std::vector<std::string> texts;
    // The loop binds to a data member of the result, which keeps a Line returned by value alive
    // until the loop ends. Going through an accessor that returns a reference would not.
    for (const ShellLineReader::Token &token : reader.read(QString::fromUtf8(c.line)).tokens) {
        texts.push_back(token.text.toStdString());
    }
    // The expected texts are copied into strings so that the comparison is by content and not by
    // pointer.
    EXPECT_EQ(texts, std::vector<std::string>(c.tokens.begin(), c.tokens.end()));
}

// Token texts keep their quotes and backslashes as written, and a substitution stays one token
// despite the blanks in it. Operators are taken at their longest, so "<<-" is one token, while
// "2>&1" gives "2", ">&" and "1". The row with the no-break space is split into two literals
// because B is a hex digit and would otherwise be read as part of the \xa0 escape.
const WordsCase tokenCases[] = {
    {"export A=1 B='x y' # comment", {"export", "A=1", "B='x y'"}},
    {"A=1;B=2", {"A=1", ";", "B=2"}},
    {"a && b || c | d |& e", {"a", "&&", "b", "||", "c", "|", "d", "|&", "e"}},
    {"cat <<-EOF >>out 2>&1", {"cat", "<<-", "EOF", ">>", "out", "2", ">&", "1"}},
    {"cat <<<word", {"cat", "<<<", "word"}},
    {"x=\"a b\"'c d'$'e'", {"x=\"a b\"'c d'$'e'"}},
    {"A=$(echo a b)", {"A=$(echo a b)"}},
    {"diff <(a) >(b)", {"diff", "<(a)", ">(b)"}},
    {"echo a\\ b", {"echo", "a\\ b"}},
    {"  \tA=1\xc2\xa0"
     "B=2",
     {"A=1", "B=2"}}, // a no-break space is a blank too
    {"echo a#b #c", {"echo", "a#b"}},
};

INSTANTIATE_TEST_SUITE_P(Lines, ShellLineTokensTest, ::testing::ValuesIn(tokenCases));

TEST(ShellLineReader, MarksQuotedWordsAndSubstitutions) {
    ShellLineReader reader;
    const ShellLineReader::Line line = reader.read(QStringLiteral("A=1 B='2' C=$(date) D=`date` E=\\x"));
    // An assertion that stops the test, since the loop and the offsets below index the tokens.
    ASSERT_EQ(line.tokens.size(), 5U);
    // A backslash counts as quoting just as quote marks do, so E=\x is marked; a substitution
    // alone does not set the flag.
    const bool quoted[] = {false, true, false, false, true};
    const bool substitution[] = {false, false, true, true, false};
    for (size_t i = 0; i < line.tokens.size(); ++i) {
        EXPECT_EQ(line.tokens[i].quoted, quoted[i]) << i;
        EXPECT_EQ(line.tokens[i].substitution, substitution[i]) << i;
        EXPECT_EQ(line.tokens[i].type, ShellLineReader::Token::Type::word) << i;
    }
    // Offsets count from 0 and the end is exclusive: "A=1" and a blank fill 0 to 3, and the five
    // characters of B='2' fill 4 to 8.
    EXPECT_EQ(line.tokens[1].begin, 4);
    EXPECT_EQ(line.tokens[1].end, 9);
}

TEST(ShellLineReader, AWordRunningOnCountsForEachLineAsItStands) {
    ShellLineReader reader;
    const ShellLineReader::Line first = reader.read(QStringLiteral("A='one"));
    ASSERT_EQ(first.tokens.size(), 1U);
    EXPECT_EQ(first.tokens[0].text, QStringLiteral("A='one"));
    const ShellLineReader::Line second = reader.read(QStringLiteral("two' B=1"));
    ASSERT_EQ(second.tokens.size(), 2U);
    EXPECT_EQ(second.tokens[0].text, QStringLiteral("two'"));
    EXPECT_TRUE(second.tokens[0].quoted); // the rest of a word begun before is never a keyword
    // Offsets start again with each line, even for a word that began on the line before.
    EXPECT_EQ(second.tokens[0].begin, 0);
    EXPECT_EQ(second.tokens[1].text, QStringLiteral("B=1"));
}

TEST(ShellLineReader, AHeredocsTextHoldsNoTokens) {
    ShellLineReader reader;
    // Read only to open the document; the same reader must take the next lines in this order.
    reader.read(QStringLiteral("cat <<EOF"));
    // At the top level this line would give three tokens.
    EXPECT_TRUE(reader.read(QStringLiteral("A=1 && B=2")).tokens.empty());
    EXPECT_TRUE(reader.read(QStringLiteral("EOF")).tokens.empty());
    EXPECT_EQ(reader.read(QStringLiteral("A=1")).tokens.size(), 1U);
}

TEST(ShellLineReader, AssignedNames) {
    // An empty name means the word assigns nothing: the name may not start with a digit, hold a
    // dash, be quoted or be missing. For "NAME+=more" the plus belongs to the operator and not to
    // the name.
    const std::pair<const char *, const char *> cases[] = {
        {"NAME=value", "NAME"}, {"NAME+=more", "NAME"}, {"_a1=", "_a1"}, {"1A=x", ""}, {"NAME", ""}, {"=x", ""},
        {"A-B=x", ""},          {"'A'=x", ""},
    };
    for (const auto &[word, name] : cases) {
        EXPECT_EQ(ShellLineReader::assignedName(QString::fromUtf8(word)), QString::fromUtf8(name)) << word;
    }
}

TEST(ShellLineReader, BlanksAreTabsAndSpaceSeparators) {
    // The code is streamed as a number, since the characters themselves would be invisible in a
    // failure message.
    for (const char16_t c : {u' ', u'\t', u'\u00a0', u'\u2003', u'\u3000'}) {
        EXPECT_TRUE(ShellLineReader::isBlank(QChar(c))) << int(c);
    }
    // Line breaks are not blanks, U+2028 included. The carriage return matters most: as a blank it
    // would drop out of words, yet the CRLF rows above need it kept in the delimiter.
    for (const char16_t c : {u'\n', u'\r', u'\v', u'a', u'\u2028'}) {
        EXPECT_FALSE(ShellLineReader::isBlank(QChar(c))) << int(c);
    }
}

} // namespace
