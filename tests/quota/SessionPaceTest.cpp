// The pace projection and its texts.
#include "quota/SessionPace.h"
#include "quota/PaceNotifier.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

using tarnwick::PaceNotifier;
using tarnwick::SessionPace;
using Limit = SessionPace::Limit;
using Warning = SessionPace::Warning;

namespace tarnwick {
// GoogleTest finds this through argument-dependent lookup, so it has to stand in the namespace of
// the type it prints. It also serves the optional around a warning; without it a failed comparison
// would show raw bytes instead of the two minute counts.
void PrintTo(const SessionPace::Warning &warning, std::ostream *out) {
    *out << "{" << warning.minutesToCap << ", " << warning.minutesCappedBeforeReset << "}";
}
} // namespace tarnwick

namespace {

// A fixed instant in UTC keeps the date form independent of the machine's clock and time zone.
const QDateTime now = QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);

struct ProjectionCase {
    const char *name;
    Limit limit;
    double percent;
    // Seconds until the reset; zero and negative values stand for a reset that is due or past.
    double remaining;
    std::optional<Warning> expected;
};

void PrintTo(const ProjectionCase &c, std::ostream *out) {
    *out << c.name;
}

class Projection : public ::testing::TestWithParam<ProjectionCase> {};

// Each row goes through both overloads, first with the seconds left and then with a reset date
// built from them, so the two can't drift apart.
TEST_P(Projection, FollowsThePaceSoFar) {
    const ProjectionCase &c = GetParam();
    EXPECT_EQ(SessionPace::warning(c.limit, c.percent, c.remaining), c.expected);
    const QDateTime resetsAt = now.addMSecs(static_cast<qint64>(std::llround(c.remaining * 1000)));
    EXPECT_EQ(SessionPace::warning(c.limit, c.percent, resetsAt, now), c.expected) << "the date form agrees";
}

// Ordered comparisons with NaN are false, so a plain range check on the percentage could let it
// through; that is why it has a row of its own.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The rate is the percentage over the time elapsed, which is the window less the remaining time.
// First row: 18,000 - 14,400 = 3,600 s for 50 %, so the other half takes 3,600 s (60 min) and the
// cap comes 10,800 s (180 min) before the reset. Third row: 10 % in 900 s leaves 8,100 s (135
// min), 9,000 s (150 min) early. Weekly: 60 % in 172,800 s leaves 115,200 s (1,920 min), 316,800 s
// (5,280 min) early. The last row would need another 129,600 s with 3,600 s left.
INSTANTIATE_TEST_SUITE_P(
    SessionPace, Projection,
    ::testing::Values(ProjectionCase{"half used four hours before the reset", Limit::session, 50, 14400,
                                     Warning{60, 180}},
                      ProjectionCase{"ten percent after 600 s is too early", Limit::session, 10, 17400, std::nullopt},
                      ProjectionCase{"exactly 900 s elapsed projects", Limit::session, 10, 17100, Warning{135, 150}},
                      ProjectionCase{"weekly, 60 percent after two days", Limit::week, 60, 432000, Warning{1920, 5280}},
                      ProjectionCase{"weekly, under a day elapsed", Limit::week, 60, 604800 - 86399, std::nullopt},
                      ProjectionCase{"zero percent", Limit::session, 0, 14400, std::nullopt},
                      ProjectionCase{"a hundred percent", Limit::session, 100, 14400, std::nullopt},
                      ProjectionCase{"above a hundred", Limit::session, 120, 14400, std::nullopt},
                      ProjectionCase{"a negative percentage", Limit::session, -5, 14400, std::nullopt},
                      ProjectionCase{"not a number", Limit::session, nan, 14400, std::nullopt},
                      ProjectionCase{"the reset is now", Limit::session, 50, 0, std::nullopt},
                      ProjectionCase{"the reset is past", Limit::session, 50, -60, std::nullopt},
                      ProjectionCase{"a reset further than a window away", Limit::session, 50, 20000, std::nullopt},
                      ProjectionCase{"the window fills after its reset", Limit::session, 10, 3600, std::nullopt}));

TEST(SessionPace, MarginBoundaryIsFiveMinutes) {
    // 50 % used after e seconds fills in another e seconds, so with 18,000 - e left the margin is
    // 18,000 - 2e: 300 s at e = 8,850, 299 s at e = 8,850.5 (both exact in doubles).
    const std::optional<Warning> at300 = SessionPace::warning(Limit::session, 50, 18000 - 8850);
    ASSERT_TRUE(at300);
    EXPECT_EQ(at300->minutesCappedBeforeReset, 5);
    EXPECT_EQ(at300->minutesToCap, 148); // 8850 s = 147.5 min, halves away from zero
    EXPECT_FALSE(SessionPace::warning(Limit::session, 50, 18000 - 8850.5));
}

TEST(SessionPace, AShortProjectionIsAtLeastOneMinute) {
    // 99.9 % after 18,000 - r seconds: time to cap is about 18 s with r = 1,000.
    const double remaining = 1000;
    const double elapsed = 18000 - remaining;
    // Solved from elapsed * (100 - percent) / percent = 20: with 17,000 s elapsed that is 17,000 /
    // 17,020, about 99.88 %.
    const double percent = 100.0 * elapsed / (elapsed + 20); // fills in 20 s
    const std::optional<Warning> warning = SessionPace::warning(Limit::session, percent, remaining);
    ASSERT_TRUE(warning);
    // 20 s would round to 0 minutes, so the result is raised to 1.
    EXPECT_EQ(warning->minutesToCap, 1);
    EXPECT_EQ(warning->minutesCappedBeforeReset, 16); // 980 s
}

TEST(SessionPace, InvalidDatesGiveNoWarning) {
    EXPECT_FALSE(SessionPace::warning(Limit::session, 50, QDateTime(), now));
    EXPECT_FALSE(SessionPace::warning(Limit::session, 50, now.addSecs(14400), QDateTime()));
}

// Windows and least elapsed times are in seconds: five hours and 15 minutes, seven days and one
// day. The keys are spelled out so that a change to either string shows up here.
TEST(SessionPace, LimitsCarryTheirWindowsAndKeys) {
    EXPECT_EQ(SessionPace::rawValue(Limit::session), QStringLiteral("session"));
    EXPECT_EQ(SessionPace::rawValue(Limit::week), QStringLiteral("week"));
    EXPECT_EQ(SessionPace::windowLength(Limit::session), 18000);
    EXPECT_EQ(SessionPace::windowLength(Limit::week), 604800);
    EXPECT_EQ(SessionPace::leastElapsed(Limit::session), 900);
    EXPECT_EQ(SessionPace::leastElapsed(Limit::week), 86400);
    EXPECT_EQ(SessionPace::preferenceKey(Limit::session), QStringLiteral("paceNotificationLastWindow"));
    EXPECT_EQ(SessionPace::preferenceKey(Limit::week), QStringLiteral("paceNotificationLastWindow.week"));
}

TEST(PaceAlert, TextsAndIdentifierOfASessionWarning) {
    const Warning warning{60, 180};
    // 60 minutes read as 1h and 180 as 3h: a part that is zero is left out.
    EXPECT_EQ(PaceNotifier::alertTitle(Limit::session, warning), QStringLiteral("Session cap in about 1h"));
    EXPECT_EQ(PaceNotifier::alertBody(Limit::session, warning),
              QStringLiteral("At this pace you'll be locked out 3h before the session resets."));
    const QDateTime resetsAt = QDateTime::fromMSecsSinceEpoch(1741608000999, Qt::UTC);
    EXPECT_EQ(PaceNotifier::alertIdentifier(Limit::session, resetsAt), QStringLiteral("pace-session-1741608000"))
        << "the fraction is dropped";
}

TEST(PaceAlert, TextsAndIdentifierOfAWeeklyWarning) {
    // 1,920 minutes are 32 hours, thus 1d 8h; 5,280 are 88 hours, thus 3d 16h.
    const Warning warning{1920, 5280};
    EXPECT_EQ(PaceNotifier::alertTitle(Limit::week, warning), QStringLiteral("Weekly cap in about 1d 8h"));
    EXPECT_EQ(PaceNotifier::alertBody(Limit::week, warning),
              QStringLiteral("At this pace you'll be locked out 3d 16h before your weekly limit resets."));
    EXPECT_EQ(PaceNotifier::alertIdentifier(Limit::week, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)),
              QStringLiteral("pace-week-1700000000"));
    // -1,500 ms becomes -1 s, where rounding down would give -2. The double dash is the separator
    // followed by the sign.
    EXPECT_EQ(PaceNotifier::alertIdentifier(Limit::week, QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC)),
              QStringLiteral("pace-week--1"))
        << "toward zero before 1970 too";
}

} // namespace
