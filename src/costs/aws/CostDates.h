#pragma once

#include <QCalendar>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace tarnwick {

// The one calendar of the cost data: Gregorian, in UTC. Days and months of every cost reading change at
// midnight UTC, whatever the machine's own time zone says. Made once on first use; its members never change,
// so it may be read from any thread.
class UtcCalendar {
public:
    struct Parts {
        int year = 0;
        int month = 0;
        int day = 0;
        int hour = 0;
        int minute = 0;
        int second = 0;
    };

    // The year, month, day and time of day of `moment` in UTC. All zero for an invalid moment.
    Parts parts(const QDateTime &moment) const;
    // The first instant (00:00:00 UTC) of the given day; invalid when that day does not exist.
    QDateTime startOfDay(int year, int month, int day) const;
    // The number of days of a month; 0 when the month does not exist.
    int daysInMonth(int year, int month) const;

    const QCalendar &calendar() const { return calendar_; }
    const QTimeZone &timeZone() const { return timeZone_; }

private:
    friend const UtcCalendar &utcCalendar();
    UtcCalendar();

    QCalendar calendar_;
    QTimeZone timeZone_;
};

// The shared calendar.
const UtcCalendar &utcCalendar();

// The day key of `moment`: its year, month and day in the UTC calendar as "%04d-%02d-%02d" ("2026-05-04").
// Its first seven characters are the month key ("2026-05"). An invalid moment gives "0000-00-00".
QString dayKey(const QDateTime &moment);
// The month key of `moment`: the first seven characters of its day key ("2026-05").
QString monthKey(const QDateTime &moment);

// The period one cost reading asks for: the first day of the month before `moment`'s UTC month and the first
// day of the month after it (exclusive), as day keys. On 2026-01-03 that is 2025-12-01 to 2026-02-01.
struct CostPeriod {
    QString start;
    QString end;
    bool operator==(const CostPeriod &other) const = default;
};
CostPeriod costPeriod(const QDateTime &moment);

// The number of days of the month a month key names ("2026-02" → 28); none when the key is not a year and a
// month separated by "-", or names no month.
std::optional<int> daysInMonth(const QString &monthKey);

// The spend of the month's completed UTC days extended to the whole month: days in the month × (spent ÷ the
// days already over). None on UTC days 1 to 3, when too few days are over to say anything.
std::optional<double> monthEndForecast(double spent, const QDateTime &now);

} // namespace tarnwick
