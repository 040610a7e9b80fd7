#pragma once

#include <QList>
#include <QString>

namespace tarnwick {

// The small Markdown subset of the chief of staff's digests and of notes: "## " headings, "- " and "* "
// bullets nested by two spaces, and paragraphs; every non-empty line is one block. A "# " title is never
// drawn (the page draws its own). The views draw a heading's text as typed and the other blocks' text with
// inline Markdown.
class DigestText {
public:
    struct Block {
        enum class Kind { heading, bullet, paragraph };

        int id = 0; // the block's position in the list
        Kind kind = Kind::paragraph;
        int indent = 0; // a bullet's nesting level
        QString text;   // the line without its marker
        bool operator==(const Block &) const = default;
    };

    static QList<Block> blocks(const QString &text);

    // The space above a heading: none for the first block.
    static double headingTopPadding(int id) { return id == 0 ? 0 : 10; }
    static constexpr double blockSpacing = 6;
    static constexpr double bulletIndent = 16;
};

} // namespace tarnwick
