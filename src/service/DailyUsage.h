#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace tarnwick {

// One day of the seven-day usage ("seven_day" of the realtime reply). Only the date is required; the
// figures read 0 when missing or malformed, so one odd figure never costs the day.
struct DailyUsage {
    QString date;            // "date": the day, as the service wrote it
    qint64 inputTokens = 0;  // "input_tokens"
    qint64 outputTokens = 0; // "output_tokens"
    double costUsd = 0;      // "cost_usd"

    bool operator==(const DailyUsage &) const = default;
};

void from_json(const nlohmann::json &json, DailyUsage &day);

} // namespace tarnwick
