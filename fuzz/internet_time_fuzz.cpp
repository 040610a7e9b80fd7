// Internet date-times (RFC 3339) as the service's replies and the agents' logs carry them, and their
// conversion to OTLP nanoseconds (links tarnwick_fuzz_core). The app has three readers of the form: parse() for
// the replies, seconds() for log lines read by the million, and the OTLP conversion. Each is checked against a
// reader written here from the RFC's grammar (section 5.6, dates as its appendix C counts them), with the
// instant counted by glibc's timegm: every reader takes exactly the texts it takes, and names its instant
// (parse() to the millisecond, seconds() to the second, the OTLP count to within the double product's
// precision, or "0" where the count leaves 64 bits). Fractions are taken under the rules' own terms (required,
// optional), and a time that parses, written again in UTC with milliseconds, parses to the same instant.
//
// The form is the one the service writes: "T" and "Z" in capitals (the RFC lets a reader take them in lower
// case too) and no leap second (":60", which the RFC allows at a month's end, names no time the app's clocks
// hold).
#include "FuzzSupport.h"

#include "saver/InternetDateTime.h"
#include "usage/OtlpMetricsBody.h"

#include <QDateTime>

#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <string>

using namespace tarnwick;

namespace {

struct Instant {
    std::int64_t seconds = 0; // since 1970, in UTC
    std::int64_t nanoseconds = 0;
    bool fraction = false;
};

std::optional<Instant> readInternetTime(std::string_view text) {
    std::size_t at = 0;
    const auto digits = [&](std::size_t count) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = 0; i < count; ++i, ++at) {
            if (at >= text.size() || text[at] < '0' || text[at] > '9') {
                return std::nullopt;
            }
            value = value * 10 + (text[at] - '0');
        }
        return value;
    };
    const auto literal = [&](char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    };
    // date-fullyear "-" date-month "-" date-mday "T" time-hour ":" time-minute ":" time-second.
    struct Field {
        std::size_t digits;
        char then; // the character after it; none after the seconds
    };
    static constexpr std::array<Field, 6> form{{{4, '-'}, {2, '-'}, {2, 'T'}, {2, ':'}, {2, ':'}, {2, '\0'}}};
    std::array<int, 6> values{};
    for (std::size_t i = 0; i < form.size(); ++i) {
        const std::optional<int> value = digits(form[i].digits);
        if (!value || (form[i].then != '\0' && !literal(form[i].then))) {
            return std::nullopt;
        }
        values[i] = *value;
    }
    const auto [year, month, day, hour, minute, second] = values;
    Instant instant;
    if (literal('.')) {
        const std::size_t first = at;
        std::int64_t scale = 100'000'000;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            instant.nanoseconds += (text[at] - '0') * scale;
            scale /= 10;
        }
        if (at == first) {
            return std::nullopt;
        }
        instant.fraction = true;
    }
    int offset = 0;
    if (!literal('Z')) {
        const bool east = literal('+');
        if (!east && !literal('-')) {
            return std::nullopt;
        }
        const std::optional<int> offsetHour = digits(2);
        if (!offsetHour || !literal(':')) {
            return std::nullopt;
        }
        const std::optional<int> offsetMinute = digits(2);
        if (!offsetMinute || *offsetHour > 23 || *offsetMinute > 59) {
            return std::nullopt;
        }
        offset = (*offsetHour * 3600 + *offsetMinute * 60) * (east ? 1 : -1);
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    // Appendix C: a leap year is divisible by 4, and by 400 where it is by 100.
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const int monthDays[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    instant.seconds = std::int64_t(::timegm(&fields)) - offset;
    return instant;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    const std::optional<Instant> expected = readInternetTime(bytes);

    const std::optional<QDateTime> loose = InternetDateTime::parse(text, InternetDateTime::Fraction::optional);
    const std::optional<QDateTime> strict = InternetDateTime::parse(text, InternetDateTime::Fraction::required);
    const std::optional<QDateTime> whole = InternetDateTime::parse(text, InternetDateTime::Fraction::refused);
    fuzz::check(loose.has_value() == expected.has_value(), "parse() takes another set of texts than the form's");
    fuzz::check(strict.has_value() == (expected && expected->fraction),
                "parse() with fractions required takes another set of texts");
    fuzz::check(whole.has_value() == (expected && !expected->fraction),
                "parse() with fractions refused takes another set of texts");
    if (strict) {
        fuzz::check(loose && *loose == *strict, "a time with fractions reads differently under the two rules");
    }
    if (loose) {
        fuzz::check(loose->isValid() && loose->timeSpec() == Qt::UTC, "a parsed time is not a valid UTC time");
        fuzz::check(loose->toMSecsSinceEpoch() == expected->seconds * 1000 + expected->nanoseconds / 1'000'000,
                    "parse() names another instant than the text's");
        const QString again = loose->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
        if (loose->date().year() >= 0 && loose->date().year() <= 9999) {
            const std::optional<QDateTime> reread =
                InternetDateTime::parse(again, InternetDateTime::Fraction::required);
            fuzz::check(reread && *reread == *loose, "a parsed time written again reads as another instant");
        }
    }

    const std::optional<std::int64_t> seconds = InternetDateTime::seconds(bytes);
    fuzz::check(seconds.has_value() == expected.has_value(), "seconds() takes another set of texts than the form's");
    if (seconds) {
        fuzz::check(*seconds == expected->seconds, "seconds() names another second than the text's");
    }

    const std::string nanos = otlpTimeUnixNano(bytes);
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(nanos.data(), nanos.data() + nanos.size(), count);
    fuzz::check(!nanos.empty() && error == std::errc() && end == nanos.data() + nanos.size(),
                "the OTLP time is not a decimal signed 64-bit count");
    const double exact = expected ? double(expected->seconds) * 1e9 + double(expected->nanoseconds) : 0.0;
    if (!expected) {
        fuzz::check(count == 0, "the OTLP conversion counts a text that is not in the form");
    } else if (count == 0) {
        fuzz::check(std::fabs(exact) >= 9.2e18 || std::fabs(exact) < 1e3,
                    "the OTLP conversion gives no count for a time within 64 bits");
    } else {
        fuzz::check(std::fabs(double(count) - exact) <= 2.0 + std::fabs(exact) * 1e-15,
                    "the OTLP time and the text name different instants");
    }
    return 0;
}
