#include "quota/QuotaSnapshotPayload.h"

#include <nlohmann/json.hpp>

namespace tarnwick {

namespace {

void put(nlohmann::json &json, const char *key, const std::optional<double> &value) {
    if (value) {
        json[key] = *value;
    }
}

void put(nlohmann::json &json, const char *key, const std::optional<QString> &value) {
    if (value) {
        json[key] = value->toStdString();
    }
}

} // namespace

QuotaSnapshotPayload QuotaSnapshotPayload::fromUsage(const AnthropicUsageResponse &response,
                                                     const ClaudeOAuthCredentials &credentials) {
    QuotaSnapshotPayload payload;
    if (response.fiveHour) {
        payload.fiveHourPct = response.fiveHour->utilization;
        payload.fiveHourResetsAt = response.fiveHour->resetsAt;
    }
    if (response.sevenDay) {
        payload.sevenDayPct = response.sevenDay->utilization;
        payload.sevenDayResetsAt = response.sevenDay->resetsAt;
    }
    if (response.sevenDaySonnet) {
        payload.sonnetPct = response.sevenDaySonnet->utilization;
    }
    if (response.sevenDayOpus) {
        payload.opusPct = response.sevenDayOpus->utilization;
    }
    if (response.extraUsage && response.extraUsage->isEnabled) {
        if (response.extraUsage->usedCredits) {
            payload.extraCreditsUsed = *response.extraUsage->usedCredits / 100.0;
        }
        if (response.extraUsage->monthlyLimit) {
            payload.monthlyLimit = *response.extraUsage->monthlyLimit / 100.0;
        }
    }
    payload.subscriptionType = credentials.subscriptionType;
    payload.rateLimitTier = credentials.rateLimitTier;
    return payload;
}

void to_json(nlohmann::json &json, const QuotaSnapshotPayload &payload) {
    json = nlohmann::json::object();
    put(json, "five_hour_pct", payload.fiveHourPct);
    put(json, "five_hour_resets_at", payload.fiveHourResetsAt);
    put(json, "seven_day_pct", payload.sevenDayPct);
    put(json, "seven_day_resets_at", payload.sevenDayResetsAt);
    put(json, "sonnet_pct", payload.sonnetPct);
    put(json, "opus_pct", payload.opusPct);
    put(json, "extra_credits_used", payload.extraCreditsUsed);
    put(json, "monthly_limit", payload.monthlyLimit);
    put(json, "subscription_type", payload.subscriptionType);
    put(json, "rate_limit_tier", payload.rateLimitTier);
}

} // namespace tarnwick
