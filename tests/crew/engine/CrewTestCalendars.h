#pragma once

#include "crew/engine/Calendar.h"

#include <gtest/gtest.h>

#include <optional>

namespace tarnwick::test {

// A calendar in an explicit zone and locale, so no test depends on the machine's own.
inline Calendar calendarIn(const char *zone, const char *locale = "en_US") {
    const auto calendar = Calendar::make(QString::fromUtf8(zone), QString::fromUtf8(locale));
    if (!calendar) {
        ADD_FAILURE() << "ICU does not know " << zone;
        return *Calendar::make(QStringLiteral("UTC"), QStringLiteral("en_US"));
    }
    return *calendar;
}

inline Calendar newYork() {
    return calendarIn("America/New_York");
}
inline Calendar london() {
    return calendarIn("Europe/London", "en_GB");
}

// A wall-clock time of the calendar's zone, as seconds since 1970 (only for times that exist once).
inline double at(const Calendar &calendar, int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    const auto date = calendar.date(year, month, day, hour, minute, second);
    if (!date) {
        ADD_FAILURE() << "no date for " << year << "-" << month << "-" << day;
        return 0;
    }
    return *date;
}

} // namespace tarnwick::test
