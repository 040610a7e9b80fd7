/*
 * Checks the conversion between reference seconds, counted from the start of 2001 in UTC, and
 * QDateTime, then the two clocks behind the Clock interface. ManualClock is stepped by hand, so
 * its wall time and boot time can be compared exactly. SystemClock reads the running machine, so
 * its checks allow a tolerance or only compare the order of readings.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>
#include <ctime>
#include <limits>

using tarnwick::platform::Clock;
using tarnwick::platform::ManualClock;
using tarnwick::platform::SystemClock;
using namespace std::chrono_literals;

namespace {

QDateTime utc(const char *iso) {
    // The trailing Z in the text makes the result UTC, which the timeSpec checks below depend on.
    // Text that does not parse gives an invalid QDateTime.
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

} // namespace

TEST(Clock, TheReferenceDateIsTheStartOf2001) {
    EXPECT_EQ(Clock::referenceDateUnixSeconds, 978307200);
    EXPECT_EQ(Clock::referenceDate(), utc("2001-01-01T00:00:00Z"));
    EXPECT_EQ(Clock::referenceDate().toSecsSinceEpoch(), 978307200);
    EXPECT_EQ(Clock::referenceDate().timeSpec(), Qt::UTC);
}

TEST(Clock, ReferenceSecondsConvertBothWays) {
    struct Case {
        double seconds;
        const char *date;
    };
    // Adding 978307200 to a row gives its Unix time: 725760000 + 978307200 = 1704067200, the start
    // of 2024. Negative rows lie before 2001, and -978307200 lands on the Unix epoch.
    const Case cases[] = {
        {0.0, "2001-01-01T00:00:00.000Z"},           {1.5, "2001-01-01T00:00:01.500Z"},
        {-978307200.0, "1970-01-01T00:00:00.000Z"},  {-0.25, "2000-12-31T23:59:59.750Z"},
        {86400.0, "2001-01-02T00:00:00.000Z"},       {725760000.0, "2024-01-01T00:00:00.000Z"},
        {725760000.123, "2024-01-01T00:00:00.123Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date);
        const QDateTime date = Clock::fromReferenceSeconds(c.seconds);
        EXPECT_EQ(date, utc(c.date));
        EXPECT_EQ(date.timeSpec(), Qt::UTC);
        const std::optional<double> back = Clock::referenceSeconds(utc(c.date));
        ASSERT_TRUE(back.has_value());
        // QDateTime keeps whole milliseconds and 725760000.123 has no exact double, so the way
        // back is compared within half a millisecond.
        EXPECT_NEAR(*back, c.seconds, 0.0005);
    }
    // A date in another zone is the same moment.
    EXPECT_EQ(Clock::referenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(2, 0), QTimeZone(7200))).value_or(-1), 0.0);
}

TEST(Clock, FractionsRoundToTheNearestMillisecond) {
    EXPECT_EQ(Clock::fromReferenceSeconds(0.0004).toMSecsSinceEpoch(), 978307200000);
    EXPECT_EQ(Clock::fromReferenceSeconds(0.0006).toMSecsSinceEpoch(), 978307200001);
}

TEST(Clock, DamagedNumbersAndInvalidDatesDoNotConvert) {
    EXPECT_FALSE(Clock::fromReferenceSeconds(std::numeric_limits<double>::quiet_NaN()).isValid());
    EXPECT_FALSE(Clock::fromReferenceSeconds(std::numeric_limits<double>::infinity()).isValid());
    EXPECT_FALSE(Clock::fromReferenceSeconds(-std::numeric_limits<double>::infinity()).isValid());
    // This value is finite, but its milliseconds do not fit in 64 bits, so rejecting NaN and
    // infinity alone is not enough.
    EXPECT_FALSE(Clock::fromReferenceSeconds(1e300).isValid());
    EXPECT_FALSE(Clock::referenceSeconds(QDateTime()).has_value());
}

TEST(ManualClock, AdvancesBothClocksOnlyWhenTold) {
    ManualClock clock(utc("2025-03-30T00:59:59Z"), 10s);
    EXPECT_EQ(clock.now(), utc("2025-03-30T00:59:59Z"));
    EXPECT_EQ(clock.now().timeSpec(), Qt::UTC);
    EXPECT_EQ(clock.bootTime(), 10s);
    EXPECT_EQ(clock.now(), clock.now()) << "time stands still";

    clock.advance(90min);
    EXPECT_EQ(clock.now(), utc("2025-03-30T02:29:59Z"));
    EXPECT_EQ(clock.bootTime(), 10s + 90min);

    // Small steps add up on both clocks alike.
    for (int i = 0; i < 4; ++i) {
        // Each step is below QDateTime's millisecond resolution. Four of them make 1 ms, which
        // would be lost if every step were cut to whole milliseconds.
        clock.advance(250us);
    }
    EXPECT_EQ(clock.now(), utc("2025-03-30T02:29:59.001Z"));
    EXPECT_EQ(clock.bootTime(), 10s + 90min + 1ms);
}

TEST(ManualClock, SettingTheWallClockLeavesTheBootClock) {
    ManualClock clock;
    EXPECT_EQ(clock.now(), utc("2024-01-01T00:00:00Z"));
    const Clock::Duration boot = clock.bootTime();
    clock.setNow(utc("2020-06-01T12:00:00Z"));
    EXPECT_EQ(clock.now(), utc("2020-06-01T12:00:00Z"));
    EXPECT_EQ(clock.bootTime(), boot) << "a wall-clock jump does not move the boot clock";
    clock.setNow(QDateTime());
    EXPECT_EQ(clock.now(), utc("2020-06-01T12:00:00Z")) << "an invalid date is ignored";
    clock.setBootTime(5h);
    EXPECT_EQ(clock.bootTime(), 5h);

    const Clock &asInterface = clock;
    EXPECT_EQ(asInterface.now(), utc("2020-06-01T12:00:00Z"));
}

TEST(SystemClock, ReadsTheSystemsClocks) {
    Clock &clock = Clock::system();
    EXPECT_EQ(&clock, &Clock::system());
    EXPECT_NE(dynamic_cast<SystemClock *>(&clock), nullptr);

    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QDateTime now = clock.now();
    EXPECT_EQ(now.timeSpec(), Qt::UTC);
    EXPECT_LE(std::llabs(now.msecsTo(before)), 60000);

    // Read before bootTime(), so that the later boot reading cannot be smaller merely because of
    // the order of the calls.
    timespec monotonic = {};
    ::clock_gettime(CLOCK_MONOTONIC, &monotonic);
    const Clock::Duration first = clock.bootTime();
    const Clock::Duration second = clock.bootTime();
    EXPECT_LE(first, second);
    EXPECT_GE(first, std::chrono::seconds(monotonic.tv_sec)) << "the boot clock counts at least the awake time";
}
