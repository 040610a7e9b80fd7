#include "crew/views/InlineMarkdown.h"

#include "platform/Workspace.h"

#include <QHash>
#include <QUrl>

#include <algorithm>
#include <array>
#include <optional>

namespace tarnwick {

namespace {

// Thrown inside the parser when the line would take more than linear work; the line is then plain text.
struct TooHard {};

bool isAsciiPunct(char16_t c) {
    return (c >= u'!' && c <= u'/') || (c >= u':' && c <= u'@') || (c >= u'[' && c <= u'`') || (c >= u'{' && c <= u'~');
}

bool isPunct(QChar c) {
    return isAsciiPunct(c.unicode()) || c.isPunct() || c.isSymbol();
}

// A piece of the line: text (from the line, an escape or an entity), a code span, an autolink, or a run of
// delimiters that emphasis may consume.
struct Node {
    QString text;
    bool code = false;
    QString link;
    // A delimiter run: its character and how many of its characters are left.
    char16_t delimiter = 0;
    int count = 0;
    bool canOpen = false;
    bool canClose = false;
    int originalCount = 0;
};

enum class Style { emphasis, strong, strike };

// The nodes strictly between two matched delimiters take a style.
struct StyleRange {
    int from = 0;
    int to = 0; // one past the last
    Style style = Style::emphasis;
};

struct Delimiter {
    int node = 0;
    int prev = -1;
    int next = -1;
    bool removed = false;
};

struct Bracket {
    int node = 0;
    int delimiterBottom = -1; // the last delimiter before the bracket
    bool image = false;
};

class Parser {
public:
    explicit Parser(const QString &line)
        : s_(line)
        , budget_(32 * line.size() + 1024) {}

    QList<InlineMarkdown::Run> parse();

private:
    void spend(qsizetype steps) {
        budget_ -= steps;
        if (budget_ < 0) {
            throw TooHard{};
        }
    }
    // A node of its own: styles and links are given to ranges of nodes, so text is never appended to a node
    // that may already lie inside one.
    void addText(const QString &text) {
        Node node;
        node.text = text;
        nodes_.append(std::move(node));
    }
    void prepareBacktickRuns();
    bool codeSpan(qsizetype &at);
    bool autolink(qsizetype &at);
    bool entity(qsizetype &at);
    void delimiterRun(qsizetype &at);
    void closeBracket(qsizetype &at);
    std::optional<QString> inlineLink(qsizetype &at);
    std::optional<QString> destination(qsizetype &at);
    bool title(qsizetype &at);
    void processEmphasis(int bottom);
    void removeDelimiter(int index);
    QList<InlineMarkdown::Run> collect();

    const QString &s_;
    qsizetype budget_;
    QList<Node> nodes_;
    QList<Delimiter> delimiters_;
    int lastDelimiter_ = -1;
    QList<Bracket> brackets_;
    int linkBarrier_ = 0; // openers below this position of the bracket stack can no longer make links
    QList<std::pair<int, QString>> linkStarts_; // the first node of a link and its address
    QList<int> linkEnds_;
    QList<StyleRange> styles_;
    // Backtick runs: their start, length and the index of the next run of the same length.
    QList<qsizetype> tickStart_;
    QList<int> tickLength_;
    QList<int> tickNext_;
    QHash<qsizetype, int> tickAt_;
};

// Every run of backticks as written: backslashes do not escape inside a code span, so any run may close one.
// A run whose first backtick is escaped does not open one (the escape is read first).
void Parser::prepareBacktickRuns() {
    for (qsizetype i = 0; i < s_.size();) {
        if (s_[i] == u'`') {
            qsizetype j = i;
            while (j < s_.size() && s_[j] == u'`') {
                ++j;
            }
            tickAt_.insert(i, int(tickStart_.size()));
            tickStart_.append(i);
            tickLength_.append(int(j - i));
            i = j;
        } else {
            ++i;
        }
    }
    tickNext_.fill(-1, tickStart_.size());
    QHash<int, int> following;
    for (qsizetype k = tickStart_.size() - 1; k >= 0; --k) {
        tickNext_[k] = following.value(tickLength_[k], -1);
        following.insert(tickLength_[k], int(k));
    }
}

bool Parser::codeSpan(qsizetype &at) {
    const auto found = tickAt_.constFind(at);
    if (found == tickAt_.constEnd()) {
        return false;
    }
    const int run = *found;
    const int length = tickLength_[run];
    const int closer = tickNext_[run];
    if (closer < 0) {
        addText(QString(length, u'`'));
        at += length;
        return true;
    }
    const qsizetype from = at + length;
    QString content = s_.mid(from, tickStart_[closer] - from);
    spend(content.size());
    if (content.size() >= 2 && content.startsWith(u' ') && content.endsWith(u' ') &&
        content.count(u' ') != content.size()) {
        content = content.mid(1, content.size() - 2);
    }
    Node node;
    node.text = content;
    node.code = true;
    nodes_.append(std::move(node));
    at = tickStart_[closer] + length;
    return true;
}

bool Parser::autolink(qsizetype &at) {
    // <scheme:...>: a scheme of 2 to 32 characters, then no white space, '<' or '>' up to the closing '>'.
    qsizetype i = at + 1;
    while (i < s_.size() && i - at - 1 <= 32 &&
           ((s_[i].isLetterOrNumber() && s_[i].unicode() < 128) || s_[i] == u'+' || s_[i] == u'.' || s_[i] == u'-')) {
        ++i;
    }
    const qsizetype schemeLength = i - at - 1;
    if (schemeLength < 2 || schemeLength > 32 || i >= s_.size() || s_[i] != u':' || !s_[at + 1].isLetter()) {
        return false;
    }
    qsizetype end = i + 1;
    while (end < s_.size() && s_[end] != u'>' && s_[end] != u'<' && s_[end].unicode() > 0x20) {
        ++end;
    }
    spend(end - at);
    if (end >= s_.size() || s_[end] != u'>') {
        return false;
    }
    const QString address = s_.mid(at + 1, end - at - 1);
    const QUrl url(address, QUrl::TolerantMode);
    Node node;
    node.text = address;
    if (platform::Workspace::isAllowed(url, platform::Workspace::OpenPolicy::OutsideData)) {
        node.link = QString::fromUtf8(url.toEncoded());
    }
    nodes_.append(std::move(node));
    at = end + 1;
    return true;
}

// The entity reference at `at` as its character, or nothing when it is not one.
std::optional<QString> entityAt(const QString &s, qsizetype at, qsizetype &end) {
    static const QHash<QString, QString> named{
        {QStringLiteral("amp"), QStringLiteral("&")},    {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},     {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},   {QStringLiteral("nbsp"), QStringLiteral("\u00A0")},
        {QStringLiteral("copy"), QStringLiteral("©")},   {QStringLiteral("reg"), QStringLiteral("®")},
        {QStringLiteral("trade"), QStringLiteral("™")},  {QStringLiteral("hellip"), QStringLiteral("…")},
        {QStringLiteral("mdash"), QStringLiteral("—")},  {QStringLiteral("ndash"), QStringLiteral("–")},
        {QStringLiteral("lsquo"), QStringLiteral("‘")},  {QStringLiteral("rsquo"), QStringLiteral("’")},
        {QStringLiteral("ldquo"), QStringLiteral("“")},  {QStringLiteral("rdquo"), QStringLiteral("”")},
        {QStringLiteral("middot"), QStringLiteral("·")}, {QStringLiteral("bull"), QStringLiteral("•")},
        {QStringLiteral("larr"), QStringLiteral("←")},   {QStringLiteral("rarr"), QStringLiteral("→")},
        {QStringLiteral("minus"), QStringLiteral("−")},  {QStringLiteral("times"), QStringLiteral("×")},
        {QStringLiteral("deg"), QStringLiteral("°")},    {QStringLiteral("euro"), QStringLiteral("€")},
        {QStringLiteral("pound"), QStringLiteral("£")},  {QStringLiteral("sect"), QStringLiteral("§")},
        {QStringLiteral("laquo"), QStringLiteral("«")},  {QStringLiteral("raquo"), QStringLiteral("»")},
    };
    qsizetype i = at + 1;
    if (i < s.size() && s[i] == u'#') {
        ++i;
        const bool hex = i < s.size() && (s[i] == u'x' || s[i] == u'X');
        if (hex) {
            ++i;
        }
        const qsizetype digitsFrom = i;
        const auto isDigit = [hex](QChar c) {
            return (c >= u'0' && c <= u'9') || (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
        };
        while (i < s.size() && i - digitsFrom < 8 && isDigit(s[i])) {
            ++i;
        }
        const qsizetype digits = i - digitsFrom;
        if (digits < 1 || digits > (hex ? 6 : 7) || i >= s.size() || s[i] != u';') {
            return std::nullopt;
        }
        bool ok = false;
        uint code = s.mid(digitsFrom, digits).toUInt(&ok, hex ? 16 : 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            code = 0xFFFD;
        }
        end = i + 1;
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    const qsizetype nameFrom = i;
    while (i < s.size() && i - nameFrom <= 32 && s[i].unicode() < 128 && s[i].isLetterOrNumber()) {
        ++i;
    }
    if (i >= s.size() || s[i] != u';' || i == nameFrom) {
        return std::nullopt;
    }
    const auto found = named.constFind(s.mid(nameFrom, i - nameFrom));
    if (found == named.constEnd()) {
        return std::nullopt;
    }
    end = i + 1;
    return *found;
}

bool Parser::entity(qsizetype &at) {
    qsizetype end = at;
    const std::optional<QString> character = entityAt(s_, at, end);
    if (!character) {
        return false;
    }
    addText(*character);
    at = end;
    return true;
}

void Parser::delimiterRun(qsizetype &at) {
    const char16_t c = s_[at].unicode();
    qsizetype end = at;
    while (end < s_.size() && s_[end] == c) {
        ++end;
    }
    const int count = int(end - at);
    const QChar before = at > 0 ? s_[at - 1] : QChar(u' ');
    const QChar after = end < s_.size() ? s_[end] : QChar(u' ');
    const bool beforeSpace = before.isSpace();
    const bool afterSpace = after.isSpace();
    const bool left = !afterSpace && (!isPunct(after) || beforeSpace || isPunct(before));
    const bool right = !beforeSpace && (!isPunct(before) || afterSpace || isPunct(after));
    Node node;
    node.text = s_.mid(at, count);
    node.delimiter = c;
    node.count = count;
    node.originalCount = count;
    if (c == u'_') {
        node.canOpen = left && (!right || isPunct(before));
        node.canClose = right && (!left || isPunct(after));
    } else {
        node.canOpen = left;
        node.canClose = right;
    }
    if (c == u'~' && count != 2) {
        node.canOpen = node.canClose = false; // only "~~" strikes through
    }
    nodes_.append(std::move(node));
    at = end;
    if (nodes_.last().canOpen || nodes_.last().canClose) {
        Delimiter entry;
        entry.node = int(nodes_.size() - 1);
        entry.prev = lastDelimiter_;
        delimiters_.append(entry);
        const int index = int(delimiters_.size() - 1);
        if (lastDelimiter_ >= 0) {
            delimiters_[lastDelimiter_].next = index;
        }
        lastDelimiter_ = index;
    }
}

void Parser::removeDelimiter(int index) {
    Delimiter &entry = delimiters_[index];
    if (entry.removed) {
        return;
    }
    entry.removed = true;
    if (entry.prev >= 0) {
        delimiters_[entry.prev].next = entry.next;
    }
    if (entry.next >= 0) {
        delimiters_[entry.next].prev = entry.prev;
    } else {
        lastDelimiter_ = entry.prev;
    }
}

void Parser::processEmphasis(int bottom) {
    // The lowest opener worth looking at for each kind of closer: CommonMark's openers-bottom rule, which keeps
    // the matching linear.
    std::array<int, 14> openersBottom{};
    openersBottom.fill(bottom);
    const auto bucket = [](const Node &closer) {
        if (closer.delimiter == u'~') {
            return 12 + (closer.canOpen ? 1 : 0);
        }
        return (closer.delimiter == u'_' ? 6 : 0) + (closer.canOpen ? 3 : 0) + closer.originalCount % 3;
    };
    int closer = bottom >= 0 ? delimiters_[bottom].next : -1;
    if (bottom < 0) {
        // The first delimiter of the list.
        for (int i = lastDelimiter_; i >= 0; i = delimiters_[i].prev) {
            closer = i;
        }
    }
    while (closer >= 0) {
        Node &closing = nodes_[delimiters_[closer].node];
        if (!closing.canClose) {
            closer = delimiters_[closer].next;
            continue;
        }
        const int slot = bucket(closing);
        int opener = delimiters_[closer].prev;
        bool found = false;
        while (opener >= 0 && opener != bottom && opener != openersBottom[slot]) {
            spend(1);
            const Node &opening = nodes_[delimiters_[opener].node];
            if (opening.delimiter == closing.delimiter && opening.canOpen) {
                const bool oddMatch = (closing.canOpen || opening.canClose) &&
                                      (opening.originalCount + closing.originalCount) % 3 == 0 &&
                                      !(opening.originalCount % 3 == 0 && closing.originalCount % 3 == 0);
                if (closing.delimiter == u'~' || !oddMatch) {
                    found = true;
                    break;
                }
            }
            opener = delimiters_[opener].prev;
        }
        const int next = delimiters_[closer].next;
        if (!found) {
            openersBottom[slot] = delimiters_[closer].prev;
            if (!closing.canOpen) {
                removeDelimiter(closer);
            }
            closer = next;
            continue;
        }
        Node &opening = nodes_[delimiters_[opener].node];
        const int openNode = delimiters_[opener].node;
        const int closeNode = delimiters_[closer].node;
        const int use = closing.delimiter == u'~' ? 2 : (opening.count >= 2 && closing.count >= 2 ? 2 : 1);
        opening.count -= use;
        closing.count -= use;
        styles_.append({openNode + 1, closeNode,
                        closing.delimiter == u'~' ? Style::strike : (use == 2 ? Style::strong : Style::emphasis)});
        // The delimiters between the pair can no longer match.
        for (int between = delimiters_[opener].next; between >= 0 && between != closer;) {
            spend(1);
            const int after = delimiters_[between].next;
            removeDelimiter(between);
            between = after;
        }
        if (opening.count == 0) {
            removeDelimiter(opener);
        }
        if (closing.count == 0) {
            removeDelimiter(closer);
            closer = next;
        }
    }
    // Nothing above the bottom can match any more.
    while (lastDelimiter_ >= 0 && lastDelimiter_ != bottom) {
        spend(1);
        removeDelimiter(lastDelimiter_);
    }
}

std::optional<QString> Parser::destination(qsizetype &at) {
    QString result;
    if (at < s_.size() && s_[at] == u'<') {
        qsizetype i = at + 1;
        while (i < s_.size() && s_[i] != u'>' && s_[i] != u'<') {
            spend(1);
            if (s_[i] == u'\\' && i + 1 < s_.size() && isAsciiPunct(s_[i + 1].unicode())) {
                result += s_[i + 1];
                i += 2;
                continue;
            }
            result += s_[i++];
        }
        if (i >= s_.size() || s_[i] != u'>') {
            return std::nullopt;
        }
        at = i + 1;
        return result;
    }
    // Find the end first, so that a destination that fails costs no string building.
    int depth = 0;
    qsizetype i = at;
    while (i < s_.size()) {
        spend(1);
        const QChar c = s_[i];
        if (c.unicode() <= 0x20) {
            break;
        }
        if (c == u'\\' && i + 1 < s_.size() && isAsciiPunct(s_[i + 1].unicode())) {
            i += 2;
            continue;
        }
        if (c == u'(') {
            if (++depth > 32) {
                return std::nullopt;
            }
        } else if (c == u')') {
            if (depth == 0) {
                break;
            }
            --depth;
        }
        ++i;
    }
    if (depth != 0) {
        return std::nullopt;
    }
    for (qsizetype k = at; k < i;) {
        const QChar c = s_[k];
        if (c == u'\\' && k + 1 < i && isAsciiPunct(s_[k + 1].unicode())) {
            result += s_[k + 1];
            k += 2;
            continue;
        }
        if (c == u'&') {
            qsizetype end = k;
            if (const std::optional<QString> character = entityAt(s_, k, end); character && end <= i) {
                result += *character;
                k = end;
                continue;
            }
        }
        result += c;
        ++k;
    }
    at = i;
    return result;
}

bool Parser::title(qsizetype &at) {
    const QChar open = s_[at];
    const QChar close = open == u'(' ? QChar(u')') : open;
    qsizetype i = at + 1;
    while (i < s_.size() && s_[i] != close) {
        spend(1);
        if (open == u'(' && s_[i] == u'(') {
            return false;
        }
        i += s_[i] == u'\\' && i + 1 < s_.size() ? 2 : 1;
    }
    if (i >= s_.size()) {
        return false;
    }
    at = i + 1;
    return true;
}

std::optional<QString> Parser::inlineLink(qsizetype &at) {
    qsizetype i = at;
    if (i >= s_.size() || s_[i] != u'(') {
        return std::nullopt;
    }
    ++i;
    const auto skipSpaces = [&] {
        while (i < s_.size() && (s_[i] == u' ' || s_[i] == u'\t')) {
            ++i;
        }
    };
    skipSpaces();
    QString address;
    if (i < s_.size() && s_[i] != u')') {
        const std::optional<QString> found = destination(i);
        if (!found) {
            return std::nullopt;
        }
        address = *found;
        const qsizetype beforeSpaces = i;
        skipSpaces();
        if (i < s_.size() && i > beforeSpaces && (s_[i] == u'"' || s_[i] == u'\'' || s_[i] == u'(')) {
            if (!title(i)) {
                return std::nullopt;
            }
            skipSpaces();
        }
    }
    if (i >= s_.size() || s_[i] != u')') {
        return std::nullopt;
    }
    at = i + 1;
    return address;
}

void Parser::closeBracket(qsizetype &at) {
    if (brackets_.isEmpty()) {
        addText(QStringLiteral("]"));
        ++at;
        return;
    }
    const Bracket opener = brackets_.last();
    const bool active = opener.image || brackets_.size() > linkBarrier_;
    qsizetype after = at + 1;
    const std::optional<QString> address = active ? inlineLink(after) : std::nullopt;
    brackets_.removeLast();
    linkBarrier_ = std::min<int>(linkBarrier_, int(brackets_.size()));
    if (!address) {
        addText(QStringLiteral("]"));
        ++at;
        return;
    }
    processEmphasis(opener.delimiterBottom);
    nodes_[opener.node].text.clear(); // the "[" or "![" is markup now
    const QUrl url(*address, QUrl::TolerantMode);
    if (!opener.image && platform::Workspace::isAllowed(url, platform::Workspace::OpenPolicy::OutsideData)) {
        linkStarts_.append({opener.node + 1, QString::fromUtf8(url.toEncoded())});
        linkEnds_.append(int(nodes_.size()));
    }
    if (!opener.image) {
        linkBarrier_ = int(brackets_.size()); // no link inside a link
    }
    at = after;
}

QList<InlineMarkdown::Run> Parser::parse() {
    prepareBacktickRuns();
    qsizetype at = 0;
    QString pending;
    const auto flush = [&] {
        if (!pending.isEmpty()) {
            addText(pending);
            pending.clear();
        }
    };
    while (at < s_.size()) {
        spend(1);
        const QChar c = s_[at];
        switch (c.unicode()) {
        case u'\\':
            if (at + 1 < s_.size() && isAsciiPunct(s_[at + 1].unicode())) {
                pending += s_[at + 1];
                at += 2;
            } else {
                pending += c;
                ++at;
            }
            continue;
        case u'`':
            flush();
            if (!codeSpan(at)) {
                pending += c; // a backtick after a backslash-escaped one
                ++at;
            }
            continue;
        case u'<':
            flush();
            if (!autolink(at)) {
                pending += c;
                ++at;
            }
            continue;
        case u'&':
            flush();
            if (!entity(at)) {
                pending += c;
                ++at;
            }
            continue;
        case u'*':
        case u'_':
        case u'~':
            flush();
            delimiterRun(at);
            continue;
        case u'!':
            if (at + 1 < s_.size() && s_[at + 1] == u'[') {
                flush();
                Node node;
                node.text = QStringLiteral("![");
                nodes_.append(std::move(node));
                brackets_.append({int(nodes_.size() - 1), lastDelimiter_, true});
                at += 2;
                if (brackets_.size() > InlineMarkdown::maxBracketDepth) {
                    throw TooHard{};
                }
                continue;
            }
            break;
        case u'[': {
            flush();
            Node node;
            node.text = QStringLiteral("[");
            nodes_.append(std::move(node));
            brackets_.append({int(nodes_.size() - 1), lastDelimiter_, false});
            ++at;
            if (brackets_.size() > InlineMarkdown::maxBracketDepth) {
                throw TooHard{};
            }
            continue;
        }
        case u']':
            flush();
            closeBracket(at);
            continue;
        default:
            break;
        }
        pending += c;
        ++at;
    }
    flush();
    processEmphasis(-1);
    return collect();
}

QList<InlineMarkdown::Run> Parser::collect() {
    QList<QString> links(nodes_.size() + 1);
    for (int i = 0; i < linkStarts_.size(); ++i) {
        for (int n = linkStarts_[i].first; n < linkEnds_[i]; ++n) {
            links[n] = linkStarts_[i].second;
        }
    }
    // How many ranges of each style cover a node: counted at each range's ends, summed along the nodes.
    QList<std::array<int, 3>> change(nodes_.size() + 1, std::array<int, 3>{});
    for (const StyleRange &range : styles_) {
        ++change[range.from][int(range.style)];
        --change[range.to][int(range.style)];
    }
    std::array<int, 3> depth{};
    QList<InlineMarkdown::Run> result;
    for (int n = 0; n < nodes_.size(); ++n) {
        for (int k = 0; k < 3; ++k) {
            depth[k] += change[n][k];
        }
        const Node &node = nodes_[n];
        InlineMarkdown::Run run;
        run.text = node.delimiter != 0 ? QString(node.count, QChar(node.delimiter)) : node.text;
        if (run.text.isEmpty()) {
            continue;
        }
        run.emphasis = depth[int(Style::emphasis)] > 0;
        run.strong = depth[int(Style::strong)] > 0;
        run.strike = depth[int(Style::strike)] > 0;
        run.code = node.code;
        run.link = node.link.isEmpty() ? links[n] : node.link;
        if (!result.isEmpty()) {
            InlineMarkdown::Run &last = result.last();
            if (last.emphasis == run.emphasis && last.strong == run.strong && last.strike == run.strike &&
                last.code == run.code && last.link == run.link) {
                last.text += run.text;
                continue;
            }
        }
        result.append(std::move(run));
    }
    return result;
}

QString escaped(const QString &text, bool &afterSpace) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\'':
            out += QStringLiteral("&#39;");
            break;
        case u' ':
            // Styled text folds runs of spaces; every space after the first of a run is kept as a hard one.
            out += afterSpace ? QStringLiteral("&nbsp;") : QStringLiteral(" ");
            afterSpace = true;
            continue;
        case u'\t':
            out += QStringLiteral("&nbsp;");
            afterSpace = true;
            continue;
        default:
            if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) {
                out += QStringLiteral("&#") + QString::number(c.unicode()) + u';';
            } else {
                out += c;
            }
            break;
        }
        afterSpace = false;
    }
    return out;
}

} // namespace

QList<InlineMarkdown::Run> InlineMarkdown::runs(const QString &line) {
    try {
        return Parser(line).parse();
    } catch (const TooHard &) {
        if (line.isEmpty()) {
            return {};
        }
        Run whole;
        whole.text = line;
        return {whole};
    }
}

QString InlineMarkdown::styledText(const QList<Run> &runs) {
    QString out;
    bool afterSpace = true; // a leading space would be dropped too
    for (const Run &run : runs) {
        QString open;
        QString close;
        if (!run.link.isEmpty()) {
            bool ignored = false;
            open += QStringLiteral("<a href=\"") + escaped(run.link, ignored) + QStringLiteral("\">");
            close.prepend(QStringLiteral("</a>"));
        }
        if (run.strong) {
            open += QStringLiteral("<b>");
            close.prepend(QStringLiteral("</b>"));
        }
        if (run.emphasis) {
            open += QStringLiteral("<i>");
            close.prepend(QStringLiteral("</i>"));
        }
        if (run.strike) {
            open += QStringLiteral("<s>");
            close.prepend(QStringLiteral("</s>"));
        }
        if (run.code) {
            open += QStringLiteral("<font face=\"JetBrains Mono\">");
            close.prepend(QStringLiteral("</font>"));
        }
        out += open + escaped(run.text, afterSpace) + close;
    }
    return out;
}

} // namespace tarnwick
