/*
 * Turns the usage rows into bars, days and running totals in one pass, with token sums that
 * saturate instead of overflowing.
 */
#include "quota/SevenDayBurn.h"

#include <algorithm>
#include <limits>

namespace tarnwick {

namespace {

// Both operands are 0 or more, so only the upper end can be passed.
qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return std::numeric_limits<qint64>::max();
    }
    return sum;
}

} // namespace

SevenDayBurn SevenDayBurn::from(const std::vector<DailyUsage> &rows) {
    SevenDayBurn burn;
    burn.bars.reserve(rows.size());
    burn.days.reserve(rows.size());
    for (const DailyUsage &row : rows) {
        // Each part is clamped on its own, so a negative count cannot eat into the other: input -5
        // and output 10 give a bar of 10, not 5.
        const qint64 bar = saturatingAdd(std::max<qint64>(row.inputTokens, 0), std::max<qint64>(row.outputTokens, 0));
        burn.bars.push_back(bar);
        burn.totalTokens = saturatingAdd(burn.totalTokens, bar);
        burn.costUsd += row.costUsd;
        burn.days.push_back(Day{row.date, bar, row.costUsd});
    }
    return burn;
}

} // namespace tarnwick
