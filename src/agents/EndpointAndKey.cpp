/*
 * Pairs an endpoint with a shortened key for display, and calls the pair configured only when both
 * are there.
 */
#include "agents/EndpointAndKey.h"

#include "service/ServiceConfig.h"

#include <utility>

namespace tarnwick {

EndpointAndKey EndpointAndKey::from(std::optional<QString> endpoint, const std::optional<QString> &key) {
    EndpointAndKey result;
    result.endpoint = std::move(endpoint);
    // The prefix test is case-sensitive.
    if (key && key->startsWith(ServiceConfig::apiKeyPrefix())) {
        result.keyPrefix = key->left(10) + QStringLiteral("...");
    }
    result.configured = result.endpoint.has_value() && result.keyPrefix.has_value();
    return result;
}

} // namespace tarnwick
