#include "costs/aws/CostDates.h"

#include <QDate>
#include <QStringList>
#include <QTime>

#include <vector>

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

QString monthKey(const QDateTime &moment) {
    return dayKey(moment).left(7);
}

CostPeriod costPeriod(const QDateTime &moment) {
    const UtcCalendar &utc = utcCalendar();
    const UtcCalendar::Parts parts = utc.parts(moment);
    const QDateTime first = utc.startOfDay(parts.year, parts.month, 1);
    return {dayKey(first.addMonths(-1)), dayKey(first.addMonths(1))};
}

namespace {

// A piece of a month key as a whole decimal number, with an optional sign.
std::optional<int> wholeNumber(const QString &piece) {
    const qsizetype digitsFrom = piece.startsWith(QLatin1Char('+')) || piece.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (piece.size() == digitsFrom) {
        return std::nullopt;
    }
    for (qsizetype index = digitsFrom; index < piece.size(); ++index) {
        if (piece[index] < QLatin1Char('0') || piece[index] > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const int value = piece.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

std::optional<int> daysInMonth(const QString &key) {
    std::vector<int> numbers;
    for (const QString &piece : key.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        if (const std::optional<int> number = wholeNumber(piece)) {
            numbers.push_back(*number);
        }
    }
    if (numbers.size() != 2) {
        return std::nullopt;
    }
    const UtcCalendar &utc = utcCalendar();
    if (!utc.startOfDay(numbers[0], numbers[1], 1).isValid()) {
        return std::nullopt;
    }
    const int days = utc.daysInMonth(numbers[0], numbers[1]);
    return days > 0 ? std::optional<int>(days) : std::nullopt;
}

std::optional<double> monthEndForecast(double spent, const QDateTime &now) {
    const UtcCalendar &utc = utcCalendar();
    const UtcCalendar::Parts parts = utc.parts(now);
    const int elapsed = parts.day - 1;
    if (elapsed < 3) {
        return std::nullopt;
    }
    const int days = utc.daysInMonth(parts.year, parts.month);
    if (days <= 0) {
        return std::nullopt;
    }
    return double(days) * (spent / double(elapsed));
}

} // namespace tarnwick
