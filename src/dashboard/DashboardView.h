#pragma once

#include "dashboard/DashboardModels.h"
#include "dashboard/DashboardToday.h"

#include <QString>

#include <optional>
#include <vector>

namespace tarnwick {

// The Dashboard page's texts and cases, which its view model hands to QML: the spoken summaries of its tiles, the
// rows of the against-your-best-day tile, the figures of today's tile and which content each tile shows. Pure
// functions of the dashboard service's published values.
struct DashboardView {
    // One row of the against-your-best-day tile, before it is written.
    struct BestDayRow {
        QString label; // "Lines", "PRs", "Active time"
        double today = 0;
        double best = 0;
        QString metric; // "lines_net", "prs", "active_seconds"

        bool operator==(const BestDayRow &) const = default;
    };

    // A best-day row as the tile shows it.
    struct BestRowView {
        QString label;
        QString today;
        QString best;
        double share = 0; // today over best, 0...1; 0 without a best
        bool beaten = false;
        QString metric;

        bool operator==(const BestRowView &) const = default;
    };

    // One big figure of today's tile.
    struct Figure {
        QString value;
        QString label;

        bool operator==(const Figure &) const = default;
    };

    // A tile's title, its note and what it is read out with after the title.
    struct Tile {
        QString title;
        std::optional<QString> note;
        std::optional<QString> summary;
        QString path;

        bool operator==(const Tile &) const = default;
        // The title, or the title, ": " and the summary.
        QString spokenName() const;
    };

    enum class TodayContent { quiet, waiting, figures };
    enum class StreakContent { boardsQuiet, quiet, streak };
    enum class BestContent { boardsQuiet, quiet, rows };

    // ---- Texts

    // Dollars with two decimals below 100 ("$99.50"), whole dollars from 100 on ("$1235").
    static QString costText(double usd);
    // DashboardDecode::hoursMinutes() without the spaces before the units: "2h 5m", "59m".
    static QString durationText(double seconds);
    // A best-day value: durationText() for active time, DashboardDecode::grouped() otherwise.
    static QString valueText(double value, const QString &metric);

    // "1,234 tokens, $1.25 cost, 1 m active, 1 PR merged, 3 sessions, 4 commits" and the cost per 1K tokens when
    // there is one.
    static QString todaySpoken(const DashboardToday &today);
    // "3 days, record 9. 7 more days to beat your record."; none unless the boards are loaded with personal bests.
    static std::optional<QString> streakSpoken(const DashboardState &state);
    // Lines, PRs and active time against their bests, only those with a best above 0; nothing unless the boards
    // are loaded with personal bests. Today's values are 0 without today's figures.
    static std::vector<BestDayRow> bestRows(const DashboardState &state, const std::optional<DashboardToday> &today);
    // "PRs 1 of 3, Active time 1h 2m of 2h 5m"; none for no rows.
    static std::optional<QString> bestSpoken(const std::vector<BestDayRow> &rows);
    static BestRowView bestRowView(const BestDayRow &row);

    // ---- Tiles

    static Tile todayTile(const std::optional<DashboardToday> &today, bool awaitingFirstPoll);
    static Tile streakTile(const DashboardState &state);
    static Tile bestTile(const DashboardState &state, const std::optional<DashboardToday> &today);

    static TodayContent todayContent(const std::optional<DashboardToday> &today, bool awaitingFirstPoll);
    static StreakContent streakContent(const DashboardState &state);
    static BestContent bestContent(const DashboardState &state, const std::optional<DashboardToday> &today);

    // Tokens, cost, active time and PRs merged, in that order.
    static std::vector<Figure> figures(const DashboardToday &today);
    // The singular word for a count of 1, the plural for any other.
    static QString countWord(qint64 count, const QString &singular, const QString &plural);

    // The personal bests of a loaded board; none otherwise.
    static const DashboardPersonal *personal(const DashboardState &state);
};

} // namespace tarnwick
