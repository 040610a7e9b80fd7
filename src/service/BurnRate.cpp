/*
 * Fills a BurnRate from a JSON object, insisting on the two rates and leaving the two limit
 * estimates empty when the reply has none.
 */
#include "service/BurnRate.h"

#include "service/WireJson.h"

namespace tarnwick {

void from_json(const nlohmann::json &json, BurnRate &rate) {
    wire::expectObject(json);
    rate.requestsPerMinute = wire::required(json, "requests_per_minute", wire::number);
    rate.tokensPerMinute = wire::required(json, "tokens_per_minute", wire::number);
    rate.minutesUntilLimit = wire::optional(json, "minutes_until_limit", wire::number);
    rate.estimatedLimitAt = wire::optional(json, "estimated_limit_at", wire::text);
}

} // namespace tarnwick
