#pragma once

#include "service/AnthropicQuotaEnvelope.h"
#include "service/BurnRate.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tarnwick {

// The plan quota of the account, or of one instance when asked with its id (GET /v1/usage/quota, and
// "quota" of the status reply).
struct QuotaResponse {
    QString planTier;                                     // "plan_tier"
    QString planTierSource;                               // "plan_tier_source"
    qint64 windowHours = 0;                               // "window_hours"
    qint64 limitRequests = 0;                             // "limit_requests"
    qint64 usedRequests = 0;                              // "used_requests"
    qint64 usedTokens = 0;                                // "used_tokens"
    double percentUsed = 0;                               // "percent_used": 100 is the whole limit
    BurnRate burnRate;                                    // "burn_rate"
    std::optional<QString> nextRecoveryAt;                // "next_recovery_at": a time, as the service wrote it
    std::optional<AnthropicQuotaEnvelope> anthropicQuota; // "anthropic_quota"

    bool operator==(const QuotaResponse &) const = default;

    // Decodes a whole reply body; throws DecodingError.
    static QuotaResponse decode(const QByteArray &bytes);
};

void from_json(const nlohmann::json &json, QuotaResponse &quota);

} // namespace tarnwick
