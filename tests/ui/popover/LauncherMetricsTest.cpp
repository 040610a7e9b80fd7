// The launcher bar's fill rule, the chart's slot width and the launcher row's texts.
#include "ui/popover/LauncherMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tarnwick::LauncherMetrics;

namespace {

TEST(LauncherMetrics, FillIsTheClampedShareNeverNarrowerThanTheHeight) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double fraction;
        double width;
        double height;
        double fill;
    } cases[] = {
        {0, 200, 6, 0},     {0.001, 200, 6, 6}, {0.5, 200, 6, 100}, {1, 200, 6, 200},
        {1.7, 200, 6, 200}, {-0.3, 200, 6, 0},  {nan, 200, 6, 0},   {0.5, 4, 6, 6}, // narrower than high
        {0.02, 300, 4, 6},  {0.01, 300, 4, 4},  {1, 0, 6, 6},       {0.25, -10, 6, 6},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(testing::Message() << test.fraction << " of " << test.width << " x " << test.height);
        EXPECT_DOUBLE_EQ(LauncherMetrics::fillWidth(test.fraction, test.width, test.height), test.fill);
    }
    // The clamp is also checked alone, including NaN, which ordinary comparisons would let
    // through.
    EXPECT_EQ(LauncherMetrics::clampFraction(1.7), 1.0);
    EXPECT_EQ(LauncherMetrics::clampFraction(-1), 0.0);
    EXPECT_EQ(LauncherMetrics::clampFraction(nan), 0.0);
}

// Seven slots have six gaps: 210 less 6 times 4 leaves 186, about 26.57 for each. No slots give 0,
// and so does a width of 10, which the 24 of spacing exceeds.
TEST(LauncherMetrics, SlotsShareTheWidthLessTheSpacing) {
    EXPECT_DOUBLE_EQ(LauncherMetrics::slotWidth(210, 7, 4), (210.0 - 24) / 7);
    EXPECT_DOUBLE_EQ(LauncherMetrics::slotWidth(100, 1, 4), 100);
    EXPECT_DOUBLE_EQ(LauncherMetrics::slotWidth(100, 0, 4), 0);
    EXPECT_DOUBLE_EQ(LauncherMetrics::slotWidth(10, 7, 4), 0) << "no room";
}

// A missing or null tooltip falls back to "Open" and the title, while an empty string counts as
// given and stays empty.
TEST(LauncherMetrics, RowTexts) {
    EXPECT_EQ(LauncherMetrics::rowTooltip(QStringLiteral("Clean up"), QVariant()), QStringLiteral("Open Clean up"));
    EXPECT_EQ(LauncherMetrics::rowTooltip(QStringLiteral("Awake"), QVariant::fromValue(nullptr)),
              QStringLiteral("Open Awake"));
    EXPECT_EQ(LauncherMetrics::rowTooltip(QStringLiteral("Awake"), QStringLiteral("Keeps the machine awake")),
              QStringLiteral("Keeps the machine awake"));
    EXPECT_EQ(LauncherMetrics::rowTooltip(QStringLiteral("Awake"), QString()), QString()) << "given, though empty";
    EXPECT_EQ(LauncherMetrics::rowAccessibleName(QStringLiteral("Awake"), QStringLiteral("Off"), false),
              QStringLiteral("Awake: Off"));
    EXPECT_EQ(LauncherMetrics::rowAccessibleName(QStringLiteral("Awake"), QStringLiteral("Off"), true),
              QStringLiteral("Awake: Off, loading"));
    EXPECT_EQ(LauncherMetrics::rowAccessibleName(QStringLiteral("Clean up"), QStringLiteral("Looking"), true),
              QStringLiteral("Clean up: Looking, loading"));
    EXPECT_EQ(LauncherMetrics::rowAccessibleDescription(QStringLiteral("Awake")),
              QStringLiteral("Opens Awake in the Tarnwick window"));
}

} // namespace
