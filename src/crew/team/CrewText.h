#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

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
// The text of UTF-8 bytes, or nothing when they are not valid UTF-8 (a leading byte order mark is dropped).
std::optional<QString> decodeUtf8(const QByteArray &bytes);
// Full Unicode lower-casing, the same in every locale.
QString lowerCased(const QString &text);

} // namespace crewtext
} // namespace tarnwick
