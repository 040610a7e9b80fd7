/*
 * Works out a metric's display title, the user's headline rank and the reactions that follow a
 * change of emoji. bestRank() and toggling() are const and return new values, so the records they
 * are called on stay as they were. bestRank() goes over today's ranks first and turns to the race
 * only when none of them qualifies.
 */
#include "dashboard/DashboardModels.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace tarnwick {

QString DashboardRank::title(const QString &metric) {
    if (metric == QLatin1String("lines_net"))
        return QStringLiteral("Lines Shipped");
    if (metric == QLatin1String("prs"))
        return QStringLiteral("PRs Merged");
    if (metric == QLatin1String("commits"))
        return QStringLiteral("Commits");
    if (metric == QLatin1String("cost_efficiency"))
        return QStringLiteral("Cost Efficiency");
    if (metric == QLatin1String("active_seconds"))
        return QStringLiteral("Active Time");
    if (metric == QLatin1String("streak"))
        return QStringLiteral("Streak");
    QStringList words = QString(metric).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '));
    // "tokens_PER_day" gives "Tokens Per Day". Two underscores in a row leave an empty word, which
    // is passed over here and comes out as two spaces.
    for (QString &word : words) {
        if (!word.isEmpty()) {
            word = word.left(1).toUpper() + word.mid(1).toLower();
        }
    }
    return words.join(QLatin1Char(' '));
}

std::optional<DashboardRank> DashboardBoards::bestRank() const {
    const DashboardRank *best = nullptr;
    for (const DashboardRank &candidate : todayRanks) {
        if (candidate.rank < 1) {
            continue;
        }
        // Both comparisons are strict, which keeps the earlier of two equal ranks.
        if (best == nullptr || candidate.rank < best->rank ||
            (candidate.rank == best->rank && candidate.percentile > best->percentile)) {
            best = &candidate;
        }
    }
    if (best != nullptr) {
        return *best;
    }
    if (!race || !race->yourRank) {
        return std::nullopt;
    }
    for (const DashboardRace::Row &row : race->rows) {
        if (!row.isYou) {
            continue;
        }
        const qint64 yourRank = *race->yourRank;
        // The place can exceed the number of rows, so the larger is the total and the share cannot
        // go negative: six rows and place 14 give 0, six rows and place 3 give 3/6 = 0.5.
        const qint64 total = std::max(qint64(race->rows.size()), yourRank);
        // A place of 0 or below leaves no board to take a share of.
        const double percentile = total > 0 ? (double(total) - double(yourRank)) / double(total) : 0.0;
        return DashboardRank{QStringLiteral("lines_net"), row.value, yourRank, total, percentile};
    }
    return std::nullopt;
}

BoardReactions BoardReactions::toggling(const std::optional<QString> &emoji, const QString &userId) const {
    BoardReactions next = *this;
    QMap<QString, qint64> row = counts.value(userId);
    const auto given = mine.constFind(userId);
    if (given != mine.cend()) {
        const auto count = row.find(*given);
        if (count != row.end()) {
            if (*count >= 2) {
                --*count;
            } else {
                row.erase(count);
            }
        }
    }
    if (emoji) {
        // A missing emoji is inserted at 0 and then counted. Choosing a given emoji that stood at
        // 1 erases it above and brings it back here at 1.
        qint64 &count = row[*emoji];
        if (count < std::numeric_limits<qint64>::max()) {
            ++count;
        }
    }
    if (row.isEmpty()) {
        next.counts.remove(userId);
    } else {
        next.counts.insert(userId, row);
    }
    if (emoji) {
        next.mine.insert(userId, *emoji);
    } else {
        next.mine.remove(userId);
    }
    return next;
}

} // namespace tarnwick
