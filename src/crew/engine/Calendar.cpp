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
    result.monthLength = calendar->getActualMaximum(UCAL_DATE, status);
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
    return one && other && one->year == other->year && one->month == other->month && one->day == other->day;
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

const icu::Calendar &Calendar::icuCalendar() const {
    return *calendar_;
}

} // namespace tarnwick
