/*
 * Pins the exact wording of the short texts for spans, clock times, ages, counts and lists of
 * names. Most expectations sit in one table that pairs a call with its text, chosen around the
 * points where rounding or the unit changes. Clock times are checked with calendars of fixed
 * zones, so they do not depend on the machine, and a separate test covers the form that takes no
 * calendar.
 */
#include "awake/AwakeText.h"

#include <gtest/gtest.h>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <limits>
#include <memory>

using tarnwick::AwakeText;

namespace {

// The trailing Z in the text makes the result UTC. A mistyped text gives an invalid date without
// an error, and ago() would show that as 0 s ago.
QDateTime utc(const char *text) {
    return QDateTime::fromString(QLatin1String(text), Qt::ISODateWithMs);
}

std::unique_ptr<icu::Calendar> calendarIn(const char *zone) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone. ICU answers an unknown zone id with a GMT-like
    // zone, so the status check does not catch a misspelt name.
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), icu::Locale("en_US"), status);
    // An ASSERT macro cannot be used here, since it returns without a value and this function has
    // to return a calendar.
    EXPECT_TRUE(U_SUCCESS(status));
    return calendar;
}

} // namespace

TEST(AwakeText, EveryFunctionInOneTable) {
    // Durations round up to whole minutes, at least one: 61 s gives 2 min, and 3541 s gives 60
    // minutes, shown as 1 h. Infinity is capped at the largest 64-bit minute count,
    // 9223372036854775807, which is 153722867280912930 h 7 min.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        QString actual;
        const char *expected;
    };
    // Ages below a minute drop the fraction, so 59.9 s reads 59 s. Above that they go to the
    // nearest minute with the half going down: 90 s gives 1 min, 91 s gives 2. Future and invalid
    // dates read as 0 s.
    const QDateTime now = utc("2025-06-01T12:00:00.000Z");
    // Berlin is two hours ahead of UTC in June and one in January, so both offsets are covered.
    // Seconds are cut off, not rounded: 21:59:59.999 UTC stays 23:59.
    const auto berlin = calendarIn("Europe/Berlin");
    const auto tokyo = calendarIn("Asia/Tokyo");
    const auto utcCalendar = calendarIn("UTC");
    const Case cases[] = {
        {AwakeText::duration(0), "1 min"},
        {AwakeText::duration(1), "1 min"},
        {AwakeText::duration(60), "1 min"},
        {AwakeText::duration(61), "2 min"},
        {AwakeText::duration(3540), "59 min"},
        {AwakeText::duration(3541), "1 h"},
        {AwakeText::duration(3600), "1 h"},
        {AwakeText::duration(3601), "1 h 1 min"},
        {AwakeText::duration(5400), "1 h 30 min"},
        {AwakeText::duration(7200), "2 h"},
        {AwakeText::duration(-500), "1 min"},
        {AwakeText::duration(nan), "1 min"},
        {AwakeText::duration(-inf), "1 min"},
        {AwakeText::duration(inf), "153722867280912930 h 7 min"},
        {AwakeText::duration(1e300), "153722867280912930 h 7 min"},
        {AwakeText::minutes(10), "10 minutes"},
        {AwakeText::minutes(30), "30 minutes"},
        {AwakeText::minutes(59), "59 minutes"},
        {AwakeText::minutes(60), "1 hour"},
        {AwakeText::minutes(120), "2 hours"},
        {AwakeText::minutes(480), "8 hours"},
        {AwakeText::clockTime(utc("2025-06-01T07:05:00.000Z"), *berlin), "09:05"},
        {AwakeText::clockTime(utc("2025-06-01T00:00:00.000Z"), *utcCalendar), "00:00"},
        {AwakeText::clockTime(utc("2025-06-01T21:59:59.999Z"), *berlin), "23:59"},
        {AwakeText::clockTime(utc("2025-06-01T14:59:00.000Z"), *tokyo), "23:59"},
        {AwakeText::clockTime(utc("2025-01-15T13:30:00.000Z"), *berlin), "14:30"}, // winter time
        {AwakeText::ago(now, now), "0 s ago"},
        {AwakeText::ago(now.addSecs(30), now), "0 s ago"},
        {AwakeText::ago(now.addMSecs(-59'900), now), "59 s ago"},
        {AwakeText::ago(now.addSecs(-60), now), "1 min ago"},
        {AwakeText::ago(now.addSecs(-90), now), "1 min ago"},
        {AwakeText::ago(now.addSecs(-91), now), "2 min ago"},
        {AwakeText::ago(now.addSecs(-3600), now), "1 h ago"},
        {AwakeText::ago(now.addSecs(-3631), now), "1 h 1 min ago"},
        {AwakeText::ago(QDateTime(), now), "0 s ago"},
        {AwakeText::count(0, "agent", "agents"), "0 agents"},
        {AwakeText::count(1, "agent", "agents"), "1 agent"},
        {AwakeText::count(2, "agent", "agents"), "2 agents"},
        {AwakeText::count(-1, "day", "days"), "-1 days"},
        {AwakeText::count(1, "PR merged", "PRs merged"), "1 PR merged"},
        {AwakeText::names({}), ""},
        {AwakeText::names({"Codex"}), "Codex"},
        {AwakeText::names({"Claude", "Codex"}), "Claude and Codex"},
        {AwakeText::names({"Claude", "Codex", "Claude Code"}), "Claude and 2 others"},
        {AwakeText::names({"Claude", "b", "c", "d", "e"}), "Claude and 4 others"},
    };
    int row = 0;
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected)) << "row " << row++;
}

TEST(AwakeText, ClockTimeInTheUsersCalendarUsesTheDefaultZone) {
    UErrorCode status = U_ZERO_ERROR;
    // Created with the default zone and locale, and owned by the caller.
    const std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    // Must stop the test on failure, because the calendar is dereferenced below.
    ASSERT_TRUE(U_SUCCESS(status));
    const QDateTime date = utc("2025-06-01T08:17:00.000Z");
    // Compares the two forms with each other, since the text itself depends on the zone of the
    // machine.
    EXPECT_EQ(AwakeText::clockTime(date), AwakeText::clockTime(date, *calendar));
}
