#pragma once

#include <QString>

namespace tarnwick {

// One day of the seven-day usage ("seven_day" of the realtime reply). Only the date is required; the
// figures read 0 when missing or malformed, so one odd figure never costs the day. The reader of the
// service's JSON lives with the service's other readers (service/DailyUsageJson.h).
struct DailyUsage {
    QString date;            // "date": the day, as the service wrote it
    qint64 inputTokens = 0;  // "input_tokens"
    qint64 outputTokens = 0; // "output_tokens"
    double costUsd = 0;      // "cost_usd"

    bool operator==(const DailyUsage &) const = default;
};

} // namespace tarnwick
