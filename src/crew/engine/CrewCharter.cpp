/*
 * Reads a charter's Markdown line by line into a lead, typed blocks and front-matter fields.
 * parse() takes the fields from TeamScanner and the lines from bodyLines(), collects plain lines
 * in a buffer, and empties that buffer before it adds a heading, step or bullet, so the blocks
 * keep the order of the text. splitTerm() then takes lead-in terms off steps, bullets and
 * paragraphs, with a different length limit for each. A line that fits no special form joins the
 * current paragraph instead of raising an error.
 */
#include "crew/engine/CrewCharter.h"

#include "crew/team/CrewText.h"
#include "crew/team/TeamScanner.h"

#include <algorithm>

namespace tarnwick {

using Block = CrewCharter::Block;
using Item = CrewCharter::Item;

Block Block::makeLabel(QString text) {
    Block block;
    block.kind = Kind::label;
    block.label = std::move(text);
    return block;
}

Block Block::makeStep(std::int64_t number, std::optional<QString> title, QString text) {
    Block block;
    block.kind = Kind::step;
    block.number = number;
    block.title = std::move(title);
    block.text = std::move(text);
    return block;
}

Block Block::makeBullets(QList<Item> items) {
    Block block;
    block.kind = Kind::bullets;
    block.items = std::move(items);
    return block;
}

Block Block::makeParagraph(Item item) {
    Block block;
    block.kind = Kind::paragraph;
    block.paragraph = std::move(item);
    return block;
}

QStringList CrewCharter::tools() const {
    QStringList result;
    const auto found = fields.constFind(QStringLiteral("tools"));
    if (found == fields.constEnd()) {
        return result;
    }
    for (const QString &piece : found.value().split(u',')) {
        const QString name = crewtext::trimSpacesAndTabs(piece);
        if (!name.isEmpty()) {
            result.append(name);
        }
    }
    return result;
}

QStringList CrewCharter::bodyLines(const QString &text) {
    QStringList lines = crewtext::splitLines(crewtext::withoutByteOrderMark(text), false, crewtext::Feeds::stayInLine);
    // first() needs a non-empty list, so this relies on splitLines giving at least one line even
    // for empty text.
    if (crewtext::trimSpacesAndTabs(lines.first()) == QLatin1String("---")) {
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (crewtext::trimSpacesAndTabs(lines.at(i)) == QLatin1String("---")) {
                // Lines are removed only once a closing "---" turns up. Without one the whole text
                // stays in the body, the opening "---" included.
                lines.remove(0, i + 1);
                break;
            }
        }
    }
    return lines;
}

// The first ": " decides, and a final colon counts only when there is none. With a limit of 24,
// "Scope: the parser" gives the term "Scope" and the text "the parser", while "Outputs:" gives the
// term "Outputs" and an empty text. When the head is refused, the text comes back whole, colon
// included.
Item CrewCharter::splitTerm(const QString &text, qsizetype limit) {
    qsizetype separator = text.indexOf(QLatin1String(": "));
    qsizetype width = 2;
    if (separator < 0 && text.endsWith(u':')) {
        separator = text.size() - 1;
        width = 1;
    }
    if (separator < 0) {
        return {std::nullopt, text};
    }
    const QString head = crewtext::trimSpacesAndTabs(text.left(separator));
    // A head with one of these characters may hold the start of a Markdown span that ends after
    // the colon; splitting "`a: b`" would leave one backtick on each side.
    static const QString forbidden = QStringLiteral("`[(|*_");
    const bool plain = std::none_of(head.begin(), head.end(), [](QChar c) { return forbidden.contains(c); });
    if (head.isEmpty() || crewtext::characterCount(head) > limit || !plain) {
        return {std::nullopt, text};
    }
    return {head, crewtext::trimSpacesAndTabs(text.mid(separator + width))};
}

namespace {

int leadingDigits(const QString &line) {
    int count = 0;
    while (count < line.size() && line.at(count) >= u'0' && line.at(count) <= u'9') {
        ++count;
    }
    return count;
}

qsizetype wordCount(const QString &text) {
    return text.split(u' ', Qt::SkipEmptyParts).size();
}

} // namespace

CrewCharter CrewCharter::parse(const QString &text) {
    CrewCharter charter;
    charter.fields = TeamScanner::frontMatter(text);
    QStringList paragraph;

    const auto flush = [&] {
        if (paragraph.isEmpty()) {
            return;
        }
        const QString joined = paragraph.join(u' ');
        paragraph.clear();
        // Only a first paragraph with no block before it becomes the lead, so a charter that opens
        // with a heading has none. This test precedes the label test, so an opening "Your duties:"
        // is the lead, colon kept; later on the same line would become the label "Your duties".
        if (!charter.lead && charter.blocks.isEmpty()) {
            charter.lead = joined;
        } else if (joined.endsWith(u':') && wordCount(joined) <= 6) {
            charter.blocks.append(Block::makeLabel(joined.chopped(1)));
        } else {
            charter.blocks.append(Block::makeParagraph(splitTerm(joined, 24)));
        }
    };

    for (const QString &raw : bodyLines(text)) {
        const QString line = crewtext::trimSpacesAndTabs(raw);
        // Only the fence line itself is dropped. The lines between fences are read like other
        // text, and as nothing is flushed here, a paragraph runs on across a fence.
        if (line.startsWith(QLatin1String("```"))) {
            continue;
        }
        if (line.isEmpty()) {
            flush();
            continue;
        }
        if (line.startsWith(u'#')) {
            qsizetype hashes = 0;
            while (hashes < line.size() && line.at(hashes) == u'#') {
                ++hashes;
            }
            // The hashes need a space after them: "## Rules" is a label, but "#rules" or a bare
            // "##" falls through to the paragraph.
            if (hashes < line.size() && line.at(hashes) == u' ') {
                flush();
                charter.blocks.append(Block::makeLabel(crewtext::trimSpacesAndTabs(line.mid(hashes))));
                continue;
            }
        }
        const int digits = leadingDigits(line);
        // At most two digits count, so a line starting with "2024. " stays plain text. The size
        // test comes first because it makes both at() calls valid. "3) Check: run the tests" gives
        // step 3 with the title "Check" and the text "run the tests".
        if ((digits == 1 || digits == 2) && line.size() >= digits + 2 &&
            (line.at(digits) == u'.' || line.at(digits) == u')') && line.at(digits + 1) == u' ') {
            flush();
            const Item split = splitTerm(crewtext::trimSpacesAndTabs(line.mid(digits + 2)), 40);
            charter.blocks.append(Block::makeStep(line.left(digits).toLongLong(), split.term, split.text));
            continue;
        }
        if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "))) {
            flush();
            const Item item = splitTerm(crewtext::trimSpacesAndTabs(line.mid(2)), 30);
            // The indent is measured on the raw line, since the other one is already trimmed; a
            // tab counts as one.
            qsizetype indent = 0;
            while (indent < raw.size() && (raw.at(indent) == u' ' || raw.at(indent) == u'\t')) {
                ++indent;
            }
            // An indented bullet nests only while a step is the last block. The flush above may
            // just have added a paragraph, which ends the nesting. Under a bullet list, an
            // indented item joins that list at the same level.
            if (indent >= 2 && !charter.blocks.isEmpty() && charter.blocks.last().kind == Block::Kind::step) {
                charter.blocks.last().items.append(item);
            } else if (!charter.blocks.isEmpty() && charter.blocks.last().kind == Block::Kind::bullets) {
                charter.blocks.last().items.append(item);
            } else {
                charter.blocks.append(Block::makeBullets({item}));
            }
            continue;
        }
        paragraph.append(line);
    }
    // A text that does not end in a blank line still has its last paragraph in the buffer.
    flush();
    return charter;
}

} // namespace tarnwick
