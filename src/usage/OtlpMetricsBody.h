#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

// The OTLP/HTTP JSON metrics document posted to the ingest endpoint's /v1/metrics: only sum metrics, only
// string attributes, integers and times written as strings of decimal digits. Builders assemble it bottom-up
// (data points, metric, scope entry, resource entry, body) and the sender serialises it compactly.
enum class OtlpTemporality : int {
    Delta = 1,
    Cumulative = 2,
};

// {"key": key, "value": {"stringValue": value}}
nlohmann::json makeOTLPAttribute(std::string key, std::string value);

// An ISO 8601 internet date-time (with or without fractional seconds, "Z" or a "+HH:MM" offset) as nanoseconds
// since 1970 in decimal. The product is formed in double precision, as receivers of our data expect; an
// unreadable time, or one whose nanoseconds do not fit a signed 64-bit integer, gives "0".
std::string otlpTimeUnixNano(std::string_view timestamp);

// {"name": "tarnwick.mac"}, the scope of every resource entry.
const nlohmann::json &otlpScope();

// A data point with an integer value ("asInt" as a decimal string).
nlohmann::json makeOTLPIntDataPoint(nlohmann::json attributes, std::string timeUnixNano, std::int64_t value);

// A data point with a floating-point value ("asDouble" as a JSON number).
nlohmann::json makeOTLPDoubleDataPoint(nlohmann::json attributes, std::string timeUnixNano, double value);

// {"name": name, "sum": {"aggregationTemporality": 1|2, "isMonotonic": true, "dataPoints": dataPoints}}
nlohmann::json makeOTLPSumMetric(std::string name, OtlpTemporality temporality, nlohmann::json dataPoints);

// {"resource": {"attributes": resourceAttributes}, "scopeMetrics": [{"scope": ..., "metrics": metrics}]}
nlohmann::json makeOTLPResourceMetrics(nlohmann::json resourceAttributes, nlohmann::json metrics);

// {"resourceMetrics": resourceMetrics}
nlohmann::json makeOTLPBody(nlohmann::json resourceMetrics);

} // namespace tarnwick
