#pragma once

#include "saver/SevenDayBurn.h"

#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <set>
#include <vector>

namespace tarnwick {

// The numbers of the board drawings: the week's bars, the streak cells, the bars of the best-day, race and rank
// rows, the podium and the star. The QML components bind to these; nothing here draws.
struct DashboardArt {
    // ---- The week's bars

    static constexpr double barWidth = 28;
    static constexpr double barGap = 8;
    static constexpr double chartWidth = 244;
    static constexpr double slotHeight = 120;
    static constexpr double fullBarHeight = 104;
    static constexpr double flatBarHeight = 1.5;
    static constexpr double minimumBarHeight = 4;

    struct Week {
        std::vector<double> fractions; // each day's tokens over the largest day's, 0...1
        std::vector<qint64> tokens;
        std::optional<int> today;      // the last day that is today
        std::optional<int> peak;       // the last day with the largest count, when it is above 0
        std::optional<double> average; // the mean over the largest, when the largest is above 0

        bool operator==(const Week &) const = default;
    };

    // The week of `burn` at `now` in `zone`.
    static Week week(const SevenDayBurn &burn, const QDateTime &now, const QTimeZone &zone);
    // The bars that carry their value label: the hovered one, else today's, and the peak; a bar without tokens
    // never shows one.
    static std::set<int> labelled(const Week &week, std::optional<int> hovered);
    // A bar's height: flat until the art has grown; then its share of the full height, at least the minimum for a
    // day with tokens.
    static double barHeight(double fraction, qint64 tokens, bool grown);
    // The hovered bar after the pointer leaves bar `left`: unchanged when another bar was entered since.
    static std::optional<int> afterLeaving(std::optional<int> hovered, int left);
    // The height of the average line over the chart's bottom.
    static double averageHeight(double average) { return average * fullBarHeight; }

    static QString weekHeader(const SevenDayBurn &burn);
    static QString weekSpokenName(const SevenDayBurn &burn);
    static QString weekSpokenValue(const SevenDayBurn &burn);
    static QString barToolTip(const SevenDayBurn::Day &day);

    // ---- The streak

    static constexpr int maximumCells = 45;

    struct Streak {
        int cells = 1;
        int filled = 0;
        std::optional<int> record; // the outlined empty cell at the end while the record stands

        bool operator==(const Streak &) const = default;
    };
    static Streak streak(qint64 current, qint64 longest);

    // ---- Bars of the rows

    // The best-day row's accent bar: the share of the width, at least 4.
    static double bestBarWidth(double width, double share);
    // The race row's bar: the fraction of the width, at least 6.
    static double raceBarWidth(double width, double fraction);
    // The rank row's filled share: 1 - the top percentage (a whole number, at least 1) over 100, so never full; a
    // percentile that is not a finite number fills nothing.
    static double rankFill(double percentile);
    // The rank row's accent bar: the fill of the width, at least 3.
    static double rankBarWidth(double width, double percentile);

    // ---- The podium and its star

    // 96 for the first place, 68 for the second, 48 for the third, 40 for any other.
    static double podiumHeight(qint64 place);
    // Whether the user's marker follows the steps: a place of 4 or more.
    static bool podiumMarker(std::optional<qint64> rank) { return rank && *rank >= 4; }
    // The star's ten vertices in `rect`: outer and inner by turns every 36 degrees clockwise from the outer one
    // straight above the centre; the outer radius half the smaller side, the inner 0.45 of it.
    static std::vector<QPointF> starVertices(const QRectF &rect);
};

} // namespace tarnwick
