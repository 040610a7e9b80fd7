/*
 * Turns the boards' figures into bar sizes, cell counts, star points and spoken texts, without
 * keeping any state. For the chart, week() comes first and labelled() then picks bars from its
 * result, with indices that count the days of the same SevenDayBurn. The width functions bring
 * shares outside 0 to 1, or not finite, into range before they scale them.
 */
#include "dashboard/DashboardArt.h"

#include "dashboard/DashboardDecode.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnwick {

DashboardArt::Week DashboardArt::week(const SevenDayBurn &burn, const QDateTime &now, const QTimeZone &zone) {
    Week week;
    for (const SevenDayBurn::Day &day : burn.days) {
        week.tokens.push_back(day.tokens);
    }
    week.fractions = DashboardDecode::fractions(week.tokens);
    week.average = DashboardDecode::averageFraction(week.tokens);
    // Searched from the end so that the last match wins; without a match today stays unset.
    for (int i = int(burn.days.size()) - 1; i >= 0; --i) {
        if (burn.days[size_t(i)].isToday(now, zone)) {
            week.today = i;
            break;
        }
    }
    // max_element of an empty list gives its end, which must not be read.
    if (!week.tokens.empty()) {
        const qint64 largest = *std::max_element(week.tokens.cbegin(), week.tokens.cend());
        if (largest > 0) {
            // With tokens 5, 9, 9, 0 the peak is index 2, the later of the two equal days.
            for (int i = int(week.tokens.size()) - 1; i >= 0; --i) {
                if (week.tokens[size_t(i)] == largest) {
                    week.peak = i;
                    break;
                }
            }
        }
    }
    return week;
}

std::set<int> DashboardArt::labelled(const Week &week, std::optional<int> hovered) {
    std::set<int> bars;
    // A hovered bar replaces today's but not the peak: with today 6, peak 3 and bar 1 hovered,
    // bars 1 and 3 are labelled. The range check below drops a hovered index the week doesn't
    // have.
    const std::optional<int> first = hovered ? hovered : week.today;
    for (const std::optional<int> &bar : {first, week.peak}) {
        if (bar && *bar >= 0 && size_t(*bar) < week.tokens.size() && week.tokens[size_t(*bar)] > 0) {
            bars.insert(*bar);
        }
    }
    return bars;
}

double DashboardArt::barHeight(double fraction, qint64 tokens, bool grown) {
    if (!grown) {
        return flatBarHeight;
    }
    // A share of 0.01 would be 1.04 high and is raised to 4, so a small day still differs from an
    // empty one at 1.5.
    return std::max(fraction * fullBarHeight, tokens > 0 ? minimumBarHeight : flatBarHeight);
}

std::optional<int> DashboardArt::afterLeaving(std::optional<int> hovered, int left) {
    // If bar 3 is entered before bar 2 reports its leaving, hovered is already 3 and stays.
    return hovered == left ? std::nullopt : hovered;
}

QString DashboardArt::weekHeader(const SevenDayBurn &burn) {
    return SevenDayBurn::formatTokens(burn.totalTokens) + QStringLiteral(" tokens this week");
}

QString DashboardArt::weekSpokenName(const SevenDayBurn &burn) {
    return QStringLiteral("Tokens per day, last seven days, ") + SevenDayBurn::formatTokens(burn.totalTokens) +
           QStringLiteral(" in all");
}

QString DashboardArt::weekSpokenValue(const SevenDayBurn &burn) {
    QStringList days;
    for (const SevenDayBurn::Day &day : burn.days) {
        days.append(day.longLabel() + QLatin1Char(' ') + SevenDayBurn::formatTokens(day.tokens));
    }
    return days.join(QStringLiteral(", "));
}

QString DashboardArt::barToolTip(const SevenDayBurn::Day &day) {
    return day.longLabel() + QStringLiteral(": ") + SevenDayBurn::formatTokens(day.tokens) + QStringLiteral(" tokens");
}

DashboardArt::Streak DashboardArt::streak(qint64 current, qint64 longest) {
    const qint64 peak = std::max(current, longest);
    Streak streak;
    // A current streak of 30 against a longest of 100 gives 45 cells, 14 of them filled, with the
    // record at index 44. Two zeros give one empty cell and no record.
    streak.cells = int(std::clamp<qint64>(peak, 1, maximumCells));
    // Counts far beyond the cells, or below zero, come out as whole numbers within them.
    // Multiplied before dividing, so that 45 x 30 / 100 is exactly 13.5 and rounds up.
    const double filled =
        double(streak.cells) * double(std::max<qint64>(current, 0)) / double(std::max<qint64>(peak, 1));
    streak.filled = int(std::clamp<qint64>(DashboardDecode::wholeNumber(filled), 0, streak.cells));
    if (current < longest) {
        streak.record = streak.cells - 1;
    }
    return streak;
}

double DashboardArt::bestBarWidth(double width, double share) {
    // Finiteness is tested first because clamp and max would both let a NaN through to the width.
    return std::max(width * (std::isfinite(share) ? std::clamp(share, 0.0, 1.0) : 0.0), 4.0);
}

double DashboardArt::raceBarWidth(double width, double fraction) {
    return std::max(width * (std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0), 6.0);
}

double DashboardArt::rankFill(double percentile) {
    if (!std::isfinite(percentile)) {
        return 0;
    }
    // A percentile of 0.973 leaves 2.7, rounded to a top 3 and a fill of 0.97; a percentile of 1
    // counts as top 1 and fills 0.99.
    const qint64 top = std::max<qint64>(DashboardDecode::wholeNumber((1 - percentile) * 100), 1);
    return std::clamp(1 - double(top) / 100, 0.0, 1.0);
}

double DashboardArt::rankBarWidth(double width, double percentile) {
    return std::max(width * rankFill(percentile), 3.0);
}

double DashboardArt::podiumHeight(qint64 place) {
    switch (place) {
    case 1:
        return 96;
    case 2:
        return 68;
    case 3:
        return 48;
    default:
        return 40;
    }
}

std::vector<QPointF> DashboardArt::starVertices(const QRectF &rect) {
    const QPointF centre = rect.center();
    const double outer = std::min(rect.width(), rect.height()) / 2;
    const double inner = outer * 0.45;
    std::vector<QPointF> vertices;
    for (int k = 0; k < 10; ++k) {
        // Starts at -90 degrees because y grows downwards, which puts the first vertex above the
        // centre.
        const double angle = (-90.0 + 36.0 * k) * std::numbers::pi / 180.0;
        const double radius = k % 2 == 0 ? outer : inner;
        vertices.emplace_back(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
    }
    return vertices;
}

} // namespace tarnwick
