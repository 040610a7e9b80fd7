#include "quota/DurationText.h"

#include <cmath>
#include <limits>

namespace tarnwick {

QString formatDuration(double seconds) {
    // Whole minutes, truncated toward zero. A value the 64-bit minute count cannot hold is kept at its top, so an
    // absurd expiry still gives a text rather than undefined arithmetic.
    double minutesCount = std::isfinite(seconds) && seconds > 0 ? std::trunc(seconds / 60.0) : 0.0;
    const double largest = double(std::numeric_limits<qint64>::max() / 2);
    if (minutesCount > largest) {
        minutesCount = largest;
    }
    const qint64 total = qint64(minutesCount);
    const qint64 days = total / 1440;
    const qint64 hours = (total % 1440) / 60;
    const qint64 minutes = total % 60;
    if (total >= 1440) {
        return QString::number(days) + QStringLiteral("d ") + QString::number(hours) + QStringLiteral("h");
    }
    if (hours >= 1) {
        return QString::number(hours) + QStringLiteral("h ") + QString::number(minutes) + QStringLiteral("m");
    }
    return QString::number(minutes) + QStringLiteral("m");
}

} // namespace tarnwick
