#pragma once

#include <QDateTime>
#include <QString>

namespace tarnwick {

// Short texts of the popover that other parts of the application write too (the pace alerts use
// formatMinutes). Pure functions, safe on any thread.

// A whole number of minutes as a short text: 27m, 1h, 1h 30m, 1d, 1d 8h. Days from 1,440 minutes on, with the
// rest rounded to the hour (halves up; 24 rounded hours make another day); hours and minutes from 60 on (or -60
// and below); plain minutes from -59 to 59. Integer arithmetic that truncates toward zero, so -90 gives
// "-1h -30m". Plain digits, no grouping.
QString formatMinutes(qint64 minutes);

// An amount with exactly two decimals in the en_US form, no currency sign: 1,234.50, 2.00, -3.10. Halves round
// to even, as a decimal formatter does by default.
QString formatMoney(double amount);

// An amount of money in a currency with exactly `fractionDigits` decimals: in the en_US form when `currency` is
// "USD" (1234.5 with 2 gives $1,234.50), in the user's locale otherwise. Halves round to even.
QString formatMoney(double amount, const QString &currency, int fractionDigits);

// A ratio as a whole percentage of its size: |ratio| × 100 rounded half away from zero, then "%" (0.125 gives
// "13%"), or "999%+" above 999. A ratio that is not finite reads as 0.
QString formatPercent(double ratio);

// A money text of the boards: whole dollars from 100 on ("$%.0f": $123), else dollars and cents ("$%.2f": $4.56).
// C-style rounding, "." as the point and no grouping, whatever the user's locale.
QString formatBoardDollars(double usd);

// Dollars per thousand tokens: "$%.3f per 1K tokens" below 0.1 ($0.027 per 1K tokens), else "$%.2f per 1K tokens"
// ($0.50 per 1K tokens). C-style rounding and "." as the point, whatever the user's locale.
QString formatCostPerThousandTokens(double dollars);

// "At this pace you'll hit the session cap in about 1h 35m, 30m before it resets." (weekly: "the weekly cap").
QString paceWarningText(qint64 minutesToCap, qint64 minutesBeforeReset, bool weekly);

// The whole minutes from `reference` to `date` as "N min" below an hour (never less than "1 min", also when
// `date` is not later) and as whole hours "N h" from an hour on: 125 minutes give "2 h".
QString formatAgo(const QDateTime &date, const QDateTime &reference);

// A percentage rounded to a whole number, halves away from zero, followed by "%": 42.5 gives "43%", -2.5 "-3%",
// and -0.4 "0%" (never "-0%"). Rounded in floating point, so a huge value prints its whole number instead of
// overflowing an integer; a value that is not finite gives "0%".
QString formatWholePercent(double percent);

} // namespace tarnwick
