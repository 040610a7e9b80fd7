#include "crew/team/TeamDateTexts.h"

#include "crew/engine/CrewCalendar.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>

namespace tarnwick {

namespace {

QString text(double date, const char *pattern, const Calendar &calendar) {
    return CrewCalendar::dateText(date, QString::fromLatin1(pattern), calendar);
}

// A copy of the calendar's ICU calendar on a zone without offsets, where every wall-clock date starts at
// 00:00. Day counts and parsed dates go through it: in a zone whose clocks skip midnight a day starts at
// 01:00, and counting whole days from such a start to the next day's 00:00 would come out one short.
std::unique_ptr<icu::Calendar> dayCounter(const Calendar &calendar) {
    std::unique_ptr<icu::Calendar> copy(calendar.icuCalendar().clone());
    if (copy) {
        copy->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    }
    return copy;
}

// The moment of `fields`' wall-clock date at 00:00 on the day counter.
std::optional<UDate> dayOnCounter(icu::Calendar &counter, const Calendar::Fields &fields) {
    UErrorCode status = U_ZERO_ERROR;
    counter.clear();
    counter.set(UCAL_EXTENDED_YEAR, fields.year);
    counter.set(UCAL_MONTH, fields.month - 1);
    counter.set(UCAL_DATE, fields.day);
    const UDate millis = counter.getTime(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return millis;
}

} // namespace

int dayDifference(double date, double now, const Calendar &calendar) {
    const auto dateFields = calendar.fields(date);
    const auto nowFields = calendar.fields(now);
    const auto counter = dayCounter(calendar);
    if (!dateFields || !nowFields || !counter) {
        return 0;
    }
    const auto target = dayOnCounter(*counter, *dateFields);
    const auto start = dayOnCounter(*counter, *nowFields);
    if (!target || !start) {
        return 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    counter->setTime(*start, status);
    const int32_t days = counter->fieldDifference(*target, UCAL_DATE, status);
    return U_FAILURE(status) ? 0 : days;
}

QString dayAndTime(double date, double now, const Calendar &calendar) {
    const QString time = text(date, "HH:mm", calendar);
    if (calendar.isSameDay(date, now)) {
        return QStringLiteral("today, ") + time;
    }
    const auto tomorrow = calendar.addingDays(now, 1);
    if (tomorrow && calendar.isSameDay(date, *tomorrow)) {
        return QStringLiteral("tomorrow, ") + time;
    }
    return text(date, "EEE d MMM", calendar) + QStringLiteral(", ") + time;
}

QString compactTime(double date, double now, const Calendar &calendar) {
    const QString time = text(date, "HH:mm", calendar);
    const int days = dayDifference(date, now, calendar);
    if (days <= 0) {
        return time;
    }
    if (days <= 6) {
        return text(date, "EEE", calendar) + QLatin1Char(' ') + time;
    }
    return text(date, "d MMM", calendar);
}

QString nextRunWhen(double date, double now, const Calendar &calendar) {
    const int days = dayDifference(date, now, calendar);
    if (days <= 0) {
        return text(date, "'at' HH:mm", calendar);
    }
    if (days == 1) {
        return QStringLiteral("tomorrow");
    }
    if (days <= 6) {
        return text(date, "EEE HH:mm", calendar);
    }
    return text(date, "d MMM", calendar);
}

namespace {

// The start of the day that `dateText` names in "yyyy-MM-dd", in the calendar's zone. ICU parses leniently
// unless told not to (it would take "2025-02-30" as 2 March), and stops quietly before trailing text, so the
// parse is strict and must consume the whole text. It reads the date on a zone without offsets, so a day
// whose midnight the clocks skip still parses; the calendar then places that day's first moment.
std::optional<double> parsedDay(const QString &dateText, const Calendar &calendar) {
    if (dateText.isEmpty()) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString(u"yyyy-MM-dd"), icu::Locale("en_GB"), status);
    auto counter = dayCounter(calendar);
    if (U_FAILURE(status) || !counter) {
        return std::nullopt;
    }
    formatter.adoptCalendar(counter.release());
    formatter.setLenient(false);
    const icu::UnicodeString source(reinterpret_cast<const UChar *>(dateText.utf16()),
                                    static_cast<int32_t>(dateText.size()));
    icu::ParsePosition position(0);
    const UDate parsed = formatter.parse(source, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length()) {
        return std::nullopt;
    }
    const icu::Calendar *reader = formatter.getCalendar();
    std::unique_ptr<icu::Calendar> fields(reader->clone());
    fields->setTime(parsed, status);
    const int year = fields->get(UCAL_EXTENDED_YEAR, status);
    const int month = fields->get(UCAL_MONTH, status) + 1;
    const int day = fields->get(UCAL_DATE, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return calendar.date(year, month, day);
}

} // namespace

QString foundText(const QString &dateText, double now, const Calendar &calendar) {
    const auto day = parsedDay(dateText, calendar);
    if (!day) {
        return QStringLiteral("Found ") + dateText;
    }
    if (calendar.isSameDay(*day, now)) {
        return QStringLiteral("Found today");
    }
    const auto yesterday = calendar.addingDays(now, -1);
    if (yesterday && calendar.isSameDay(*day, *yesterday)) {
        return QStringLiteral("Found yesterday");
    }
    return QStringLiteral("Found ") + text(*day, "EEE d MMM", calendar);
}

} // namespace tarnwick
