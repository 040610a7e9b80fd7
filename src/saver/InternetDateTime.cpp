#include "saver/InternetDateTime.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace tarnwick {

std::optional<QDateTime> InternetDateTime::parse(const QString &text, Fraction fraction) {
    static const QRegularExpression form(QStringLiteral(
        R"(\A([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\.([0-9]+))?(?:(Z)|([+-])([0-9]{2}):([0-9]{2}))\z)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString digits = match.captured(7);
    if (fraction == Fraction::required && digits.isEmpty())
        return std::nullopt;
    if (fraction == Fraction::refused && !digits.isEmpty())
        return std::nullopt;

    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    // The form counts years from 0000 (1 BC), as the proleptic Gregorian calendar does; QDate has no year 0 and
    // calls that year -1.
    const int year = number(1);
    const QDate date(year == 0 ? -1 : year, number(2), number(3));
    const int milliseconds = digits.isEmpty() ? 0 : (digits + QStringLiteral("00")).left(3).toInt();
    const QTime time(number(4), number(5), number(6), milliseconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    int offsetSeconds = 0;
    if (match.captured(8).isEmpty()) {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    const QDateTime local(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!local.isValid())
        return std::nullopt;
    return local.toUTC();
}

std::optional<std::int64_t> InternetDateTime::seconds(std::string_view text) {
    // By hand rather than by the expression above: a few dozen byte compares.
    const auto number = [text](std::size_t at, std::size_t count) -> std::optional<int> {
        if (at + count > text.size())
            return std::nullopt;
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto is = [text](std::size_t at, char c) { return at < text.size() && text[at] == c; };
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!year || !month || !day || !hour || !minute || !second || !is(4, '-') || !is(7, '-') || !is(10, 'T') ||
        !is(13, ':') || !is(16, ':'))
        return std::nullopt;
    const bool leap = *year % 4 == 0 && (*year % 100 != 0 || *year % 400 == 0);
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (*month < 1 || *month > 12 || *day < 1 || *day > monthDays[*month - 1] + (*month == 2 && leap ? 1 : 0) ||
        *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    std::size_t at = 19;
    if (is(at, '.')) {
        const std::size_t digits = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        if (at == digits)
            return std::nullopt;
    }
    std::int64_t offset = 0;
    if (is(at, 'Z')) {
        ++at;
    } else if (is(at, '+') || is(at, '-')) {
        const auto hours = number(at + 1, 2), minutes = number(at + 4, 2);
        if (!hours || !minutes || !is(at + 3, ':') || *hours > 23 || *minutes > 59)
            return std::nullopt;
        offset = (*hours * 3600 + *minutes * 60) * (text[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    // Days since 1970 of the civil date (the proleptic Gregorian calendar, years from 0).
    const int y = *year - (*month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (*month + (*month > 2 ? -3 : 9)) + 2) / 5 + *day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = std::int64_t(era) * 146097 + dayOfEra - 719468;
    return days * 86400 + *hour * 3600 + *minute * 60 + *second - offset;
}

} // namespace tarnwick
