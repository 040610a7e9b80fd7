/*
 * Checks how one line of inline Markdown becomes styled runs of text, and how those runs become
 * the rich text shown on screen. A table pairs source lines with the exact runs expected, built by
 * three small helpers. A second test compares finished markup, where escaping matters, and a third
 * feeds long repetitive lines to the parser and checks the text that comes back. The tests share
 * no state, so each can run alone.
 */
#include "crew/views/InlineMarkdown.h"

#include <gtest/gtest.h>

#include <vector>

using tarnwick::InlineMarkdown;
using MdRun = InlineMarkdown::Run;

namespace {

// Sets only the text, so the remaining fields keep the defaults of Run. The other two helpers
// start from this one.
MdRun plain(const QString &text) {
    MdRun run;
    run.text = text;
    return run;
}
// The flags go in the order emphasis, strong, code, strike. The last two default to false, so a
// struck run has to spell out three false values first.
MdRun styled(const QString &text, bool emphasis, bool strong, bool code = false, bool strike = false) {
    MdRun run = plain(text);
    run.emphasis = emphasis;
    run.strong = strong;
    run.code = code;
    run.strike = strike;
    return run;
}
MdRun linked(const QString &text, const QString &link) {
    MdRun run = plain(text);
    run.link = link;
    return run;
}

} // namespace

TEST(InlineMarkdownTest, MakesRunsOfTheInlineStyles) {
    struct Case {
        QString line;
        QList<MdRun> expected;
    };
    // Block syntax such as "# " or "- " must stay literal, since a line is treated as inline text.
    // In "**a*" the closing star pairs with the nearer opening star, which leaves one star as
    // plain text before the emphasised a. In the case with a backslash inside backticks, the
    // backslash escapes nothing: the code span ends at the second backtick. Links with refused
    // schemes keep their label, and that label joins the plain text around it in a single run.
    const std::vector<Case> cases{
        {QStringLiteral("two  spaces"), {plain(QStringLiteral("two  spaces"))}},
        {QStringLiteral("# not a heading"), {plain(QStringLiteral("# not a heading"))}},
        {QStringLiteral("- not a bullet"), {plain(QStringLiteral("- not a bullet"))}},
        {QStringLiteral("a **strong** b"),
         {plain(QStringLiteral("a ")), styled(QStringLiteral("strong"), false, true), plain(QStringLiteral(" b"))}},
        {QStringLiteral("*em* and _em_"),
         {styled(QStringLiteral("em"), true, false), plain(QStringLiteral(" and ")),
          styled(QStringLiteral("em"), true, false)}},
        {QStringLiteral("***both***"), {styled(QStringLiteral("both"), true, true)}},
        {QStringLiteral("`a *b*`"), {styled(QStringLiteral("a *b*"), false, false, true)}},
        {QStringLiteral("`` a`b ``"), {styled(QStringLiteral("a`b"), false, false, true)}},
        {QStringLiteral("~~gone~~ ~one~"),
         {styled(QStringLiteral("gone"), false, false, false, true), plain(QStringLiteral(" ~one~"))}},
        {QStringLiteral("see [the page](https://example.com/a)"),
         {plain(QStringLiteral("see ")), linked(QStringLiteral("the page"), QStringLiteral("https://example.com/a"))}},
        {QStringLiteral("<https://example.com>"),
         {linked(QStringLiteral("https://example.com"), QStringLiteral("https://example.com"))}},
        {QStringLiteral("[x](javascript:alert(1))"), {plain(QStringLiteral("x"))}},
        {QStringLiteral("[x](http://example.com) [y](mailto:a@b) [z](tarnwick:open) [w](file:///etc) [v](/rel)"),
         {plain(QStringLiteral("x y z w v"))}},
        {QStringLiteral("<img src=a>"), {plain(QStringLiteral("<img src=a>"))}},
        {QStringLiteral("\\*not\\* &amp; &lt;b&gt; &#65; &#x42; &bogus;"),
         {plain(QStringLiteral("*not* & <b> A B &bogus;"))}},
        {QStringLiteral("snake_case_name"), {plain(QStringLiteral("snake_case_name"))}},
        {QStringLiteral("[no link] and [also](not closed"), {plain(QStringLiteral("[no link] and [also](not closed"))}},
        {QStringLiteral("[**bold link**](https://a.example)"), {[] {
             // Neither styled() nor linked() can give a run both a flag and a link, so this case
             // builds its run in a lambda called on the spot.
             MdRun run = styled(QStringLiteral("bold link"), false, true);
             run.link = QStringLiteral("https://a.example");
             return run;
         }()}},
        {QStringLiteral("`foo\\`bar`"),
         {styled(QStringLiteral("foo\\"), false, false, true), plain(QStringLiteral("bar`"))}},
        {QStringLiteral("*a **b** c*"),
         {styled(QStringLiteral("a "), true, false), styled(QStringLiteral("b"), true, true),
          styled(QStringLiteral(" c"), true, false)}},
        {QStringLiteral("[a [b] c](https://x.example)"),
         {linked(QStringLiteral("a [b] c"), QStringLiteral("https://x.example"))}},
        {QStringLiteral("**a*"), {plain(QStringLiteral("*")), styled(QStringLiteral("a"), true, false)}},
        {QStringLiteral("unclosed `tick and *star"), {plain(QStringLiteral("unclosed `tick and *star"))}},
        {QString(), {}},
    };
    for (const Case &c : cases) {
        // The source line is printed on failure because the whole table shares this one assertion.
        EXPECT_EQ(InlineMarkdown::runs(c.line), c.expected) << c.line.toStdString();
    }
}

TEST(InlineMarkdownTest, StyledTextEscapesEveryCharacterAndKeepsSpaces) {
    EXPECT_EQ(InlineMarkdown::styledText(QStringLiteral("<img src=a> & \"q\"")),
              QStringLiteral("&lt;img src=a&gt; &amp; &quot;q&quot;"));
    // Rich text collapses neighbouring spaces, so the first stays an ordinary space, where the
    // line may still wrap, and the second becomes non-breaking.
    EXPECT_EQ(InlineMarkdown::styledText(QStringLiteral("a  b")), QStringLiteral("a &nbsp;b"));
    EXPECT_EQ(InlineMarkdown::styledText(QStringLiteral("**a** *b* ~~c~~ `d`")),
              QStringLiteral("<b>a</b> <i>b</i> <s>c</s> <font face=\"JetBrains Mono\">d</font>"));
    // A quote inside the address is percent-encoded as %22; left as it was, it would end the href
    // attribute early.
    EXPECT_EQ(InlineMarkdown::styledText(QStringLiteral("[x](https://e.example/a?b=\"c\")")),
              QStringLiteral("<a href=\"https://e.example/a?b=%22c%22\">x</a>"));
}

TEST(InlineMarkdownTest, HostileLinesStayLinearOrComeBackPlain) {
    const auto repeated = [](const QString &piece, int times) {
        QString out;
        for (int i = 0; i < times; ++i) {
            out += piece;
        }
        return out;
    };
    // Deep bracket nesting is past the cap: the line as written.
    const QString brackets = repeated(QStringLiteral("["), 10000);
    EXPECT_EQ(InlineMarkdown::runs(brackets), QList<MdRun>{plain(brackets)});
    // This nests through the link target instead of the label: 5000 pieces of four characters,
    // 20000 in total, returned as one plain run.
    const QString nested = repeated(QStringLiteral("[a]("), 5000);
    EXPECT_EQ(InlineMarkdown::runs(nested), QList<MdRun>{plain(nested)});
    // Every other pattern still parses: the text comes back whole, whatever the styles.
    for (const QString &line : {repeated(QStringLiteral("*a"), 10000), repeated(QStringLiteral("`a``"), 5000),
                                repeated(QStringLiteral("_a**"), 5000)}) {
        QString joined;
        for (const MdRun &run : InlineMarkdown::runs(line)) {
            joined += run.text;
        }
        // Markers that turn into styling vanish from the text, so the joined runs may be shorter
        // than the line but must not be longer.
        EXPECT_EQ(joined.size() <= line.size(), true);
        EXPECT_FALSE(joined.isEmpty());
    }
}
