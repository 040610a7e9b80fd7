#include "quota/SessionPace.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// Windows that would fill less than this long before their reset are not worth a warning.
constexpr double leastMargin = 300;

qint64 roundedMinutes(double seconds) {
    // std::round takes halves away from zero.
    return static_cast<qint64>(std::round(seconds / 60.0));
}

} // namespace

QString SessionPace::rawValue(Limit limit) {
    switch (limit) {
    case Limit::session:
        return QStringLiteral("session");
    case Limit::week:
        return QStringLiteral("week");
    }
    return {};
}

double SessionPace::windowLength(Limit limit) {
    return limit == Limit::session ? 18000.0 : 604800.0;
}

double SessionPace::leastElapsed(Limit limit) {
    return limit == Limit::session ? 900.0 : 86400.0;
}

QString SessionPace::preferenceKey(Limit limit) {
    return limit == Limit::session ? QStringLiteral("paceNotificationLastWindow")
                                   : QStringLiteral("paceNotificationLastWindow.week");
}

std::optional<SessionPace::Warning> SessionPace::warning(Limit limit, double percent, const QDateTime &resetsAt,
                                                         const QDateTime &now) {
    if (!resetsAt.isValid() || !now.isValid()) {
        return std::nullopt;
    }
    const double remaining = static_cast<double>(resetsAt.toMSecsSinceEpoch() - now.toMSecsSinceEpoch()) / 1000.0;
    return warning(limit, percent, remaining);
}

std::optional<SessionPace::Warning> SessionPace::warning(Limit limit, double percent, double remainingSeconds) {
    // Written so that NaN in either number gives no warning.
    if (!(percent > 0 && percent < 100) || !(remainingSeconds > 0)) {
        return std::nullopt;
    }
    const double elapsed = windowLength(limit) - remainingSeconds;
    if (elapsed < leastElapsed(limit)) {
        return std::nullopt; // also a reset further away than a whole window
    }
    const double rate = percent / elapsed;
    const double timeToCap = (100.0 - percent) / rate;
    const double margin = remainingSeconds - timeToCap;
    if (!(margin >= leastMargin)) {
        return std::nullopt;
    }
    // margin >= 300 keeps timeToCap below the window's length, so both fit easily.
    Warning result;
    result.minutesToCap = std::max<qint64>(1, roundedMinutes(timeToCap));
    result.minutesCappedBeforeReset = roundedMinutes(margin);
    return result;
}

QString formatMinutes(qint64 minutes) {
    if (minutes >= 1440) {
        const qint64 days = minutes / 1440;
        const qint64 hours = (minutes % 1440 + 30) / 60;
        if (hours == 0) {
            return QStringLiteral("%1d").arg(days);
        }
        if (hours == 24) {
            return QStringLiteral("%1d").arg(days + 1);
        }
        return QStringLiteral("%1d %2h").arg(days).arg(hours);
    }
    if (minutes >= 60 || minutes <= -60) {
        const qint64 hours = minutes / 60;
        const qint64 rest = minutes % 60;
        if (rest == 0) {
            return QStringLiteral("%1h").arg(hours);
        }
        return QStringLiteral("%1h %2m").arg(hours).arg(rest);
    }
    return QStringLiteral("%1m").arg(minutes);
}

} // namespace tarnwick
