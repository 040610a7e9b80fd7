#pragma once

#include "quota/AnthropicUsageResponse.h"
#include "quota/ClaudeOAuthCredentials.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tarnwick {

// The Claude quota snapshot, POST /v1/usage/quota. Every member may be absent, and an absent member is left
// out of the JSON object (never written as null).
struct QuotaSnapshotPayload {
    std::optional<double> fiveHourPct;       // "five_hour_pct"
    std::optional<QString> fiveHourResetsAt; // "five_hour_resets_at": the vendor's text, unchanged
    std::optional<double> sevenDayPct;       // "seven_day_pct"
    std::optional<QString> sevenDayResetsAt; // "seven_day_resets_at"
    std::optional<double> sonnetPct;         // "sonnet_pct"
    std::optional<double> opusPct;           // "opus_pct"
    std::optional<double> extraCreditsUsed;  // "extra_credits_used", in dollars
    std::optional<double> monthlyLimit;      // "monthly_limit", in dollars
    std::optional<QString> subscriptionType; // "subscription_type"
    std::optional<QString> rateLimitTier;    // "rate_limit_tier"

    bool operator==(const QuotaSnapshotPayload &) const = default;

    // The body made from a successful usage reply and the credentials whose token was used: reset texts as the
    // vendor sent them, extra-usage amounts (divided by 100) only when extra usage is enabled.
    static QuotaSnapshotPayload fromUsage(const AnthropicUsageResponse &response,
                                          const ClaudeOAuthCredentials &credentials);
};

void to_json(nlohmann::json &json, const QuotaSnapshotPayload &payload);

} // namespace tarnwick
