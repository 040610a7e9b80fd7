#pragma once

#include "service/DailyUsageJson.h"

#include <QByteArray>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

namespace tarnwick {

// Token counts of the realtime figures. Unlike the rest of the service's wire, these keys are the member
// names in lower camel case: "input", "output", "cacheRead", "cacheCreation", "total".
struct TokenBreakdown {
    qint64 input = 0;
    qint64 output = 0;
    qint64 cacheRead = 0;
    qint64 cacheCreation = 0;
    qint64 total = 0;

    bool operator==(const TokenBreakdown &) const = default;
};

// Lines of code changed: "added", "removed", "net".
struct LineBreakdown {
    qint64 added = 0;
    qint64 removed = 0;
    qint64 net = 0;

    bool operator==(const LineBreakdown &) const = default;
};

// Active time in seconds: "user", "cli", "total".
struct ActiveSeconds {
    double user = 0;
    double cli = 0;
    double total = 0;

    bool operator==(const ActiveSeconds &) const = default;
};

// Today's usage figures (GET /v1/usage/realtime, and "realtime" of the status reply). The keys are the
// member names themselves.
struct RealtimeResponse {
    TokenBreakdown tokens;
    double cost_usd = 0; // US dollars
    qint64 sessions = 0;
    LineBreakdown lines;
    qint64 prs = 0;
    qint64 commits = 0;
    ActiveSeconds active_seconds;
    // One entry per day of the last seven; absent when missing or null, an empty list stays empty.
    std::optional<std::vector<DailyUsage>> seven_day;

    bool operator==(const RealtimeResponse &) const = default;

    // Decodes a whole reply body; throws DecodingError.
    static RealtimeResponse decode(const QByteArray &bytes);
};

void from_json(const nlohmann::json &json, TokenBreakdown &tokens);
void from_json(const nlohmann::json &json, LineBreakdown &lines);
void from_json(const nlohmann::json &json, ActiveSeconds &seconds);
void from_json(const nlohmann::json &json, RealtimeResponse &realtime);

} // namespace tarnwick
