#include "crew/engine/Calendar.h"
#include "crew/engine/CrewCalendar.h"

#include "CrewTestCalendars.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using test::at;

TEST(CalendarTest, knowsItsZoneAndLocaleAndRefusesAnUnknownZone) {
    const Calendar calendar = test::london();
    EXPECT_EQ(calendar.zone(), QStringLiteral("Europe/London"));
    EXPECT_EQ(calendar.locale(), QStringLiteral("en_GB"));
    EXPECT_FALSE(Calendar::make(QStringLiteral("Mars/Olympus_Mons"), QStringLiteral("en_GB")));
    EXPECT_FALSE(Calendar::current().zone().isEmpty());
}

TEST(CalendarTest, readsTheFieldsOfAMomentInItsZone) {
    // 2024-02-29T12:34:56Z is 07:34:56 in New York, a Thursday in a 29-day February.
    const auto fields = test::newYork().fields(1709210096);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->year, 2024);
    EXPECT_EQ(fields->month, 2);
    EXPECT_EQ(fields->day, 29);
    EXPECT_EQ(fields->weekday, Calendar::thursday);
    EXPECT_EQ(fields->hour, 7);
    EXPECT_EQ(fields->minute, 34);
    EXPECT_EQ(fields->second, 56);
    EXPECT_EQ(fields->monthLength, 29);
    EXPECT_EQ(test::newYork().daysInMonth(at(test::newYork(), 2023, 2, 10)), 28);
}

TEST(CalendarTest, placesNoMomentOutsideWhatItCanCompute) {
    const Calendar calendar = test::newYork();
    for (const double moment :
         {1e300, -1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(calendar.fields(moment)) << moment;
        EXPECT_FALSE(calendar.startOfDay(moment)) << moment;
        EXPECT_FALSE(calendar.addingDays(moment, 1)) << moment;
        EXPECT_FALSE(calendar.isWeekend(moment)) << moment;
        EXPECT_FALSE(calendar.isSameDay(moment, moment)) << moment;
    }
}

// Times on the daylight-saving days: a skipped time moves forward to the next that exists, a repeated one takes
// the first of the two. Expected values are UTC seconds, worked out apart from ICU.
TEST(CalendarTest, setsWallClockTimesOnDaylightSavingDays) {
    struct Case {
        const char *zone;
        int month, day, hour, minute;
        double expected;
    };
    const Case cases[] = {
        {"America/New_York", 3, 10, 2, 30, 1710054000}, // 02:30 is skipped: 03:00 EDT
        {"America/New_York", 3, 10, 0, 0, 1710046800},  // midnight of that day, EST
        {"America/New_York", 11, 3, 1, 30, 1730611800}, // 01:30 twice: the first, EDT
        {"Europe/London", 3, 31, 1, 30, 1711846800},    // 01:30 is skipped: 02:00 BST
        {"Europe/London", 10, 27, 1, 30, 1729989000},   // 01:30 twice: the first, BST
        {"Europe/London", 10, 27, 0, 0, 1729983600},    // midnight of the 25-hour day, BST
    };
    for (const Case &c : cases) {
        const Calendar calendar = test::calendarIn(c.zone);
        EXPECT_EQ(calendar.date(2024, c.month, c.day, c.hour, c.minute), c.expected) << c.zone << " " << c.day;
        const double noon = at(calendar, 2024, c.month, c.day, 12);
        EXPECT_EQ(calendar.atTime(noon, c.hour, c.minute), c.expected) << c.zone << " " << c.day;
    }
}

TEST(CalendarTest, stepsWholeDaysAcrossDaylightSaving) {
    const Calendar calendar = test::london();
    const double start = 1729983600;                                 // 2024-10-27 00:00 BST, the 25-hour day
    EXPECT_EQ(calendar.startOfDay(start + 24 * 3600 + 1800), start); // 23:30 GMT is still that day
    EXPECT_EQ(calendar.addingDays(start, 1), 1730073600.0);          // the next midnight, 25 hours on
    EXPECT_EQ(calendar.addingDays(1730073600, -1), start);
    EXPECT_TRUE(calendar.isSameDay(start, start + 25 * 3600 - 1));
    EXPECT_FALSE(calendar.isSameDay(start, start + 25 * 3600));
}

TEST(CalendarTest, findsTheWeekendOfItsLocale) {
    struct Case {
        const char *locale;
        int day; // in June 2024: the 3rd is a Monday
        bool weekend;
    };
    const Case cases[] = {
        {"en_GB", 7, false}, {"en_GB", 8, true}, {"en_GB", 9, true},  {"en_GB", 10, false}, {"ar_EG", 6, false},
        {"ar_EG", 7, true},  {"ar_EG", 8, true}, {"ar_EG", 9, false}, {"en_IN", 8, false},  {"en_IN", 9, true},
    };
    for (const Case &c : cases) {
        const Calendar calendar = test::calendarIn("UTC", c.locale);
        EXPECT_EQ(calendar.isWeekend(at(calendar, 2024, 6, c.day)), c.weekend) << c.locale << " " << c.day;
    }
}

TEST(CalendarTest, startsTheWeekOnItsFirstWeekdayAndACopyCanChangeIt) {
    const Calendar american = test::calendarIn("America/New_York", "en_US");
    ASSERT_EQ(american.firstWeekday(), Calendar::sunday);
    const double sunday = at(american, 2024, 6, 9, 15);
    EXPECT_EQ(american.startOfWeek(sunday), at(american, 2024, 6, 9));
    const Calendar mondayFirst = american.withFirstWeekday(Calendar::monday);
    EXPECT_EQ(mondayFirst.startOfWeek(sunday), at(american, 2024, 6, 3));
    EXPECT_EQ(american.firstWeekday(), Calendar::sunday); // the original is untouched
    // Over a month's end and a year's end.
    EXPECT_EQ(mondayFirst.startOfWeek(at(american, 2025, 1, 1, 9)), at(american, 2024, 12, 30));
}

// The day-by-day walk of the occurrence searches agrees with ICU's own day steps, over month and year ends, a
// leap day, the daylight-saving days and the change from the Julian calendar in October 1582.
TEST(CalendarTest, walksDayByDayAsTheCalendarStepsDays) {
    struct Case {
        const char *zone;
        const char *locale;
        int year, month, day, days;
    };
    const Case cases[] = {
        {"Europe/London", "en_GB", 2023, 12, 1, 800},
        {"America/New_York", "en_US", 2024, 2, 20, 300},
        {"Africa/Cairo", "ar_EG", 2024, 6, 1, 30},
        {"UTC", "en_IN", 1582, 9, 25, 40},
    };
    for (const Case &c : cases) {
        const Calendar calendar = test::calendarIn(c.zone, c.locale);
        auto day = calendar.fields(at(calendar, c.year, c.month, c.day));
        ASSERT_TRUE(day);
        double moment = at(calendar, c.year, c.month, c.day);
        for (int step = 0; step < c.days; ++step) {
            const auto expected = calendar.fields(moment);
            ASSERT_TRUE(expected);
            EXPECT_TRUE(day->sameDay(*expected))
                << c.zone << " step " << step << ": " << day->year << "-" << day->month << "-" << day->day;
            EXPECT_EQ(day->weekday, expected->weekday) << c.zone << " step " << step;
            EXPECT_EQ(day->monthLength, expected->monthLength) << c.zone << " step " << step;
            EXPECT_EQ(calendar.isWeekend(*day), calendar.isWeekend(moment)) << c.zone << " step " << step;
            day = calendar.followingDay(*day);
            ASSERT_TRUE(day);
            moment = *calendar.startOfDay(*calendar.addingDays(moment, 1));
            EXPECT_TRUE(expected->dayBefore(*day));
            EXPECT_FALSE(day->dayBefore(*expected));
        }
    }
}

TEST(CalendarTest, copiesAreIndependent) {
    Calendar one = test::newYork();
    Calendar other = test::london();
    other = one;
    EXPECT_EQ(other.zone(), QStringLiteral("America/New_York"));
    one = test::london();
    EXPECT_EQ(other.zone(), QStringLiteral("America/New_York"));
    EXPECT_EQ(one.zone(), QStringLiteral("Europe/London"));
}

TEST(CalendarTest, dateTextUsesThePatternInEnglishInTheCalendarsZone) {
    struct Case {
        const char *zone;
        const char *pattern;
        const char *expected;
    };
    // 2024-03-05T19:07:00Z: 14:07 on Tuesday 5 March in New York, 19:07 in London, 04:07 on Wednesday in Tokyo.
    const Case cases[] = {
        {"America/New_York", "HH:mm", "14:07"}, {"Europe/London", "HH:mm", "19:07"},
        {"Asia/Tokyo", "HH:mm", "04:07"},       {"America/New_York", "d MMMM", "5 March"},
        {"Asia/Tokyo", "d MMMM", "6 March"},    {"America/New_York", "EEEE", "Tuesday"},
        {"Asia/Tokyo", "EEEE", "Wednesday"},
    };
    for (const Case &c : cases) {
        // The calendar's own locale does not change the words.
        const Calendar calendar = test::calendarIn(c.zone, "de_DE");
        EXPECT_EQ(CrewCalendar::dateText(1709665620, QString::fromUtf8(c.pattern), calendar),
                  QString::fromUtf8(c.expected))
            << c.zone << " " << c.pattern;
    }
    EXPECT_EQ(CrewCalendar::dateText(at(test::london(), 2024, 1, 9, 8, 5), QStringLiteral("HH:mm"), test::london()),
              QStringLiteral("08:05"));
}

} // namespace
} // namespace tarnwick
