/*
 * Checks the short age texts that relativeAge gives for a date, a present moment and a zone. The
 * main test builds a table of wall times per zone, turns each present moment into UTC through a
 * ManualClock, and leaves the zone argument to decide which calendar day it is. Two smaller tests
 * cover invalid dates and a German default locale.
 */
#include "crew/team/RelativeAge.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using tarnwick::relativeAge;
using tarnwick::platform::ManualClock;

namespace {

struct AgeCase {
    const char *zone;
    QDateTime now;  // local to the zone
    QDateTime date; // local to the zone, or as given
    const char *expected;
};

// The year is fixed at 2025, so the row a year back builds its QDateTime by hand.
QDateTime at(const char *zone, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(2025, month, day), QTime(hour, minute, second), QTimeZone(zone));
}

} // namespace

// Monday 3 March 2025, 10:00 in the user's zone, in three zones; and the edges around midnight and a week.
TEST(RelativeAge, FollowsTheAgeAndTheZonesCalendarDays) {
    const std::vector<AgeCase> cases = [] {
        std::vector<AgeCase> list;
        for (const char *zone : {"Europe/London", "Asia/Tokyo", "America/Los_Angeles"}) {
            const QDateTime now = at(zone, 3, 3, 10, 0);
            list.push_back({zone, now, at(zone, 3, 3, 10, 0, 30), "just now"});
            list.push_back({zone, now, at(zone, 3, 3, 9, 59, 10), "just now"});
            // Sixty seconds exactly is the first minute; the row before, at 50 seconds, is still
            // "just now".
            list.push_back({zone, now, at(zone, 3, 3, 9, 59, 0), "1m ago"});
            list.push_back({zone, now, at(zone, 3, 3, 9, 0, 1), "59m ago"});
            list.push_back({zone, now, at(zone, 3, 3, 9, 0, 0), "1h ago"});
            // Hours round down: 5 h 59 min 59 s reads as 5.
            list.push_back({zone, now, at(zone, 3, 3, 4, 0, 1), "5h ago"});
            // Nine and a half hours still counts hours because both moments share a calendar day.
            list.push_back({zone, now, at(zone, 3, 3, 0, 30), "9h ago"});
            list.push_back({zone, now, at(zone, 3, 2, 22, 0), "yesterday"});
            list.push_back({zone, now, at(zone, 3, 2, 4, 0), "yesterday"});
            list.push_back({zone, now, at(zone, 3, 1, 12, 0), "Saturday"});
            // Six calendar days back keeps the weekday. Seven back, 24 Feb, is a Monday like now,
            // so a weekday there would be ambiguous.
            list.push_back({zone, now, at(zone, 2, 25, 12, 0), "Tuesday"});
            list.push_back({zone, now, at(zone, 2, 24, 12, 0), "24 Feb"});
            list.push_back({zone, now, at(zone, 2, 24, 0, 0), "24 Feb"});
            // Across midnight: under six hours still counts hours; more is yesterday.
            list.push_back({zone, at(zone, 3, 4, 2, 0), at(zone, 3, 3, 20, 1), "5h ago"});
            list.push_back({zone, at(zone, 3, 4, 2, 0), at(zone, 3, 3, 19, 0), "yesterday"});
            // Far in the future, and a year back.
            list.push_back({zone, now, at(zone, 9, 1, 0, 0), "just now"});
            list.push_back({zone, now, QDateTime(QDate(2024, 3, 3), QTime(10, 0), QTimeZone(zone)), "3 Mar"});
        }
        // The same two moments, eight hours apart: two days in London, one in Tokyo.
        const QDateTime before(QDate(2025, 3, 2), QTime(23, 0), QTimeZone::utc());
        const QDateTime after(QDate(2025, 3, 3), QTime(7, 0), QTimeZone::utc());
        // London sees Sunday 23:00 and Monday 07:00; Tokyo sees 08:00 and 16:00, both on Monday.
        list.push_back({"Europe/London", after, before, "yesterday"});
        list.push_back({"Asia/Tokyo", after, before, "8h ago"});
        return list;
    }();

    for (const AgeCase &c : cases) {
        const QTimeZone zone(c.zone);
        ASSERT_TRUE(zone.isValid()) << c.zone;
        ManualClock clock(c.now.toUTC());
        EXPECT_EQ(relativeAge(c.date, clock.now(), zone).toStdString(), c.expected)
            << c.zone << ": " << c.date.toString(Qt::ISODate).toStdString() << " at "
            << c.now.toString(Qt::ISODate).toStdString();
    }
}

TEST(RelativeAge, InvalidDatesAreJustNow) {
    ManualClock clock;
    EXPECT_EQ(relativeAge(QDateTime(), clock.now(), QTimeZone::utc()), QStringLiteral("just now"));
    EXPECT_EQ(relativeAge(clock.now(), QDateTime(), QTimeZone::utc()), QStringLiteral("just now"));
}

TEST(RelativeAge, AWholeWeekBackIsADayAndMonthWhateverTheLanguage) {
    ManualClock clock(QDateTime(QDate(2025, 12, 9), QTime(9, 0), QTimeZone::utc()));
    // A default-constructed QLocale holds the current default. The checks below are EXPECTs, so a
    // failure still reaches the line that puts it back.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(relativeAge(clock.now().addDays(-7), clock.now(), QTimeZone::utc()), QStringLiteral("2 Dec"));
    EXPECT_EQ(relativeAge(clock.now().addDays(-3), clock.now(), QTimeZone::utc()), QStringLiteral("Saturday"));
    QLocale::setDefault(saved);
}
