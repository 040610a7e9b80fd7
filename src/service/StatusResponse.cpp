#include "service/StatusResponse.h"

#include "service/WireJson.h"

namespace tarnwick {

namespace {

// The checks of the policy's own decoder, so a policy that cannot be read fails the reply here.
nlohmann::json clientPolicyObject(const wire::Json &value) {
    wire::expectObject(value);
    wire::required(value, "level", wire::text);
    wire::optional(value, "message", wire::text);
    wire::optional(value, "download_url", wire::text);
    return value;
}

} // namespace

void from_json(const nlohmann::json &json, StatusResponse &status) {
    wire::expectObject(json);
    status.realtime = wire::required(json, "realtime", wire::record<RealtimeResponse>);
    status.quota = wire::required(json, "quota", wire::record<QuotaResponse>);
    status.clientPolicy = wire::optional(json, "client_policy", clientPolicyObject);
}

StatusResponse StatusResponse::decode(const QByteArray &bytes) {
    return wire::decodeReply<StatusResponse>(bytes);
}

} // namespace tarnwick
