/*
 * Pins down how daily usage rows become the numbers and labels of the seven-day chart. Rows go
 * through SevenDayBurn::from, which yields bars, per-day entries and totals in one pass over the
 * input order; formatTokens and the Day methods then turn those into text. The later tests change
 * process-wide state, namely the default locale and TZ, to show that the text does not depend on
 * it, and each puts the old value back for the tests that follow.
 */
#include "saver/SevenDayBurn.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

#include <atomic>
#include <ctime>
#include <limits>
#include <thread>
#include <vector>

using tarnwick::DailyUsage;
using tarnwick::SevenDayBurn;

namespace {

DailyUsage day(const char *date, qint64 input, qint64 output, double cost) {
    return DailyUsage{QString::fromLatin1(date), input, output, cost};
}

TEST(SevenDayBurn, OneBarPerRowInTheGivenOrderWithNegativeCountsAsZero) {
    // The dates are out of order on purpose, so sorting would show. Each count is raised to zero
    // before adding: 3 and -2 give 3, -10 and 5 give 5. Clamping the sums instead would give 1 and
    // 0.
    const SevenDayBurn burn = SevenDayBurn::from(
        {day("2024-05-09", 3, -2, 1.5), day("2024-05-01", -10, 5, -0.5), day("2024-05-04", 100, 50, 2.0)});
    EXPECT_EQ(burn.bars, (std::vector<qint64>{3, 5, 150}));
    EXPECT_EQ(burn.totalTokens, 158);
    // 1.5 - 0.5 + 2.0 is exact in binary, so the doubles can be compared for equality.
    EXPECT_EQ(burn.costUsd, 3.0) << "costs are summed as they come, a negative one included";
    ASSERT_EQ(burn.days.size(), 3u);
    EXPECT_EQ(burn.days[0], (SevenDayBurn::Day{QStringLiteral("2024-05-09"), 3, 1.5}));
    EXPECT_EQ(burn.days[1], (SevenDayBurn::Day{QStringLiteral("2024-05-01"), 5, -0.5}));
    EXPECT_EQ(burn.days[2], (SevenDayBurn::Day{QStringLiteral("2024-05-04"), 150, 2.0}));
}

TEST(SevenDayBurn, NeitherTrimmedNorPadded) {
    std::vector<DailyUsage> rows;
    for (int i = 0; i < 10; ++i) {
        // All ten rows carry the same date, so ten bars also show that equal dates are not merged;
        // the first row, with zero tokens, keeps its bar too.
        rows.push_back(day("2024-05-01", i, 0, 0));
    }
    EXPECT_EQ(SevenDayBurn::from(rows).bars.size(), 10u);

    const SevenDayBurn empty = SevenDayBurn::from({});
    EXPECT_TRUE(empty.bars.empty());
    EXPECT_TRUE(empty.days.empty());
    EXPECT_EQ(empty.totalTokens, 0);
    EXPECT_EQ(empty.costUsd, 0);
}

TEST(SevenDayBurn, HugeCountsStopAtTheLargestValue) {
    const qint64 max = std::numeric_limits<qint64>::max();
    // Saturation is needed twice: max + max within the first row, then max + 1 in the total. A
    // plain signed addition would overflow, which is undefined behaviour in C++.
    const SevenDayBurn burn = SevenDayBurn::from({day("2024-05-01", max, max, 0), day("2024-05-02", 1, 0, 0)});
    EXPECT_EQ(burn.bars, (std::vector<qint64>{max, 1}));
    EXPECT_EQ(burn.totalTokens, max);
}

TEST(SevenDayBurn, EqualityComparesEveryField) {
    const SevenDayBurn a = SevenDayBurn::from({day("2024-05-01", 1, 2, 0.5)});
    SevenDayBurn b = a;
    EXPECT_EQ(a, b);
    // Only the nested cost changes; the outer costUsd, the bars and the total stay equal, so the
    // inequality has to come from comparing the days.
    b.days[0].costUsd = 0.25;
    EXPECT_NE(a, b);
}

TEST(SevenDayBurnFormatTokens, ShortCountsAsTheCConversionWritesThem) {
    // The unit is picked from the count before rounding, so 999999 stays in thousands and reads
    // 1000K. Millions get one decimal unless the count is a whole number of millions: 999999999
    // reads 1000.0M but 12000000000 reads 12000M. Negative counts are written out in full.
    const struct {
        qint64 count;
        const char *text;
    } cases[] = {
        {0, "0"},
        {-5, "-5"},
        {-5000, "-5000"},
        {999, "999"},
        {1000, "1K"},
        {1500, "2K"},
        {2500, "2K"}, // the C conversion rounds an exact half to even
        {12345, "12K"},
        {45000, "45K"},
        {999999, "1000K"},
        {1000000, "1M"},
        {1200000, "1.2M"},
        {1234567, "1.2M"},
        {2000000, "2M"},
        {2500000, "2.5M"},
        {1050000, "1.1M"}, // 1.05 is a little above half in binary
        {1250000, "1.2M"}, // exact half to even
        {999999999, "1000.0M"},
        {12000000000, "12000M"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.count);
        EXPECT_EQ(SevenDayBurn::formatTokens(test.count), QString::fromLatin1(test.text));
    }
}

TEST(SevenDayBurnFormatTokens, TheLargestCountsAndTheUsersLocaleChangeNothing) {
    EXPECT_EQ(SevenDayBurn::formatTokens(std::numeric_limits<qint64>::max()), QStringLiteral("9223372036854.8M"));
    // A default-constructed QLocale is the current default, which makes it the value to restore.
    // With German number rules the result would be 1,2M.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(SevenDayBurn::formatTokens(1234567), QStringLiteral("1.2M"));
    QLocale::setDefault(saved);
}

TEST(SevenDayBurnFormatTokens, TheTotalIsFormattedTheSameWay) {
    const SevenDayBurn burn = SevenDayBurn::from({day("2024-05-01", 1'000'000, 200'000, 1)});
    EXPECT_EQ(burn.formattedTotalTokens(), QStringLiteral("1.2M"));
    EXPECT_EQ(SevenDayBurn{}.formattedTotalTokens(), QStringLiteral("0"));
}

TEST(SevenDayBurnDay, LabelsReadTheDateAsACalendarDay) {
    // A date counts only in the exact zero-padded year-month-day form and only if the day exists:
    // 2024-02-29 passes in a leap year, 2024-02-30 does not. Rejected text comes back unchanged,
    // blanks and markup included.
    const struct {
        const char *date;
        const char *initial;
        const char *longLabel;
    } cases[] = {
        {"2025-03-03", "M", "Mon 3 Mar"},
        {"2025-03-04", "T", "Tue 4 Mar"},
        {"2025-03-05", "W", "Wed 5 Mar"},
        {"2025-03-06", "T", "Thu 6 Mar"},
        {"2025-03-07", "F", "Fri 7 Mar"},
        {"2025-03-08", "S", "Sat 8 Mar"},
        {"2025-03-09", "S", "Sun 9 Mar"},
        {"2024-02-29", "T", "Thu 29 Feb"},
        {"2024-12-31", "T", "Tue 31 Dec"},
        {"2024-01-10", "W", "Wed 10 Jan"},
        // Not a day: the label is the text itself, the initial empty.
        {"", "", ""},
        {"yesterday", "", "yesterday"},
        {"2024-02-30", "", "2024-02-30"},
        {"2024-13-01", "", "2024-13-01"},
        {"2024-5-1", "", "2024-5-1"},
        {"2024-05-01T00:00", "", "2024-05-01T00:00"},
        {" 2024-05-01", "", " 2024-05-01"},
        {"<b>2024</b>", "", "<b>2024</b>"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.date);
        const SevenDayBurn::Day dayOf{QString::fromLatin1(test.date), 1, 0};
        EXPECT_EQ(dayOf.weekdayInitial(), QString::fromLatin1(test.initial));
        EXPECT_EQ(dayOf.longLabel(), QString::fromLatin1(test.longLabel));
    }
}

TEST(SevenDayBurnDay, LabelsDoNotFollowTheUsersLanguage) {
    const QLocale saved;
    // French names would give a label with "lun." and "mars" and the initial L.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const SevenDayBurn::Day monday{QStringLiteral("2025-03-03"), 1, 0};
    EXPECT_EQ(monday.longLabel(), QStringLiteral("Mon 3 Mar"));
    EXPECT_EQ(monday.weekdayInitial(), QStringLiteral("M"));
    QLocale::setDefault(saved);
}

TEST(SevenDayBurnDay, TodayIsTheLocalDayOfTheGivenZone) {
    const SevenDayBurn::Day may2{QStringLiteral("2024-05-02"), 1, 0};
    const SevenDayBurn::Day may1{QStringLiteral("2024-05-01"), 1, 0};
    // 23:30 UTC on 1 May is already 2 May, 00:30, one hour east of UTC.
    const QDateTime justAfterLocalMidnight(QDate(2024, 5, 1), QTime(23, 30), Qt::UTC);
    // The offsets are in seconds. At 23:30 UTC on 1 May, the western zone reads 18:30 on the same
    // day.
    const QTimeZone east(3600);
    const QTimeZone west(-5 * 3600);
    EXPECT_TRUE(may2.isToday(justAfterLocalMidnight, east));
    EXPECT_FALSE(may1.isToday(justAfterLocalMidnight, east));
    EXPECT_TRUE(may1.isToday(justAfterLocalMidnight, QTimeZone::utc()));
    EXPECT_TRUE(may1.isToday(justAfterLocalMidnight, west));
    EXPECT_FALSE(may1.isToday(QDateTime(), east)) << "no date, no today";
    // 2024-5-2 names the very day that is today in this zone, yet fails for lack of zero padding.
    EXPECT_FALSE((SevenDayBurn::Day{QStringLiteral("2024-5-2"), 1, 0}).isToday(justAfterLocalMidnight, east))
        << "the written form must match exactly";
}

TEST(SevenDayBurnDay, WeekdayIsTheSameInEveryTimeZone) {
    const SevenDayBurn::Day day1{QStringLiteral("2025-03-03"), 1, 0};
    // A null array means TZ was unset, an empty one that it was set to nothing; the restore below
    // tells them apart.
    const QByteArray saved = qgetenv("TZ");
    // Kiritimati is 14 hours ahead of UTC and Pago Pago 11 behind, so a label computed through
    // local time could slip to a neighbouring day.
    for (const char *zone : {"UTC", "Pacific/Kiritimati", "Pacific/Pago_Pago", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        // The C library may keep the old zone until tzset reads TZ again.
        tzset();
        EXPECT_EQ(day1.weekdayInitial(), QStringLiteral("M"));
        EXPECT_EQ(day1.longLabel(), QStringLiteral("Mon 3 Mar"));
    }
    if (saved.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", saved);
    }
    tzset();
}

TEST(SevenDayBurnDay, ACalendarThatNumbersYearsOtherwiseHasNoToday) {
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    const QTimeZone utc = QTimeZone::utc();
    const SevenDayBurn::Day day1{QStringLiteral("2024-05-01"), 1, 0};
    EXPECT_TRUE(day1.isToday(now, utc, QCalendar(QCalendar::System::Gregorian)));
    // In these calendars the same day has another year number, 1403 in Jalali for instance, so the
    // Gregorian text no longer matches.
    for (QCalendar::System system : {QCalendar::System::Jalali, QCalendar::System::IslamicCivil}) {
        const QCalendar other(system);
        if (!other.isValid()) {
            continue; // not in this Qt build
        }
        SCOPED_TRACE(other.name().toStdString());
        EXPECT_FALSE(day1.isToday(now, utc, other));
        // The day as that calendar writes it is today.
        const QCalendar::YearMonthDay parts = other.partsFromDate(now.date());
        const SevenDayBurn::Day written{QString::asprintf("%04d-%02d-%02d", parts.year, parts.month, parts.day), 1, 0};
        EXPECT_TRUE(written.isToday(now, utc, other));
    }
}

TEST(SevenDayBurnDay, LabelsAreSafeFromSeveralThreadsAtOnce) {
    // The threads only count mismatches, and the single assertion runs after the joins. Each
    // thread has its own Day, so any sharing would be inside the label and format functions.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&wrong] {
            const SevenDayBurn::Day day1{QStringLiteral("2025-03-03"), 1'234'567, 0};
            for (int i = 0; i < 2000; ++i) {
                if (day1.longLabel() != QLatin1String("Mon 3 Mar") || day1.weekdayInitial() != QLatin1String("M") ||
                    SevenDayBurn::formatTokens(day1.tokens) != QLatin1String("1.2M")) {
                    ++wrong;
                }
            }
        });
    }
    // The joins must come before the end of the test: the threads hold a reference to the counter,
    // and destroying a joinable std::thread terminates the program.
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
