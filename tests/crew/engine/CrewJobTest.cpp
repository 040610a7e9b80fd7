/*
 * Checks the calendar arithmetic behind crew jobs: the times a repeat rule yields in a window, the
 * next one after a moment, the wording of a schedule and the key that identifies a run. Times are
 * doubles counting seconds since the Unix epoch, and a Calendar supplies the zone and the days
 * off. The tables build their inputs with at() from wall-clock parts, pass them through a job made
 * by job(), and turn results back into text with wall(). Input and output must use calendars of
 * the same zone, or the texts would shift. Nothing here touches files or starts a job.
 */
#include "crew/engine/CrewJob.h"
#include "crew/engine/CrewCalendar.h"
#include "crew/engine/CrewRun.h"

#include "CrewTestCalendars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnwick {
namespace {

using test::at;
using Repeats = CrewJob::Repeats;

// The id is fixed so that failures repeat exactly; what varies between callers is the repeat rule
// and `first`, the moment the schedule starts from.
CrewJob job(Repeats repeats, double first) {
    CrewJob made;
    made.id = QUuid::fromString(QStringLiteral("6f1c2a9e-0b5d-4c3e-8a7f-1d2e3f4a5b6c"));
    made.agent = QStringLiteral("guard");
    made.task = QStringLiteral("Look at the tests");
    made.folder = QStringLiteral("/src/one");
    made.repeats = repeats;
    made.first = first;
    return made;
}

// Dates as the zone's wall clock, so a failing table says which day went wrong.
QStringList wall(const std::vector<double> &dates, const Calendar &calendar) {
    // The format stops at minutes, so a result that is some seconds off would still match. Where
    // the exact instant matters, the tests compare the raw numbers instead.
    QStringList texts;
    for (const double date : dates) {
        texts.append(CrewCalendar::dateText(date, QStringLiteral("yyyy-MM-dd HH:mm"), calendar));
    }
    return texts;
}

TEST(CrewJobTest, repeatsAreStoredAsTheirWords) {
    // The words are matched to allRepeats by position. A new repeat needs its word at the same
    // index, or the loop reads past the end of this array.
    const char *words[] = {"once", "daily", "weekdays", "weekly", "monthly"};
    for (std::size_t index = 0; index < CrewJob::allRepeats.size(); ++index) {
        EXPECT_EQ(CrewJob::repeatsText(CrewJob::allRepeats[index]), QString::fromUtf8(words[index]));
        EXPECT_EQ(CrewJob::repeatsFromText(QString::fromUtf8(words[index])), CrewJob::allRepeats[index]);
    }
    EXPECT_FALSE(CrewJob::repeatsFromText(QStringLiteral("hourly")));
    // Matching is by exact case, so a capital letter makes the word unknown.
    EXPECT_FALSE(CrewJob::repeatsFromText(QStringLiteral("Daily")));
}

TEST(CrewJobTest, foldersReadAndWritten) {
    CrewJob read = job(Repeats::daily, 0);
    read.folder.clear();
    read.otherFolders = QStringList{QStringLiteral("a"), QString()};
    // Empty entries are dropped, both the cleared main folder and the empty string among the
    // others.
    EXPECT_EQ(read.folders(), QStringList{QStringLiteral("a")});
    read.folder = QStringLiteral("a");
    read.otherFolders = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    // Duplicates are kept: the main folder "a" is listed again when the other folders name it too.
    EXPECT_EQ(read.folders(), (QStringList{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b")}));

    struct Case {
        QStringList written;
        QString folder;
        std::optional<QStringList> otherFolders;
    };
    // With zero or one folder, otherFolders has no value at all, which is not the same as an empty
    // list.
    const Case cases[] = {
        {{}, QString(), std::nullopt},
        {{QStringLiteral("a")}, QStringLiteral("a"), std::nullopt},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
         QStringLiteral("a"),
         QStringList{QStringLiteral("b"), QStringLiteral("c")}},
    };
    for (const Case &c : cases) {
        CrewJob written = job(Repeats::daily, 0);
        // A leftover value is planted first, to show that setFolders() clears it and does not just
        // leave the field alone when there is nothing to store.
        written.otherFolders = QStringList{QStringLiteral("old")};
        written.setFolders(c.written);
        EXPECT_EQ(written.folder, c.folder) << c.written.join(',').toStdString();
        EXPECT_EQ(written.otherFolders, c.otherFolders) << c.written.join(',').toStdString();
    }
}

// Both ends of the window count. A window from 08:00:00 to 08:00:00 holds the 08:00 occurrence,
// one that starts a second later does not, and one that ends before it starts is empty.
TEST(CrewJobTest, occurrencesInAWindow) {
    const Calendar ny = test::newYork();
    // `first` supplies the clock time and, by rule, the day of the week or month, and nothing
    // earlier than it is returned. The calendar's locale picks the days off: with ar_EG in Cairo,
    // Friday 7 and Saturday 8 June are skipped while Sunday 9 June is kept.
    struct Case {
        const char *name;
        Calendar calendar;
        Repeats repeats;
        double first, from, to;
        QStringList expected;
    };
    // Monthly times are worked out from the day of `first`, not from the previous result: 31
    // January gives 29 February in 2024 and then 31 March again. Occurrences fall on the full
    // minute, so a first time of 08:00:30 on 5 June rules out that day's 08:00:00 and the list
    // starts on 6 June. A clock time that the spring change skips moves to the first minute that
    // exists, so 02:30 becomes 03:00 and not 03:30.
    const Case cases[] = {
        {"daily, up to 10:00",
         ny,
         Repeats::daily,
         at(ny, 2024, 6, 5, 8),
         at(ny, 2024, 6, 5),
         at(ny, 2024, 6, 5, 10),
         {"2024-06-05 08:00"}},
        {"daily, up to 07:59",
         ny,
         Repeats::daily,
         at(ny, 2024, 6, 5, 8),
         at(ny, 2024, 6, 5),
         at(ny, 2024, 6, 5, 7, 59),
         {}},
        {"daily, window of the due time alone",
         ny,
         Repeats::daily,
         at(ny, 2024, 6, 1, 8),
         at(ny, 2024, 6, 5, 8),
         at(ny, 2024, 6, 5, 8),
         {"2024-06-05 08:00"}},
        {"daily, window from a second after",
         ny,
         Repeats::daily,
         at(ny, 2024, 6, 1, 8),
         at(ny, 2024, 6, 5, 8, 0, 1),
         at(ny, 2024, 6, 6, 7, 59),
         {}},
        {"daily, ends before it starts",
         ny,
         Repeats::daily,
         at(ny, 2024, 6, 1, 8),
         at(ny, 2024, 6, 6),
         at(ny, 2024, 6, 5),
         {}},
        {"daily, nothing before first",
         ny,
         Repeats::daily,
         at(ny, 2024, 6, 5, 8),
         at(ny, 2024, 6, 1),
         at(ny, 2024, 6, 6, 23),
         {"2024-06-05 08:00", "2024-06-06 08:00"}},
        {"daily, first with seconds skips its own day",
         ny,
         Repeats::daily,
         at(ny, 2024, 6, 5, 8, 0, 30),
         at(ny, 2024, 6, 5),
         at(ny, 2024, 6, 6, 23),
         {"2024-06-06 08:00"}},
        {"once",
         ny,
         Repeats::once,
         at(ny, 2024, 6, 5, 14),
         at(ny, 2024, 6, 1),
         at(ny, 2024, 7, 1),
         {"2024-06-05 14:00"}},
        {"once, window after its time",
         ny,
         Repeats::once,
         at(ny, 2024, 6, 5, 14),
         at(ny, 2024, 6, 5, 14, 0, 1),
         at(ny, 2024, 7, 1),
         {}},
        {"once, window before its time",
         ny,
         Repeats::once,
         at(ny, 2024, 6, 5, 14),
         at(ny, 2024, 6, 1),
         at(ny, 2024, 6, 5, 13, 59),
         {}},
        {"weekdays, Saturday and Sunday off",
         ny,
         Repeats::weekdays,
         at(ny, 2024, 6, 3, 9),
         at(ny, 2024, 6, 3),
         at(ny, 2024, 6, 9, 23, 59),
         {"2024-06-03 09:00", "2024-06-04 09:00", "2024-06-05 09:00", "2024-06-06 09:00", "2024-06-07 09:00"}},
        {"weekdays, Friday and Saturday off",
         test::calendarIn("Africa/Cairo", "ar_EG"),
         Repeats::weekdays,
         at(test::calendarIn("Africa/Cairo"), 2024, 6, 3, 9),
         at(test::calendarIn("Africa/Cairo"), 2024, 6, 3),
         at(test::calendarIn("Africa/Cairo"), 2024, 6, 9, 23, 59),
         {"2024-06-03 09:00", "2024-06-04 09:00", "2024-06-05 09:00", "2024-06-06 09:00", "2024-06-09 09:00"}},
        {"weekly on Tuesdays",
         ny,
         Repeats::weekly,
         at(ny, 2024, 6, 4, 9, 30),
         at(ny, 2024, 6, 1),
         at(ny, 2024, 6, 30),
         {"2024-06-04 09:30", "2024-06-11 09:30", "2024-06-18 09:30", "2024-06-25 09:30"}},
        {"monthly from the 31st, leap year",
         ny,
         Repeats::monthly,
         at(ny, 2024, 1, 31, 8),
         at(ny, 2024, 1, 1),
         at(ny, 2024, 4, 30, 23),
         {"2024-01-31 08:00", "2024-02-29 08:00", "2024-03-31 08:00", "2024-04-30 08:00"}},
        {"monthly from the 31st, common year",
         ny,
         Repeats::monthly,
         at(ny, 2023, 1, 31, 8),
         at(ny, 2023, 1, 1),
         at(ny, 2023, 4, 30, 23),
         {"2023-01-31 08:00", "2023-02-28 08:00", "2023-03-31 08:00", "2023-04-30 08:00"}},
        {"monthly from the 30th, leap year",
         ny,
         Repeats::monthly,
         at(ny, 2024, 1, 30, 8),
         at(ny, 2024, 1, 1),
         at(ny, 2024, 4, 30, 23),
         {"2024-01-30 08:00", "2024-02-29 08:00", "2024-03-30 08:00", "2024-04-30 08:00"}},
        {"monthly from the 30th, common year",
         ny,
         Repeats::monthly,
         at(ny, 2023, 1, 30, 8),
         at(ny, 2023, 1, 1),
         at(ny, 2023, 4, 30, 23),
         {"2023-01-30 08:00", "2023-02-28 08:00", "2023-03-30 08:00", "2023-04-30 08:00"}},
        {"monthly from the 29th, common year",
         ny,
         Repeats::monthly,
         at(ny, 2023, 1, 29, 8),
         at(ny, 2023, 1, 1),
         at(ny, 2023, 3, 31),
         {"2023-01-29 08:00", "2023-02-28 08:00", "2023-03-29 08:00"}},
        {"monthly from the 29th, leap year",
         ny,
         Repeats::monthly,
         at(ny, 2024, 1, 29, 8),
         at(ny, 2024, 2, 1),
         at(ny, 2024, 3, 31),
         {"2024-02-29 08:00", "2024-03-29 08:00"}},
        {"skipped hour, New York",
         ny,
         Repeats::daily,
         at(ny, 2024, 3, 1, 2, 30),
         at(ny, 2024, 3, 10),
         at(ny, 2024, 3, 10, 23),
         {"2024-03-10 03:00"}},
        {"repeated hour, New York",
         ny,
         Repeats::daily,
         at(ny, 2024, 10, 1, 1, 30),
         at(ny, 2024, 11, 3),
         at(ny, 2024, 11, 3, 23),
         {"2024-11-03 01:30"}},
        {"skipped hour, London",
         test::london(),
         Repeats::daily,
         at(test::london(), 2024, 3, 1, 1, 30),
         at(test::london(), 2024, 3, 31),
         at(test::london(), 2024, 3, 31, 23),
         {"2024-03-31 02:00"}},
    };
    for (const Case &c : cases) {
        CrewJob tested = job(c.repeats, c.first);
        EXPECT_EQ(wall(tested.occurrences(c.from, c.to, c.calendar), c.calendar), c.expected) << c.name;
    }
}

TEST(CrewJobTest, daylightSavingOccurrencesAreTheFirstTimesThatExist) {
    const Calendar ny = test::newYork();
    // The window opens at midnight EST on 10 March. After 7200 s the clock jumps from 02:00 to
    // 03:00, and that instant, 1710054000, is the answer. The day lasts just 82800 s, so 86000 s
    // reaches 00:53 on the 11th, short of the next 02:30.
    const auto skipped = job(Repeats::daily, at(ny, 2024, 3, 1, 2, 30)).occurrences(1710046800, 1710046800 + 86000, ny);
    EXPECT_EQ(skipped, std::vector<double>{1710054000}); // 03:00 EDT
    const auto repeated =
        job(Repeats::daily, at(ny, 2024, 10, 1, 1, 30)).occurrences(at(ny, 2024, 11, 3), at(ny, 2024, 11, 3, 23), ny);
    // Both passes through the repeated hour read 01:30 as text, so only the number tells them
    // apart; the second would be 3600 s later.
    EXPECT_EQ(repeated, std::vector<double>{1730611800}); // 01:30 EDT, not the second 01:30 EST
}

TEST(CrewJobTest, aLongWindowYieldsOnlyItsFirst400Days) {
    const Calendar ny = test::newYork();
    // One job starts inside the window and the other four years before it. Equal results show that
    // the limit is counted from the window's start and not used up by days before it.
    for (const double first : {at(ny, 2024, 1, 1, 8), at(ny, 2020, 1, 1, 8)}) {
        const auto dates = job(Repeats::daily, first).occurrences(at(ny, 2024, 1, 1), at(ny, 2025, 12, 31), ny);
        // The size is asserted, not just expected, because front() and back() on an empty vector
        // are undefined.
        ASSERT_EQ(dates.size(), 400u);
        // The year 2024 has 366 days, so day 400 of the window is day 34 of 2025, which is 3
        // February.
        EXPECT_EQ(wall({dates.front(), dates.back()}, ny),
                  (QStringList{QStringLiteral("2024-01-01 08:00"), QStringLiteral("2025-02-03 08:00")}));
    }
}

// The result is strictly later than the given moment. This lets a caller pass one occurrence in to
// get the following one without receiving the same time again.
TEST(CrewJobTest, nextTimeAfterAMoment) {
    const Calendar ny = test::newYork();
    struct Case {
        const char *name;
        Repeats repeats;
        double first, after;
        bool paused;
        std::optional<QString> expected;
    };
    // Fractions of a second must not be rounded across an occurrence: 07:59:59.5 still leads to
    // 08:00 that day, while 08:00:00.5 leads to the next day. The search ends 370 days ahead, and
    // from 1 June 2024 to 1 July 2025 is 395 days, so that job yields nothing.
    const Case cases[] = {
        {"daily, from exactly an occurrence", Repeats::daily, at(ny, 2024, 6, 1, 8), at(ny, 2024, 6, 5, 8), false,
         QStringLiteral("2024-06-06 08:00")},
        {"daily, half a second before one", Repeats::daily, at(ny, 2024, 6, 1, 8), at(ny, 2024, 6, 5, 7, 59, 59) + 0.5,
         false, QStringLiteral("2024-06-05 08:00")},
        {"daily, half a second after one", Repeats::daily, at(ny, 2024, 6, 1, 8), at(ny, 2024, 6, 5, 8) + 0.5, false,
         QStringLiteral("2024-06-06 08:00")},
        {"daily, just before one", Repeats::daily, at(ny, 2024, 6, 1, 8), at(ny, 2024, 6, 5, 7, 59), false,
         QStringLiteral("2024-06-05 08:00")},
        {"daily, before first", Repeats::daily, at(ny, 2024, 6, 10, 8), at(ny, 2024, 6, 5), false,
         QStringLiteral("2024-06-10 08:00")},
        {"paused makes no difference", Repeats::daily, at(ny, 2024, 6, 1, 8), at(ny, 2024, 6, 5, 9), true,
         QStringLiteral("2024-06-06 08:00")},
        {"once, from its own time", Repeats::once, at(ny, 2024, 6, 5, 14), at(ny, 2024, 6, 5, 14), false, std::nullopt},
        {"once, before it", Repeats::once, at(ny, 2024, 6, 5, 14), at(ny, 2024, 6, 1), false,
         QStringLiteral("2024-06-05 14:00")},
        {"once, more than 370 days ahead", Repeats::once, at(ny, 2025, 7, 1, 14), at(ny, 2024, 6, 1), false,
         std::nullopt},
        {"weekly, from exactly an occurrence", Repeats::weekly, at(ny, 2024, 6, 4, 9, 30), at(ny, 2024, 6, 4, 9, 30),
         false, QStringLiteral("2024-06-11 09:30")},
        {"monthly from the 31st into February", Repeats::monthly, at(ny, 2024, 1, 31, 8), at(ny, 2024, 2, 1), false,
         QStringLiteral("2024-02-29 08:00")},
        {"weekdays, from Friday's", Repeats::weekdays, at(ny, 2024, 6, 3, 9), at(ny, 2024, 6, 7, 9), false,
         QStringLiteral("2024-06-10 09:00")},
    };
    for (const Case &c : cases) {
        CrewJob tested = job(c.repeats, c.first);
        // next() takes no notice of the pause, so a caller that must honour it has to look at
        // `paused` itself.
        tested.paused = c.paused;
        const auto next = tested.next(c.after, ny);
        // The value is read only when there is one, which keeps "no next time" distinct from any
        // text in the comparison.
        const std::optional<QString> text =
            next ? std::optional<QString>(wall({*next}, ny).front()) : std::optional<QString>();
        EXPECT_EQ(text, c.expected) << c.name;
    }
    // A moment beyond what the calendar can express gives no value.
    EXPECT_FALSE(job(Repeats::daily, at(ny, 2024, 6, 1, 8)).next(1e300, ny));
}

TEST(CrewJobTest, scheduleTextForEachRepeat) {
    // The parts stay plain numbers here because the instant can be built only once the zone is
    // known, in the loop below.
    struct Case {
        Repeats repeats;
        int month, day, hour, minute;
        const char *expected;
    };
    // Hours and minutes are padded to two digits, days are not. The monthly text names the day of
    // `first` as it stands, so "day 31 of every month" also describes months where the job falls
    // on an earlier last day.
    const Case cases[] = {
        {Repeats::once, 3, 5, 14, 0, "On 5 March at 14:00"},
        {Repeats::daily, 6, 5, 7, 5, "Every day at 07:05"},
        {Repeats::weekdays, 6, 3, 9, 0, "Every weekday at 09:00"},
        {Repeats::weekly, 6, 4, 9, 30, "Every Tuesday at 09:30"},
        {Repeats::monthly, 1, 31, 8, 0, "On day 31 of every month at 08:00"},
        {Repeats::monthly, 2, 29, 23, 59, "On day 29 of every month at 23:59"},
    };
    // The same wall clock in two zones is two different instants, yet the wording must be equal. A
    // schedule formatted in any other zone than the one passed in would fail for at least one of
    // them.
    for (const Calendar &calendar : {test::newYork(), test::london()}) {
        for (const Case &c : cases) {
            // The year has to be a leap year, as one row starts on 29 February.
            const CrewJob tested = job(c.repeats, at(calendar, 2024, c.month, c.day, c.hour, c.minute));
            EXPECT_EQ(tested.schedule(calendar), QString::fromUtf8(c.expected)) << calendar.zone().toStdString();
        }
    }
}

// Only an edited file holds such times; they give nothing, and nothing aborts on them.
TEST(CrewJobTest, aFirstTimeFarOutsideTheCalendarGivesNoTimes) {
    const Calendar ny = test::newYork();
    // 1e300 in either direction fits no 64-bit integer. 1e17 does fit as seconds, some three
    // billion years ahead, but no longer once multiplied into milliseconds, so a range check on
    // the seconds alone would miss it.
    for (const double first : {1e300, -1e300, 1e17}) {
        for (const Repeats repeats : CrewJob::allRepeats) {
            const CrewJob tested = job(repeats, first);
            // The window is as wide as the values under test, so an empty result comes from
            // `first` and not from a window that misses it.
            EXPECT_TRUE(tested.occurrences(-1e300, 1e300, ny).empty()) << first;
            EXPECT_FALSE(tested.next(at(ny, 2024, 6, 1), ny)) << first;
            // A schedule is still worded for such a job; what it says is left open.
            EXPECT_FALSE(tested.schedule(ny).isEmpty()) << first;
        }
    }
}

TEST(CrewJobTest, runKeysCutTheSecondsTowardZero) {
    const QUuid id = QUuid::fromString(QStringLiteral("6f1c2a9e-0b5d-4c3e-8a7f-1d2e3f4a5b6c"));
    // The key is the id in capitals without braces, then "@" and the whole seconds. QUuid's
    // default text is lower case with braces, so the key needs its own formatting.
    const QString prefix = QStringLiteral("6F1C2A9E-0B5D-4C3E-8A7F-1D2E3F4A5B6C@");
    struct Case {
        double due;
        std::optional<QString> expected;
    };
    // Rounding down would turn -1.9 into -2 and -0.5 into -1; cutting gives -1 and 0, the latter
    // without a minus sign. The limits are those of a signed 64-bit integer: -2^63 still fits,
    // 2^63 is one too many. In C++ converting a double outside that range, an infinity or a NaN to
    // an integer is undefined, so these must be turned away before the conversion.
    const Case cases[] = {
        {0, prefix + "0"},
        {1.9, prefix + "1"},
        {-1.9, prefix + "-1"},
        {-0.5, prefix + "0"},
        {1717588800, prefix + "1717588800"},
        {9.2e18, prefix + "9200000000000000000"},
        {-9223372036854775808.0, prefix + "-9223372036854775808"},
        {9223372036854775808.0, std::nullopt},
        {1e300, std::nullopt},
        {-1e300, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CrewRun::key(id, c.due), c.expected) << c.due;
    }
    CrewRun run;
    run.job = id;
    run.due = 60.5;
    // The member form builds its key from the run's own job and due time, so two due times within
    // the same second, such as 60 and 60.5, share a key.
    EXPECT_EQ(run.key(), prefix + "60");
}

} // namespace
} // namespace tarnwick
