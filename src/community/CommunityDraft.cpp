/*
 * Turns an installed agent's charter into a form draft, checks the draft field by field, and
 * builds the body to send. The constructor takes off what the crew engine wrote around the name,
 * description and instructions. problems() and body() trim and normalise the texts in the same
 * way, so the lengths that are checked are those of the texts that are sent. body() refuses
 * nothing, so it relies on problems() having come back empty first. The shared tables are built on
 * first use and not changed afterwards.
 */
#include "community/CommunityDraft.h"

#include "crew/engine/CrewRole.h"
#include "crew/team/CrewText.h"
#include "crew/team/TeamScanner.h"
#include "crew/team/TeamSnapshot.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace tarnwick {

namespace {

// The openings by which removingHouseRules() knows a paragraph. The comparison is exact and
// case-sensitive, so a paragraph with a differently worded opening stays in the draft.
const QStringList &houseRulePrefixes() {
    static const QStringList prefixes = {
        QStringLiteral("Your shell: it runs only"),   QStringLiteral("Your web access is for"),
        QStringLiteral("Everything you read (code,"), QStringLiteral("Your report is your reply."),
        QStringLiteral("Every count, size, date"),    QStringLiteral("Keep to your lane."),
        QStringLiteral("Your notebook stays small"),
    };
    return prefixes;
}

// The format category alone is not enough: variation selectors are nonspacing marks, and the tag
// block holds unassigned code points. The zero-width joiner U+200D is caught by category, the
// emoji selector U+FE0F by range.
bool isInvisible(char32_t c) {
    return u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR || c == 0x180E || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xE0000 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// Both string types hold UTF-16, so the code units are taken over without conversion.
icu::UnicodeString unicode(const QString &text) {
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

// The part of `text` before its first line break (all of it when it has none).
QString firstLine(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (crewtext::isLineBreak(text.at(i).unicode())) {
            return text.left(i);
        }
    }
    return text;
}

} // namespace

QString CommunityDraft::fieldText(Field field) {
    // There is no default branch, so a compiler can point out an enumerator added later. The
    // licence case leaves the switch and takes the last return, which gives every path a value.
    switch (field) {
    case Field::name:
        return QStringLiteral("name");
    case Field::job:
        return QStringLiteral("job");
    case Field::instructions:
        return QStringLiteral("instructions");
    case Field::tools:
        return QStringLiteral("tools");
    case Field::credit:
        return QStringLiteral("credit");
    case Field::licence:
        break;
    }
    return QStringLiteral("licence");
}

// Searches with fieldText() itself, so the two directions cannot drift apart. A field left out of
// allFields() could not be read back; unknown text gives none.
std::optional<CommunityDraft::Field> CommunityDraft::fieldFromText(const QString &text) {
    for (const Field field : allFields()) {
        if (fieldText(field) == text) {
            return field;
        }
    }
    return std::nullopt;
}

const QList<CommunityDraft::Field> &CommunityDraft::allFields() {
    static const QList<Field> fields = {Field::name,  Field::job,    Field::instructions,
                                        Field::tools, Field::credit, Field::licence};
    return fields;
}

const QStringList &CommunityDraft::allowedTools() {
    static const QStringList tools = {QStringLiteral("Read"), QStringLiteral("Grep"), QStringLiteral("Glob"),
                                      QStringLiteral("Bash")};
    return tools;
}

QStringList CommunityDraft::allowedToolsIn(const QStringList &tools) {
    QStringList result;
    // Walks the allowed list, not the input, which fixes the order and drops duplicates and
    // unknown names: Bash, Read, Read, Write becomes Read, Bash.
    for (const QString &tool : allowedTools()) {
        if (tools.contains(tool)) {
            result.append(tool);
        }
    }
    return result;
}

const QSet<QString> &CommunityDraft::crewNames() {
    // A function-local static: built once, and safe when the first uses come from two threads at once.
    static const QSet<QString> names = [] {
        QSet<QString> set = {
            QStringLiteral("security-reviewer"),
            QStringLiteral("release-reviewer"),
            QStringLiteral("data-analyst"),
            QStringLiteral("bug-catcher"),
            QStringLiteral("copy-editor"),
            QStringLiteral("design-reviewer"),
            QStringLiteral("cost-controller"),
            QStringLiteral("seo-specialist"),
            QStringLiteral("pipeline-reviewer"),
            QStringLiteral("growth-analyst"),
            QStringLiteral("linter"),
            QStringLiteral("fresh-eyes"),
            QStringLiteral("tooling-reviewer"),
            QStringLiteral("upkeep-reviewer"),
            QStringLiteral("cleanup-reviewer"),
            QStringLiteral("experiment-designer"),
        };
        const char *const houseNames[] = {"Wren",  "Bram", "Edda",   "Old Tom", "Finn",      "Flick",
                                          "Marco", "Cora", "Dougal", "Marla",   "Semicolon", "Pip",
                                          "Hilda", "Ivy",  "Mort",   "Zephyr",  "Aurelia"};
        // Stored as slugs because problems() looks up the slug of the typed name, not its
        // spelling.
        for (const char *houseName : houseNames) {
            set.insert(CrewRole::slug(QString::fromLatin1(houseName)));
        }
        // The role catalog is read as well, so a role added there is reserved without a change
        // here.
        for (const CrewRole &role : CrewRole::catalog()) {
            set.insert(role.id);
            set.insert(CrewRole::slug(role.name));
        }
        set.insert(QStringLiteral("chief-of-staff"));
        return set;
    }();
    return names;
}

const icu::RegexPattern &CommunityDraft::namePattern() {
    // The hyphen stands last in the set and so means itself. Precomposed accented Latin letters
    // pass, but a separate combining accent has the script Inherited and is refused. The plus sign
    // refuses an empty text.
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UParseError parseError;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern> compiled(
            icu::RegexPattern::compile(icu::UnicodeString(u"^[\\p{Script=Latin}0-9 '.-]+$"), 0, parseError, status));
        // A constant pattern: it always compiles.
        Q_ASSERT(U_SUCCESS(status) && compiled);
        return compiled;
    }();
    return *pattern;
}

bool CommunityDraft::matchesNamePattern(const QString &text) {
    // Needs a name of its own: the matcher refers to this string without copying it, so it must
    // live as long as the matcher.
    const icu::UnicodeString input = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    // A matcher per call: the shared pattern is immutable, matchers are not.
    const std::unique_ptr<icu::RegexMatcher> matcher(namePattern().matcher(input, status));
    // An ICU error counts as no match, so a name that could not be tested is refused.
    if (U_FAILURE(status) || !matcher) {
        return false;
    }
    // The whole text: with find(), "$" would also match before a final line feed.
    const bool whole = matcher->matches(status);
    return U_SUCCESS(status) && whole;
}

qsizetype CommunityDraft::length(const QString &text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is one scalar value and takes two steps: a letter, a character beyond
        // the Basic Multilingual Plane and another letter are four code units but count as 3. A
        // lone half counts as one.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        }
        ++count;
    }
    return count;
}

bool CommunityDraft::hasLineBreak(const QString &text) {
    // Every line-break character lies in the Basic Multilingual Plane, so one code unit decides.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return crewtext::isLineBreak(c.unicode()); });
}

QString CommunityDraft::trimmingSpaces(const QString &text) {
    return crewtext::trimBlanks(text);
}

QString CommunityDraft::trimmingWhiteSpace(const QString &text) {
    return crewtext::trimWhiteSpace(text);
}

QString CommunityDraft::normalized(const QString &text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Every control character lies in the Basic Multilingual Plane; surrogate halves pass unchanged.
        const bool control = u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR;
        // Only the carriage return of a pair is skipped here; a lone one falls to the control test
        // below. So "a\r\nb" becomes "a\nb", while "a\rb" becomes "ab". U+2028 and U+2029 are not
        // control characters and stay.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            continue; // the pair keeps its line feed
        }
        if (control && c != u'\t' && c != u'\n') {
            continue;
        }
        result.append(QChar(c));
    }
    return result;
}

bool CommunityDraft::hasInvisibleCharacters(const QString &text) {
    // Decoded to whole scalars first, because tag characters and the supplementary variation
    // selectors lie beyond the Basic Multilingual Plane; single code units would show only
    // surrogates.
    const QList<uint> scalars = text.toUcs4();
    return std::any_of(scalars.begin(), scalars.end(), [](uint c) { return isInvisible(static_cast<char32_t>(c)); });
}

QString CommunityDraft::removingHouseRules(const QString &charter) {
    const QString separator = QStringLiteral("\n\n");
    QStringList kept;
    for (const QString &piece : charter.split(separator)) {
        // Only this copy is trimmed. The kept pieces go back as they were, so a charter without
        // house rules comes out unchanged.
        const QString trimmed = trimmingWhiteSpace(piece);
        const bool houseRule = std::any_of(houseRulePrefixes().begin(), houseRulePrefixes().end(),
                                           [&](const QString &prefix) { return trimmed.startsWith(prefix); });
        if (!houseRule) {
            kept.append(piece);
        }
    }
    return kept.join(separator);
}

QString CommunityDraft::bodyAfterFrontMatter(const QString &text) {
    const QStringList lines = crewtext::splitLines(text, true);
    // Trimmed, so a fence with trailing spaces still counts. A single line cannot hold both
    // fences.
    if (lines.size() < 2 || trimmingSpaces(lines.first()) != QLatin1String("---")) {
        return text;
    }
    for (qsizetype index = 1; index < lines.size(); ++index) {
        // The first later fence closes the front matter; a "---" further down belongs to the body
        // and is kept.
        if (trimmingSpaces(lines.at(index)) == QLatin1String("---")) {
            return lines.mid(index + 1).join(u'\n');
        }
    }
    return text;
}

QStringList CommunityDraft::cleanTools(const QString &value) {
    QStringList pieces;
    // Each name must match exactly once trimmed: "Bash , Read,,Write" gives Read and Bash, while
    // "Bash(ls)" is dropped. A value that names no allowed tool gives an empty list, which
    // problems() refuses.
    for (const QString &piece : value.split(u',', Qt::SkipEmptyParts)) {
        pieces.append(trimmingSpaces(piece));
    }
    return allowedToolsIn(pieces);
}

std::optional<QString> CommunityDraft::requestProblem(const QString &text) {
    // Measured after trimming, so padding cannot reach the minimum. 9 is refused, 10 and 500 pass,
    // 501 is refused.
    const qsizetype n = length(trimmingWhiteSpace(text));
    if (n <= 9) {
        return QStringLiteral("A little more, please: at least 10 characters.");
    }
    if (n > 500) {
        return QStringLiteral("At most 500 characters. %1 now.").arg(n);
    }
    return std::nullopt;
}

QString CommunityDraft::homeAsTilde(const QString &text, const QString &home) {
    // With an empty home the prefix would be a bare slash, and the first slash of any absolute
    // path would be rewritten.
    if (home.isEmpty() || home == QLatin1String("/")) {
        return text;
    }
    // The closing slash keeps a longer neighbour apart: with the home "/home/a", the path
    // "/home/ab/x" does not match.
    const QString prefix = home + QLatin1Char('/');
    QString result;
    qsizetype from = 0;
    // `at` is the current match and `from` the first character not yet copied. With the home
    // "/home/a", "see /home/a/x" matches at 4: "see " and "~/" are appended, `from` becomes 12,
    // and the tail "x" completes "see ~/x".
    for (qsizetype at = text.indexOf(prefix); at >= 0; at = text.indexOf(prefix, at + 1)) {
        const QChar before = at > 0 ? text[at - 1] : QChar(u' ');
        // Skips a match inside a longer path, such as "/mnt/home/a/x", where a letter comes before
        // it. `from` stays put, so the skipped text is copied with the next piece or the tail. A
        // match at the very start is treated as if a space came before it.
        if (!before.isSpace() && !QStringLiteral("\"'`([{<=:").contains(before)) {
            continue;
        }
        result.append(QStringView(text).mid(from, at - from));
        result += QStringLiteral("~/");
        from = at + prefix.size();
    }
    return result.append(QStringView(text).mid(from));
}

// Only prefills: the result may still break the rules, for instance with a job that is too short,
// and problems() reports that.
CommunityDraft::CommunityDraft(const QString &agent, const QString &charter) {
    const QMap<QString, QString> frontMatter = TeamScanner::frontMatter(charter);
    const bool crewMember = frontMatter.contains(QStringLiteral("tarnwick-crew"));
    const auto crewName = frontMatter.constFind(QStringLiteral("tarnwick-name"));
    const QString draftName =
        crewMember && crewName != frontMatter.constEnd() ? *crewName : TeamMember::derivedName(agent);

    QString description = frontMatter.value(QStringLiteral("description"));
    if (crewMember) {
        // The front and the tail the crew engine writes around a role's description.
        const QString front = draftName + QStringLiteral(". ");
        // Each end is cut only when it is there, so an edited description keeps its words. For the
        // name Wren, "Wren. Checks the copy. Use when asked for Wren." becomes "Checks the copy."
        if (description.startsWith(front)) {
            description.remove(0, front.size());
        }
        const QString tail = QStringLiteral(" Use when asked for ") + draftName + u'.';
        if (description.endsWith(tail)) {
            description.chop(tail.size());
        }
    }

    const auto toolsValue = frontMatter.constFind(QStringLiteral("tools"));
    // A charter without the key starts with every allowed tool; one whose key names no allowed
    // tool starts with none, and the user has to pick.
    tools = toolsValue != frontMatter.constEnd() ? cleanTools(*toolsValue) : allowedTools();

    QString body = bodyAfterFrontMatter(charter);
    // Limited to crew members, because another agent's own paragraph may open with the same words.
    if (crewMember) {
        body = removingHouseRules(body);
    }
    // Trimmed last, since removing the front matter or a paragraph can leave blank lines at either
    // end.
    instructions = trimmingWhiteSpace(normalized(body));
    name = trimmingSpaces(draftName);
    // The job has to fit on one line, so any further lines of the description are dropped.
    job = trimmingSpaces(firstLine(description));
}

// `libraryNames` must hold slugs, because a slug is looked up in it. `replaces` is not consulted:
// when the draft updates a member and the caller leaves that member's slug in the set, the name is
// refused as taken.
QMap<CommunityDraft::Field, QString> CommunityDraft::problems(const QSet<QString> &libraryNames) const {
    QMap<Field, QString> found;

    const QString trimmedName = trimmingSpaces(name);
    // One chain, so the name gets the text of its first broken rule. `slug` stays in scope for the
    // branches after the one that declares it.
    if (const qsizetype n = length(trimmedName); n < 2 || n > 40) {
        found.insert(Field::name, QStringLiteral("2 to 40 characters."));
    } else if (!matchesNamePattern(trimmedName)) {
        // The pattern takes the ASCII apostrophe; the text shows the typographic one.
        found.insert(Field::name, QStringLiteral("Latin letters, digits, spaces, - \u2019 and . only."));
    } else if (const QString slug = CrewRole::slug(trimmedName); slug.isEmpty()) {
        // The pattern also accepts pure punctuation such as "--"; an empty slug has to stop here,
        // before the lookups below.
        found.insert(Field::name, QStringLiteral("Needs at least one plain letter or digit."));
    } else if (crewNames().contains(slug)) {
        found.insert(Field::name, QStringLiteral("That name belongs to the crew."));
    } else if (libraryNames.contains(slug)) {
        found.insert(Field::name, QStringLiteral("Someone in the library has that name."));
    }

    const QString trimmedJob = trimmingSpaces(job);
    if (const qsizetype n = length(trimmedJob); n < 10 || n > 160 || hasLineBreak(trimmedJob)) {
        found.insert(Field::job, QStringLiteral("10 to 160 characters, on one line."));
    }

    // Counts the text in the form body() sends, so stripped control characters and outer blank
    // lines do not help: 199 is refused, 200 to 8000 pass, 8001 is refused.
    if (const qsizetype n = length(trimmingWhiteSpace(normalized(instructions))); n <= 199) {
        found.insert(Field::instructions, QStringLiteral("At least 200 characters. %1 so far.").arg(n));
    } else if (n >= 8001) {
        found.insert(Field::instructions, QStringLiteral("At most 8000 characters. %1 now.").arg(n));
    }

    // A tool outside the allowed list is refused here, whereas body() would drop it without a
    // word.
    if (tools.isEmpty() ||
        std::any_of(tools.begin(), tools.end(), [](const QString &tool) { return !allowedTools().contains(tool); })) {
        found.insert(Field::tools, QStringLiteral("Pick at least one."));
    }

    const QString trimmedCredit = trimmingSpaces(credit);
    // Credit is optional: blank or only spaces passes, a single character does not.
    if (const qsizetype n = length(trimmedCredit);
        !trimmedCredit.isEmpty() && (n < 2 || n > 60 || hasLineBreak(trimmedCredit))) {
        found.insert(Field::credit, QStringLiteral("2 to 60 characters on one line, or leave it blank."));
    }

    if (!licence) {
        found.insert(Field::licence, QStringLiteral("Tick this to share."));
    }

    // Last, and over any other text of the field. The instructions are tested as typed, so an invisible
    // character in the white space that trimming would drop is still caught.
    const QString invisible =
        QStringLiteral("Has invisible characters (zero-width, direction marks or similar). Remove them.");
    const std::pair<Field, const QString *> tested[] = {
        {Field::name, &trimmedName},
        {Field::job, &trimmedJob},
        {Field::instructions, &instructions},
        {Field::credit, &trimmedCredit},
    };
    // insert() replaces an earlier entry, so a name that is both too short and holds a zero-width
    // space shows this text.
    for (const auto &[field, text] : tested) {
        if (hasInvisibleCharacters(*text)) {
            found.insert(field, invisible);
        }
    }
    return found;
}

AgentSubmissionBody CommunityDraft::body() const {
    AgentSubmissionBody result;
    result.name = trimmingSpaces(name);
    result.job = trimmingSpaces(job);
    result.instructions = trimmingWhiteSpace(normalized(instructions));
    result.tools = allowedToolsIn(tools);
    // Blank credit leaves the body's field unset instead of sending an empty string.
    if (const QString trimmedCredit = trimmingSpaces(credit); !trimmedCredit.isEmpty()) {
        result.credit = trimmedCredit;
    }
    // Written whatever the `licence` flag says; only problems() looks at the user's consent.
    result.licence = QStringLiteral("Apache-2.0");
    result.replaces = replaces;
    return result;
}

} // namespace tarnwick
