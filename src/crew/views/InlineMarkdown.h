#pragma once

#include <QList>
#include <QString>

namespace tarnwick {

// One line of inline Markdown as styled runs, with CommonMark's inline rules for emphasis, strong emphasis,
// code spans, links, autolinks, backslash escapes and entity references, and "~~" strikethrough. Block markers
// and runs of spaces stay as typed and raw HTML stays as its characters. Only an https destination makes a
// link: any other stays plain text. The parse is linear in the line; a line that would take more (very deep
// bracket nesting, hostile delimiter runs) comes back as one plain run, exactly as written.
class InlineMarkdown {
public:
    struct Run {
        QString text;
        bool emphasis = false;
        bool strong = false;
        bool code = false;
        bool strike = false;
        QString link; // an https address, or empty
        bool operator==(const Run &) const = default;
    };

    static QList<Run> runs(const QString &line);
    // The runs as Qt styled text made only of our own tags, every character of the line escaped.
    static QString styledText(const QList<Run> &runs);
    static QString styledText(const QString &line) { return styledText(runs(line)); }

    // Deeper bracket nesting than this gives the line as plain text.
    static constexpr int maxBracketDepth = 32;
};

} // namespace tarnwick
