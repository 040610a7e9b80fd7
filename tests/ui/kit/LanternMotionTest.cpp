/*
 * Checks the arithmetic behind the loading dots and the skeleton's pulse. A time in seconds since
 * 2001 becomes a phase within the 1.2 s pulse, the phase a level from 0 to 1, and the level an
 * opacity and a scale. Most checks call the static functions directly; a LanternMotion object is
 * needed just where the reduced motion flag chooses between the clock and the still values.
 */
#include "ui/kit/LanternMotion.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <numbers>

using tarnwick::LanternMotion;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
// Infinity has no fractional part, so like NaN it needs a case of its own in the phase arithmetic.
constexpr double infinity = std::numeric_limits<double>::infinity();

// Times that are whole numbers of pulses: near the start of the clock, and around today, where the
// seconds since 2001 are large enough for rounding to matter.
const double pulseCounts[] = {0, 1, 2, 17, 1000, 650'000'000};

} // namespace

TEST(LanternMotion, StillDotsStandAtTheirThreeLevels) {
    struct Case {
        int index;
        double level;
        double opacity;
        double scale;
    };
    // Opacity is 0.22 + 0.78 * level and scale 0.78 + 0.22 * level: level 0.55 gives 0.22 + 0.429
    // = 0.649 and 0.78 + 0.121 = 0.901.
    const Case cases[] = {{0, 1.0, 1.0, 1.0}, {1, 0.55, 0.649, 0.901}, {2, 0.2, 0.376, 0.824}};
    LanternMotion motion;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_DOUBLE_EQ(LanternMotion::stillDotLevel(c.index), c.level);
        EXPECT_NEAR(LanternMotion::dotOpacity(c.level), c.opacity, 1e-12);
        EXPECT_NEAR(LanternMotion::dotScale(c.level), c.scale, 1e-12);
        // Reduced motion ignores the clock.
        EXPECT_DOUBLE_EQ(motion.levelAt(123.456, c.index, true), c.level);
        EXPECT_DOUBLE_EQ(motion.levelAt(0.6, c.index, true), c.level);
    }
    // An index outside the three dots gives the resting level rather than reading past the table's
    // ends.
    EXPECT_DOUBLE_EQ(LanternMotion::stillDotLevel(3), 0.0);
    EXPECT_DOUBLE_EQ(LanternMotion::stillDotLevel(-1), 0.0);
}

// With 650,000,000 pulses the time is 7.8e8 s, where neighbouring doubles lie about 1.2e-7 s
// apart. The 1e-9 tolerance still holds because the curve is flat at its lowest and highest
// points: a phase error of 1e-7 moves the level by only about 1e-13.
TEST(LanternMotion, FirstDotPeaksHalfwayThroughEachPulseAndRestsAtItsStart) {
    for (const double k : pulseCounts) {
        SCOPED_TRACE(k);
        const double start = k * LanternMotion::dotPeriod;
        EXPECT_NEAR(LanternMotion::dotLevel(start, 0), 0.0, 1e-9);
        EXPECT_NEAR(LanternMotion::dotLevel(start + 0.6, 0), 1.0, 1e-9);
        EXPECT_NEAR(LanternMotion::dotOpacity(LanternMotion::dotLevel(start, 0)), 0.22, 1e-9);
        EXPECT_NEAR(LanternMotion::dotScale(LanternMotion::dotLevel(start + 0.6, 0)), 1.0, 1e-9);
    }
}

TEST(LanternMotion, TheWaveRunsFromTheFirstDotToTheLastEvery216Milliseconds) {
    const double times[] = {0.0, 0.05, 0.3, 0.61, 1.19, 7.77, 123456.789};
    for (const double t : times) {
        SCOPED_TRACE(t);
        for (int i = 1; i < 3; ++i) {
            // The delay is 0.18 of the 1.2 s pulse, which is 0.216 s for each dot.
            EXPECT_NEAR(LanternMotion::dotLevel(t + 0.216 * i, i), LanternMotion::dotLevel(t, 0), 1e-9);
        }
        // One pulse later, every dot is where it was.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(LanternMotion::dotLevel(t + 1.2, i), LanternMotion::dotLevel(t, i), 1e-9);
        }
    }
    // Before its first pulse of the clock, dot 1 is 0.18 of a pulse behind: p = 1 - 0.18.
    const double expected = std::pow(std::sin(std::numbers::pi * 0.82), 2);
    // About 0.287. The squared sine is the same at 0.82 and 0.18 of a pulse, but at 0.82 the dot
    // is already fading.
    EXPECT_NEAR(LanternMotion::dotLevel(0.0, 1), expected, 1e-12);
}

TEST(LanternMotion, LevelsStayBetweenZeroAndOne) {
    // Starting below zero covers times before 2001. The step does not divide the 1.2 s pulse
    // evenly, so successive pulses are sampled at different phases.
    for (double t = -5.0; t < 5.0; t += 0.0137) {
        for (int i = 0; i < 3; ++i) {
            const double level = LanternMotion::dotLevel(t, i);
            // The bounds have no tolerance, so rounding must not push a value even slightly
            // outside them. ASSERT stops at the first bad sample instead of reporting hundreds.
            ASSERT_GE(level, 0.0) << t;
            ASSERT_LE(level, 1.0) << t;
            ASSERT_GE(LanternMotion::dotOpacity(level), 0.22);
            ASSERT_LE(LanternMotion::dotOpacity(level), 1.0);
            ASSERT_GE(LanternMotion::dotScale(level), 0.78);
            ASSERT_LE(LanternMotion::dotScale(level), 1.0);
        }
    }
}

TEST(LanternMotion, FractionalPartIsAlwaysInTheUnitInterval) {
    struct Case {
        double x;
        double expected;
    };
    // Negative numbers count up from the whole number below: -0.25 lies 0.75 above -1, and -2.5
    // lies 0.5 above -3.
    const Case cases[] = {{0.0, 0.0},  {0.25, 0.25}, {1.0, 0.0},        {3.75, 0.75},    {-0.25, 0.75},
                          {-1.0, 0.0}, {-2.5, 0.5},  {notANumber, 0.0}, {infinity, 0.0}, {-infinity, 0.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(LanternMotion::fractionalPart(c.x), c.expected, 1e-12);
    }
    // A tiny negative remainder plus one rounds to 1.0 in floating point; it must wrap to 0.
    const double tiny = LanternMotion::fractionalPart(-1e-18);
    EXPECT_GE(tiny, 0.0);
    EXPECT_LT(tiny, 1.0);
}

TEST(LanternMotion, ADamagedClockDrawsDotsAtRestInsteadOfNothing) {
    for (const double t : {notANumber, infinity, -infinity}) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(LanternMotion::dotLevel(t, i), 0.0);
        }
        EXPECT_DOUBLE_EQ(LanternMotion::skeletonOpacity(t), 0.65);
    }
    // Values out of range go to the nearer end, but NaN has no nearer end and must give the
    // resting value.
    EXPECT_DOUBLE_EQ(LanternMotion::dotOpacity(notANumber), 0.22);
    EXPECT_DOUBLE_EQ(LanternMotion::dotScale(notANumber), 0.78);
    EXPECT_DOUBLE_EQ(LanternMotion::dotOpacity(2.0), 1.0);
    EXPECT_DOUBLE_EQ(LanternMotion::dotScale(-1.0), 0.78);
}

TEST(LanternMotion, SkeletonSwingsBetween65And100PercentEveryTwoSeconds) {
    EXPECT_NEAR(LanternMotion::skeletonOpacity(0.0), 0.65, 1e-12);
    EXPECT_NEAR(LanternMotion::skeletonOpacity(1.0), 1.0, 1e-12);
    // A quarter of the way through the two seconds the opacity is half way up: 0.65 + 0.35 / 2 =
    // 0.825.
    EXPECT_NEAR(LanternMotion::skeletonOpacity(0.5), 0.825, 1e-12);
    for (double t = 0.0; t < 6.0; t += 0.071) {
        const double opacity = LanternMotion::skeletonOpacity(t);
        ASSERT_GE(opacity, 0.65);
        ASSERT_LE(opacity, 1.0);
        ASSERT_NEAR(LanternMotion::skeletonOpacity(t + 2.0), opacity, 1e-9) << t;
    }
    LanternMotion motion;
    // Reduced motion holds the skeleton at that same middle value, whatever the time.
    EXPECT_DOUBLE_EQ(motion.skeletonOpacityAt(1.0, true), 0.825);
    EXPECT_DOUBLE_EQ(motion.skeletonOpacityAt(1.0, false), LanternMotion::skeletonOpacity(1.0));
    // Read by name through the meta-object, as QML does; a renamed property would yield 0 here.
    EXPECT_DOUBLE_EQ(motion.property("stillSkeletonOpacity").toDouble(), 0.825);
}

TEST(LanternMotion, TimeIsCountedFromTheStartOf2001) {
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_DOUBLE_EQ(LanternMotion::timeOf(reference), 0.0);
    EXPECT_DOUBLE_EQ(LanternMotion::timeOf(reference.addMSecs(1500)), 1.5);
    // 978307200 is the start of 2001 in Unix seconds, so a minute later must read 60.
    EXPECT_DOUBLE_EQ(LanternMotion::timeOf(QDateTime::fromSecsSinceEpoch(978307200 + 60, QTimeZone::utc())), 60.0);
    // An invalid date gives 0 instead of a meaningless number.
    EXPECT_DOUBLE_EQ(LanternMotion::timeOf(QDateTime()), 0.0);
}
