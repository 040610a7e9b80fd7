#pragma once

#include "community/AgentSubmissionBody.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <unicode/uversion.h>

#include <optional>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace tarnwick {

// An offer of a crew member to the community library, as the submit form holds it, and the library's one set
// of text rules: the name pattern, the names reserved for the crew, the lengths, the one-line rule, the
// invisible-character rule, charter normalisation, the tools a library agent may have and the removal of the
// paragraphs the app adds to every crew charter. What the app sends and what it accepts back must agree, so
// the verifier and the conversion into a crew role take their rules from here.
//
// Lengths count Unicode scalar values. "Spaces" are tab and the space separators (Zs); "white space and line
// breaks" add U+000A to U+000D, U+0085, U+2028 and U+2029, which are also the line breaks. The static
// operations are pure and usable from any thread.
struct CommunityDraft {
    // The fields that can carry a refusal text; the raw values are the body's JSON keys.
    enum class Field { name, job, instructions, tools, credit, licence };

    QString name;
    QString job;
    QString instructions;
    QStringList tools;
    QString credit; // empty means none
    bool licence = false;
    std::optional<QString> replaces; // the id of the library member this submission updates

    CommunityDraft() = default;
    // A draft prefilled from an installed crew agent: `agent` is the agent file's name without ".md", `charter`
    // the file's whole text (empty when it cannot be read). Credit empty, licence off, replaces none.
    CommunityDraft(const QString &agent, const QString &charter);

    bool operator==(const CommunityDraft &) const = default;

    // Every field with its refusal text, given the library's names in slug form; empty when the draft may be
    // sent.
    QMap<Field, QString> problems(const QSet<QString> &libraryNames) const;
    // What to send for the draft. Checks nothing.
    AgentSubmissionBody body() const;

    static QString fieldText(Field field);
    static std::optional<Field> fieldFromText(const QString &text);
    static const QList<Field> &allFields();

    // "Read", "Grep", "Glob", "Bash", in that order. Every tool list built from a source is this list filtered
    // by what the source names.
    static const QStringList &allowedTools();
    // The entries of allowedTools() that `tools` holds exactly, in that list's order.
    static QStringList allowedToolsIn(const QStringList &tools);
    // The names reserved for the crew (slug form); built once, on first use, from any thread.
    static const QSet<QString> &crewNames();
    // "^[\p{Script=Latin}0-9 '.-]+$" in ICU syntax, compiled once, on first use, from any thread.
    static const icu::RegexPattern &namePattern();
    // Whether namePattern() matches the whole of `text`.
    static bool matchesNamePattern(const QString &text);

    // The text measures and cuts the rules use.
    static qsizetype length(const QString &text); // Unicode scalar values
    static bool hasLineBreak(const QString &text);
    static QString trimmingSpaces(const QString &text);
    static QString trimmingWhiteSpace(const QString &text);

    // CR LF becomes LF; then every control character (Cc) but tab and line feed goes.
    static QString normalized(const QString &text);
    // Any format character (Cf), U+180E, a variation selector or a tag character.
    static bool hasInvisibleCharacters(const QString &text);
    // The charter without the paragraphs (cut at "\n\n") that begin, trimmed, with a house-rule prefix.
    static QString removingHouseRules(const QString &charter);
    // The text after a closed front matter; the text unchanged when it has none or it never closes.
    static QString bodyAfterFrontMatter(const QString &text);
    // `text` with every path under `home` written from "~" ("~/.claude/agent-memory/…"): a submission is public,
    // and the user's home path (their login name with it) is no part of the agent. A path begins at the start of
    // the text or after a character that no path ends in (white space, a quote, a bracket, a backtick).
    static QString homeAsTilde(const QString &text, const QString &home);
    // A front matter's comma-separated tools value as a tool list of allowedTools().
    static QStringList cleanTools(const QString &value);
    // The refusal text for an agent request, or none when it may be sent.
    static std::optional<QString> requestProblem(const QString &text);
};

} // namespace tarnwick
