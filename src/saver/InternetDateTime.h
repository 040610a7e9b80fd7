#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick {

// The internet date-time form of ISO 8601 (RFC 3339) that the service writes: "2024-05-01T09:30:00Z",
// "2024-05-01T09:30:00.250+02:00". Date, "T", time with seconds and a zone ("Z" or ±HH:MM) are all
// required; anything looser (no zone, a date alone, a space for "T") is not this form.
class InternetDateTime {
public:
    enum class Fraction {
        optional, // "…:00Z" and "…:00.123Z" alike
        required, // only with fractional seconds
        refused,  // only whole seconds: "…:00Z"
    };

    // The instant in UTC, to the millisecond (further digits are cut off); empty when `text` is not in
    // the form or names no real date or time.
    static std::optional<QDateTime> parse(const QString &text, Fraction fraction);
    // The same instant, in whole seconds since 1970 (any fraction cut off), from UTF-8 text as parse() with
    // Fraction::optional reads it: for texts read by the million, such as the times of session log lines.
    static std::optional<std::int64_t> seconds(std::string_view text);
};

} // namespace tarnwick
