#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tarnwick {

// The body of POST /v1/api-keys. An absent source type leaves "source_type" out; it is never null.
struct CreateAPIKeyRequest {
    QString label;                     // "label", always written
    std::optional<QString> sourceType; // "source_type", written only when present

    bool operator==(const CreateAPIKeyRequest &) const = default;

    // The compact JSON body. Cannot fail.
    QByteArray encode() const;
};

void to_json(nlohmann::json &json, const CreateAPIKeyRequest &request);

} // namespace tarnwick
