/*
 * Checks how daily usage rows turn into bars, day entries and totals. Each row gives one bar and
 * one day in the order received, with its token counts clamped and its cost passed on unchanged,
 * and both totals run over the same rows. The tests build their rows through one small helper.
 */
#include "quota/SevenDayBurn.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using tarnwick::DailyUsage;
using tarnwick::SevenDayBurn;

namespace {

DailyUsage day(const char *date, qint64 input, qint64 output, double cost) {
    return DailyUsage{QString::fromLatin1(date), input, output, cost};
}

// Each count is raised to zero before it is added: the second row is 0 + 5, not -10 + 5, and the
// bars 3, 5 and 150 make 158.
TEST(SevenDayBurn, OneBarPerRowInTheGivenOrderWithNegativeCountsAsZero) {
    const SevenDayBurn burn = SevenDayBurn::from(
        {day("2024-05-09", 3, -2, 1.5), day("2024-05-01", -10, 5, -0.5), day("2024-05-04", 100, 50, 2.0)});
    EXPECT_EQ(burn.bars, (std::vector<qint64>{3, 5, 150}));
    EXPECT_EQ(burn.totalTokens, 158);
    EXPECT_EQ(burn.costUsd, 3.0) << "costs are summed as they come, a negative one included";
    ASSERT_EQ(burn.days.size(), 3u);
    EXPECT_EQ(burn.days[0], (SevenDayBurn::Day{QStringLiteral("2024-05-09"), 3, 1.5}));
    EXPECT_EQ(burn.days[1], (SevenDayBurn::Day{QStringLiteral("2024-05-01"), 5, -0.5}));
    EXPECT_EQ(burn.days[2], (SevenDayBurn::Day{QStringLiteral("2024-05-04"), 150, 2.0}));
}

TEST(SevenDayBurn, NeitherTrimmedNorPadded) {
    std::vector<DailyUsage> rows;
    for (int i = 0; i < 10; ++i) {
        // All ten rows share a date, so this also shows that equal dates are not merged.
        rows.push_back(day("2024-05-01", i, 0, 0));
    }
    EXPECT_EQ(SevenDayBurn::from(rows).bars.size(), 10u);

    const SevenDayBurn empty = SevenDayBurn::from({});
    EXPECT_TRUE(empty.bars.empty());
    EXPECT_TRUE(empty.days.empty());
    EXPECT_EQ(empty.totalTokens, 0);
    EXPECT_EQ(empty.costUsd, 0);
}

TEST(SevenDayBurn, HugeCountsStopAtTheLargestValue) {
    const qint64 max = std::numeric_limits<qint64>::max();
    // The first row overflows within its day and the second would overflow the total; both sums
    // stop at the maximum instead of wrapping.
    const SevenDayBurn burn = SevenDayBurn::from({day("2024-05-01", max, max, 0), day("2024-05-02", 1, 0, 0)});
    EXPECT_EQ(burn.bars, (std::vector<qint64>{max, 1}));
    EXPECT_EQ(burn.totalTokens, max);
}

TEST(SevenDayBurn, EqualityComparesEveryField) {
    const SevenDayBurn a = SevenDayBurn::from({day("2024-05-01", 1, 2, 0.5)});
    SevenDayBurn b = a;
    EXPECT_EQ(a, b);
    b.days[0].costUsd = 0.25;
    EXPECT_NE(a, b);
}

} // namespace
