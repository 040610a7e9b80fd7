// The numbers of the board drawings: the week's bars and labels, the streak cells, the rows' bars, the podium
// and the star.
#include "dashboard/DashboardArt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarnwick;

namespace {

// Passed as the zone in the week tests, so that "today" does not depend on the machine's own time
// zone.
const QTimeZone utc = QTimeZone::utc();
// 2024-05-07, a Tuesday, at noon UTC.
const QDateTime noon(QDate(2024, 5, 7), QTime(12, 0), QTimeZone::utc());

// A week ending on `lastDate` (2024-05-07 unless told) with these token counts, one day each.
SevenDayBurn weekOf(const std::vector<qint64> &tokens, QDate lastDate = QDate(2024, 5, 7)) {
    SevenDayBurn burn;
    for (size_t i = 0; i < tokens.size(); ++i) {
        // The casts come before the subtraction because size_t is unsigned and would wrap below
        // zero. With three counts and 7 May as the last date, index 0 gives 0 - 3 + 1 = -2, so 5
        // May, and index 2 gives 7 May.
        const QDate date = lastDate.addDays(qint64(i) - qint64(tokens.size()) + 1);
        burn.days.push_back({date.toString(Qt::ISODate), tokens[i], 0});
        // The bars repeat the daily counts and the total is their sum, so the three parts of the
        // burn agree with each other.
        burn.bars.push_back(tokens[i]);
        burn.totalTokens += tokens[i];
    }
    return burn;
}

} // namespace

TEST(DashboardWeekArt, AWeekOfZerosHasFlatBarsNoPeakNoAverageAndNoLabels) {
    const SevenDayBurn burn = weekOf({0, 0, 0, 0, 0, 0, 0});
    const DashboardArt::Week week = DashboardArt::week(burn, noon, utc);
    EXPECT_EQ(week.today, 6);
    EXPECT_EQ(week.peak, std::nullopt);
    EXPECT_EQ(week.average, std::nullopt);
    EXPECT_TRUE(DashboardArt::labelled(week, std::nullopt).empty()) << "not even today's";
    EXPECT_TRUE(DashboardArt::labelled(week, 2).empty());
    for (size_t i = 0; i < 7; ++i) {
        // A day without tokens keeps a flat 1.5 even when grown, so its place in the week stays
        // visible.
        EXPECT_DOUBLE_EQ(DashboardArt::barHeight(week.fractions[i], week.tokens[i], true), 1.5);
    }
    EXPECT_EQ(DashboardArt::weekHeader(burn), QStringLiteral("0 tokens this week"));
}

TEST(DashboardWeekArt, OneDayWithTokensIsThePeakAtFullHeightOverTheAverage) {
    const DashboardArt::Week week = DashboardArt::week(weekOf({0, 0, 500, 0, 0, 0, 0}), noon, utc);
    EXPECT_EQ(week.peak, 2);
    EXPECT_DOUBLE_EQ(DashboardArt::barHeight(week.fractions[2], week.tokens[2], true), 104);
    ASSERT_TRUE(week.average.has_value());
    // The average is 500 / 7 tokens, one seventh of the peak, so its line lies at one seventh of
    // the full height of 104, about 14.9.
    EXPECT_DOUBLE_EQ(DashboardArt::averageHeight(*week.average), 104.0 / 7);
    // Today (the last day) has no tokens: only the peak carries a label.
    EXPECT_EQ(DashboardArt::labelled(week, std::nullopt), (std::set<int>{2}));
}

TEST(DashboardWeekArt, TheLaterOfEqualPeaksAndAMinimumForATinyDay) {
    // Days 1 and 3 tie at a million, and the later one has to win. Day 0 has a single token beside
    // that peak.
    const DashboardArt::Week week = DashboardArt::week(weekOf({1, 1'000'000, 3, 1'000'000, 5, 6, 7}), noon, utc);
    EXPECT_EQ(week.peak, 3);
    // In true proportion one token in a million would be about 0.0001 high, so a day with tokens
    // is raised to at least 4.
    EXPECT_DOUBLE_EQ(DashboardArt::barHeight(week.fractions[0], week.tokens[0], true), 4) << "not a sliver";
    // The last argument says whether the bars have grown. Before that even the peak stands at the
    // flat height.
    EXPECT_DOUBLE_EQ(DashboardArt::barHeight(week.fractions[3], week.tokens[3], false), 1.5) << "until grown";
}

TEST(DashboardWeekArt, TodayAndHoverDecideTheLabels) {
    // Data from yesterday: no bar is today's; only the peak is labelled until a bar is hovered.
    const DashboardArt::Week old = DashboardArt::week(weekOf({1, 9, 3}, QDate(2024, 5, 6)), noon, utc);
    EXPECT_EQ(old.today, std::nullopt);
    EXPECT_EQ(DashboardArt::labelled(old, std::nullopt), (std::set<int>{1}));
    EXPECT_EQ(DashboardArt::labelled(old, 0), (std::set<int>{0, 1}));

    // Today's bar loses its label while another bar is hovered, unless it is the peak.
    const DashboardArt::Week week = DashboardArt::week(weekOf({1, 9, 3}), noon, utc);
    EXPECT_EQ(week.today, 2);
    EXPECT_EQ(DashboardArt::labelled(week, std::nullopt), (std::set<int>{1, 2}));
    EXPECT_EQ(DashboardArt::labelled(week, 0), (std::set<int>{0, 1}));
    const DashboardArt::Week peakToday = DashboardArt::week(weekOf({1, 3, 9}), noon, utc);
    // Day 2 is both today and the peak, so hovering day 0 adds a label and takes none away: {0,
    // 2}.
    EXPECT_EQ(DashboardArt::labelled(peakToday, 0), (std::set<int>{0, 2}));

    // Today is the local day of the zone given.
    EXPECT_EQ(DashboardArt::week(weekOf({1, 2}, QDate(2024, 5, 7)), noon, QTimeZone("Pacific/Kiritimati")).today,
              std::nullopt)
        << "it is already the 8th there";
}

TEST(DashboardWeekArt, LeavingABarAfterEnteringTheNextKeepsTheNext) {
    std::optional<int> hovered = 2;
    hovered = 3;                                      // entering bar 3
    hovered = DashboardArt::afterLeaving(hovered, 2); // bar 2's exit comes late
    EXPECT_EQ(hovered, 3);
    // Leaving the bar that is still hovered does clear the hover; only an exit from a different
    // bar is ignored.
    EXPECT_EQ(DashboardArt::afterLeaving(hovered, 3), std::nullopt);
}

TEST(DashboardWeekArt, SpokenLabelValueAndToolTips) {
    const SevenDayBurn burn = weekOf({1'500, 20});
    // The total of 1520 is spoken as 2K, rounded to whole thousands, while 20 is below a thousand
    // and is spoken in full.
    EXPECT_EQ(DashboardArt::weekSpokenName(burn), QStringLiteral("Tokens per day, last seven days, 2K in all"));
    EXPECT_EQ(DashboardArt::weekSpokenValue(burn), QStringLiteral("Mon 6 May 2K, Tue 7 May 20"));
    EXPECT_EQ(DashboardArt::barToolTip(burn.days[1]), QStringLiteral("Tue 7 May: 20 tokens"));
    // A date that does not parse is spoken as it came, so an odd reply still yields a usable
    // sentence.
    SevenDayBurn odd;
    odd.days.push_back({QStringLiteral("someday"), 3, 0});
    EXPECT_EQ(DashboardArt::weekSpokenValue(odd), QStringLiteral("someday 3"));
}

TEST(DashboardStreakBar, CellsFilledAndTheRecordCell) {
    struct Case {
        qint64 current;
        qint64 longest;
        DashboardArt::Streak streak;
    };
    // The expected values are the number of cells, the number filled and the index of the record
    // cell. The longest streak sets the cell count, held between 1 and 45. The record cell is the
    // last one and exists only while the current streak is shorter: 3 of 10 gives ten cells, three
    // filled, record at index 9. A negative current streak counts as 0. The last row would
    // overflow if 45 were multiplied by the maximum in 64-bit integers.
    const Case cases[] = {
        {0, 0, {1, 0, std::nullopt}},
        {3, 3, {3, 3, std::nullopt}},
        {30, 100, {45, 14, 44}}, // 45 x 30 / 100 = 13.5, halves away from zero
        {3, 10, {10, 3, 9}},
        {60, 60, {45, 45, std::nullopt}},
        {1, 0, {1, 1, std::nullopt}},
        {0, 5, {5, 0, 4}},
        {-4, 2, {2, 0, 1}},
        {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(), {45, 45, std::nullopt}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DashboardArt::streak(c.current, c.longest), c.streak) << c.current << " of " << c.longest;
    }
}

TEST(DashboardRowBars, BestRaceAndRankBars) {
    // Width is the share of the full width with a floor, so a share of 0.5 of 200 gives 100, while
    // 0 still leaves a visible stub of 4.
    EXPECT_DOUBLE_EQ(DashboardArt::bestBarWidth(200, 0), 4) << "a stub at share 0";
    EXPECT_DOUBLE_EQ(DashboardArt::bestBarWidth(200, 0.5), 100);
    EXPECT_DOUBLE_EQ(DashboardArt::raceBarWidth(200, 0), 6);
    EXPECT_DOUBLE_EQ(DashboardArt::raceBarWidth(200, 1), 200);

    struct Case {
        double percentile;
        double fill;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Finite values are held between 0 and 0.99, so even a percentile of 1 leaves a gap at the end
    // of the bar. NaN and both infinities count as 0, which is why positive infinity gives 0 but
    // 1e300 gives 0.99.
    const Case cases[] = {
        {0.97, 0.97}, {0.999, 0.99}, {1, 0.99}, {0, 0},      {0.5, 0.5},
        {nan, 0},     {inf, 0},      {-inf, 0}, {-1e300, 0}, {1e300, 0.99},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(DashboardArt::rankFill(c.percentile), c.fill, 1e-12) << c.percentile;
    }
    // NaN first becomes a fill of 0, and the floor then turns a width of 0 into 3.
    EXPECT_DOUBLE_EQ(DashboardArt::rankBarWidth(100, nan), 3) << "the minimum";
    EXPECT_DOUBLE_EQ(DashboardArt::rankBarWidth(100, 0), 3);
    EXPECT_NEAR(DashboardArt::rankBarWidth(100, 0.97), 97, 1e-9);
}

TEST(DashboardPodium, HeightsAndTheMarker) {
    EXPECT_EQ(DashboardArt::podiumHeight(1), 96);
    EXPECT_EQ(DashboardArt::podiumHeight(2), 68);
    EXPECT_EQ(DashboardArt::podiumHeight(3), 48);
    // A place beyond the third has no step of its own and gets the lower height of 40; the marker
    // below appears for that same place.
    EXPECT_EQ(DashboardArt::podiumHeight(7), 40);
    EXPECT_FALSE(DashboardArt::podiumMarker(std::nullopt));
    EXPECT_FALSE(DashboardArt::podiumMarker(1));
    EXPECT_FALSE(DashboardArt::podiumMarker(3));
    EXPECT_TRUE(DashboardArt::podiumMarker(7));
}

TEST(DashboardStar, TenVerticesOuterAndInnerByTurnsClockwiseFromTheTop) {
    // The rectangle is deliberately not square. The shorter side sets the radius, 18 / 2 = 9, and
    // the centre is (9, 10), so the top vertex lies at y = 10 - 9 = 1.
    const std::vector<QPointF> vertices = DashboardArt::starVertices(QRectF(0, 0, 18, 20));
    ASSERT_EQ(vertices.size(), 10u);
    const QPointF centre(9, 10);
    EXPECT_NEAR(vertices[0].x(), 9, 1e-9);
    EXPECT_NEAR(vertices[0].y(), 1, 1e-9) << "straight above the centre, radius 9";
    for (size_t k = 0; k < 10; ++k) {
        const QPointF d = vertices[k] - centre;
        // Even vertices lie on the outer circle and odd ones on the inner, at 9 x 0.45 = 4.05.
        EXPECT_NEAR(std::hypot(d.x(), d.y()), k % 2 == 0 ? 9 : 9 * 0.45, 1e-9) << k;
        const double angle = std::atan2(d.y(), d.x()) * 180 / M_PI;
        // atan2 answers between -180 and 180 while the expected angle climbs to 234. For vertex 9
        // that gives -126 - 234 = -360, and the remainder by 360 brings it back to 0.
        EXPECT_NEAR(std::remainder(angle - (-90.0 + 36.0 * double(k)), 360), 0, 1e-9) << k;
    }
    // Clockwise on screen (y down): the second vertex lies right of the first.
    EXPECT_GT(vertices[1].x(), vertices[0].x());
}
