#include "crew/views/DigestText.h"

#include <QTextBoundaryFinder>

namespace tarnwick {

namespace {

bool isLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

// Horizontal white space: the tab and the space separators.
bool isBlank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmed(QStringView line) {
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isBlank(line[start])) {
        ++start;
    }
    while (end > start && isBlank(line[end - 1])) {
        --end;
    }
    return line.sliced(start, end - start);
}

// `text` without its first `count` user-perceived characters; the markers are ASCII, so only a combining mark
// right after one makes this differ from dropping code units.
QString withoutFirst(QStringView text, int count) {
    if (text.size() == count || text[count].category() != QChar::Mark_NonSpacing) {
        return text.sliced(count).toString();
    }
    const QString copy = text.toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, copy);
    qsizetype at = 0;
    for (int i = 0; i < count && at >= 0; ++i) {
        at = finder.toNextBoundary();
    }
    return at < 0 ? QString() : copy.sliced(at);
}

} // namespace

QList<DigestText::Block> DigestText::blocks(const QString &text) {
    QList<Block> result;
    const QStringView all(text);
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = start;
        while (end < all.size() && !isLineBreak(all[end].unicode())) {
            ++end;
        }
        const QStringView line = all.sliced(start, end - start);
        start = end + 1;
        const QStringView trim = trimmed(line);
        if (trim.isEmpty() || trim.startsWith(u"# ")) {
            continue;
        }
        qsizetype lead = 0;
        while (lead < line.size() && line[lead] == u' ') {
            ++lead;
        }
        Block block;
        block.id = int(result.size());
        if (trim.startsWith(u"## ")) {
            block.kind = Block::Kind::heading;
            block.text = withoutFirst(trim, 3);
        } else if (trim.startsWith(u"- ") || trim.startsWith(u"* ")) {
            block.kind = Block::Kind::bullet;
            block.indent = int(lead / 2);
            block.text = withoutFirst(trim, 2);
        } else {
            block.text = trim.toString();
        }
        result.append(std::move(block));
    }
    return result;
}

} // namespace tarnwick
