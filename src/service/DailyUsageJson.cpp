/*
 * Reads one usage day, strict about the date but falling back to 0 for each figure that
 * wire::lenient() returns empty.
 */
#include "service/DailyUsageJson.h"

#include "service/WireJson.h"

namespace tarnwick {

void from_json(const nlohmann::json &json, DailyUsage &day) {
    wire::expectObject(json);
    day.date = wire::required(json, "date", wire::text);
    day.inputTokens = wire::lenient(json, "input_tokens", wire::integer).value_or(0);
    day.outputTokens = wire::lenient(json, "output_tokens", wire::integer).value_or(0);
    day.costUsd = wire::lenient(json, "cost_usd", wire::number).value_or(0);
}

} // namespace tarnwick
