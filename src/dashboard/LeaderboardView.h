#pragma once

#include "dashboard/DashboardModels.h"
#include "dashboard/DashboardService.h"

#include <QString>

#include <optional>
#include <vector>

namespace tarnwick {

// The Leaderboard page's texts and cases, which its view model hands to QML: the race tile on one metric, the ranks
// tile for today or the last seven days, and their spoken summaries. Pure functions of the dashboard service's
// published values.
struct LeaderboardView {
    enum class Period { today, week };

    struct Option {
        QString value;
        QString label;

        bool operator==(const Option &) const = default;
    };

    enum class RaceContent { boardsQuiet, loading, failed, empty, rows };
    enum class RanksContent { boardsQuiet, quiet, rows };

    // The race tile's metrics: Lines, PRs, Commits, Time.
    static std::vector<Option> metricOptions();
    // "Today" and "7 days".
    static std::vector<Option> periodOptions();
    static QString periodValue(Period period);
    static std::optional<Period> periodFrom(const QString &value);

    static RaceContent raceContent(const std::optional<DashboardService::RaceLoad> &load);
    // "Reading prs board", "Reading time board".
    static QString raceLoaderLabel(const QString &metric);
    // Per row: whether its place is more than one below the previous row's (8 pt of space above it).
    static std::vector<bool> gapsAbove(const std::vector<DashboardRace::Row> &rows);
    // "Lines board. 1, Ann, 40 lines; 2, you, 1 line. <standing>"; none unless the race is ready with rows.
    static std::optional<QString> raceSummary(const std::optional<DashboardService::RaceLoad> &load,
                                              const QString &metric);
    // A tile's spoken summary: its own, else "loading" while the boards load, else none.
    static std::optional<QString> tileSummary(const std::optional<QString> &summary, const DashboardState &state);

    // The ranks the tile lists: today's above place 0 in the metric order, or the week's as they are; none while
    // the boards are not loaded. The tile shows the first six.
    static std::vector<DashboardRank> rankList(const DashboardState &state, Period period);
    static constexpr std::size_t shownRanks = 6;
    static RanksContent ranksContent(const DashboardState &state, Period period);
    static QString ranksQuietText(Period period);
    // "of 120", or "top 3%" for the week or a board without users.
    static QString rankDetail(const DashboardRank &rank, Period period);
    // "Today. Lines Shipped number 12, of 120; Streak number 4, top 3%"; none for no ranks.
    static std::optional<QString> ranksSummary(const DashboardState &state, Period period);

    // The podium's place: the headline rank of loaded boards, else none.
    static std::optional<qint64> podiumRank(const DashboardState &state);
};

} // namespace tarnwick
