#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tarnwick {

// Today's figures of one instance ("today" of the instance status).
struct InstanceStatusToday {
    qint64 metricCount = 0; // "metric_count": metric records received today
    qint64 totalTokens = 0; // "total_tokens": tokens counted today

    bool operator==(const InstanceStatusToday &) const = default;
};

// What the service knows of the instance that owns the calling API key (GET /v1/instance/status on the
// ingest host).
struct InstanceStatusResponse {
    QString instanceId;                // "instance_id": asks for that instance's quota
    std::optional<QString> lastSeenAt; // "last_seen_at": a time, kept as the service's text
    InstanceStatusToday today;         // "today"
    QString status;                    // "status": "active", "connected_no_data" or another state
    std::optional<bool> hasOtelData;   // "has_otel_data"

    bool operator==(const InstanceStatusResponse &) const = default;

    // Decodes a whole reply body; throws DecodingError.
    static InstanceStatusResponse decode(const QByteArray &bytes);
};

void from_json(const nlohmann::json &json, InstanceStatusToday &today);
void from_json(const nlohmann::json &json, InstanceStatusResponse &status);

} // namespace tarnwick
