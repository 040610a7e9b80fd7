#include "crew/engine/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <utility>

namespace tarnwick {

namespace {

// ICU's own range is a little over ±1.83e17 milliseconds; beyond it a lenient calendar would quietly pin the
// moment to its edge, which would be a plausible-looking wrong date.
constexpr double limitMillis = 1.8e17;

QString fromIcu(const icu::UnicodeString &text) {
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString &text) {
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

std::unique_ptr<icu::Calendar> makeGregorian(icu::TimeZone *zone, const icu::Locale &locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone, locale, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    calendar->setLenient(true);
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return calendar;
}

// The days of a month. ICU's own answer clones the calendar, which the occurrence searches would pay on every
// day they look at; after the Julian-to-Gregorian change of 1582 the Gregorian rule gives it directly.
int monthLength(icu::Calendar &calendar, int year, int month, UErrorCode &status) {
    if (year <= 1582) {
        return calendar.getActualMaximum(UCAL_DATE, status);
    }
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
}

std::optional<double> seconds(UDate millis) {
    if (!std::isfinite(millis) || std::fabs(millis) > limitMillis) {
        return std::nullopt;
    }
    return millis / 1000.0;
}

} // namespace

Calendar::Calendar(std::unique_ptr<icu::Calendar> calendar, QString locale)
    : calendar_(std::move(calendar))
    , locale_(std::move(locale)) {}

Calendar::Calendar(const Calendar &other)
    : calendar_(other.calendar_->clone())
    , locale_(other.locale_) {}

Calendar &Calendar::operator=(const Calendar &other) {
    if (this != &other) {
        calendar_.reset(other.calendar_->clone());
        locale_ = other.locale_;
    }
    return *this;
}

Calendar::Calendar(Calendar &&other) noexcept
    : calendar_(std::move(other.calendar_))
    , locale_(std::move(other.locale_)) {}

Calendar &Calendar::operator=(Calendar &&other) noexcept {
    calendar_ = std::move(other.calendar_);
    locale_ = std::move(other.locale_);
    return *this;
}

Calendar::~Calendar() = default;

std::optional<Calendar> Calendar::make(const QString &zone, const QString &locale) {
    std::unique_ptr<icu::TimeZone> timeZone(icu::TimeZone::createTimeZone(toIcu(zone)));
    if (!timeZone || *timeZone == icu::TimeZone::getUnknown()) {
        return std::nullopt;
    }
    const icu::Locale icuLocale(locale.toUtf8().constData());
    auto calendar = makeGregorian(timeZone.release(), icuLocale);
    if (!calendar) {
        return std::nullopt;
    }
    return Calendar(std::move(calendar), QString::fromUtf8(icuLocale.getName()));
}

Calendar Calendar::current() {
    icu::Locale locale = icu::Locale::getDefault();
    auto calendar = makeGregorian(icu::TimeZone::detectHostTimeZone(), locale);
    if (!calendar) {
        locale = icu::Locale::getRoot();
        calendar = makeGregorian(icu::TimeZone::getGMT()->clone(), locale);
    }
    return Calendar(std::move(calendar), QString::fromUtf8(locale.getName()));
}

QString Calendar::zone() const {
    icu::UnicodeString id;
    calendar_->getTimeZone().getID(id);
    return fromIcu(id);
}

QString Calendar::locale() const {
    return locale_;
}

Calendar::Weekday Calendar::firstWeekday() const {
    UErrorCode status = U_ZERO_ERROR;
    const UCalendarDaysOfWeek first = calendar_->getFirstDayOfWeek(status);
    return U_FAILURE(status) ? monday : static_cast<Weekday>(first);
}

Calendar Calendar::withFirstWeekday(Weekday weekday) const {
    Calendar copy(*this);
    copy.calendar_->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(weekday));
    return copy;
}

icu::Calendar *Calendar::at(double moment) const {
    const double millis = moment * 1000.0;
    if (!std::isfinite(millis) || std::fabs(millis) > limitMillis) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(millis, status);
    return U_FAILURE(status) ? nullptr : calendar_.get();
}

std::optional<Calendar::Fields> Calendar::fields(double moment) const {
    icu::Calendar *calendar = at(moment);
    if (calendar == nullptr) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    Fields result;
    result.year = calendar->get(UCAL_EXTENDED_YEAR, status);
    result.month = calendar->get(UCAL_MONTH, status) + 1;
    result.day = calendar->get(UCAL_DATE, status);
    result.weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
    result.hour = calendar->get(UCAL_HOUR_OF_DAY, status);
    result.minute = calendar->get(UCAL_MINUTE, status);
    result.second = calendar->get(UCAL_SECOND, status);
    result.monthLength = monthLength(*calendar, result.year, result.month, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return result;
}

std::optional<int> Calendar::hour(double moment) const {
    const auto found = fields(moment);
    return found ? std::optional<int>(found->hour) : std::nullopt;
}

std::optional<int> Calendar::minute(double moment) const {
    const auto found = fields(moment);
    return found ? std::optional<int>(found->minute) : std::nullopt;
}

std::optional<int> Calendar::weekday(double moment) const {
    const auto found = fields(moment);
    return found ? std::optional<int>(found->weekday) : std::nullopt;
}

std::optional<int> Calendar::dayOfMonth(double moment) const {
    const auto found = fields(moment);
    return found ? std::optional<int>(found->day) : std::nullopt;
}

std::optional<int> Calendar::daysInMonth(double moment) const {
    const auto found = fields(moment);
    return found ? std::optional<int>(found->monthLength) : std::nullopt;
}

std::optional<double> Calendar::date(int year, int month, int day, int hour, int minute, int second) const {
    UErrorCode status = U_ZERO_ERROR;
    calendar_->clear();
    calendar_->set(UCAL_EXTENDED_YEAR, year);
    calendar_->set(UCAL_MONTH, month - 1);
    calendar_->set(UCAL_DATE, day);
    calendar_->set(UCAL_HOUR_OF_DAY, hour);
    calendar_->set(UCAL_MINUTE, minute);
    calendar_->set(UCAL_SECOND, second);
    calendar_->set(UCAL_MILLISECOND, 0);
    const UDate millis = calendar_->getTime(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return seconds(millis);
}

std::optional<double> Calendar::atTime(double day, int hour, int minute, int second) const {
    const auto found = fields(day);
    if (!found) {
        return std::nullopt;
    }
    return date(found->year, found->month, found->day, hour, minute, second);
}

std::optional<double> Calendar::startOfDay(double moment) const {
    return atTime(moment, 0, 0, 0);
}

std::optional<double> Calendar::startOfWeek(double moment) const {
    const auto found = fields(moment);
    if (!found) {
        return std::nullopt;
    }
    const int back = (found->weekday - firstWeekday() + 7) % 7;
    const auto day = date(found->year, found->month, found->day - back);
    return day ? startOfDay(*day) : std::nullopt;
}

std::optional<double> Calendar::addingDays(double moment, int days) const {
    icu::Calendar *calendar = at(moment);
    if (calendar == nullptr) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->add(UCAL_DATE, days, status);
    const UDate millis = calendar->getTime(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return seconds(millis);
}

bool Calendar::isSameDay(double first, double second) const {
    const auto one = fields(first);
    const auto other = fields(second);
    return one && other && one->sameDay(*other);
}

std::optional<bool> Calendar::isWeekend(double moment) const {
    const double millis = moment * 1000.0;
    if (!std::isfinite(millis) || std::fabs(millis) > limitMillis) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const bool weekend = calendar_->isWeekend(millis, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return weekend;
}

std::optional<Calendar::Fields> Calendar::followingDay(const Fields &day) const {
    if (day.year <= 1582 || day.monthLength <= 0) {
        // Around the change from the Julian calendar ICU knows best.
        const auto next = date(day.year, day.month, day.day + 1);
        return next ? fields(*next) : std::nullopt;
    }
    Fields next = day;
    next.hour = next.minute = next.second = 0;
    next.weekday = day.weekday % 7 + 1;
    if (day.day < day.monthLength) {
        next.day = day.day + 1;
        return next;
    }
    next.day = 1;
    if (day.month < 12) {
        next.month = day.month + 1;
    } else {
        next.month = 1;
        next.year = day.year + 1;
    }
    UErrorCode status = U_ZERO_ERROR;
    next.monthLength = monthLength(*calendar_, next.year, next.month, status);
    return next;
}

std::optional<bool> Calendar::isWeekend(const Fields &day) const {
    UErrorCode status = U_ZERO_ERROR;
    const UCalendarWeekdayType type =
        calendar_->getDayOfWeekType(static_cast<UCalendarDaysOfWeek>(day.weekday), status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    if (type == UCAL_WEEKDAY || type == UCAL_WEEKEND) {
        return type == UCAL_WEEKEND;
    }
    // A weekend that begins or ends during the day: as the day's first moment stands.
    const auto start = date(day.year, day.month, day.day);
    return start ? isWeekend(*start) : std::nullopt;
}

const icu::Calendar &Calendar::icuCalendar() const {
    return *calendar_;
}

} // namespace tarnwick
