#include "costs/aws/CostDates.h"

#include <QDate>
#include <QTime>

namespace tarnwick {

UtcCalendar::UtcCalendar()
    : calendar_(QCalendar::System::Gregorian)
    , timeZone_(QTimeZone::utc()) {}

UtcCalendar::Parts UtcCalendar::parts(const QDateTime &moment) const {
    if (!moment.isValid()) {
        return {};
    }
    const QDateTime utc = moment.toTimeZone(timeZone_);
    const QCalendar::YearMonthDay date = calendar_.partsFromDate(utc.date());
    const QTime time = utc.time();
    return {date.year, date.month, date.day, time.hour(), time.minute(), time.second()};
}

QDateTime UtcCalendar::startOfDay(int year, int month, int day) const {
    const QDate date = calendar_.dateFromParts(year, month, day);
    if (!date.isValid()) {
        return {};
    }
    return QDateTime(date, QTime(0, 0), timeZone_);
}

int UtcCalendar::daysInMonth(int year, int month) const {
    if (month < 1 || month > calendar_.maximumMonthsInYear()) {
        return 0;
    }
    return calendar_.daysInMonth(month, year);
}

const UtcCalendar &utcCalendar() {
    static const UtcCalendar calendar;
    return calendar;
}

QString dayKey(const QDateTime &moment) {
    const UtcCalendar::Parts parts = utcCalendar().parts(moment);
    return QString::asprintf("%04d-%02d-%02d", parts.year, parts.month, parts.day);
}

} // namespace tarnwick
