// The board texts: numbers per metric, the race standing, the summaries, the cost per thousand tokens, figure
// runs and bar fractions; and the boards' money texts beside the popover's.
#include "dashboard/DashboardDecode.h"

#include "ui/kit/PopoverFormat.h"

#include "DashboardPrinters.h"
#include "ScopedLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarnwick;
namespace decode = tarnwick::DashboardDecode;

namespace {

// Passed explicitly where a test pins US separators, so those cases don't depend on the process's
// default locale. Calls that leave the locale out, such as the standing and summary texts, use the
// default instead.
const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);

// The display name and the user flag are set together, so a row marked as the user's is also named
// "You". The trailing string stays empty.
DashboardRace::Row row(qint64 place, double value, bool isYou = false) {
    return DashboardRace::Row{place, isYou ? QStringLiteral("You") : QStringLiteral("n"), value, isYou, QString()};
}

// The percentile is a fraction from 0 to 1, not a percentage: 0.87 is the value behind "Top 13%
// today."
DashboardRank rankOf(qint64 place, qint64 total, double percentile, const char *metric = "prs") {
    return DashboardRank{QString::fromUtf8(metric), 0, place, total, percentile};
}

// Sets only the three fields the texts under test draw on; the rest keep their defaults.
DashboardToday todayWith(qint64 tokens, double cost, qint64 lines = 0) {
    DashboardToday today;
    today.tokens = tokens;
    today.costUsd = cost;
    today.linesNet = lines;
    return today;
}

// Writes figure runs in square brackets and other runs in parentheses, so one string shows the
// order, the kind and the exact boundaries of the runs. Two neighbouring figure runs that should
// have been one would show up as "[1][2]" instead of "[12]".
QString runsText(const std::vector<decode::FigureRun> &runs) {
    QString text;
    for (const decode::FigureRun &run : runs) {
        text += (run.figure ? QStringLiteral("[") : QStringLiteral("(")) + run.text +
                (run.figure ? QStringLiteral("]") : QStringLiteral(")"));
    }
    return text;
}

} // namespace

TEST(DashboardNumberTexts, GroupedInTheLocaleUpToFiveDigitsCompactBeyond) {
    struct Case {
        double value;
        const char *text;
    };
    // Rounding comes before the choice of form: 99999.4 becomes 99,999 and keeps its five digits,
    // while 99999.5 becomes 100000 and turns into "100K". Halves round away from zero, so -0.5
    // gives "-1", and NaN reads as zero.
    const Case cases[] = {
        {1500, "1,500"},
        {12345, "12,345"},
        {-12345, "-12,345"},
        {99999.4, "99,999"},
        {99999.5, "100K"},
        {-99999.5, "-100K"},
        {-150000, "-150K"},
        {1234567, "1.2M"},
        {0.4, "0"},
        {-0.5, "-1"},
        {std::nan(""), "0"},
        // Beyond the range: held at its ends, the lowest one written as the highest with a minus.
        {1e300, "9223372036854.8M"},
        {-std::numeric_limits<double>::infinity(), "-9223372036854.8M"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decode::grouped(c.value, usEnglish), QString::fromUtf8(c.text)) << c.value;
    }
    EXPECT_EQ(decode::grouped(12345, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("12.345"));
}

// The boards group their figures in the user's locale, as QLocale() has it.
TEST(DashboardNumberTexts, GroupedFiguresFollowTheUsersLocale) {
    struct Case {
        QLocale locale;
        double value;
        const char *text;
    };
    // The plain QLocale() is captured while the table is built, before any scoped locale is in
    // place, so the first row expects the default to group with commas. The Arabic row shows that
    // the digits change too, not just the separator.
    const Case cases[] = {
        {QLocale(), 48231, "48,231"},
        {tarnwick::test::germanFigures(), 48231, "48.231"},
        {tarnwick::test::germanFigures(), -12345, "-12.345"},
        {tarnwick::test::arabicFigures(), 48231, "٤٨٬٢٣١"},
    };
    for (const Case &c : cases) {
        // Must be a named object: a temporary would be destroyed at the end of this statement,
        // before grouped() reads the default locale below.
        const tarnwick::test::ScopedDefaultLocale locale(c.locale);
        EXPECT_EQ(decode::grouped(c.value), QString::fromUtf8(c.text)) << c.locale.name().toStdString();
    }
}

TEST(DashboardNumberTexts, HoursMinutesAndValueTexts) {
    struct Duration {
        double seconds;
        const char *text;
    };
    // Partial minutes are dropped, not rounded: 3599 s stays "59 m", and 3700 s is one hour plus
    // 100 s, which gives "1 h 1 m". Negative and NaN durations read as zero.
    const Duration durations[] = {{-30, "0 m"},      {59, "0 m"},       {300, "5 m"},         {3599, "59 m"},
                                  {3700, "1 h 1 m"}, {7500, "2 h 5 m"}, {std::nan(""), "0 m"}};
    for (const Duration &d : durations) {
        EXPECT_EQ(decode::hoursMinutes(d.seconds), QString::fromUtf8(d.text)) << d.seconds;
    }
    // Pins only that an infinite duration still yields some text, leaving the wording open.
    EXPECT_FALSE(decode::hoursMinutes(std::numeric_limits<double>::infinity()).isEmpty());

    struct Value {
        double value;
        const char *metric;
        const char *text;
    };
    // The unit's number is chosen after rounding: 1.4 becomes 1 and takes "PR", 1.5 becomes 2 and
    // takes "PRs". Only exactly 1 is singular, so -1 reads "-1 lines". Durations use the tight "2h
    // 5m" here, unlike the spaced "2 h 5 m" of hoursMinutes(), and the last two metrics get a bare
    // number.
    const Value values[] = {
        {1, "lines_net", "1 line"},    {-1, "lines_net", "-1 lines"},
        {0, "lines_net", "0 lines"},   {1.4, "prs", "1 PR"},
        {1.5, "prs", "2 PRs"},         {1, "commits", "1 commit"},
        {7, "commits", "7 commits"},   {7500, "active_seconds", "2h 5m"},
        {300, "active_seconds", "5m"}, {3700, "active_seconds", "1h 1m"},
        {3.2, "cost_efficiency", "3"}, {42, "tool_calls", "42"},
    };
    for (const Value &v : values) {
        EXPECT_EQ(decode::valueText(v.value, QString::fromUtf8(v.metric)), QString::fromUtf8(v.text))
            << v.value << " " << v.metric;
    }
}

TEST(DashboardStanding, WhereTheUserStandsOnARace) {
    const QString lines = QStringLiteral("lines_net");
    struct Case {
        const char *what;
        std::vector<DashboardRace::Row> rows;
        QString text;
    };
    // An empty board and a board without the user's row have separate texts. Otherwise the gap is
    // the difference in value to one other row: 120 - 80 gives "40 lines behind #1." A leader is
    // compared only with a row at place 2, so with places 1 and 3 no gap is given. In the last
    // case the rows are out of order, and the expected rival is #2, the last listed row with a
    // smaller place, not #3: 60 - 50 = 10.
    const QList<Case> cases{
        {"no rows", {}, QStringLiteral("Nobody on this board yet today.")},
        {"only the user", {row(1, 5, true)}, QStringLiteral("Just you on this board so far.")},
        {"one row not the user's", {row(1, 5)}, QStringLiteral("You\u2019re not on this board yet today.")},
        {"behind the row ahead", {row(1, 120), row(2, 80, true), row(3, 40)}, QStringLiteral("40 lines behind #1.")},
        {"first and ahead", {row(1, 121, true), row(2, 120)}, QStringLiteral("1 line ahead of second place.")},
        {"first and level", {row(1, 120, true), row(2, 120)}, QStringLiteral("Level with second place.")},
        {"first and alone at the top", {row(1, 120, true), row(3, 10)}, QStringLiteral("#1 on this board today.")},
        {"level with the row ahead", {row(1, 200), row(4, 50), row(5, 50, true)}, QStringLiteral("Level with #4.")},
        {"the nearest row ahead from the end",
         {row(1, 200), row(3, 90), row(7, 50, true), row(2, 60)},
         QStringLiteral("10 lines behind #2.")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decode::standing(c.rows, lines), c.text) << c.what;
    }
    // The gap is formatted by metric as well: 9000 - 1800 = 7200 s, which is two hours with the
    // zero minutes still written out.
    EXPECT_EQ(decode::standing({row(1, 9000), row(2, 1800, true)}, QStringLiteral("active_seconds")),
              QStringLiteral("2h 0m behind #1."));
}

TEST(DashboardSummaries, RankSummaries) {
    struct Case {
        DashboardRank rank;
        const char *text;
    };
    // A first place names the field only when there is more than one entrant. Other places use the
    // percentile down to the top half: 0.87 leaves 13%, and a full 1 is held at "Top 1%" so that
    // it never reads 0%. Below that the text counts those behind, 10 - 8 = 2, or says just "On the
    // board" when there are none. In the last row total minus place would overflow qint64, so the
    // count is held at the maximum.
    const Case cases[] = {
        {rankOf(1, 1, 1), "First today."},
        {rankOf(1, 0, 0), "First today."},
        {rankOf(1, 40, 1), "First of 40 today."},
        {rankOf(5, 40, 0.87), "Top 13% today."},
        {rankOf(2, 40, 1), "Top 1% today."},
        {rankOf(20, 40, 0.5), "Top 50% today."},
        {rankOf(8, 10, 0.3), "Ahead of 2 today."},
        {rankOf(10, 10, 0.3), "On the board today."},
        {rankOf(-3, std::numeric_limits<qint64>::max(), 0), "Ahead of 9223372036854775807 today."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decode::rankSummary(c.rank), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST(DashboardSummaries, TheBoardsLineByState) {
    EXPECT_EQ(decode::boardsSummary(DashboardState::loading()),
              (decode::Summary{"Checking the boards.", "One moment."}));
    EXPECT_EQ(decode::boardsSummary(DashboardState::signedOut()),
              (decode::Summary{"Your day so far.", "Ranks are on the web."}));
    EXPECT_EQ(decode::boardsSummary(DashboardState::unavailable()),
              (decode::Summary{"The boards are out of reach.", "Try again soon."}));
    // Ready with no ranks is a state of its own: the boards were reached, but the user isn't on
    // one.
    EXPECT_EQ(decode::boardsSummary(DashboardState::ready({})),
              (decode::Summary{"No rank yet today.", "Ship something to get on the board."}));
    DashboardBoards boards;
    // The headline joins the place to the metric's wording, and the detail matches the rank
    // summary: 0.95 leaves "Top 5%".
    boards.todayRanks = {rankOf(3, 40, 0.95, "active_seconds")};
    EXPECT_EQ(decode::boardsSummary(DashboardState::ready(boards)),
              (decode::Summary{"#3 in active time.", "Top 5% today."}));
    boards.todayRanks = {rankOf(3, 40, 0.95, "prs")};
    EXPECT_EQ(decode::boardsSummary(DashboardState::ready(boards)).headline, QStringLiteral("#3 in PRs."));
}

TEST(DashboardSummaries, TodaysHeadlineAndAccent) {
    const DashboardState ready = DashboardState::ready({});
    struct Headline {
        std::optional<DashboardToday> today;
        const char *text;
    };
    // Net lines win over tokens whenever they aren't zero, even when negative; tokens speak only
    // when lines are zero. Here -1 takes the singular "line", unlike valueText(), and 2000 tokens
    // are already shortened to "2K", although grouped() writes 1500 in full.
    const QList<Headline> headlines{
        {std::nullopt, "Your day so far."},          {todayWith(5000, 1, -1), "-1 line today."},
        {todayWith(5000, 1, 1), "1 line today."},    {todayWith(5000, 1, 42), "42 lines today."},
        {todayWith(2000, 1, 0), "2K tokens today."}, {todayWith(1234567, 1, 0), "1.2M tokens today."},
        {todayWith(0, 0, 0), "A quiet day so far."},
    };
    for (const Headline &h : headlines) {
        EXPECT_EQ(decode::todaySummary(h.today, std::nullopt, ready).headline, QString::fromUtf8(h.text)) << h.text;
    }
    struct Accent {
        std::optional<DashboardPersonal> personal;
        DashboardState state;
        const char *text;
    };
    // The first number is the current streak, and when personal data is present it decides the
    // text whatever the state: six days show even while the boards are loading. The state matters
    // only without that data, and ready without it reads the same as a streak of zero.
    const QList<Accent> accents{
        {DashboardPersonal{1, 4, 0, 0, 0, 0}, ready, "Day one of a streak."},
        {DashboardPersonal{6, 4, 0, 0, 0, 0}, DashboardState::loading(), "Day 6 in a row."},
        {DashboardPersonal{0, 4, 0, 0, 0, 0}, ready, "Ship today to start a streak."},
        {std::nullopt, DashboardState::loading(), "One moment."},
        {std::nullopt, DashboardState::unavailable(), "Your streak is out of reach."},
        {std::nullopt, DashboardState::signedOut(), "Your streak is on the web."},
        {std::nullopt, ready, "Ship today to start a streak."},
    };
    for (const Accent &a : accents) {
        EXPECT_EQ(decode::todaySummary(std::nullopt, a.personal, a.state).detail, QString::fromUtf8(a.text)) << a.text;
    }
}

TEST(DashboardSummaries, StreakAgainstTheRecord) {
    struct Case {
        qint64 current;
        qint64 longest;
        const char *text;
    };
    // Matching the record doesn't beat it, so the count includes one extra day: 5 - 4 + 1 = 2. The
    // day-one text applies only while the record is no longer than one day; with a record of 2,
    // day one counts down as well.
    const Case cases[] = {
        {0, 9, "Ship today to start one."},         {-2, 0, "Ship today to start one."},
        {1, 1, "Day one. Come back tomorrow."},     {1, 0, "Day one. Come back tomorrow."},
        {6, 6, "Your longest streak yet."},         {4, 5, "2 more days to beat your record."},
        {3, 5, "3 more days to beat your record."}, {1, 2, "2 more days to beat your record."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decode::streakSummary(c.current, c.longest), QString::fromUtf8(c.text))
            << c.current << " " << c.longest;
    }
}

TEST(DashboardMoneyTexts, CostPerThousandTokensAndBoardDollars) {
    // The rate is cost / tokens * 1000: 1.23 / 45678 * 1000 is about 0.0269, shown with three
    // decimals because it is under ten cents. From ten cents up, two decimals are used. With zero
    // tokens, zero cost or a NaN cost there is no rate, hence no text.
    EXPECT_EQ(decode::costEfficiency(todayWith(45678, 1.23)), QStringLiteral("$0.027 per 1K tokens"));
    EXPECT_EQ(decode::costEfficiency(todayWith(10000, 5)), QStringLiteral("$0.50 per 1K tokens"));
    EXPECT_EQ(decode::costEfficiency(todayWith(1000, 0.1)), QStringLiteral("$0.10 per 1K tokens"));
    EXPECT_EQ(decode::costEfficiency(todayWith(0, 5)), std::nullopt);
    EXPECT_EQ(decode::costEfficiency(todayWith(10000, 0)), std::nullopt);
    EXPECT_EQ(decode::costEfficiency(todayWith(10000, std::nan(""))), std::nullopt);

    struct Case {
        double usd;
        const char *text;
    };
    // Cents are shown below $100 and dropped from there on, and thousands aren't grouped: 1234.6
    // becomes "$1235".
    const Case cases[] = {{0, "$0.00"},    {4.56, "$4.56"},   {99.5, "$99.50"}, {100, "$100"},
                          {150.4, "$150"}, {1234.6, "$1235"}, {0.005, "$0.01"}};
    for (const Case &c : cases) {
        EXPECT_EQ(formatBoardDollars(c.usd), QString::fromUtf8(c.text)) << c.usd;
    }
    // The number of decimals is picked from the unrounded rate: 0.0999 is under ten cents, so it
    // keeps three decimals even though it rounds to 0.100.
    EXPECT_EQ(formatCostPerThousandTokens(0.0999), QStringLiteral("$0.100 per 1K tokens"));
    EXPECT_EQ(formatCostPerThousandTokens(2.345), QStringLiteral("$2.35 per 1K tokens"));
}

TEST(DashboardFigureRuns, RunsOfFigureAndOtherCharacters) {
    struct Case {
        QString text;
        const char *runs;
    };
    // Runs are split by kind of character, not by parsed number, so the full stop ending a
    // sentence is a figure run by itself. Signs, separators and the narrow no-break space inside a
    // number stay with its digits, but the plain space before a word doesn't. The emoji with its
    // skin tone spans several UTF-16 units and must not be cut apart.
    const QList<Case> cases{
        {QString(), ""},
        {QStringLiteral("1,234 lines"), "[1,234]( lines)"},
        {QStringLiteral("-1 line today."), "[-1]( line today)[.]"},
        {QStringLiteral("\u22125\u202F000 €"), "[\u22125\u202F000]( €)"},
        {QStringLiteral("½ done"), "[½]( done)"},       // a vulgar fraction is numeric
        {QStringLiteral("٣ days"), "[٣]( days)"},       // so are other scripts' digits
        {QStringLiteral("1\u20E3 x"), "[1\u20E3]( x)"}, // a digit with a combining mark is one figure character
        {QStringLiteral("👍🏽12"), "(👍🏽)[12]"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(runsText(decode::figureRuns(c.text)), QString::fromUtf8(c.runs)) << c.text.toStdString();
    }
    EXPECT_EQ(decode::figureRuns(QStringLiteral("1,234 lines")),
              (std::vector<decode::FigureRun>{{"1,234", true}, {" lines", false}}));
}

TEST(DashboardFractions, BarsOverTheLargestAndTheAverageLine) {
    // Each value is divided by the largest, so 3 of 6 gives 0.5. Negative and NaN values become
    // empty bars, and when nothing is above zero every bar is 0 instead of dividing by zero.
    EXPECT_EQ(decode::fractions(std::vector<double>{3, 0, 6}), (std::vector<double>{0.5, 0, 1}));
    EXPECT_EQ(decode::fractions(std::vector<double>{-2, 0}), (std::vector<double>{0, 0}));
    EXPECT_EQ(decode::fractions(std::vector<double>{}), std::vector<double>{});
    EXPECT_EQ(decode::fractions(std::vector<double>{-3, 6, std::nan("")}), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(decode::fractions(std::vector<qint64>{1, 4}), (std::vector<double>{0.25, 1}));
    EXPECT_EQ(decode::fractions(std::vector<DashboardRace::Row>{row(1, 10), row(2, 5)}), (std::vector<double>{1, 0.5}));

    // The mean over the largest value: 4 / 6. Without a positive largest value there is no line to
    // place, so the result is empty, not 0.
    EXPECT_DOUBLE_EQ(*decode::averageFraction({2, 4, 6}), 2.0 / 3.0);
    EXPECT_EQ(decode::averageFraction({0, 0}), std::nullopt);
    EXPECT_EQ(decode::averageFraction({}), std::nullopt);
    // Adding these two as qint64 would overflow, so the case holds only if the sum is kept in a
    // wider or floating type.
    const qint64 big = std::numeric_limits<qint64>::max();
    EXPECT_DOUBLE_EQ(*decode::averageFraction({big, big}), 1.0) << "sums that leave the 64-bit range";
}
