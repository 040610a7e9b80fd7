/*
 * Sorts single code points into line breaks, blanks and white space, and builds trimming, line
 * splitting, counting, case mapping and UTF-8 conversion on those tests, Qt and ICU. The functions
 * keep no state and leave their arguments unchanged, so they can be called in any order. Positions
 * and lengths are UTF-16 units, so code that looks at whole code points joins surrogate pairs
 * itself. For a file that is read and written back, hasByteOrderMark() on the raw bytes gives the
 * flag encodeUtf8() needs later, since decodeUtf8() returns text without the mark.
 */
#include "crew/team/CrewText.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace tarnwick::crewtext {

bool isLineBreak(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isBlank(char32_t c) {
    // The no-break space U+00A0 is a space separator and counts as blank; the zero-width space
    // U+200B is a format character and does not.
    return c == 0x09 || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isWhiteSpace(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

namespace {

// The text without the code points `drop` takes at either end, cut at UTF-16 positions rather than rebuilt from
// its code points: QString::fromUcs4 would drop a U+FEFF that begins what is left, taking it for a byte-order mark.
template <typename Predicate> QString trimmed(const QString &text, Predicate drop) {
    // Text made only of dropped characters moves `start` up to `end`, the second loop then has
    // nothing to do, and the result is empty.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end) {
        // A surrogate without its partner is tested as its own value and moves the position by one
        // unit, so malformed text still ends the loop.
        const bool pair = start + 1 < end && text.at(start).isHighSurrogate() && text.at(start + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text.at(start), text.at(start + 1)) : text.at(start).unicode();
        if (!drop(c)) {
            break;
        }
        start += pair ? 2 : 1;
    }
    while (end > start) {
        // The bound is `start`, not 0, so a pair is never put together from a unit the first loop
        // already dropped.
        const bool pair = end - 2 >= start && text.at(end - 1).isLowSurrogate() && text.at(end - 2).isHighSurrogate();
        const char32_t c =
            pair ? QChar::surrogateToUcs4(text.at(end - 2), text.at(end - 1)) : text.at(end - 1).unicode();
        if (!drop(c)) {
            break;
        }
        end -= pair ? 2 : 1;
    }
    return start == 0 && end == text.size() ? text : text.mid(start, end - start);
}

} // namespace

QString trimBlanks(const QString &text) {
    return trimmed(text, isBlank);
}

QString trimSpacesAndTabs(const QString &text) {
    return trimmed(text, [](char32_t c) { return c == ' ' || c == '\t'; });
}

QString trimWhiteSpace(const QString &text) {
    return trimmed(text, [](char32_t c) { return isWhiteSpace(c) || isLineBreak(c); });
}

QStringList splitLines(const QString &text, bool pairIsOneBreak, Feeds feeds) {
    QStringList lines;
    qsizetype start = 0;
    // Going unit by unit is enough: every line break is a single UTF-16 unit, and no half of a
    // surrogate pair has such a value.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isLineBreak(c) || (feeds == Feeds::stayInLine && (c == 0x0B || c == 0x0C))) {
            continue;
        }
        lines.append(text.mid(start, i - start));
        // With "a\r\nb" the line "a" is already stored here; skipping the line feed gives "a",
        // "b", while leaving it to the next turn gives "a", "", "b".
        if (pairIsOneBreak && c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            ++i;
        }
        start = i + 1;
    }
    // What follows the last break is added even when empty, so the list always has at least one
    // entry: "" gives one empty line and "a\n" gives "a" and "".
    lines.append(text.mid(start));
    return lines;
}

qsizetype characterCount(const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0 and returns the end of each cluster in turn, then -1. An "e" followed
    // by U+0301 is two units but counts once; empty text counts 0.
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

QString firstCharacters(const QString &text, qsizetype count) {
    // Handled first because `seen` is already 1 at its first comparison: a count of 0 would never
    // match and the whole text would come back.
    if (count <= 0) {
        return {};
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    while ((position = finder.toNextBoundary()) > 0) {
        if (++seen == count) {
            return text.left(position);
        }
    }
    return text;
}

QString upperCaseFirst(const QString &text) {
    if (text.isEmpty()) {
        return text;
    }
    const char32_t first = text.at(0).isHighSurrogate() && text.size() > 1
                               ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                               : text.at(0).unicode();
    const qsizetype width = first > 0xFFFF ? 2 : 1;
    // The full mapping says whether one character is enough; the simple mapping is that character.
    UErrorCode status = U_ZERO_ERROR;
    UChar full[8];
    const UChar source[2] = {static_cast<UChar>(text.at(0).unicode()),
                             width == 2 ? static_cast<UChar>(text.at(1).unicode()) : UChar(0)};
    // The empty locale name means ICU's root locale, so "i" becomes "I" whatever language the
    // system uses.
    const int32_t length = u_strToUpper(full, 8, source, static_cast<int32_t>(width), "", &status);
    if (U_FAILURE(status)) {
        return text;
    }
    const char32_t upper = static_cast<char32_t>(u_toupper(static_cast<UChar32>(first)));
    const qsizetype upperWidth = upper > 0xFFFF ? 2 : 1;
    // Both mappings must agree on one code point. For "ß" the full mapping is "SS", length 2
    // against a width of 1, so the text stays as it is; for "é" both give "É" and the first
    // character is replaced.
    if (length != upperWidth ||
        (upperWidth == 1 ? full[0] != upper : QChar::surrogateToUcs4(full[0], full[1]) != upper)) {
        return text;
    }
    return QString::fromUcs4(&upper, 1) + text.mid(width);
}

namespace {

// The same character twice: as the UTF-16 unit looked for in decoded text, and below as the bytes
// looked for in a file.
constexpr char16_t markCharacter = 0xFEFF;
const QByteArray markBytes("\xEF\xBB\xBF");

} // namespace

std::optional<QString> decodeUtf8(const QByteArray &bytes) {
    // The mark is taken off here rather than left to the decoder's default, so that every reader of a member's
    // file sees the same text whatever the decoder does with it.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // decode() converts only when its result becomes a QString, so this assignment has to come
    // before hasError() is asked.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return withoutByteOrderMark(text);
}

QString exactText(const std::string &utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The size is passed along, so a NUL inside the string does not cut the text short.
    return decoder(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

bool hasByteOrderMark(const QByteArray &bytes) {
    return bytes.startsWith(markBytes);
}

QString withoutByteOrderMark(const QString &text) {
    // Only one mark goes: a second U+FEFF right behind it stays as part of the text.
    return text.startsWith(QChar(markCharacter)) ? text.mid(1) : text;
}

QByteArray encodeUtf8(const QString &text, bool byteOrderMark) {
    // The mark is put in front without looking at how `text` starts, so callers pass text that no
    // longer carries one.
    return byteOrderMark ? markBytes + text.toUtf8() : text.toUtf8();
}

QString lowerCased(const QString &text) {
    icu::UnicodeString unicode(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
    unicode.toLower(icu::Locale::getRoot());
    // The length is read from the result because lower-casing can change it: "İ" (U+0130) is one
    // unit and becomes two, "i" and U+0307.
    return QString(reinterpret_cast<const QChar *>(unicode.getBuffer()), unicode.length());
}

} // namespace tarnwick::crewtext
