#include "saver/SevenDayBurn.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace tarnwick {

namespace {

// Both operands are 0 or more, so only the upper end can be passed.
qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return std::numeric_limits<qint64>::max();
    }
    return sum;
}

// The English names the day labels use, fixed (never the user's language). Constant tables: safe from any thread
// and built before anything runs, so nothing is made per call.
constexpr std::array<std::string_view, 7> weekdayNames{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 12> monthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The calendar day a "yyyy-MM-dd" text names: exactly four, two and two digits with dashes, a real Gregorian
// day; invalid otherwise. QDate parsing through a fixed format reads digits only, so no locale is involved.
QDate parseDay(const QString &text) {
    static const QString format = QStringLiteral("yyyy-MM-dd");
    if (text.size() != 10) {
        return {};
    }
    return QDate::fromString(text, format);
}

// `value` with `decimals` decimals as the C conversion "%.Nf" writes it in the C locale (ties to even on the exact
// binary value), whatever locale the process runs in.
QString fixed(double value, int decimals) {
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(result.ptr - buffer.data()));
}

QString whole(double value) {
    return QString::number(static_cast<qint64>(value));
}

} // namespace

QString SevenDayBurn::Day::weekdayInitial() const {
    const QDate day = parseDay(date);
    if (!day.isValid()) {
        return {};
    }
    return QString::fromLatin1(weekdayNames[static_cast<std::size_t>(day.dayOfWeek() - 1)].substr(0, 1));
}

QString SevenDayBurn::Day::longLabel() const {
    const QDate day = parseDay(date);
    if (!day.isValid()) {
        return date;
    }
    const std::string_view weekday = weekdayNames[static_cast<std::size_t>(day.dayOfWeek() - 1)];
    const std::string_view month = monthNames[static_cast<std::size_t>(day.month() - 1)];
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(weekday.data(), static_cast<qsizetype>(weekday.size())))
        .arg(day.day())
        .arg(QLatin1String(month.data(), static_cast<qsizetype>(month.size())));
}

bool SevenDayBurn::Day::isToday(const QDateTime &now, const QTimeZone &zone, QCalendar calendar) const {
    if (!now.isValid()) {
        return false;
    }
    const QDate local = now.toTimeZone(zone.isValid() ? zone : QTimeZone::systemTimeZone()).date();
    const QCalendar::YearMonthDay parts = local.isValid() ? calendar.partsFromDate(local) : QCalendar::YearMonthDay{};
    // A part the calendar does not give counts as 0.
    const auto part = [](int value) { return value == QCalendar::Unspecified ? 0 : value; };
    const QString text = QString::asprintf("%04d-%02d-%02d", part(parts.year), part(parts.month), part(parts.day));
    return text == date;
}

bool SevenDayBurn::Day::isToday(const QDateTime &now) const {
    return isToday(now, QTimeZone::systemTimeZone());
}

QString SevenDayBurn::formatTokens(qint64 count) {
    if (count >= 1'000'000) {
        const double millions = static_cast<double>(count) / 1'000'000.0;
        return (std::trunc(millions) == millions ? whole(millions) : fixed(millions, 1)) + QLatin1Char('M');
    }
    if (count < 1'000) {
        return QString::number(count);
    }
    const double thousands = static_cast<double>(count) / 1'000.0;
    return (std::trunc(thousands) == thousands ? whole(thousands) : fixed(thousands, 0)) + QLatin1Char('K');
}

SevenDayBurn SevenDayBurn::from(const std::vector<DailyUsage> &rows) {
    SevenDayBurn burn;
    burn.bars.reserve(rows.size());
    burn.days.reserve(rows.size());
    for (const DailyUsage &row : rows) {
        const qint64 bar = saturatingAdd(std::max<qint64>(row.inputTokens, 0), std::max<qint64>(row.outputTokens, 0));
        burn.bars.push_back(bar);
        burn.totalTokens = saturatingAdd(burn.totalTokens, bar);
        burn.costUsd += row.costUsd;
        burn.days.push_back(Day{row.date, bar, row.costUsd});
    }
    return burn;
}

} // namespace tarnwick
