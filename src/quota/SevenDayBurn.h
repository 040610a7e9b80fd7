#pragma once

#include "service/DailyUsage.h"

#include <QString>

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
    };

    std::vector<qint64> bars; // per day: input plus output tokens, each counted as 0 when negative
    qint64 totalTokens = 0;   // the sum of bars
    double costUsd = 0;       // the sum of the days' costs, negative ones included
    std::vector<Day> days;    // one per bar, same order

    bool operator==(const SevenDayBurn &) const = default;

    // Exactly one bar and one day per row, in row order: nothing is sorted, merged, filled in or trimmed. No rows
    // give empty lists and zero totals. Token sums that would leave the 64-bit range stop at its largest value.
    static SevenDayBurn from(const std::vector<DailyUsage> &rows);
};

} // namespace tarnwick
