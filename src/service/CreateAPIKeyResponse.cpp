/*
 * Decodes the reply to a key creation: decode() passes the body to wire::decodeReply(), and
 * from_json() fills the fields, of which only the label may be absent.
 */
#include "service/CreateAPIKeyResponse.h"

#include "service/WireJson.h"

namespace tarnwick {

void from_json(const nlohmann::json &json, CreateAPIKeyResponse &response) {
    wire::expectObject(json);
    response.id = wire::required(json, "id", wire::text);
    response.keyPrefix = wire::required(json, "key_prefix", wire::text);
    response.label = wire::optional(json, "label", wire::text);
    response.createdAt = wire::required(json, "created_at", wire::text);
    response.key = wire::required(json, "key", wire::text);
}

CreateAPIKeyResponse CreateAPIKeyResponse::decode(const QByteArray &bytes) {
    return wire::decodeReply<CreateAPIKeyResponse>(bytes);
}

} // namespace tarnwick
