#include "service/RealtimeResponse.h"

#include "service/WireJson.h"

namespace tarnwick {

void from_json(const nlohmann::json &json, TokenBreakdown &tokens) {
    wire::expectObject(json);
    tokens.input = wire::required(json, "input", wire::integer);
    tokens.output = wire::required(json, "output", wire::integer);
    tokens.cacheRead = wire::required(json, "cacheRead", wire::integer);
    tokens.cacheCreation = wire::required(json, "cacheCreation", wire::integer);
    tokens.total = wire::required(json, "total", wire::integer);
}

void from_json(const nlohmann::json &json, LineBreakdown &lines) {
    wire::expectObject(json);
    lines.added = wire::required(json, "added", wire::integer);
    lines.removed = wire::required(json, "removed", wire::integer);
    lines.net = wire::required(json, "net", wire::integer);
}

void from_json(const nlohmann::json &json, ActiveSeconds &seconds) {
    wire::expectObject(json);
    seconds.user = wire::required(json, "user", wire::number);
    seconds.cli = wire::required(json, "cli", wire::number);
    seconds.total = wire::required(json, "total", wire::number);
}

void from_json(const nlohmann::json &json, RealtimeResponse &realtime) {
    wire::expectObject(json);
    realtime.tokens = wire::required(json, "tokens", wire::record<TokenBreakdown>);
    realtime.cost_usd = wire::required(json, "cost_usd", wire::number);
    realtime.sessions = wire::required(json, "sessions", wire::integer);
    realtime.lines = wire::required(json, "lines", wire::record<LineBreakdown>);
    realtime.prs = wire::required(json, "prs", wire::integer);
    realtime.commits = wire::required(json, "commits", wire::integer);
    realtime.active_seconds = wire::required(json, "active_seconds", wire::record<ActiveSeconds>);
    realtime.seven_day = wire::optional(json, "seven_day", wire::listOf<DailyUsage>);
}

RealtimeResponse RealtimeResponse::decode(const QByteArray &bytes) {
    return wire::decodeReply<RealtimeResponse>(bytes);
}

} // namespace tarnwick
