#pragma once

#include "dashboard/DashboardModels.h"
#include "dashboard/DashboardToday.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

// The boards' lenient reply decoding and every board text. Stateless functions, safe on any thread; a reply that
// cannot be decoded throws its DecodingError (or the JSON parser's) and never gives a partial result.
//
// Lenient decoding: every key may be missing or null (then absent), and every number may come as a JSON number or
// as a JSON string holding one in the C locale's syntax. Other types are strict: a text where an object, list or
// Boolean belongs, a number where a text or Boolean belongs, or a reaction count that is not whole fails the reply.
namespace tarnwick::DashboardDecode {

// ---- Metrics

// "lines_net", "prs", "commits", "cost_efficiency", "active_seconds", "streak": the known metrics in display order.
const QStringList &metricOrder();
// The title used where space is tight: "Lines", "PRs", "Time", ...; the full title for other metrics.
QString shortTitle(const QString &metric);
// The metric's name in sentences: "lines", "active time", ...; the title in lower case for other metrics.
QString metricNoun(const QString &metric);
// Whether `a`'s metric comes strictly before `b`'s in metricOrder(); other metrics come after all six, equal among
// themselves (so a stable sort keeps their order).
bool sortsBefore(const DashboardRank &a, const DashboardRank &b);

// ---- Numbers

// `value` as a whole number: rounded half away from zero (2.5 gives 3, -2.5 gives -3), NaN giving 0 and values
// beyond the 64-bit range clamped to its ends. Converting such doubles directly would be undefined behaviour.
qint64 wholeNumber(double value);

// A lenient number read from one JSON value that is neither missing nor null: a JSON number as it is, or a text
// that is wholly one floating-point number of the C locale (sign, decimal or hexadecimal digits, point, exponent,
// "inf", "nan"). A text that is empty, starts with white space, has anything after the number or overflows the
// double range, and any other type, throws DecodingError (notANumber).
double looseNumber(const nlohmann::json &value);

// ---- Replies

// One metric object of the ranks replies (today's and the week's).
struct RanksMetric {
    std::optional<QString> metric;
    std::optional<double> value;
    std::optional<double> rank;
    std::optional<double> totalUsers;
    std::optional<double> percentile; // in the reply's own scale

    bool operator==(const RanksMetric &) const = default;
};

// The reply of GET /v1/leaderboard/global/today-ranks and of GET /v1/leaderboard/global?period=7d.
struct RanksResponse {
    std::optional<std::vector<RanksMetric>> metrics;

    static RanksResponse decode(const QByteArray &body);
};

// The ranks in reply order, each metric object without "metric" or "rank" passed over: value 0 when absent, place
// and total made whole (an absent or infinite total gives 0; an infinite place drops the object), the percentile
// divided by `percentScale` and clamped to 0...1 (absent or NaN gives 0).
std::vector<DashboardRank> ranks(const std::optional<std::vector<RanksMetric>> &metrics, double percentScale);
// Today's ranks reply, its percentiles out of 100.
std::vector<DashboardRank> todayRanks(const QByteArray &body);
// The week's ranks reply, its percentiles out of 1, sorted with a stable sort by sortsBefore().
std::vector<DashboardRank> weekRanks(const QByteArray &body);

// The whole daily board of a GET /v1/leaderboard/daily reply: every entry with a place, in reply order ("Someone"
// for a missing name), and the user's place from "your_rank", else from the first row marked as the user's.
DashboardRace race(const QByteArray &body);
// The race board as the race views show it: the first five rows, and the user's row after them when it is not
// among them.
DashboardRace topRace(const QByteArray &body);
// The board near the user: a "You" row appended after the last when the reply does not place the user, then a
// window of at most seven rows around the user's (the first seven when the user is placed but not listed).
DashboardRace nearYouRace(const QByteArray &body);
// The streak and bests of GET /v1/leaderboard/personal, 0 where absent.
DashboardPersonal personal(const QByteArray &body);
// The kudos of GET /v1/social/kudos/leaderboard, taken as sent (no count filtered out).
BoardReactions reactions(const QByteArray &body);

// ---- Texts

// The value made whole: from -99,999 to 99,999 written with `locale`'s digit grouping; beyond, compact
// ("100K", "1.2M", "-150K").
QString grouped(double value, const QLocale &locale);
// grouped() in the user's locale, as QLocale() has it.
QString grouped(double value);
// Whole minutes of `seconds` (negative or NaN counting as 0): "59 m", "1 h 1 m".
QString hoursMinutes(double seconds);
// A board value for its metric: "1 line", "2 PRs", "3 commits", "1h 1m" (active time), grouped alone otherwise.
QString valueText(double value, const QString &metric);
// Where the user stands on a race board: "40 lines behind #1.", "Level with second place.", ...
QString standing(const std::vector<DashboardRace::Row> &rows, const QString &metric);
// One rank in words: "First today.", "First of 40 today.", "Top 13% today.", "Ahead of 2 today.", ...
QString rankSummary(const DashboardRank &rank);

struct Summary {
    QString headline;
    QString detail; // the detail line, or the accent line of today's summary

    bool operator==(const Summary &) const = default;
};
// The boards' headline and detail for a state: "#3 in PRs." over rankSummary() of the best rank, ...
Summary boardsSummary(const DashboardState &state);
// Today's headline ("1,234 lines today.", "2K tokens today.", ...) and its accent (the streak, else a line by state).
Summary todaySummary(const std::optional<DashboardToday> &today, const std::optional<DashboardPersonal> &personal,
                     const DashboardState &state);
// The streak against the record: "3 more days to beat your record.", "Your longest streak yet.", ...
QString streakSummary(qint64 current, qint64 longest);
// Today's dollars per thousand tokens ("$0.027 per 1K tokens"); none unless both tokens and cost are above 0.
std::optional<QString> costEfficiency(const DashboardToday &today);

// A piece of a figure text, for typesetting its numbers apart.
struct FigureRun {
    QString text;
    bool figure = false;

    bool operator==(const FigureRun &) const = default;
};
// `text` cut into runs of figure and other user-perceived characters. A character is a figure character when its
// first code point has a Unicode numeric type or is ".", ",", "-", U+2212 (minus) or U+202F (narrow no-break space).
std::vector<FigureRun> figureRuns(const QString &text);

// Each value over the largest, clamped to 0...1 (negative or NaN giving 0); all zeros when the largest is 0 or
// below; empty for no values.
std::vector<double> fractions(const std::vector<double> &values);
std::vector<double> fractions(const std::vector<qint64> &values);
std::vector<double> fractions(const std::vector<DashboardRace::Row> &rows);
// The mean over the largest; none for no values or a largest of 0 or below.
std::optional<double> averageFraction(const std::vector<qint64> &values);

} // namespace tarnwick::DashboardDecode
