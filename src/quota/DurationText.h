#pragma once

#include <QString>

namespace tarnwick {

// The compact duration text of a number of seconds: "42m", "3h 5m", "2d 3h" (whole minutes, truncated; from
// a day on the minutes are dropped). A negative or non-finite value counts as 0.
QString formatDuration(double seconds);

} // namespace tarnwick
