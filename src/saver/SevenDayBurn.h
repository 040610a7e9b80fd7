#pragma once

#include "saver/DailyUsage.h"

#include <QCalendar>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <vector>

namespace tarnwick {

// The seven-day bar chart of the user's usage: one bar per day of the usage reply's "seven_day" rows, in the
// order the service sent them, with the week's token total and cost. The popover, the dashboard and the
// screen-saver snapshot draw it; the polling loop builds it from every usage reply.
struct SevenDayBurn {
    // One bar with the day it stands for.
    struct Day {
        QString date; // "yyyy-MM-dd", as the service wrote it
        qint64 tokens = 0;
        double costUsd = 0; // US dollars

        bool operator==(const Day &) const = default;

        // The first letter of the English weekday of `date` (M, T, W, T, F, S or S); empty when `date` is not a
        // "yyyy-MM-dd" day. The weekday is that of the calendar day written, whatever the user's time zone.
        QString weekdayInitial() const;
        // "Mon 3 Mar": English weekday, day of the month without a leading zero, English month; `date` itself,
        // unchanged, when it is not a "yyyy-MM-dd" day.
        QString longLabel() const;
        // Whether `date` is the day of `now` in `zone`, its year, month and day numbered by `calendar` and
        // written "%04d-%02d-%02d": the local day counts, so just after local midnight it is the new day even
        // while the UTC day is still the old one, and a calendar that numbers years otherwise finds no day today.
        bool isToday(const QDateTime &now, const QTimeZone &zone, QCalendar calendar = QCalendar()) const;
        // The same in the system's time zone and the Gregorian calendar.
        bool isToday(const QDateTime &now = QDateTime::currentDateTime()) const;
    };

    std::vector<qint64> bars; // per day: input plus output tokens, each counted as 0 when negative
    qint64 totalTokens = 0;   // the sum of bars
    double costUsd = 0;       // the sum of the days' costs, negative ones included
    std::vector<Day> days;    // one per bar, same order

    bool operator==(const SevenDayBurn &) const = default;

    // Exactly one bar and one day per row, in row order: nothing is sorted, merged, filled in or trimmed. No rows
    // give empty lists and zero totals. Token sums that would leave the 64-bit range stop at its largest value.
    static SevenDayBurn from(const std::vector<DailyUsage> &rows);

    // A token count in short: below 1,000 (negative counts included) the plain number; up to 999,999 the
    // thousands with "K", whole when they divide evenly, else rounded to none ("1500" gives "2K", 999,999 gives
    // "1000K"); from 1,000,000 on the millions with "M", whole or with one decimal ("1.2M"). The point is always
    // ".", whatever the user's locale.
    static QString formatTokens(qint64 count);
    // formatTokens() of totalTokens.
    QString formattedTotalTokens() const { return formatTokens(totalTokens); }
};

} // namespace tarnwick
