#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tarnwick {

// The Claude plan quota as the service holds it ("anthropic_quota" of the quota reply). Every member is
// optional, so {} decodes with all of them absent; a member of the wrong type still fails.
struct AnthropicQuotaEnvelope {
    std::optional<double> fiveHourPct;        // "five_hour_pct": share of the five-hour window used
    std::optional<double> sevenDayPct;        // "seven_day_pct"
    std::optional<double> sonnetPct;          // "sonnet_pct": share of the Sonnet allowance used
    std::optional<double> opusPct;            // "opus_pct"
    std::optional<double> extraCreditsUsed;   // "extra_credits_used"
    std::optional<double> monthlyLimit;       // "monthly_limit": of extra usage credits
    std::optional<QString> subscriptionType;  // "subscription_type"
    std::optional<QString> rateLimitTier;     // "rate_limit_tier"
    std::optional<qint64> snapshotAgeSeconds; // "snapshot_age_seconds"

    bool operator==(const AnthropicQuotaEnvelope &) const = default;
};

void from_json(const nlohmann::json &json, AnthropicQuotaEnvelope &envelope);

} // namespace tarnwick
