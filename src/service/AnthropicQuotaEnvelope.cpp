/*
 * Decodes the quota record key by key, with a wire reader per value type.
 */
#include "service/AnthropicQuotaEnvelope.h"

#include "service/WireJson.h"

namespace tarnwick {

// Every member is assigned, so a reused envelope keeps no old values after success. A throw midway
// leaves it mixed: failing at "opus_pct", the three members before it are already overwritten.
void from_json(const nlohmann::json &json, AnthropicQuotaEnvelope &envelope) {
    wire::expectObject(json);
    envelope.fiveHourPct = wire::optional(json, "five_hour_pct", wire::number);
    envelope.sevenDayPct = wire::optional(json, "seven_day_pct", wire::number);
    envelope.sonnetPct = wire::optional(json, "sonnet_pct", wire::number);
    envelope.opusPct = wire::optional(json, "opus_pct", wire::number);
    envelope.extraCreditsUsed = wire::optional(json, "extra_credits_used", wire::number);
    envelope.monthlyLimit = wire::optional(json, "monthly_limit", wire::number);
    envelope.subscriptionType = wire::optional(json, "subscription_type", wire::text);
    envelope.rateLimitTier = wire::optional(json, "rate_limit_tier", wire::text);
    envelope.snapshotAgeSeconds = wire::optional(json, "snapshot_age_seconds", wire::integer);
}

} // namespace tarnwick
