/*
 * Checks the English texts for planned runs and findings: dayAndTime, compactTime, nextRunWhen and
 * foundText, along with the dayDifference count. Moments are plain doubles that mean a day or an
 * hour only through a Calendar, so the tests state wall-clock times and convert them with the same
 * calendar they then pass to the function. The schedule tables go through expectSchedule, which
 * checks three texts for one pair of moments. Other tests change the process-wide time zone or
 * locale and put it back, to show that the calendar alone decides the day and that the words stay
 * English.
 */
#include "crew/team/TeamDateTexts.h"

#include "../engine/CrewTestCalendars.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <initializer_list>
#include <limits>
#include <memory>
#include <tuple>

using tarnwick::Calendar;
using tarnwick::compactTime;
using tarnwick::dayAndTime;
using tarnwick::dayDifference;
using tarnwick::foundText;
using tarnwick::nextRunWhen;
using tarnwick::test::at;
using tarnwick::test::calendarIn;
using tarnwick::test::ScopedEnvironment;

namespace {

// A wall-clock time of 2025 (or of `year`) in the calendar's zone.
struct Wall {
    int month;
    int day;
    int hour;
    int minute;
    // Last, so that a row of this year can leave it out: {3, 3, 10, 0} is 3 March 2025, 10:00.
    int year = 2025;
};

// The same Wall gives a different instant in each zone, so convert with the calendar that the text
// function will receive.
double wall(const Calendar &calendar, Wall time) {
    return at(calendar, time.year, time.month, time.day, time.hour, time.minute);
}

// One present moment and one planned moment, both read in `zone`, with the text each of the three
// functions must give.
struct ScheduleCase {
    const char *zone;
    Wall now;
    Wall date;
    const char *dayAndTime;
    const char *compactTime;
    const char *nextRunWhen;
};

// Compares with EXPECT, so one wrong text does not hide the other two, and the caller's loop goes
// on to its next row.
void expectSchedule(const ScheduleCase &c) {
    const Calendar calendar = calendarIn(c.zone, "en_GB");
    const double now = wall(calendar, c.now);
    const double date = wall(calendar, c.date);
    // The rows share these three checks, so the trace is what names the failing zone and moments.
    // It lasts until the function returns.
    SCOPED_TRACE(::testing::Message() << c.zone << ": " << c.date.year << "-" << c.date.month << "-" << c.date.day
                                      << " " << c.date.hour << ":" << c.date.minute << " at " << c.now.year << "-"
                                      << c.now.month << "-" << c.now.day << " " << c.now.hour << ":" << c.now.minute);
    EXPECT_EQ(dayAndTime(date, now, calendar).toStdString(), c.dayAndTime);
    EXPECT_EQ(compactTime(date, now, calendar).toStdString(), c.compactTime);
    EXPECT_EQ(nextRunWhen(date, now, calendar).toStdString(), c.nextRunWhen);
}

// Only a wall-clock reading; it becomes an instant once wall() places it in a calendar.
constexpr Wall monday{3, 3, 10, 0}; // Monday 3 March 2025, 10:00

} // namespace

// Monday 3 March 2025 at 10:00 in the calendar's zone, in zones on both sides of UTC.
TEST(TeamDateTexts, SchedulesReadByCalendarDays) {
    // Chatham's offset from UTC is not a whole number of hours, so day borders worked out in whole
    // hours would be wrong there.
    for (const char *zone : {"Europe/London", "Asia/Tokyo", "America/Los_Angeles", "Pacific/Chatham"}) {
        // The three texts part ways by day count. For today, compactTime gives the bare time and
        // nextRunWhen puts "at" before it; both do the same for past days, where dayAndTime names
        // the date. One to six days ahead compactTime adds the weekday, as nextRunWhen does from
        // the second day. From seven days on both show just the date, since the weekday would
        // repeat today's.
        const ScheduleCase cases[] = {
            {zone, monday, {3, 2, 18, 45}, "Sun 2 Mar, 18:45", "18:45", "at 18:45"},
            {zone, monday, {3, 3, 14, 30}, "today, 14:30", "14:30", "at 14:30"},
            {zone, monday, {3, 4, 9, 5}, "tomorrow, 09:05", "Tue 09:05", "tomorrow"},
            {zone, monday, {3, 5, 9, 5}, "Wed 5 Mar, 09:05", "Wed 09:05", "Wed 09:05"},
            {zone, monday, {3, 9, 23, 0}, "Sun 9 Mar, 23:00", "Sun 23:00", "Sun 23:00"},
            {zone, monday, {3, 10, 8, 0}, "Mon 10 Mar, 08:00", "10 Mar", "10 Mar"},
            // Earlier today and already past: still today.
            {zone, monday, {3, 3, 8, 0}, "today, 08:00", "08:00", "at 08:00"},
            {zone, monday, {3, 3, 0, 0}, "today, 00:00", "00:00", "at 00:00"},
            // The last minute of today and the first of tomorrow are a day apart.
            {zone, monday, {3, 3, 23, 59}, "today, 23:59", "23:59", "at 23:59"},
            {zone, monday, {3, 4, 0, 1}, "tomorrow, 00:01", "Tue 00:01", "tomorrow"},
            // Exactly seven days ahead loses its time; six days keeps it.
            {zone, monday, {3, 10, 10, 0}, "Mon 10 Mar, 10:00", "10 Mar", "10 Mar"},
            {zone, monday, {3, 9, 10, 0}, "Sun 9 Mar, 10:00", "Sun 10:00", "Sun 10:00"},
            {zone, monday, {3, 10, 0, 0}, "Mon 10 Mar, 00:00", "10 Mar", "10 Mar"},
            {zone, monday, {3, 9, 23, 59}, "Sun 9 Mar, 23:59", "Sun 23:59", "Sun 23:59"},
            // The past never reads as yesterday.
            {zone, monday, {3, 2, 9, 0}, "Sun 2 Mar, 09:00", "09:00", "at 09:00"},
            {zone, monday, {3, 2, 23, 59}, "Sun 2 Mar, 23:59", "23:59", "at 23:59"},
            {zone, monday, {2, 28, 9, 0}, "Fri 28 Feb, 09:00", "09:00", "at 09:00"},
            {zone, monday, {12, 25, 12, 0, 2024}, "Wed 25 Dec, 12:00", "12:00", "at 12:00"},
            // Far ahead, and across the month and the year.
            {zone, monday, {6, 1, 7, 30}, "Sun 1 Jun, 07:30", "1 Jun", "1 Jun"},
            {zone, {2, 28, 22, 0}, {3, 1, 6, 0}, "tomorrow, 06:00", "Sat 06:00", "tomorrow"},
            {zone, {12, 31, 10, 0, 2024}, {1, 1, 9, 0}, "tomorrow, 09:00", "Wed 09:00", "tomorrow"},
            {zone, {12, 31, 10, 0, 2024}, {1, 7, 9, 0}, "Tue 7 Jan, 09:00", "7 Jan", "7 Jan"},
        };
        for (const ScheduleCase &c : cases) {
            expectSchedule(c);
        }
    }
}

// Summer time begins on 30 March and ends on 26 October 2025 in Berlin: a 23-hour and a 25-hour Sunday.
TEST(TeamDateTexts, ADayOfTwentyThreeOrTwentyFiveHoursIsOneDay) {
    const char *berlin = "Europe/Berlin";
    // Dividing elapsed hours by 24 fails here in both directions: 22 h 40 min would give 0 days
    // and 48 h 40 min would give 2, yet each pair is one calendar day apart.
    const ScheduleCase cases[] = {
        // 22 h 40 min, one calendar day.
        {berlin, {3, 30, 0, 30}, {3, 31, 0, 10}, "tomorrow, 00:10", "Mon 00:10", "tomorrow"},
        {berlin, {3, 30, 10, 0}, {3, 31, 9, 30}, "tomorrow, 09:30", "Mon 09:30", "tomorrow"},
        // 37 h 30 min, two calendar days.
        {berlin, {3, 29, 10, 0}, {3, 31, 0, 30}, "Mon 31 Mar, 00:30", "Mon 00:30", "Mon 00:30"},
        // Six and seven days on from the day before the change.
        {berlin, {3, 29, 10, 0}, {4, 4, 9, 0}, "Fri 4 Apr, 09:00", "Fri 09:00", "Fri 09:00"},
        {berlin, {3, 29, 10, 0}, {4, 5, 0, 30}, "Sat 5 Apr, 00:30", "5 Apr", "5 Apr"},
        // 48 h 40 min, one calendar day.
        {berlin, {10, 26, 0, 10}, {10, 27, 23, 50}, "tomorrow, 23:50", "Mon 23:50", "tomorrow"},
        {berlin, {10, 25, 10, 0}, {10, 26, 23, 30}, "tomorrow, 23:30", "Sun 23:30", "tomorrow"},
        // 39 h 30 min, two calendar days.
        {berlin, {10, 25, 10, 0}, {10, 27, 0, 30}, "Mon 27 Oct, 00:30", "Mon 00:30", "Mon 00:30"},
        {berlin, {10, 26, 23, 0}, {10, 26, 0, 30}, "today, 00:30", "00:30", "at 00:30"},
    };
    for (const ScheduleCase &c : cases) {
        expectSchedule(c);
    }
}

// Santiago moves its clocks from 00:00 to 01:00 on Sunday 8 September 2024: that day begins at 01:00, and the
// next still begins at 00:00. Counting whole days from a 01:00 start to a 00:00 one must not come out short.
TEST(TeamDateTexts, ADayThatBeginsAtOneStillEndsAtMidnight) {
    const Calendar santiago = calendarIn("America/Santiago", "en_GB");
    // The start of the day comes from the calendar because it can't be assumed to be 00:00; the
    // result may be empty, hence the check before it is read.
    const auto start = santiago.startOfDay(at(santiago, 2024, 9, 8, 10, 0));
    ASSERT_TRUE(start);
    // The rest of the test means something only if the day really begins at 01:00, so other zone
    // data stops it here rather than letting it pass for nothing.
    ASSERT_EQ(santiago.hour(*start), 1) << "the zone data has another change that day";

    // The second row crosses the skipped hour: from 23:00 to 01:30 just an hour and a half passes,
    // and it is still tomorrow.
    const ScheduleCase cases[] = {
        {"America/Santiago", {9, 8, 10, 0, 2024}, {9, 9, 0, 30, 2024}, "tomorrow, 00:30", "Mon 00:30", "tomorrow"},
        {"America/Santiago", {9, 7, 23, 0, 2024}, {9, 8, 1, 30, 2024}, "tomorrow, 01:30", "Sun 01:30", "tomorrow"},
    };
    for (const ScheduleCase &c : cases) {
        expectSchedule(c);
    }
    // From 01:00 to the next 00:00 is 23 hours, which must count as 1, and as -1 with the
    // arguments exchanged.
    EXPECT_EQ(dayDifference(at(santiago, 2024, 9, 9), *start, santiago), 1);
    EXPECT_EQ(dayDifference(*start, at(santiago, 2024, 9, 9), santiago), -1);
    EXPECT_EQ(foundText(QStringLiteral("2024-09-08"), at(santiago, 2024, 9, 8, 10, 0), santiago),
              QStringLiteral("Found today"));
    // Midnight already belongs to the new day, so the finding turns from today to yesterday at
    // 00:00 exactly.
    EXPECT_EQ(foundText(QStringLiteral("2024-09-08"), at(santiago, 2024, 9, 9, 0, 0), santiago),
              QStringLiteral("Found yesterday"));
}

// One instant, 15:30 UTC on Monday 3 March 2025, seen from two calendars at 10:00 UTC.
// The machine's own zone, far from both, plays no part.
TEST(TeamDateTexts, TheCalendarsZoneDecidesTheDayAndTheTime) {
    const ScopedEnvironment tz("TZ", QByteArray("Pacific/Kiritimati"));
    // createDefault hands over a copy that the caller owns, so the unique_ptr must keep it until
    // the zone has been put back.
    const std::unique_ptr<icu::TimeZone> savedZone(icu::TimeZone::createDefault());
    // ICU keeps its own default zone besides the TZ variable, so both are moved. adoptDefault
    // takes ownership of the new zone, which must not be deleted here.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString(u"Pacific/Kiritimati")));
    // Puts ICU's default back even if the test ends early. It is declared after savedZone, so it
    // is destroyed first, while its reference is still valid; setDefault makes its own copy.
    struct RestoreZone {
        const icu::TimeZone &zone;
        ~RestoreZone() { icu::TimeZone::setDefault(zone); }
    } restore{*savedZone};

    const Calendar utc = calendarIn("UTC", "en_GB");
    // These two instants are made once in UTC and go unchanged to each calendar below, so
    // differences in the texts come from the calendar's zone.
    const double now = at(utc, 2025, 3, 3, 10, 0);
    const double date = at(utc, 2025, 3, 3, 15, 30);

    const Calendar london = calendarIn("Europe/London", "en_GB");
    EXPECT_EQ(dayAndTime(date, now, london), QStringLiteral("today, 15:30"));
    EXPECT_EQ(compactTime(date, now, london), QStringLiteral("15:30"));
    EXPECT_EQ(nextRunWhen(date, now, london), QStringLiteral("at 15:30"));

    // In Tokyo now is Monday 19:00 and the date Tuesday 00:30, which makes it tomorrow although
    // just five and a half hours lie between them.
    const Calendar tokyo = calendarIn("Asia/Tokyo", "en_GB");
    EXPECT_EQ(dayAndTime(date, now, tokyo), QStringLiteral("tomorrow, 00:30"));
    EXPECT_EQ(compactTime(date, now, tokyo), QStringLiteral("Tue 00:30"));
    EXPECT_EQ(nextRunWhen(date, now, tokyo), QStringLiteral("tomorrow"));

    const Calendar losAngeles = calendarIn("America/Los_Angeles", "en_GB");
    EXPECT_EQ(dayAndTime(date, now, losAngeles), QStringLiteral("today, 07:30"));
    EXPECT_EQ(nextRunWhen(date, now, losAngeles), QStringLiteral("at 07:30"));
    // 07:00 UTC on 3 March is still Sunday 23:00 in Los Angeles, so the finding's day is today
    // there and yesterday in London.
    EXPECT_EQ(foundText(QStringLiteral("2025-03-02"), at(utc, 2025, 3, 3, 7, 0), losAngeles),
              QStringLiteral("Found today"));
    EXPECT_EQ(foundText(QStringLiteral("2025-03-02"), at(utc, 2025, 3, 3, 7, 0), london),
              QStringLiteral("Found yesterday"));
}

// The texts are English whatever the calendar's locale or the user's language.
TEST(TeamDateTexts, TheWordsStayEnglish) {
    // Keeps the default locale for the last line of the test; the default is shared by the
    // process, and later tests would otherwise run in German.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Two sources of language are varied together: the calendar's own locale here, and Qt's
    // default, set to German above.
    for (const char *locale : {"de_DE", "fr_FR", "ja_JP", "en_US"}) {
        const Calendar calendar = calendarIn("Europe/Berlin", locale);
        const double now = wall(calendar, monday);
        SCOPED_TRACE(locale);
        EXPECT_EQ(dayAndTime(wall(calendar, {3, 5, 9, 5}), now, calendar), QStringLiteral("Wed 5 Mar, 09:05"));
        EXPECT_EQ(dayAndTime(wall(calendar, {3, 4, 21, 5}), now, calendar), QStringLiteral("tomorrow, 21:05"));
        EXPECT_EQ(compactTime(wall(calendar, {3, 10, 9, 5}), now, calendar), QStringLiteral("10 Mar"));
        EXPECT_EQ(nextRunWhen(wall(calendar, {3, 7, 9, 5}), now, calendar), QStringLiteral("Fri 09:05"));
        EXPECT_EQ(foundText(QStringLiteral("2025-02-27"), now, calendar), QStringLiteral("Found Thu 27 Feb"));
    }
    QLocale::setDefault(saved);
}

TEST(FoundText, ReadsTheFindingsDay) {
    // Text that is not exactly a valid year-month-day is shown unchanged after "Found ". That
    // covers impossible days such as 30 February, a trailing space or letter, and an added time of
    // day. A future day gets its weekday and date, as no word stands for tomorrow.
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"2025-03-03", "Found today"},
        {"2025-03-02", "Found yesterday"},
        {"2025-02-27", "Found Thu 27 Feb"},
        {"2025-03-05", "Found Wed 5 Mar"},
        {"2025-03-04", "Found Tue 4 Mar"}, // tomorrow has no word
        {"2024-03-03", "Found Sun 3 Mar"},
        {"2024-02-29", "Found Thu 29 Feb"},
        // Not a date in the form: the text as it is.
        {"", "Found "},
        {"not a date", "Found not a date"},
        {"2025-02-30", "Found 2025-02-30"},
        {"2025-13-01", "Found 2025-13-01"},
        {"2025-00-10", "Found 2025-00-10"},
        {"2025-03-00", "Found 2025-03-00"},
        {"2025-03-03x", "Found 2025-03-03x"},
        {"2025-03-03T10:00", "Found 2025-03-03T10:00"},
        {"2025-03-03 ", "Found 2025-03-03 "},
        {"03/03/2025", "Found 03/03/2025"},
        {"2025/03/03", "Found 2025/03/03"},
        {"yesterday", "Found yesterday"},
    };
    // The text carries no zone and means a day of the calendar. Read as midnight UTC, "2025-03-03"
    // would be 2 March, 16:00 in Los Angeles and come out as yesterday.
    for (const char *zone : {"Europe/London", "Asia/Tokyo", "America/Los_Angeles"}) {
        const Calendar calendar = calendarIn(zone, "en_GB");
        const double now = wall(calendar, monday);
        for (const auto &c : cases) {
            EXPECT_EQ(foundText(QString::fromUtf8(c.text), now, calendar).toStdString(), c.expected)
                << zone << ": " << c.text;
        }
    }
}

// Tries both ends of the day, since a count from the elapsed time instead of from day starts would
// change its answer between 00:00:00 and 23:59:59.
TEST(FoundText, TodayWhateverTheTimeOfNow) {
    for (const char *zone : {"Europe/London", "Asia/Tokyo", "America/Los_Angeles"}) {
        const Calendar calendar = calendarIn(zone, "en_GB");
        // A named initializer_list keeps its array alive as long as itself, so the loop may read
        // it.
        const std::initializer_list<std::tuple<int, int, int>> times = {{0, 0, 0}, {0, 0, 1}, {12, 0, 0}, {23, 59, 59}};
        for (const auto &[hour, minute, second] : times) {
            const double now = at(calendar, 2025, 3, 3, hour, minute, second);
            SCOPED_TRACE(::testing::Message() << zone << " " << hour << ":" << minute << ":" << second);
            EXPECT_EQ(foundText(QStringLiteral("2025-03-03"), now, calendar), QStringLiteral("Found today"));
            EXPECT_EQ(foundText(QStringLiteral("2025-03-02"), now, calendar), QStringLiteral("Found yesterday"));
            EXPECT_EQ(foundText(QStringLiteral("2025-03-01"), now, calendar), QStringLiteral("Found Sat 1 Mar"));
        }
    }
    // Across the year, and on the day after each change of the clocks.
    const Calendar berlin = calendarIn("Europe/Berlin", "en_GB");
    EXPECT_EQ(foundText(QStringLiteral("2024-12-31"), at(berlin, 2025, 1, 1, 0, 0), berlin),
              QStringLiteral("Found yesterday"));
    // 31 March 23:59 is 46 h 59 min after 30 March began, as that Sunday had 23 hours; it is still
    // one day back.
    EXPECT_EQ(foundText(QStringLiteral("2025-03-30"), at(berlin, 2025, 3, 31, 23, 59), berlin),
              QStringLiteral("Found yesterday"));
    EXPECT_EQ(foundText(QStringLiteral("2025-10-26"), at(berlin, 2025, 10, 27, 0, 0), berlin),
              QStringLiteral("Found yesterday"));
    // On the 25-hour Sunday 23:59 comes 24 h 59 min after the day began, and must still be today.
    EXPECT_EQ(foundText(QStringLiteral("2025-10-26"), at(berlin, 2025, 10, 26, 23, 59), berlin),
              QStringLiteral("Found today"));
}

// The result is the first argument's day minus the second's: positive ahead, negative behind, and
// 0 for two moments on one day however far apart.
TEST(DayDifference, CountsCalendarDays) {
    const Calendar london = calendarIn("Europe/London", "en_GB");
    const double now = wall(london, monday);
    EXPECT_EQ(dayDifference(now, now, london), 0);
    EXPECT_EQ(dayDifference(at(london, 2025, 3, 3, 23, 59, 59), now, london), 0);
    EXPECT_EQ(dayDifference(at(london, 2025, 3, 4), now, london), 1);
    // Barely ten hours lie between the two, but midnight falls among them, so it counts as a full
    // day back.
    EXPECT_EQ(dayDifference(at(london, 2025, 3, 2, 23, 59, 59), now, london), -1);
    EXPECT_EQ(dayDifference(at(london, 2026, 3, 3), now, london), 365);
    // 2024 is a leap year, yet its 29 February lies before 3 March, so this span has 365 days too.
    EXPECT_EQ(dayDifference(at(london, 2024, 3, 3), now, london), -365);
    // A moment the calendar cannot place counts as today.
    EXPECT_EQ(dayDifference(1e300, now, london), 0);
    // The same fallback holds when it is the present moment that can't be placed.
    EXPECT_EQ(dayDifference(now, std::numeric_limits<double>::quiet_NaN(), london), 0);
}
