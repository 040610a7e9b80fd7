#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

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

// The one form of cost amounts: the currency's own format with exactly `fractionDigits` decimals (0 to 6).
// The code is `currency`, or "USD" without one. Dollars always read as in en_US ("$1,234.50"), whatever the
// user's locale; any other code is written in the user's locale for money (LC_ALL, else LC_MONETARY, else
// LANG, read on every call: "1.234,50 €" under de_DE). A code that is not three letters gives the amount in
// that locale followed by a space and the code as given.
QString formatMoney(double amount, const std::optional<QString> &currency, int fractionDigits);

// A ratio as a whole percent of its size, the sign dropped (0.25 and -0.25 both give "25%"), halves away from
// zero; above 999 "999%+". A ratio that is not a number gives "0%", an infinite one "999%+".
QString formatPercent(double ratio);

// The stand-alone name of a month in `locale`'s Gregorian calendar, full ("December") or short ("Dec"): the
// month a month key "yyyy-MM" names, moved by `offset` months around the year (January with -1 is
// December). None when the key is not two numbers joined by "-" or its month is not 1 to 12.
std::optional<QString> monthName(const QString &monthKey, int offset, bool shortName, const QLocale &locale);

} // namespace tarnwick
