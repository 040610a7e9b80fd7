// Internet date-times (RFC 3339) as the service's replies and the agents' logs carry them, and their
// conversion to OTLP nanoseconds (links tarnwick_fuzz_core). Properties: a time that parses, written again in
// UTC with milliseconds, parses to the same instant, with and without required fractions alike; a time with
// fractional seconds parses under both rules to the same instant; the OTLP conversion gives "0" or a decimal
// signed 64-bit count, and for a time both read, the same instant to within the double product's precision.
#include "FuzzSupport.h"

#include "saver/InternetDateTime.h"
#include "usage/OtlpMetricsBody.h"

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <string>

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));

    const std::optional<QDateTime> loose = InternetDateTime::parse(text, InternetDateTime::Fraction::optional);
    const std::optional<QDateTime> strict = InternetDateTime::parse(text, InternetDateTime::Fraction::required);
    if (strict) {
        fuzz::check(loose && *loose == *strict, "a time with fractions reads differently under the two rules");
    }
    if (loose) {
        fuzz::check(loose->isValid() && loose->timeSpec() == Qt::UTC, "a parsed time is not a valid UTC time");
        const QString again = loose->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
        if (loose->date().year() >= 0 && loose->date().year() <= 9999) {
            const std::optional<QDateTime> reread =
                InternetDateTime::parse(again, InternetDateTime::Fraction::required);
            fuzz::check(reread && *reread == *loose, "a parsed time written again reads as another instant");
        }
    }

    const std::string nanos = otlpTimeUnixNano(bytes);
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(nanos.data(), nanos.data() + nanos.size(), count);
    fuzz::check(!nanos.empty() && error == std::errc() && end == nanos.data() + nanos.size(),
                "the OTLP time is not a decimal signed 64-bit count");
    if (count != 0 && loose) {
        const double ms = double(loose->toMSecsSinceEpoch());
        const double otlpMs = double(count) / 1e6;
        fuzz::check(std::fabs(otlpMs - ms) <= 1.0 + std::fabs(ms) * 1e-12,
                    "the OTLP time and the parsed time name different instants");
    }
    return 0;
}
