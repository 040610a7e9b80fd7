#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

namespace tarnwick {

// One API key (instance) of the account, identified by `id`; GET /v1/api-keys answers a bare list of them.
struct Instance {
    QString id;                        // "id"
    std::optional<QString> keyPrefix;  // "key_prefix": the key's leading characters, for display
    std::optional<QString> label;      // "label"
    std::optional<QString> createdAt;  // "created_at"
    std::optional<QString> revokedAt;  // "revoked_at": present once the key is revoked
    std::optional<QString> lastSeenAt; // "last_seen_at"
    std::optional<QString> sourceType; // "source_type"
    std::optional<bool> orphaned;      // "orphaned"

    bool operator==(const Instance &) const = default;

    // Decodes the key list reply (a JSON array); one bad element fails the whole list. Throws DecodingError.
    static std::vector<Instance> decodeList(const QByteArray &bytes);
};

void from_json(const nlohmann::json &json, Instance &instance);

} // namespace tarnwick
