/*
 * Reads a digest's Markdown text line by line and rewrites it without keeping a parsed form.
 * decisions() and setDecision() both go through walk(), which tracks the current "## " section and
 * numbers the decision lines, so an id from one means the same line in the other as long as the
 * text is unchanged. openDecisions() filters that list and keeps its ids. textWithoutDecisions()
 * and covered() look at headings alone, through headingOf().
 */
#include "crew/engine/CrewDigest.h"

#include "crew/team/CrewText.h"

#include <QSet>

namespace tarnwick {

namespace {

QStringList linesOf(const QString &text) {
    return crewtext::splitLines(text, true);
}

// The heading of a "## " line in lower case; nothing for every other line ("### " lines included).
std::optional<QString> headingOf(const QString &line) {
    // The line is not trimmed first, so an indented "## " is no heading.
    if (!line.startsWith(QLatin1String("## "))) {
        return std::nullopt;
    }
    return crewtext::lowerCased(crewtext::trimSpacesAndTabs(line.mid(3)));
}

// In lower case because headingOf() lowers its result. The whole heading must match, so "##
// Decisions so far" opens no section.
const QString decisionsHeading = QStringLiteral("decisions");

// Removes colons and spaces at both ends.
QString trimColonsAndSpaces(const QString &text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto drop = [](QChar c) { return c == u':' || c == u' '; };
    while (start < end && drop(text.at(start))) {
        ++start;
    }
    while (end > start && drop(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

// Walks the lines of `text`, calling `visit` with each line and, for a decision line, its parsed decision.
template <typename Visit> void walk(const QStringList &lines, Visit visit) {
    bool inside = false;
    int found = 0;
    for (const QString &line : lines) {
        if (const std::optional<QString> heading = headingOf(line)) {
            // A different heading closes the section, while `found` runs on, so a second decisions
            // section continues the numbering of the first.
            inside = *heading == decisionsHeading;
            visit(line, std::optional<CrewDigest::Decision>());
            continue;
        }
        std::optional<CrewDigest::Decision> decision;
        if (inside) {
            decision = CrewDigest::parseDecision(line, found);
            if (decision) {
                // Counts parsed lines alone: prose between two decisions uses up no id.
                ++found;
            }
        }
        visit(line, decision);
    }
}

} // namespace

std::optional<CrewDigest::Decision> CrewDigest::parseDecision(const QString &line, int id) {
    const QString trimmed = crewtext::trimSpacesAndTabs(line);
    bool done = false;
    if (trimmed.startsWith(QLatin1String("- [ ]"))) {
        done = false;
    } else if (trimmed.startsWith(QLatin1String("- [x]")) || trimmed.startsWith(QLatin1String("- [X]"))) {
        done = true;
    } else {
        return std::nullopt;
    }
    // The box "- [x]" is five characters long; a space after it is not required.
    const QString rest = crewtext::trimSpacesAndTabs(trimmed.mid(5));
    if (rest.isEmpty()) {
        return std::nullopt;
    }
    Decision decision;
    decision.id = id;
    decision.done = done;
    // With "**Ada**: Ship it?" the search from 2 finds the closing stars at 5, so the member is
    // mid(2, 3), "Ada", and the text is ": Ship it?" less its colon and space. Without closing
    // stars the whole rest, opening stars included, is the question.
    const qsizetype closing = rest.startsWith(QLatin1String("**")) ? rest.indexOf(QLatin1String("**"), 2) : -1;
    if (closing >= 0) {
        decision.member = trimColonsAndSpaces(rest.mid(2, closing - 2));
        decision.text = trimColonsAndSpaces(rest.mid(closing + 2));
    } else {
        decision.text = rest;
    }
    // A bold name with no question after it is no decision and takes no id.
    if (decision.text.isEmpty()) {
        return std::nullopt;
    }
    return decision;
}

QList<CrewDigest::Decision> CrewDigest::decisions() const {
    QList<Decision> result;
    walk(linesOf(text), [&](const QString &, const std::optional<Decision> &decision) {
        if (decision) {
            result.append(*decision);
        }
    });
    return result;
}

QList<CrewDigest::Decision> CrewDigest::openDecisions() const {
    QList<Decision> result;
    for (const Decision &decision : decisions()) {
        if (!decision.done) {
            result.append(decision);
        }
    }
    return result;
}

QString CrewDigest::setDecision(int id, bool done) const {
    QStringList result;
    walk(linesOf(text), [&](const QString &line, const std::optional<Decision> &decision) {
        if (!decision || decision->id != id) {
            result.append(line);
            return;
        }
        // The line parsed as a decision, so its first brackets are the box. In "- [ ] Ship it?"
        // they stand at 2 and 4, and just the part between them is replaced, which keeps
        // indentation and wording.
        const qsizetype open = line.indexOf(u'[');
        const qsizetype close = line.indexOf(u']');
        if (open < 0 || close < open) {
            result.append(line);
            return;
        }
        result.append(line.left(open + 1) + (done ? QStringLiteral("x") : QStringLiteral(" ")) + line.mid(close));
    });
    return result.join(u'\n');
}

QString CrewDigest::textWithoutDecisions() const {
    const QStringList lines = linesOf(text);
    qsizetype start = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (headingOf(lines[i]) == decisionsHeading) {
            start = i;
            break;
        }
    }
    if (start < 0) {
        return text;
    }
    qsizetype end = start + 1;
    // Stops at the next "## " heading, so "### " parts go with the section and a second decisions
    // section stays.
    while (end < lines.size() && !headingOf(lines[end])) {
        ++end;
    }
    const QStringList kept = lines.mid(0, start) + lines.mid(end);
    return crewtext::trimWhiteSpace(kept.join(u'\n'));
}

QStringList CrewDigest::covered(const QStringList &names) const {
    QSet<QString> headings;
    for (const QString &line : linesOf(text)) {
        if (line.isEmpty()) {
            continue;
        }
        if (const std::optional<QString> heading = headingOf(line)) {
            headings.insert(*heading);
        }
    }
    QStringList result;
    for (const QString &name : names) {
        // The heading must be the name and nothing more, apart from case. A name given twice is
        // returned twice.
        if (headings.contains(crewtext::lowerCased(name))) {
            result.append(name);
        }
    }
    return result;
}

} // namespace tarnwick
