#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tarnwick {

// The reply of POST /v1/api-keys: the newly created key, the only reply that carries the whole key.
struct CreateAPIKeyResponse {
    QString id;                   // "id"
    QString keyPrefix;            // "key_prefix"
    std::optional<QString> label; // "label"
    QString createdAt;            // "created_at"
    QString key;                  // "key": a secret; never log it

    bool operator==(const CreateAPIKeyResponse &) const = default;

    // Decodes a whole reply body; throws DecodingError.
    static CreateAPIKeyResponse decode(const QByteArray &bytes);
};

void from_json(const nlohmann::json &json, CreateAPIKeyResponse &response);

} // namespace tarnwick
