/*
 * Checks how a digest's text is cut into blocks and how much space a heading gets above it. Each
 * case compares the whole list of blocks, so kind, indent, text and id are checked together. Ids
 * count up from 0 over the blocks produced, and the title and blank lines use none.
 */
#include "crew/views/DigestText.h"

#include <gtest/gtest.h>

#include <vector>

using tarnwick::DigestText;
using Block = DigestText::Block;
using Kind = DigestText::Block::Kind;

namespace {

Block heading(int id, const QString &text) {
    return {id, Kind::heading, 0, text};
}
// Only bullets carry an indent; the other two helpers fix it at 0.
Block bullet(int id, int indent, const QString &text) {
    return {id, Kind::bullet, indent, text};
}
Block paragraph(int id, const QString &text) {
    return {id, Kind::paragraph, 0, text};
}

} // namespace

TEST(DigestTextTest, SplitsLinesIntoBlocks) {
    struct Case {
        const char *name;
        QString text;
        QList<Block> expected;
    };
    // Two leading spaces make one indent level, rounded down: three spaces give 1, four give 2,
    // one gives 0, and a tab adds nothing. Trailing white space goes before the marker is looked
    // for, so "- " becomes the paragraph "-". A marker takes just one space with it, so "##
    // spaced" keeps the second.
    const std::vector<Case> cases{
        {"title uses no id",
         QStringLiteral("# Weekly digest\n\n## Wren\n- fixed the build\n  - nested"),
         {heading(0, QStringLiteral("Wren")), bullet(1, 0, QStringLiteral("fixed the build")),
          bullet(2, 1, QStringLiteral("nested"))}},
        {"indent levels",
         QStringLiteral("   - three\n    * four\n\t- tab\n - one"),
         {bullet(0, 1, QStringLiteral("three")), bullet(1, 2, QStringLiteral("four")),
          bullet(2, 0, QStringLiteral("tab")), bullet(3, 0, QStringLiteral("one"))}},
        {"paragraphs as typed",
         QStringLiteral("-a\n- \n# \n### deep\n1. first\n> quote\n+ plus"),
         {paragraph(0, QStringLiteral("-a")), paragraph(1, QStringLiteral("-")), paragraph(2, QStringLiteral("#")),
          paragraph(3, QStringLiteral("### deep")), paragraph(4, QStringLiteral("1. first")),
          paragraph(5, QStringLiteral("> quote")), paragraph(6, QStringLiteral("+ plus"))}},
        {"every line break, no empty blocks",
         QStringLiteral("a\r\nb\rc\vd\fe\u0085f\u2028g\u2029h\r\n\r\n"),
         {paragraph(0, QStringLiteral("a")), paragraph(1, QStringLiteral("b")), paragraph(2, QStringLiteral("c")),
          paragraph(3, QStringLiteral("d")), paragraph(4, QStringLiteral("e")), paragraph(5, QStringLiteral("f")),
          paragraph(6, QStringLiteral("g")), paragraph(7, QStringLiteral("h"))}},
        {"blank lines", QStringLiteral("   \n\t\t\n\u00A0\n"), {}},
        {"only a title", QStringLiteral("# Digest"), {}},
        {"lines are never joined",
         QStringLiteral("one\ntwo\nthree"),
         {paragraph(0, QStringLiteral("one")), paragraph(1, QStringLiteral("two")),
          paragraph(2, QStringLiteral("three"))}},
        {"marker text is not trimmed further",
         QStringLiteral("##  spaced\n## **Wren**\n- **done**"),
         {heading(0, QStringLiteral(" spaced")), heading(1, QStringLiteral("**Wren**")),
          bullet(2, 0, QStringLiteral("**done**"))}},
        {"trailing white space", QStringLiteral("  ## Head \t"), {heading(0, QStringLiteral("Head"))}},
    };
    // The case's name is printed on a failure, since the cases share this one check.
    for (const Case &c : cases) {
        EXPECT_EQ(DigestText::blocks(c.text), c.expected) << c.name;
    }
}

TEST(DigestTextTest, OnlyTheFirstHeadingHasNoTopPadding) {
    // The argument is a block's position: 0 has nothing above it to keep away from, and later ones
    // get the same 10 however far down they are.
    EXPECT_EQ(DigestText::headingTopPadding(0), 0);
    EXPECT_EQ(DigestText::headingTopPadding(1), 10);
    EXPECT_EQ(DigestText::headingTopPadding(7), 10);
}
