/*
 * Feeds small Markdown-like texts to a parser and compares the whole result. Fields come from the
 * front matter between the two --- lines, the lead is the plain paragraph that opens the body, and
 * the rest becomes an ordered list of labels, numbered steps, bullet groups and paragraphs. The
 * helpers build the expected items and steps, where a missing term or title is different from an
 * empty one.
 */
#include "crew/engine/CrewCharter.h"

#include <gtest/gtest.h>

using tarnwick::CrewCharter;
using Block = CrewCharter::Block;
using Item = CrewCharter::Item;

namespace {

// A null term means that the item has no term. An empty text is something else: the bullet "ends
// with:" has a term and an empty text.
Item item(const char *term, const char *text) {
    return {term ? std::optional<QString>(QString::fromUtf8(term)) : std::nullopt, QString::fromUtf8(text)};
}

// makeStep() takes no items, so nested bullets are added to the finished block.
Block step(std::int64_t number, const char *title, const char *text, QList<Item> items = {}) {
    Block block = Block::makeStep(number, title ? std::optional<QString>(QString::fromUtf8(title)) : std::nullopt,
                                  QString::fromUtf8(text));
    block.items = std::move(items);
    return block;
}

} // namespace

TEST(CrewCharter, ReadsLeadBlocksAndFields) {
    // The tools line holds an empty entry, a tab and a trailing comma, and all of that must vanish
    // to leave three names. Both "1." and "2)" open a step, and both "-" and "*" open a bullet.
    // The two indented bullets belong to step 2, while the unindented one after them starts a
    // bullet group of its own.
    const QString text = QStringLiteral("---\n"
                                        "name: security-reviewer\n"
                                        "tools: Read, Grep,, \tBash ,\n"
                                        "---\n"
                                        "You are Wren, the security reviewer.\n"
                                        "You never edit the code.\n"
                                        "\n"
                                        "How you work:\n"
                                        "1. Find the change.\n"
                                        "2) Check: in this order\n"
                                        "   - Secrets: keys in code.\n"
                                        "  * Who may `call` it: every handler.\n"
                                        "- Loose: item\n"
                                        "- another\n"
                                        "\n"
                                        "Your notebook: record risks.\n");
    const CrewCharter charter = CrewCharter::parse(text);
    EXPECT_EQ(charter.fields.value("name"), "security-reviewer");
    EXPECT_EQ(charter.tools(), (QStringList{"Read", "Grep", "Bash"}));
    EXPECT_EQ(charter.lead, "You are Wren, the security reviewer. You never edit the code.");
    // A short beginning before a colon is split off as a title or term, as in "Check: in this
    // order". "Who may `call` it" stays part of the text because of its backticks.
    const QList<Block> expected = {
        Block::makeLabel(QStringLiteral("How you work")),
        step(1, nullptr, "Find the change."),
        step(2, "Check", "in this order",
             {item("Secrets", "keys in code."), item(nullptr, "Who may `call` it: every handler.")}),
        Block::makeBullets({item("Loose", "item"), item(nullptr, "another")}),
        Block::makeParagraph(item("Your notebook", "record risks.")),
    };
    EXPECT_EQ(charter.blocks, expected);
    // Without front matter there are no fields, and the tool list is empty rather than an error.
    EXPECT_TRUE(CrewCharter::parse(QStringLiteral("body")).tools().isEmpty());
}

TEST(CrewCharter, ReadsTheEdgeCases) {
    struct Case {
        const char *name;
        QString text;
        // Unset when the body opens with a heading. The paragraph after that heading is then an
        // ordinary block and does not move up to become the lead.
        std::optional<QString> lead;
        QList<Block> blocks;
    };
    // The limits are tested from both sides where it matters. A paragraph ending in a colon
    // becomes a label with six words but not with seven, and a paragraph term may have 24
    // characters but not 25. A bullet term of 31 characters is already too long. A step number has
    // one or two digits and needs a space after its mark, so "123. no" and "4.no" flow together
    // into one paragraph. Of a code fence only the fence lines disappear: "# Inside" between them
    // is still read as a heading.
    const std::vector<Case> cases = {
        {"a heading first: no lead",
         QStringLiteral("# Title\nFirst words.\n\nMore words."),
         std::nullopt,
         {Block::makeLabel("Title"), Block::makeParagraph(item(nullptr, "First words.")),
          Block::makeParagraph(item(nullptr, "More words."))}},
        {"labels and long colon paragraphs",
         QStringLiteral("Lead ends with a colon:\n\nTwo words:\n\none two three four five six seven:"),
         QStringLiteral("Lead ends with a colon:"),
         {Block::makeLabel("Two words"), Block::makeParagraph(item(nullptr, "one two three four five six seven:"))}},
        {"six words make a label",
         QStringLiteral("Lead.\n\none two three four five six:"),
         QStringLiteral("Lead."),
         {Block::makeLabel("one two three four five six")}},
        {"a hashtag is text",
         QStringLiteral("Lead.\n\n#tag here\n##"),
         QStringLiteral("Lead."),
         {Block::makeParagraph(item(nullptr, "#tag here ##"))}},
        {"heading levels", QStringLiteral("### Deep  \n"), std::nullopt, {Block::makeLabel("Deep")}},
        {"bullet terms",
         QStringLiteral("Lead.\n- Word: more words\n- `code`: no term\n- ") + QString(31, u'x') +
             QStringLiteral(": too long\n- [link](x): no\n- ends with:\n- a: b: c"),
         QStringLiteral("Lead."),
         {Block::makeBullets({item("Word", "more words"), item(nullptr, "`code`: no term"),
                              Item{std::nullopt, QString(31, u'x') + QStringLiteral(": too long")},
                              item(nullptr, "[link](x): no"), item("ends with", ""), item("a", "b: c")})}},
        {"indented bullet after a step joins it; without indent starts bullets",
         QStringLiteral("Lead.\n1. Step\n  - in\n- out\n  - still bullets"),
         QStringLiteral("Lead."),
         {step(1, nullptr, "Step", {item(nullptr, "in")}),
          Block::makeBullets({item(nullptr, "out"), item(nullptr, "still bullets")})}},
        {"indented bullet after a paragraph starts bullets",
         QStringLiteral("Lead.\n\nText here.\n  - in"),
         QStringLiteral("Lead."),
         {Block::makeParagraph(item(nullptr, "Text here.")), Block::makeBullets({item(nullptr, "in")})}},
        {"a tab counts as indent",
         QStringLiteral("Lead.\n1. Step\n\t\t* in"),
         QStringLiteral("Lead."),
         {step(1, nullptr, "Step", {item(nullptr, "in")})}},
        {"steps and not steps",
         QStringLiteral("Lead.\n12. Twelve\n3) Three\n123. no\n4.no\n5.  spaced"),
         QStringLiteral("Lead."),
         {step(12, nullptr, "Twelve"), step(3, nullptr, "Three"), Block::makeParagraph(item(nullptr, "123. no 4.no")),
          step(5, nullptr, "spaced")}},
        {"code fences vanish",
         QStringLiteral("Lead.\n```sh\n# Inside\n```\nafter"),
         QStringLiteral("Lead."),
         {Block::makeLabel("Inside"), Block::makeParagraph(item(nullptr, "after"))}},
        {"CRLF ends every paragraph",
         QStringLiteral("one\r\ntwo\r\nthree:"),
         QStringLiteral("one"),
         {Block::makeParagraph(item(nullptr, "two")), Block::makeLabel("three")}},
        {"a form feed breaks no body line",
         QStringLiteral("one\ftwo\x0Bthree"),
         QStringLiteral("one\ftwo\x0Bthree"),
         {}},
        {"unclosed front matter is body", QStringLiteral("---\nname: x\nbody"), QStringLiteral("--- name: x body"), {}},
        {"paragraph term limit",
         QStringLiteral("Lead.\n\nTwenty-four letters long: x\n\nTwenty-five letters long!: y"),
         QStringLiteral("Lead."),
         {Block::makeParagraph(item("Twenty-four letters long", "x")),
          Block::makeParagraph(item(nullptr, "Twenty-five letters long!: y"))}},
    };
    // Each check prints the case name and does not stop the loop, so one run shows every failing
    // case.
    for (const Case &test : cases) {
        const CrewCharter charter = CrewCharter::parse(test.text);
        EXPECT_EQ(charter.lead, test.lead) << test.name;
        EXPECT_EQ(charter.blocks, test.blocks) << test.name;
    }
}
