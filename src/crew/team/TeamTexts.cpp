/*
 * Shortens paths, lines, counts and fractions into brief display texts. The path overloads all end
 * in the two-argument one, which makes the only comparison with the home folder. Lines go through
 * the local helpers, which find the first line with text, measure it in grapheme clusters and trim
 * what is left after the cut. Nothing is kept between calls.
 */
#include "crew/team/TeamTexts.h"

#include "platform/Paths.h"
#include "ui/kit/PopoverFormat.h"

#include <QChar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x000A: // line feed
    case 0x000B: // vertical tab
    case 0x000C: // form feed
    case 0x000D: // carriage return
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

// Tab and the space separators: the white space that does not end a line.
bool isHorizontalSpace(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString firstNonEmptyLine(const QString &text) {
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isLineBreak(text.at(end))) {
            ++end;
        }
        if (end > start) {
            return text.mid(start, end - start);
        }
        // Steps over the break itself; in CR LF this leaves an empty line between the two, which
        // the test above passes by.
        start = end + 1;
    }
    return QString();
}

// Where the first `count` grapheme clusters of `text` end, or -1 when the text has no more than that many.
qsizetype endOfCharacters(const QString &text, int count) {
    // Without this a count of 0 would give 0 for an empty text, and shortLine would add its
    // ellipsis to nothing.
    if (text.isEmpty()) {
        return -1;
    }
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int characters = 0; characters < count; ++characters) {
        const qsizetype next = boundaries.toNextBoundary();
        // A text of exactly `count` clusters fits as well: "abc" at 3 reaches its end on the third
        // step and gives -1.
        if (next < 0 || next >= text.size()) {
            return -1;
        }
        end = next;
    }
    return end;
}

QString trimmedHorizontally(const QString &text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text.at(start))) {
        ++start;
    }
    while (end > start && isHorizontalSpace(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

} // namespace

QString abbreviatingHome(const QString &path, const QString &home) {
    if (home.isEmpty()) {
        return path;
    }
    QString base = home;
    // Makes "/home/al/" and "/home/al" behave alike.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    if (path == home || path == base) {
        return QStringLiteral("~");
    }
    // The root as the home ("/" less its slash is empty) still shortens "/x" to "~/x".
    if (path.startsWith(base + QLatin1Char('/'))) {
        // With the base "/home/al" (8 characters) the path "/home/al/x" keeps "/x", so the slash
        // comes from the path.
        return QLatin1Char('~') + path.mid(base.size());
    }
    return path;
}

QString abbreviatingHome(const QString &path) {
    return abbreviatingHome(path, platform::Paths::home());
}

QString abbreviatingHome(const QUrl &file) {
    return abbreviatingHome(file.isLocalFile() ? file.toLocalFile() : file.path());
}

QString shortLine(const QString &text, int limit) {
    const QString line = firstNonEmptyLine(text);
    // A negative limit counts as 0, which leaves only the ellipsis of a non-empty line.
    const qsizetype end = endOfCharacters(line, std::max(limit, 0));
    if (end < 0) {
        return line;
    }
    QString kept = line.left(end);
    const qsizetype space = kept.lastIndexOf(QLatin1Char(' '));
    if (space >= 0) {
        kept.truncate(space);
    }
    return trimmedHorizontally(kept) + QChar(0x2026);
}

std::optional<QString> waitingSummary(qint64 toReview, qint64 decisions) {
    QStringList parts;
    if (toReview >= 1) {
        parts.append(QString::number(toReview) + QStringLiteral(" to review"));
    }
    if (decisions == 1) {
        parts.append(QStringLiteral("1 decision"));
    } else if (decisions >= 2) {
        parts.append(QString::number(decisions) + QStringLiteral(" decisions"));
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString percentText(double fraction) {
    const double percent = fraction * 100;
    // Tested before any rounding, so 0.004 gives "<1%"; zero, negative and non-finite values go on
    // to the formatter.
    if (percent > 0 && percent < 1) {
        return QStringLiteral("<1%");
    }
    return formatWholePercent(percent);
}

} // namespace tarnwick
