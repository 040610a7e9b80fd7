#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarnwick {

// The projection of the Claude plan's two usage windows: at the pace used so far, when a window reaches
// 100 % and how long before its reset that is. Pure: the pace alerts and the popover's usage card both
// ask it. No instances.
class SessionPace {
public:
    SessionPace() = delete;

    enum class Limit {
        session, // the five-hour window
        week,    // the seven-day window
    };

    struct Warning {
        qint64 minutesToCap = 0;             // until the window is full at this pace; at least 1
        qint64 minutesCappedBeforeReset = 0; // from the window being full to its reset
        bool operator==(const Warning &) const = default;
    };

    // "session" / "week".
    static QString rawValue(Limit limit);
    // The window's length in seconds: 18,000 and 604,800.
    static double windowLength(Limit limit);
    // How much of the window must have passed before a projection means anything: 900 s and 86,400 s.
    static double leastElapsed(Limit limit);
    // Where the reset time of the last window warned about is kept.
    static QString preferenceKey(Limit limit);

    // The projection for `percent` (0 to 100) used, with the window resetting at `resetsAt` and the time
    // now being `now`. None when the percentage is not strictly between 0 and 100, the reset is not in
    // the future, too little of the window has passed, or the window would fill less than five minutes
    // before its reset (or not at all).
    static std::optional<Warning> warning(Limit limit, double percent, const QDateTime &resetsAt, const QDateTime &now);
    // The same with the seconds left until the reset.
    static std::optional<Warning> warning(Limit limit, double percent, double remainingSeconds);
};

} // namespace tarnwick
