// The metric names and every board text: fixed English sentences, the user's digit grouping their only
// localisation.
#include "dashboard/DashboardDecode.h"

#include "saver/SevenDayBurn.h"
#include "ui/kit/PopoverFormat.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace tarnwick::DashboardDecode {

namespace {

constexpr qint64 maxWhole = std::numeric_limits<qint64>::max();

// a - b, held at the ends of the 64-bit range.
qint64 minus(qint64 a, qint64 b) {
    // Subtraction overflows only when the signs differ, so the sign of b tells which end was
    // passed: a negative b pushes the result too high, a positive one too low.
    qint64 result = 0;
    if (__builtin_sub_overflow(a, b, &result)) {
        return b < 0 ? maxWhole : std::numeric_limits<qint64>::min();
    }
    return result;
}

QString number(qint64 value) {
    return QString::number(value);
}

// "1 " and the singular, else the count, a space and the plural.
QString counted(double value, const QString &singular, const QString &plural) {
    // The noun follows the same whole number that grouped prints, not the raw value, so the count
    // and its noun agree even when the value has a fraction.
    return grouped(value) + QLatin1Char(' ') + (wholeNumber(value) == 1 ? singular : plural);
}

bool isFigureCharacter(UChar32 c) {
    // Besides numeric characters this takes the signs found inside a formatted number: point,
    // comma, hyphen, the true minus sign (U+2212) and the narrow no-break space (U+202F) that some
    // locales put between digit groups.
    return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE || c == u'.' || c == u',' || c == u'-' ||
           c == 0x2212 || c == 0x202F;
}

} // namespace

const QStringList &metricOrder() {
    // sortsBefore ranks metrics by their index in this list, so moving an entry changes the order
    // of the ranks. The strings are keys that the functions below compare exactly.
    static const QStringList order{QStringLiteral("lines_net"),      QStringLiteral("prs"),
                                   QStringLiteral("commits"),        QStringLiteral("cost_efficiency"),
                                   QStringLiteral("active_seconds"), QStringLiteral("streak")};
    return order;
}

QString shortTitle(const QString &metric) {
    if (metric == QLatin1String("lines_net"))
        return QStringLiteral("Lines");
    if (metric == QLatin1String("prs"))
        return QStringLiteral("PRs");
    if (metric == QLatin1String("commits"))
        return QStringLiteral("Commits");
    if (metric == QLatin1String("cost_efficiency"))
        return QStringLiteral("Cost Efficiency");
    if (metric == QLatin1String("active_seconds"))
        return QStringLiteral("Time");
    if (metric == QLatin1String("streak"))
        return QStringLiteral("Streak");
    return DashboardRank::title(metric);
}

QString metricNoun(const QString &metric) {
    if (metric == QLatin1String("lines_net"))
        return QStringLiteral("lines");
    if (metric == QLatin1String("prs"))
        return QStringLiteral("PRs");
    if (metric == QLatin1String("commits"))
        return QStringLiteral("commits");
    if (metric == QLatin1String("cost_efficiency"))
        return QStringLiteral("cost efficiency");
    if (metric == QLatin1String("active_seconds"))
        return QStringLiteral("active time");
    if (metric == QLatin1String("streak"))
        return QStringLiteral("streak");
    return DashboardRank::title(metric).toLower();
}

bool sortsBefore(const DashboardRank &a, const DashboardRank &b) {
    const auto position = [](const QString &metric) {
        const qsizetype index = metricOrder().indexOf(metric);
        // A metric outside the list gets 99 and sorts after the known ones, whose indexes run from
        // 0 to 5. Two unknown metrics compare as equal, which keeps this a valid ordering for a
        // sort.
        return index < 0 ? qsizetype(99) : index;
    };
    return position(a.metric) < position(b.metric);
}

QString grouped(double value, const QLocale &locale) {
    const qint64 n = wholeNumber(value);
    // Up to five digits are written in full with the locale's grouping, so 12345 reads "12,345" in
    // US English. Larger sizes use the short form, which does not go through the locale given
    // here.
    if (n >= -99'999 && n <= 99'999) {
        return locale.toString(n);
    }
    // The negative side below puts its own minus sign in front, so formatTokens gets only positive
    // counts from this function.
    if (n >= 100'000) {
        return SevenDayBurn::formatTokens(n);
    }
    // The lowest whole number has no positive counterpart; the next one up reads the same in short.
    return QLatin1Char('-') + SevenDayBurn::formatTokens(n == std::numeric_limits<qint64>::min() ? maxWhole : -n);
}

QString grouped(double value) {
    return grouped(value, QLocale());
}

QString hoursMinutes(double seconds) {
    // Started minutes are dropped: 3599 seconds is 59 m, not an hour. Negative values and NaN fail
    // the test and read "0 m".
    const qint64 minutes = seconds > 0 ? wholeNumber(std::trunc(seconds / 60)) : 0;
    if (minutes < 60) {
        return number(minutes) + QStringLiteral(" m");
    }
    // 7500 seconds is 125 minutes and gives "2 h 5 m". valueText and DashboardView::durationText
    // search this text for " h" and " m", so a change to the spacing must be made there as well.
    return number(minutes / 60) + QStringLiteral(" h ") + number(minutes % 60) + QStringLiteral(" m");
}

QString valueText(double value, const QString &metric) {
    if (metric == QLatin1String("lines_net"))
        return counted(value, QStringLiteral("line"), QStringLiteral("lines"));
    if (metric == QLatin1String("prs"))
        return counted(value, QStringLiteral("PR"), QStringLiteral("PRs"));
    if (metric == QLatin1String("commits"))
        return counted(value, QStringLiteral("commit"), QStringLiteral("commits"));
    // Closes up "2 h 5 m" to "2h 5m". The space after the h stays because only a space directly
    // before a unit letter is matched.
    if (metric == QLatin1String("active_seconds"))
        return hoursMinutes(value)
            .replace(QStringLiteral(" h"), QStringLiteral("h"))
            .replace(QStringLiteral(" m"), QStringLiteral("m"));
    // Other metrics, cost_efficiency and streak among them, get the bare number with no unit.
    return grouped(value);
}

QString standing(const std::vector<DashboardRace::Row> &rows, const QString &metric) {
    // The cases run from the least to the most specific, and later ones rely on earlier ones
    // having returned: after these checks there is at least one row and the user is in it.
    if (rows.empty()) {
        return QStringLiteral("Nobody on this board yet today.");
    }
    if (rows.size() == 1 && rows.front().isYou) {
        return QStringLiteral("Just you on this board so far.");
    }
    const auto me = std::find_if(rows.begin(), rows.end(), [](const auto &row) { return row.isYou; });
    if (me == rows.end()) {
        return QStringLiteral("You\u2019re not on this board yet today.");
    }
    if (me->rank == 1) {
        // When first place is shared and the ranks go on at 3, there is no row of rank 2. The code
        // then falls through, finds nobody with a smaller rank and ends at "#1 on this board
        // today."
        const auto second = std::find_if(rows.begin(), rows.end(), [](const auto &row) { return row.rank == 2; });
        if (second != rows.end()) {
            const double gap = me->value - second->value;
            return gap > 0 ? valueText(gap, metric) + QStringLiteral(" ahead of second place.")
                           : QStringLiteral("Level with second place.");
        }
    }
    // Searches from the back, so it needs the rows in rank order to find the nearest rank above
    // the user. With ranks 1, 2, 2, 4 and the user at 4 it stops at the second 2; rows that share
    // the user's own rank are passed over.
    const auto ahead = std::find_if(rows.rbegin(), rows.rend(), [&](const auto &row) { return row.rank < me->rank; });
    if (ahead != rows.rend()) {
        const double gap = ahead->value - me->value;
        // With 5 prs against 7 for rank 2 this reads "2 PRs behind #2." A gap of zero or less is
        // worded as level, so no negative distance is shown.
        return gap > 0 ? valueText(gap, metric) + QStringLiteral(" behind #") + number(ahead->rank) + QLatin1Char('.')
                       : QStringLiteral("Level with #") + number(ahead->rank) + QLatin1Char('.');
    }
    return QLatin1Char('#') + number(me->rank) + QStringLiteral(" on this board today.");
}

QString rankSummary(const DashboardRank &rank) {
    // First place is worded by the size of the field, and its percentile is not looked at. With
    // fewer than two users "First of 1" would say nothing, so the total is left out.
    if (rank.rank == 1) {
        return rank.totalUsers < 2 ? QStringLiteral("First today.")
                                   : QStringLiteral("First of ") + number(rank.totalUsers) + QStringLiteral(" today.");
    }
    // The percentile is used as a share from 0 to 1: 0.75 gives "Top 25% today." A percentile of 1
    // gives 0, which is raised to 1 so that the text does not say "Top 0%".
    const qint64 ahead = wholeNumber((1 - rank.percentile) * 100);
    if (ahead <= 50) {
        return QStringLiteral("Top ") + number(std::max<qint64>(ahead, 1)) + QStringLiteral("% today.");
    }
    // The lower half is told how many users are behind instead: rank 31 of 40 reads "Ahead of 9
    // today." The last place, or a rank beyond the total, gives less than 1 and gets the neutral
    // sentence.
    const qint64 behind = minus(rank.totalUsers, rank.rank);
    return behind < 1 ? QStringLiteral("On the board today.")
                      : QStringLiteral("Ahead of ") + number(behind) + QStringLiteral(" today.");
}

Summary boardsSummary(const DashboardState &state) {
    switch (state.kind()) {
    case DashboardState::Kind::loading:
        return {QStringLiteral("Checking the boards."), QStringLiteral("One moment.")};
    case DashboardState::Kind::signedOut:
        return {QStringLiteral("Your day so far."), QStringLiteral("Ranks are on the web.")};
    case DashboardState::Kind::unavailable:
        return {QStringLiteral("The boards are out of reach."), QStringLiteral("Try again soon.")};
    case DashboardState::Kind::ready:
        break;
    }
    // Only the ready kind reaches this line. boards() is followed without a null check, so a ready
    // state must carry its boards.
    const std::optional<DashboardRank> best = state.boards()->bestRank();
    if (!best) {
        return {QStringLiteral("No rank yet today."), QStringLiteral("Ship something to get on the board.")};
    }
    return {QLatin1Char('#') + number(best->rank) + QStringLiteral(" in ") + metricNoun(best->metric) +
                QLatin1Char('.'),
            rankSummary(*best)};
}

Summary todaySummary(const std::optional<DashboardToday> &today, const std::optional<DashboardPersonal> &personal,
                     const DashboardState &state) {
    Summary summary;
    // The headline comes from the day's own figures alone and the detail from the streak or the
    // state of the boards, so the day's figures still show while the boards are loading, signed
    // out or unavailable.
    if (!today) {
        summary.headline = QStringLiteral("Your day so far.");
    } else if (today->linesNet != 0) {
        // A net of one removed line is singular too: "-1 line today."
        const bool one = today->linesNet == 1 || today->linesNet == -1;
        summary.headline = grouped(double(today->linesNet)) +
                           (one ? QStringLiteral(" line") : QStringLiteral(" lines")) + QStringLiteral(" today.");
    } else if (today->tokens > 0) {
        summary.headline = SevenDayBurn::formatTokens(today->tokens) + QStringLiteral(" tokens today.");
    } else {
        summary.headline = QStringLiteral("A quiet day so far.");
    }
    // A running streak decides the detail whatever the state is. The state is only asked when
    // there are no personal figures or the streak is 0, to say why no streak is shown.
    if (personal && personal->currentStreak > 0) {
        summary.detail = personal->currentStreak == 1
                             ? QStringLiteral("Day one of a streak.")
                             : QStringLiteral("Day ") + number(personal->currentStreak) + QStringLiteral(" in a row.");
        return summary;
    }
    switch (state.kind()) {
    case DashboardState::Kind::loading:
        summary.detail = QStringLiteral("One moment.");
        break;
    case DashboardState::Kind::unavailable:
        summary.detail = QStringLiteral("Your streak is out of reach.");
        break;
    case DashboardState::Kind::signedOut:
        summary.detail = QStringLiteral("Your streak is on the web.");
        break;
    case DashboardState::Kind::ready:
        summary.detail = QStringLiteral("Ship today to start a streak.");
        break;
    }
    return summary;
}

QString streakSummary(qint64 current, qint64 longest) {
    if (current <= 0) {
        return QStringLiteral("Ship today to start one.");
    }
    // Beating the record takes one day more than equalling it: 3 days against a record of 7 needs
    // 5 more, ending at 8. The smallest result here is 2, so the plural "days" is right for each
    // case.
    if (current < longest) {
        // current is 1 or more, so this stays in range.
        return number(longest - current + 1) + QStringLiteral(" more days to beat your record.");
    }
    // Here current has reached or passed longest. A first day gets its own sentence, since
    // "longest streak yet" would be an odd thing to say of one day.
    return current == 1 ? QStringLiteral("Day one. Come back tomorrow.") : QStringLiteral("Your longest streak yet.");
}

std::optional<QString> costEfficiency(const DashboardToday &today) {
    // Both figures must be positive. No tokens would mean dividing by zero, and the negated test
    // also turns away a cost that is NaN.
    if (today.tokens <= 0 || !(today.costUsd > 0)) {
        return std::nullopt;
    }
    // 2 dollars for 500000 tokens is 0.004 dollars per thousand.
    return formatCostPerThousandTokens(today.costUsd / double(today.tokens) * 1000);
}

std::vector<FigureRun> figureRuns(const QString &text) {
    std::vector<FigureRun> runs;
    if (text.isEmpty()) {
        return runs;
    }
    // ICU reads the text's own UTF-16 units without a copy, so text must stay unchanged until the
    // loop ends. Offsets from the iterator count the same units as QString, which is why they can
    // go straight into mid().
    const auto *units = reinterpret_cast<const UChar *>(text.utf16());
    const int32_t length = int32_t(text.size());
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !clusters) {
        // Without a break iterator the whole text becomes one plain run, so it is still shown,
        // with no part marked as a figure.
        return {FigureRun{text, false}};
    }
    const icu::UnicodeString unicode(false, units, length); // read-only alias of the text
    clusters->setText(unicode);
    int32_t start = clusters->first();
    for (int32_t end = clusters->next(); end != icu::BreakIterator::DONE; start = end, end = clusters->next()) {
        UChar32 first = 0;
        // Reads a whole code point, joining a surrogate pair. The first code point decides for the
        // entire cluster, so a combining mark stays with the character it belongs to.
        U16_GET(units, 0, start, length, first);
        const bool figure = isFigureCharacter(first);
        const QString cluster = text.mid(start, end - start);
        // Neighbouring clusters of the same kind are joined, so the kinds alternate: "2h 5m"
        // becomes "2", "h ", "5" and "m", with the first and third marked as figures.
        if (!runs.empty() && runs.back().figure == figure) {
            runs.back().text += cluster;
        } else {
            runs.push_back(FigureRun{cluster, figure});
        }
    }
    return runs;
}

std::vector<double> fractions(const std::vector<double> &values) {
    // Starting at 0 means that negative values and NaN can't become the largest, as both fail the
    // comparison.
    double largest = 0;
    for (const double value : values) {
        if (value > largest) {
            largest = value;
        }
    }
    std::vector<double> result(values.size(), 0.0);
    // With no positive value there is nothing to scale against. The result still has one zero per
    // value, so callers can index it like their input.
    if (!(largest > 0)) {
        return result;
    }
    for (std::size_t index = 0; index < values.size(); ++index) {
        const double fraction = values[index] / largest;
        // Values of 5, 10 and -2 give 0.5, 1 and 0.
        result[index] = fraction >= 0 ? std::min(fraction, 1.0) : 0.0; // NaN fails the test too
    }
    return result;
}

std::vector<double> fractions(const std::vector<qint64> &values) {
    return fractions(std::vector<double>(values.begin(), values.end()));
}

std::vector<double> fractions(const std::vector<DashboardRace::Row> &rows) {
    std::vector<double> values;
    values.reserve(rows.size());
    for (const DashboardRace::Row &row : rows) {
        values.push_back(row.value);
    }
    return fractions(values);
}

std::optional<double> averageFraction(const std::vector<qint64> &values) {
    if (values.empty()) {
        return std::nullopt;
    }
    const qint64 largest = *std::max_element(values.begin(), values.end());
    // A largest value of zero or less gives no average, which also keeps the division below away
    // from zero.
    if (largest <= 0) {
        return std::nullopt;
    }
    // Summed as doubles: a long list of large counts would leave the 64-bit range.
    double sum = 0;
    for (const qint64 value : values) {
        sum += double(value);
    }
    // The mean as a share of the largest value, on the same scale as fractions(): 2, 4 and 6 have
    // a mean of 4, which is about 0.67 of 6.
    return sum / double(values.size()) / double(largest);
}

} // namespace tarnwick::DashboardDecode
