#include "service/Instance.h"

#include "service/WireJson.h"

namespace tarnwick {

void from_json(const nlohmann::json &json, Instance &instance) {
    wire::expectObject(json);
    instance.id = wire::required(json, "id", wire::text);
    instance.keyPrefix = wire::optional(json, "key_prefix", wire::text);
    instance.label = wire::optional(json, "label", wire::text);
    instance.createdAt = wire::optional(json, "created_at", wire::text);
    instance.revokedAt = wire::optional(json, "revoked_at", wire::text);
    instance.lastSeenAt = wire::optional(json, "last_seen_at", wire::text);
    instance.sourceType = wire::optional(json, "source_type", wire::text);
    instance.orphaned = wire::optional(json, "orphaned", wire::boolean);
}

std::vector<Instance> Instance::decodeList(const QByteArray &bytes) {
    return wire::listOf<Instance>(wire::parse(bytes));
}

} // namespace tarnwick
