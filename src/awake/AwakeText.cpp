/*
 * Builds the feature's English texts from numbers, dates and lists, without keeping state.
 * Durations go through one rounding helper, which ago() reuses with a shifted input, and the clock
 * time for the user's own calendar is handed to the overload that takes one.
 */
#include "awake/AwakeText.h"

#include <cmath>
#include <memory>

namespace tarnwick {

namespace {

// Whole minutes, rounded up, of a number of seconds, clamped to what a 64-bit count holds.
std::int64_t minutesUp(double seconds) {
    // NaN fails every comparison below and would reach the integer cast, which is undefined for
    // it.
    if (std::isnan(seconds))
        return 0;
    const double minutes = std::ceil(seconds / 60.0);
    // A double holds 2^63 exactly but not INT64_MAX, so the upper test is >= against this bound.
    // The lower test is a plain < because -2^63 itself still fits.
    constexpr double bound = 9223372036854775808.0; // 2^63
    if (minutes >= bound)
        return INT64_MAX;
    if (minutes < -bound)
        return INT64_MIN;
    return static_cast<std::int64_t>(minutes);
}

} // namespace

QString AwakeText::duration(double seconds) {
    // Zero and negative input also end up as 1. For example, 5400 seconds are 90 minutes, giving
    // "1 h 30 min", while 3541 seconds round up to 60 and give "1 h".
    const std::int64_t m = std::max<std::int64_t>(minutesUp(seconds), 1);
    if (m <= 59)
        return QString::number(m) + QStringLiteral(" min");
    const std::int64_t h = m / 60;
    const std::int64_t r = m % 60;
    if (r == 0)
        return QString::number(h) + QStringLiteral(" h");
    return QString::number(h) + QStringLiteral(" h ") + QString::number(r) + QStringLiteral(" min");
}

QString AwakeText::minutes(std::int64_t n) {
    if (n <= 59)
        return QString::number(n) + QStringLiteral(" minutes");
    if (n == 60)
        return QStringLiteral("1 hour");
    return QString::number(n / 60) + QStringLiteral(" hours");
}

QString AwakeText::clockTime(const QDateTime &date, const icu::Calendar &calendar) {
    // Setting the time changes a calendar, so this works on a clone and leaves the caller's
    // untouched. If cloning or setting fails, the result is "00:00".
    std::unique_ptr<icu::Calendar> copy(calendar.clone());
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    if (copy) {
        copy->setTime(static_cast<UDate>(date.toMSecsSinceEpoch()), status);
        if (U_SUCCESS(status)) {
            UErrorCode hourStatus = U_ZERO_ERROR;
            UErrorCode minuteStatus = U_ZERO_ERROR;
            hour = copy->get(UCAL_HOUR_OF_DAY, hourStatus);
            minute = copy->get(UCAL_MINUTE, minuteStatus);
            if (U_FAILURE(hourStatus))
                hour = 0;
            if (U_FAILURE(minuteStatus))
                minute = 0;
        }
    }
    return QString::asprintf("%02d:%02d", hour, minute);
}

QString AwakeText::clockTime(const QDateTime &date) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (!calendar || U_FAILURE(status))
        return QStringLiteral("00:00");
    return clockTime(date, *calendar);
}

QString AwakeText::ago(const QDateTime &date, const QDateTime &now) {
    double elapsed = double(date.msecsTo(now)) / 1000.0;
    if (!(elapsed >= 0)) // negative, or a date that is not valid
        elapsed = 0;
    if (elapsed < 60)
        return QString::number(static_cast<std::int64_t>(elapsed)) + QStringLiteral(" s ago");
    // duration() rounds up, so taking off half a minute first makes it round to the nearest: 200 s
    // becomes 170 s and reads "3 min ago", and 90 s becomes 60 s and reads "1 min ago".
    return duration(elapsed - 30) + QStringLiteral(" ago");
}

QString AwakeText::count(std::int64_t n, const QString &singular, const QString &plural) {
    if (n == 1)
        return QStringLiteral("1 ") + singular;
    return QString::number(n) + QLatin1Char(' ') + plural;
}

QString AwakeText::names(const QStringList &names) {
    switch (names.size()) {
    case 0:
        return {};
    case 1:
        return names.first();
    case 2:
        return names.at(0) + QStringLiteral(" and ") + names.at(1);
    default:
        // Counts the names after the first, so three names give "and 2 others".
        return names.first() + QStringLiteral(" and ") + QString::number(names.size() - 1) + QStringLiteral(" others");
    }
}

} // namespace tarnwick
