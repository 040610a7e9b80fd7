#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace tarnwick {

// How long ago `date` was, in short fixed English words, with the day boundaries of `zone` (the user's zone):
// "just now" under a minute and for a date in the future or not valid; "5m ago" under an hour; "3h ago" under
// six hours or on the same day; then by calendar days back "yesterday" (fewer than 2), the weekday ("Saturday",
// fewer than 7) or the day and short month ("24 Feb"), written as en_GB writes them.
QString relativeAge(const QDateTime &date, const QDateTime &now, const QTimeZone &zone);
// The same in the system's time zone.
QString relativeAge(const QDateTime &date, const QDateTime &now);

} // namespace tarnwick
