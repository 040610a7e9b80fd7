#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tarnwick {

// One window of the vendor's usage reply. "utilization" (a number, percent on a 0 to 100 scale) is required;
// "resets_at" (a string, ISO 8601 as the vendor wrote it) may be missing or null.
struct UtilizationWindow {
    double utilization = 0;          // "utilization"
    std::optional<QString> resetsAt; // "resets_at"

    bool operator==(const UtilizationWindow &) const = default;
};

// The extra-usage block of the vendor's usage reply. "is_enabled" is required; the amounts are in hundredths
// of the dollar amounts the app keeps and sends (every reader divides them by 100).
struct ExtraUsage {
    bool isEnabled = false;             // "is_enabled"
    std::optional<double> usedCredits;  // "used_credits"
    std::optional<double> monthlyLimit; // "monthly_limit"

    bool operator==(const ExtraUsage &) const = default;
};

// The reply of the vendor's OAuth usage endpoint. Every member may be missing or null; a window or extra-usage
// block that is there but lacks its required member, or has a value of the wrong type, fails the whole reply.
// Unknown keys are ignored.
struct AnthropicUsageResponse {
    std::optional<UtilizationWindow> fiveHour;       // "five_hour"
    std::optional<UtilizationWindow> sevenDay;       // "seven_day"
    std::optional<UtilizationWindow> sevenDaySonnet; // "seven_day_sonnet"
    std::optional<UtilizationWindow> sevenDayOpus;   // "seven_day_opus"
    std::optional<ExtraUsage> extraUsage;            // "extra_usage"

    bool operator==(const AnthropicUsageResponse &) const = default;

    // Throws DecodingError.
    static AnthropicUsageResponse decode(const QByteArray &bytes);
};

void from_json(const nlohmann::json &json, UtilizationWindow &window);
void from_json(const nlohmann::json &json, ExtraUsage &extra);
void from_json(const nlohmann::json &json, AnthropicUsageResponse &response);

} // namespace tarnwick
