#pragma once

#include <QString>

#include <unicode/utypes.h>

#include <memory>
#include <optional>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace tarnwick {

// The calendar that day arithmetic goes through: a Gregorian ICU calendar in one time zone and locale (whose
// weekend and first weekday it takes). Moments are seconds since 1970-01-01T00:00:00Z, with any fraction.
//
// Wall-clock times set on a day follow the daylight-saving rules the crew calendar needs: a time the clocks
// skip moves forward to the next time that exists, a time that occurs twice takes the first of the two. Every
// operation that ICU cannot carry out (a moment far outside the years it handles) gives nothing instead of a
// date.
//
// A value type: copies are independent. One value is used from one thread at a time (the operations reuse one
// ICU calendar inside); give each thread its own copy.
class Calendar {
public:
    // Weekdays as ICU and the calendar's fields number them.
    enum Weekday { sunday = 1, monday, tuesday, wednesday, thursday, friday, saturday };

    // The fields of one moment in the calendar's zone.
    struct Fields {
        int year = 0;
        int month = 0; // 1 to 12
        int day = 0;   // day of the month, from 1
        int weekday = 0;
        int hour = 0; // 0 to 23
        int minute = 0;
        int second = 0;
        int monthLength = 0; // days in the moment's month

        // Whether both lie on the same day, and whether this day comes before the other's.
        bool sameDay(const Fields &other) const {
            return year == other.year && month == other.month && day == other.day;
        }
        bool dayBefore(const Fields &other) const {
            return year != other.year     ? year < other.year
                   : month != other.month ? month < other.month
                                          : day < other.day;
        }
    };

    // The calendar of an IANA zone ("Europe/London") and an ICU locale id ("en_GB"); nothing when ICU does
    // not know the zone.
    static std::optional<Calendar> make(const QString &zone, const QString &locale);
    // The user's calendar: the system's time zone and ICU's default locale (from the environment).
    static Calendar current();

    Calendar(const Calendar &other);
    Calendar &operator=(const Calendar &other);
    // A moved-from value may only be assigned to or destroyed.
    Calendar(Calendar &&other) noexcept;
    Calendar &operator=(Calendar &&other) noexcept;
    ~Calendar();

    QString zone() const;
    QString locale() const;
    Weekday firstWeekday() const;
    // A copy that starts its weeks on `weekday`.
    Calendar withFirstWeekday(Weekday weekday) const;

    std::optional<Fields> fields(double moment) const;
    std::optional<int> hour(double moment) const;
    std::optional<int> minute(double moment) const;
    std::optional<int> weekday(double moment) const;
    std::optional<int> dayOfMonth(double moment) const;
    std::optional<int> daysInMonth(double moment) const;

    // The first moment of the moment's day.
    std::optional<double> startOfDay(double moment) const;
    // The first moment of the week that holds the moment, the week starting on firstWeekday().
    std::optional<double> startOfWeek(double moment) const;
    // The moment `days` whole calendar days on (back when negative), at the same wall-clock time.
    std::optional<double> addingDays(double moment, int days) const;
    // The moment's day at hour:minute:second, with the daylight-saving rules above.
    std::optional<double> atTime(double day, int hour, int minute, int second = 0) const;
    // The moment of a wall-clock date and time, with the same rules.
    std::optional<double> date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) const;

    // Whether both moments fall on the same day; false when either cannot be placed.
    bool isSameDay(double first, double second) const;
    // Whether the locale counts the moment's day as a weekend day.
    std::optional<bool> isWeekend(double moment) const;

    // Walking day by day without placing a moment on each (the occurrence searches look at up to 400 days):
    // the fields of the day after `day` at 00:00:00 of the wall clock, and whether the locale counts `day` as
    // a weekend day.
    std::optional<Fields> followingDay(const Fields &day) const;
    std::optional<bool> isWeekend(const Fields &day) const;

    // The ICU calendar itself, for formatters. Valid while this value lives.
    const icu::Calendar &icuCalendar() const;

private:
    Calendar(std::unique_ptr<icu::Calendar> calendar, QString locale);
    // The inner calendar set to `moment`, or nothing when ICU cannot place it.
    icu::Calendar *at(double moment) const;

    std::unique_ptr<icu::Calendar> calendar_;
    QString locale_;
};

} // namespace tarnwick
