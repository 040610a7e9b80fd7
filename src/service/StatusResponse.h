#pragma once

#include "service/QuotaResponse.h"
#include "service/RealtimeResponse.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <optional>

namespace tarnwick {

// The combined status reply (GET /v1/usage/status).
struct StatusResponse {
    RealtimeResponse realtime; // "realtime"
    QuotaResponse quota;       // "quota"
    // "client_policy": the service's verdict on this app version, kept as the wire object; ClientPolicyService
    // decodes it into a ClientPolicy. Absent when missing or null. Decoding the reply already rejects an
    // object the policy decoder would reject (no text "level", or a "message" or "download_url" that is
    // neither a text nor null), so such a reply fails as a whole and no policy is applied.
    std::optional<nlohmann::json> clientPolicy;

    bool operator==(const StatusResponse &) const = default;

    // Decodes a whole reply body; throws DecodingError.
    static StatusResponse decode(const QByteArray &bytes);
};

void from_json(const nlohmann::json &json, StatusResponse &status);

} // namespace tarnwick
