#include "quota/SessionPace.h"

#include "quota/QuotaPreferenceKeys.h"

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
    return limit == Limit::session ? PreferenceKeys::paceNotificationLastWindow.key()
                                   : PreferenceKeys::paceNotificationLastWindowWeek.key();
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

} // namespace tarnwick
