#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace tarnwick {

// The Unicode rules the crew's readers share: which characters break lines, which count as blanks, and
// character counts and cuts by grapheme cluster (what a person sees as one character).
namespace crewtext {

// Line feed, carriage return, vertical tab, form feed, next line, line and paragraph separators.
bool isLineBreak(char32_t c);
// Tab and the Unicode space separators (the horizontal white space).
bool isBlank(char32_t c);
// The Unicode White_Space property.
bool isWhiteSpace(char32_t c);

// Removes blanks at both ends.
QString trimBlanks(const QString &text);
// Removes spaces and tabs only at both ends.
QString trimSpacesAndTabs(const QString &text);
// Removes white space and line breaks at both ends.
QString trimWhiteSpace(const QString &text);

// Splits at every line break. `pairIsOneBreak`: a carriage return right before a line feed makes one break
// with it; otherwise the pair gives an empty line between them. `feeds`: whether a vertical tab and a form feed
// break lines too (the front matter and one-line values count them; Markdown bodies and ledgers do not).
// Empty lines are kept.
enum class Feeds { breakLines, stayInLine };
QStringList splitLines(const QString &text, bool pairIsOneBreak, Feeds feeds = Feeds::breakLines);

// Grapheme clusters in `text`.
qsizetype characterCount(const QString &text);
// The first `count` grapheme clusters of `text` (all of it when it has no more).
QString firstCharacters(const QString &text, qsizetype count);
// `text` with its first code point upper-cased when that has a single upper-case form; unchanged otherwise.
QString upperCaseFirst(const QString &text);
// The text of UTF-8 bytes, or nothing when they are not valid UTF-8. A leading byte order mark is dropped, as
// Claude Code drops it when it reads a member's files: the text starts where the agent's starts.
std::optional<QString> decodeUtf8(const QByteArray &bytes);
// A string of a record the app keeps (a JSON string, valid UTF-8) as text, every character kept: a leading U+FEFF
// is part of a name there, which QString::fromStdString would drop, so the name would not match itself read back.
QString exactText(const std::string &utf8);
// Whether the bytes begin with the UTF-8 byte order mark (EF BB BF).
bool hasByteOrderMark(const QByteArray &bytes);
// `text` without one leading byte order mark (U+FEFF), for a text that may come from a reader that kept it.
QString withoutByteOrderMark(const QString &text);
// `text` as UTF-8, led by the byte order mark when `byteOrderMark`: a file that decodeUtf8 read without its
// mark is written back with it.
QByteArray encodeUtf8(const QString &text, bool byteOrderMark);
// Full Unicode lower-casing, the same in every locale.
QString lowerCased(const QString &text);

} // namespace crewtext
} // namespace tarnwick
