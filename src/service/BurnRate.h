#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tarnwick {

// The current pace within the quota window ("burn_rate" of the quota reply).
struct BurnRate {
    double requestsPerMinute = 0;            // "requests_per_minute"
    double tokensPerMinute = 0;              // "tokens_per_minute"
    std::optional<double> minutesUntilLimit; // "minutes_until_limit": at this pace
    std::optional<QString> estimatedLimitAt; // "estimated_limit_at": a time, kept as the service's text

    bool operator==(const BurnRate &) const = default;
};

void from_json(const nlohmann::json &json, BurnRate &rate);

} // namespace tarnwick
