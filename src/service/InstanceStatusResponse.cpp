#include "service/InstanceStatusResponse.h"

#include "service/WireJson.h"

namespace tarnwick {

void from_json(const nlohmann::json &json, InstanceStatusToday &today) {
    wire::expectObject(json);
    today.metricCount = wire::required(json, "metric_count", wire::integer);
    today.totalTokens = wire::required(json, "total_tokens", wire::integer);
}

void from_json(const nlohmann::json &json, InstanceStatusResponse &status) {
    wire::expectObject(json);
    status.instanceId = wire::required(json, "instance_id", wire::text);
    status.lastSeenAt = wire::optional(json, "last_seen_at", wire::text);
    status.today = wire::required(json, "today", wire::record<InstanceStatusToday>);
    status.status = wire::required(json, "status", wire::text);
    status.hasOtelData = wire::optional(json, "has_otel_data", wire::boolean);
}

InstanceStatusResponse InstanceStatusResponse::decode(const QByteArray &bytes) {
    return wire::decodeReply<InstanceStatusResponse>(bytes);
}

} // namespace tarnwick
