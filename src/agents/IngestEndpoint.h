#pragma once

#include <QString>

namespace tarnwick {

// The base URL of the service's ingest endpoint: where the agents export their telemetry and where the
// app asks about an instance. Scheme and host only, never a trailing "/", so paths are appended as text.
class IngestEndpoint {
public:
    // The built-in endpoint, or the one TARNWICK_INGEST_URL names (for development and tests). Read on
    // every call.
    static QString baseURL();
};

} // namespace tarnwick
