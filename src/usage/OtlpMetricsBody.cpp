/*
 * Turns ISO 8601 text into decimal nanoseconds and builds the nested JSON of a metrics request.
 * The time path runs from otlpTimeUnixNano through the parser, which checks every field before the
 * calendar arithmetic, and any rejection ends as "0". The builders take their parts by value and
 * move them into the enclosing object, passing each list through asArray. Apart from the constant
 * scope object no state is kept.
 */
#include "usage/OtlpMetricsBody.h"

#include <cmath>
#include <optional>

namespace tarnwick {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // The year is counted from March, so a leap day falls at its end and needs no special case.
    // For 1970-01-01 the shifted year is 1969: era 4, year of era 369, day of year 306, day of era
    // 135080, and 4 * 146097 + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

bool isLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// Reads exactly `count` ASCII digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
    // Callers may probe past the end: a field that does not fit gives no value, so no character
    // outside the text is read.
    if (pos + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The internet date-time form: YYYY-MM-DDTHH:MM:SS, a fractional part after "." only when `withFraction`
// (and then required), and "Z" or a signed "HH:MM" offset. Returns seconds since 1970 as a double.
std::optional<double> parseInternetDateTime(std::string_view text, bool withFraction) {
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    // The length test stands before the separator tests, which index the text directly. Twenty
    // characters also guarantee that text[19], read below, exists.
    if (!year || !month || !day || !hour || !minute || !second || text.size() < 20 || text[4] != '-' ||
        text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    // The month is checked before daysInMonth uses it as a table index. A leap second (":60") is
    // refused.
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 || *minute > 59 ||
        *second > 59)
        return std::nullopt;

    std::size_t pos = 19;
    double fraction = 0.0;
    if (withFraction) {
        if (text[pos] != '.')
            return std::nullopt;
        ++pos;
        const std::size_t start = pos;
        double scale = 1.0;
        std::int64_t numerator = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Digits beyond nanoseconds cannot change the double any more; ignore them rather than overflow.
            if (pos - start < 9) {
                // Numerator and scale grow together: ".25" gives 25 / 100 = 0.25. From the tenth
                // digit on both stay put, so the quotient is truncated, not wrong.
                numerator = numerator * 10 + (text[pos] - '0');
                scale *= 10.0;
            }
            ++pos;
        }
        if (pos == start)
            return std::nullopt;
        fraction = static_cast<double>(numerator) / scale;
    }

    if (pos >= text.size())
        return std::nullopt;
    std::int64_t offsetSeconds = 0;
    if (text[pos] == 'Z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        const int sign = text[pos] == '-' ? -1 : 1;
        const auto offsetHours = digits(text, pos + 1, 2);
        const auto offsetMinutes = digits(text, pos + 4, 2);
        // Reading text[pos + 3] relies on the minutes having been found at pos + 4, which proves
        // the text reaches that far.
        if (!offsetHours || !offsetMinutes || text[pos + 3] != ':' || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (static_cast<std::int64_t>(*offsetHours) * 3600 + *offsetMinutes * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    // Anything after the zone makes the whole time unreadable.
    if (pos != text.size())
        return std::nullopt;

    // The offset is subtracted to reach UTC: 1970-01-01T01:00:00+01:00 gives 3600 - 3600 = 0.
    const std::int64_t wholeSeconds =
        daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) * 86400 + *hour * 3600 +
        *minute * 60 + *second - offsetSeconds;
    return static_cast<double>(wholeSeconds) + fraction;
}

// A list member left unset by a caller is written as an empty array, never as null.
nlohmann::json asArray(nlohmann::json value) {
    return value.is_null() ? nlohmann::json::array() : std::move(value);
}

} // namespace

nlohmann::json makeOTLPAttribute(std::string key, std::string value) {
    // The doubled braces make "value" an object; a single pair would give a two-element array.
    return nlohmann::json{{"key", std::move(key)}, {"value", {{"stringValue", std::move(value)}}}};
}

std::string otlpTimeUnixNano(std::string_view timestamp) {
    // The parsers hold no state, so there is nothing to create once; both forms are tried in order.
    std::optional<double> seconds = parseInternetDateTime(timestamp, true);
    if (!seconds)
        seconds = parseInternetDateTime(timestamp, false);
    if (!seconds)
        return "0";
    // Near 1.7e18 neighbouring doubles lie 256 apart, so the last digits of a present-day result
    // are rounded. The upper bound below is exclusive because 2^63 itself does not fit, while
    // -2^63 does.
    const double nanos = *seconds * 1'000'000'000.0;
    // Outside the signed 64-bit range the conversion has no value; treat it like an unreadable time.
    if (!std::isfinite(nanos) || nanos >= 9223372036854775808.0 || nanos < -9223372036854775808.0)
        return "0";
    return std::to_string(static_cast<std::int64_t>(nanos));
}

const nlohmann::json &otlpScope() {
    static const nlohmann::json scope{{"name", "tarnwick.mac"}};
    return scope;
}

nlohmann::json makeOTLPIntDataPoint(nlohmann::json attributes, std::string timeUnixNano, std::int64_t value) {
    return nlohmann::json{{"attributes", asArray(std::move(attributes))},
                          {"timeUnixNano", std::move(timeUnixNano)},
                          {"asInt", std::to_string(value)}};
}

nlohmann::json makeOTLPDoubleDataPoint(nlohmann::json attributes, std::string timeUnixNano, double value) {
    // The value should be finite, since nlohmann writes NaN and infinity as null.
    return nlohmann::json{
        {"attributes", asArray(std::move(attributes))}, {"timeUnixNano", std::move(timeUnixNano)}, {"asDouble", value}};
}

nlohmann::json makeOTLPSumMetric(std::string name, OtlpTemporality temporality, nlohmann::json dataPoints) {
    // The enumerator's number goes into the document, so the enum's values must not be renumbered.
    // Every sum is declared monotonic, so callers must pass amounts that only add up.
    return nlohmann::json{{"name", std::move(name)},
                          {"sum",
                           {{"aggregationTemporality", static_cast<int>(temporality)},
                            {"isMonotonic", true},
                            {"dataPoints", asArray(std::move(dataPoints))}}}};
}

nlohmann::json makeOTLPResourceMetrics(nlohmann::json resourceAttributes, nlohmann::json metrics) {
    nlohmann::json scopeEntry{{"scope", otlpScope()}, {"metrics", asArray(std::move(metrics))}};
    // The explicit array call keeps "scopeMetrics" a list although it has one entry.
    return nlohmann::json{{"resource", {{"attributes", asArray(std::move(resourceAttributes))}}},
                          {"scopeMetrics", nlohmann::json::array({std::move(scopeEntry)})}};
}

nlohmann::json makeOTLPBody(nlohmann::json resourceMetrics) {
    return nlohmann::json{{"resourceMetrics", asArray(std::move(resourceMetrics))}};
}

} // namespace tarnwick
