#pragma once

#include <QString>

#include <optional>

namespace tarnwick {

// The telemetry endpoint and key an agent is configured with, as the setup checks show them.
struct EndpointAndKey {
    bool configured = false;          // both `endpoint` and `keyPrefix` are present
    std::optional<QString> endpoint;  // as written in the agent's configuration
    std::optional<QString> keyPrefix; // the key's first ten characters and "...", for a service key only

    // From what the configuration holds: a key without the service's key prefix counts as none.
    static EndpointAndKey from(std::optional<QString> endpoint, const std::optional<QString> &key);

    bool operator==(const EndpointAndKey &) const = default;
};

} // namespace tarnwick
