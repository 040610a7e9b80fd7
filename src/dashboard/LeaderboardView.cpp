/*
 * Decides what the leaderboard page's tiles show, as functions of the state, load, metric and
 * period they are given. raceContent() and ranksContent() pick a tile's case, and the summaries
 * are built on the same decisions, so a text exists only where rows do. rankList() is the one
 * source of the ranks' filter and order, shared by ranksContent(), ranksSummary() and the page's
 * list. Results are returned by value and nothing is kept between calls.
 */
#include "dashboard/LeaderboardView.h"

#include "dashboard/DashboardDecode.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tarnwick {

std::vector<LeaderboardView::Option> LeaderboardView::metricOptions() {
    std::vector<Option> out;
    for (const char *metric : {"lines_net", "prs", "commits", "active_seconds"}) {
        const QString id = QString::fromLatin1(metric);
        // The label comes from shortTitle(), as in raceLoaderLabel() and raceSummary(), so a board
        // goes by one name throughout the tile.
        out.push_back({id, DashboardDecode::shortTitle(id)});
    }
    return out;
}

std::vector<LeaderboardView::Option> LeaderboardView::periodOptions() {
    return {{QStringLiteral("today"), QStringLiteral("Today")}, {QStringLiteral("week"), QStringLiteral("7 days")}};
}

QString LeaderboardView::periodValue(Period period) {
    return period == Period::week ? QStringLiteral("week") : QStringLiteral("today");
}

std::optional<LeaderboardView::Period> LeaderboardView::periodFrom(const QString &value) {
    if (value == QLatin1String("today")) {
        return Period::today;
    }
    if (value == QLatin1String("week")) {
        return Period::week;
    }
    // Any other text yields none, which lets the caller keep its current period. The match is
    // exact, so "Week" is refused.
    return std::nullopt;
}

LeaderboardView::RaceContent LeaderboardView::raceContent(const std::optional<DashboardService::RaceLoad> &load) {
    if (!load) {
        return RaceContent::boardsQuiet;
    }
    switch (load->kind()) {
    case DashboardService::RaceLoad::Kind::loading:
        return RaceContent::loading;
    case DashboardService::RaceLoad::Kind::failed:
        return RaceContent::failed;
    case DashboardService::RaceLoad::Kind::ready:
        break;
    }
    // Only a ready load leaves the switch, and this line relies on such a load having a race.
    return load->race()->rows.empty() ? RaceContent::empty : RaceContent::rows;
}

QString LeaderboardView::raceLoaderLabel(const QString &metric) {
    return QStringLiteral("Reading ") + DashboardDecode::shortTitle(metric).toLower() + QStringLiteral(" board");
}

std::vector<bool> LeaderboardView::gapsAbove(const std::vector<DashboardRace::Row> &rows) {
    std::vector<bool> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Marks a jump in the ranks: 1, 2, 7 gives false, false, true. Tied ranks differ by 0 and
        // show no gap. Testing i > 0 first keeps the first row from reading before the start of
        // the vector.
        out.push_back(i > 0 && rows[i].rank - rows[i - 1].rank > 1);
    }
    return out;
}

std::optional<QString> LeaderboardView::raceSummary(const std::optional<DashboardService::RaceLoad> &load,
                                                    const QString &metric) {
    // Besides skipping the cases with nothing to list, this check guarantees that load and its
    // race exist for the line below.
    if (raceContent(load) != RaceContent::rows) {
        return std::nullopt;
    }
    const std::vector<DashboardRace::Row> &rows = load->race()->rows;
    QStringList items;
    for (const DashboardRace::Row &row : rows) {
        // Each row reads as rank, name and value, with "you" in place of the user's own name.
        // Semicolons part the rows because commas are already used inside them.
        items << QString::number(row.rank) + QStringLiteral(", ") + (row.isYou ? QStringLiteral("you") : row.name) +
                     QStringLiteral(", ") + DashboardDecode::valueText(row.value, metric);
    }
    return DashboardDecode::shortTitle(metric) + QStringLiteral(" board. ") + items.join(QStringLiteral("; ")) +
           QStringLiteral(". ") + DashboardDecode::standing(rows, metric);
}

std::optional<QString> LeaderboardView::tileSummary(const std::optional<QString> &summary,
                                                    const DashboardState &state) {
    // An existing summary wins even while the state is loading again, so "loading" only stands in
    // when there is nothing to read.
    if (summary) {
        return summary;
    }
    if (state.kind() == DashboardState::Kind::loading) {
        return QStringLiteral("loading");
    }
    return std::nullopt;
}

std::vector<DashboardRank> LeaderboardView::rankList(const DashboardState &state, Period period) {
    const DashboardBoards *boards = state.boards();
    if (boards == nullptr) {
        return {};
    }
    if (period == Period::week) {
        // The week's ranks are passed on as stored, with neither the filter nor the sort that
        // today's get below.
        return boards->weekRanks;
    }
    std::vector<DashboardRank> out;
    std::copy_if(boards->todayRanks.begin(), boards->todayRanks.end(), std::back_inserter(out),
                 [](const DashboardRank &rank) { return rank.rank > 0; });
    // The stable sort keeps ranks that compare equal in their stored order, so they don't swap
    // places between readings that list them alike.
    std::stable_sort(out.begin(), out.end(), DashboardDecode::sortsBefore);
    return out;
}

LeaderboardView::RanksContent LeaderboardView::ranksContent(const DashboardState &state, Period period) {
    // Checked separately because rankList() returns an empty list both without boards and with
    // boards that hold no ranks.
    if (state.boards() == nullptr) {
        return RanksContent::boardsQuiet;
    }
    return rankList(state, period).empty() ? RanksContent::quiet : RanksContent::rows;
}

QString LeaderboardView::ranksQuietText(Period period) {
    return period == Period::week ? QStringLiteral("Ranks for the week come in after a day on the boards.")
                                  : QStringLiteral("Today’s ranks aren’t in yet.");
}

QString LeaderboardView::rankDetail(const DashboardRank &rank, Period period) {
    if (period == Period::week || rank.totalUsers < 1) {
        // The percentile is a fraction where higher is better: 0.75 gives (1 - 0.75) * 100 = 25,
        // so "top 25%". A percentile of 1 would give 0, which the lower bound lifts to "top 1%".
        // Today's ranks come here as well when the number of users is below 1, where "of 0" would
        // make no sense.
        const qint64 top = std::max<qint64>(1, DashboardDecode::wholeNumber((1 - rank.percentile) * 100));
        return QStringLiteral("top ") + QString::number(top) + QStringLiteral("%");
    }
    return QStringLiteral("of ") + QString::number(rank.totalUsers);
}

std::optional<QString> LeaderboardView::ranksSummary(const DashboardState &state, Period period) {
    const std::vector<DashboardRank> ranks = rankList(state, period);
    // Covers missing boards and an empty list alike; tileSummary() then tells whether to say
    // "loading".
    if (ranks.empty()) {
        return std::nullopt;
    }
    QStringList items;
    for (std::size_t i = 0; i < ranks.size() && i < shownRanks; ++i) {
        const DashboardRank &rank = ranks[i];
        items << DashboardRank::title(rank.metric) + QStringLiteral(" number ") + QString::number(rank.rank) +
                     QStringLiteral(", ") + rankDetail(rank, period);
    }
    return (period == Period::week ? QStringLiteral("Last seven days. ") : QStringLiteral("Today. ")) +
           items.join(QStringLiteral("; "));
}

std::optional<qint64> LeaderboardView::podiumRank(const DashboardState &state) {
    const DashboardBoards *boards = state.boards();
    if (boards == nullptr) {
        return std::nullopt;
    }
    // The place comes from the boards' best rank and takes no period, so switching between today
    // and the week doesn't move the podium.
    const std::optional<DashboardRank> best = boards->bestRank();
    if (!best) {
        return std::nullopt;
    }
    return best->rank;
}

} // namespace tarnwick
