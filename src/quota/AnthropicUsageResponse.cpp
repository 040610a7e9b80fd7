#include "quota/AnthropicUsageResponse.h"

#include "service/WireJson.h"

namespace tarnwick {

void from_json(const nlohmann::json &json, UtilizationWindow &window) {
    wire::expectObject(json);
    window.utilization = wire::required(json, "utilization", wire::number);
    window.resetsAt = wire::optional(json, "resets_at", wire::text);
}

void from_json(const nlohmann::json &json, ExtraUsage &extra) {
    wire::expectObject(json);
    extra.isEnabled = wire::required(json, "is_enabled", wire::boolean);
    extra.usedCredits = wire::optional(json, "used_credits", wire::number);
    extra.monthlyLimit = wire::optional(json, "monthly_limit", wire::number);
}

void from_json(const nlohmann::json &json, AnthropicUsageResponse &response) {
    wire::expectObject(json);
    response.fiveHour = wire::optional(json, "five_hour", wire::record<UtilizationWindow>);
    response.sevenDay = wire::optional(json, "seven_day", wire::record<UtilizationWindow>);
    response.sevenDaySonnet = wire::optional(json, "seven_day_sonnet", wire::record<UtilizationWindow>);
    response.sevenDayOpus = wire::optional(json, "seven_day_opus", wire::record<UtilizationWindow>);
    response.extraUsage = wire::optional(json, "extra_usage", wire::record<ExtraUsage>);
}

AnthropicUsageResponse AnthropicUsageResponse::decode(const QByteArray &bytes) {
    return wire::decodeReply<AnthropicUsageResponse>(bytes);
}

} // namespace tarnwick
