#include "ui/kit/PopoverFormatter.h"

#include "ui/kit/PopoverFormat.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// Far beyond any duration the popover shows (about 1.9 billion years), and well inside qint64, so the
// conversion below is always defined.
constexpr double minutesLimit = 1e15;

} // namespace

qint64 PopoverFormatter::wholeMinutes(double minutes) {
    if (std::isnan(minutes)) {
        return 0;
    }
    return static_cast<qint64>(std::trunc(std::clamp(minutes, -minutesLimit, minutesLimit)));
}

QString PopoverFormatter::formatMinutes(double minutes) const {
    return tarnwick::formatMinutes(wholeMinutes(minutes));
}

QString PopoverFormatter::formatMoney(double amount) const {
    return tarnwick::formatMoney(amount);
}

QString PopoverFormatter::paceWarningText(double minutesToCap, double minutesBeforeReset, bool weekly) const {
    return tarnwick::paceWarningText(wholeMinutes(minutesToCap), wholeMinutes(minutesBeforeReset), weekly);
}

QString PopoverFormatter::formatAgo(const QDateTime &date, const QDateTime &reference) const {
    return tarnwick::formatAgo(date, reference);
}

} // namespace tarnwick

#include "moc_PopoverFormatter.cpp"
