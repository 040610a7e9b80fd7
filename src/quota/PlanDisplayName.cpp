/*
 * Turns the plan code and rate-limit tier of a login into the text shown for the plan.
 * planDisplayName gets the name from baseName, which matches a few fixed codes and hands the rest
 * to capitalizedWords, then appends the first multiplier found in the tier. No mutable state is
 * shared; the list of marks and the pattern are built once, on first use.
 */
#include "quota/PlanDisplayName.h"

#include <QRegularExpression>
#include <QStringList>

namespace tarnwick {

namespace {

// The plan codes Claude Code writes into its stored login for its two personal plans.
const QString proPlanCode = QStringLiteral("pro");
const QString maxPlanCode = QStringLiteral("max");

QString baseName(const QString &code) {
    if (code == proPlanCode || code == QLatin1String("claude_pro_annual")) {
        return QStringLiteral("Pro");
    }
    if (code == maxPlanCode) {
        return QStringLiteral("Max");
    }
    if (code == QLatin1String("claude_team")) {
        return QStringLiteral("Team");
    }
    if (code == QLatin1String("claude_enterprise")) {
        return QStringLiteral("Enterprise");
    }
    // Searched for inside the code, after the exact matches, so a longer code such as
    // "claude_max_20x" also gives "Max". The 20 is dropped here, since the multiplier comes from
    // the tier alone.
    static const QStringList maxMarks = {QStringLiteral("max_5x"), QStringLiteral("max5"), QStringLiteral("max_20x"),
                                         QStringLiteral("max20")};
    for (const QString &mark : maxMarks) {
        if (code.contains(mark)) {
            return QStringLiteral("Max");
        }
    }
    QString rest = code;
    // Removes each occurrence but leaves other underscores, which don't start a new word:
    // "claude_new_plan" becomes "New_plan".
    rest.remove(QStringLiteral("claude_"));
    return capitalizedWords(rest);
}

} // namespace

QString capitalizedWords(const QString &text) {
    QString result;
    result.reserve(text.size());
    bool atWordStart = true;
    qsizetype index = 0;
    while (index < text.size()) {
        // One code point at a time, so a letter outside the basic plane changes case as a whole.
        const qsizetype length =
            text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate() ? 2 : 1;
        const QString character = text.mid(index, length);
        const bool space = length == 1 && text.at(index).isSpace();
        if (space) {
            result += character;
            atWordStart = true;
        } else {
            result += atWordStart ? character.toUpper() : character.toLower();
            atWordStart = false;
        }
        index += length;
    }
    return result;
}

std::optional<QString> planDisplayName(const std::optional<QString> &subscriptionType,
                                       const std::optional<QString> &rateLimitTier) {
    if (!subscriptionType) {
        return std::nullopt;
    }
    const QString base = baseName(*subscriptionType);
    if (rateLimitTier) {
        static const QRegularExpression multiplier(QStringLiteral("[0-9]+x"));
        // The first match anywhere in the tier counts: "max_20x" yields "20x" and so "Max 20X",
        // while "max20" has no "x" and adds nothing.
        const QRegularExpressionMatch match = multiplier.match(*rateLimitTier);
        if (match.hasMatch()) {
            return base + QLatin1Char(' ') + match.captured(0).toUpper();
        }
    }
    return base;
}

} // namespace tarnwick
