#include "service/QuotaResponse.h"

#include "service/WireJson.h"

namespace tarnwick {

void from_json(const nlohmann::json &json, QuotaResponse &quota) {
    wire::expectObject(json);
    quota.planTier = wire::required(json, "plan_tier", wire::text);
    quota.planTierSource = wire::required(json, "plan_tier_source", wire::text);
    quota.windowHours = wire::required(json, "window_hours", wire::integer);
    quota.limitRequests = wire::required(json, "limit_requests", wire::integer);
    quota.usedRequests = wire::required(json, "used_requests", wire::integer);
    quota.usedTokens = wire::required(json, "used_tokens", wire::integer);
    quota.percentUsed = wire::required(json, "percent_used", wire::number);
    quota.burnRate = wire::required(json, "burn_rate", wire::record<BurnRate>);
    quota.nextRecoveryAt = wire::optional(json, "next_recovery_at", wire::text);
    quota.anthropicQuota = wire::optional(json, "anthropic_quota", wire::record<AnthropicQuotaEnvelope>);
}

QuotaResponse QuotaResponse::decode(const QByteArray &bytes) {
    return wire::decodeReply<QuotaResponse>(bytes);
}

} // namespace tarnwick
