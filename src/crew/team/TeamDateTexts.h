#pragma once

#include "crew/engine/Calendar.h"

#include <QString>

namespace tarnwick {

// The Team page's date texts. Dates are seconds since 1970-01-01T00:00:00Z; `calendar` decides where days
// begin and gives the time zone, and every date is written in en_GB in that zone whatever the user's language.
// Days are compared as calendar days, never as 24-hour spans, so a 23- or 25-hour day still counts as one.
// Pure functions that keep no formatter between calls.

// When a planned job runs: "today, 14:30", "tomorrow, 09:05", else "Wed 5 Mar, 09:05" (past dates too).
QString dayAndTime(double date, double now, const Calendar &calendar);

// The time at the end of a "Coming up" row: "14:30" today and on any day past, "Tue 09:05" one to six days
// ahead, "10 Mar" (no time) from seven days ahead on.
QString compactTime(double date, double now, const Calendar &calendar);

// A member's next job, shown after "Next ": "at 14:30" today and on any day past, "tomorrow", "Wed 09:05" two to
// six days ahead, "10 Mar" from seven days ahead on.
QString nextRunWhen(double date, double now, const Calendar &calendar);

// When a finding was found, from its "yyyy-MM-dd" date text: "Found today", "Found yesterday", else
// "Found Thu 27 Feb" (future days too). A text that is not exactly such a date (empty, another form, a day
// the month does not have) gives "Found " and the text unchanged.
QString foundText(const QString &dateText, double now, const Calendar &calendar);

// The calendar days from the day of `now` to the day of `date`: positive ahead, 0 today, negative past; 0
// when the calendar cannot place either.
int dayDifference(double date, double now, const Calendar &calendar);

} // namespace tarnwick
