#pragma once

#include <QString>

namespace tarnwick {

// How an agent's configured telemetry endpoint is compared with the ingest base URL.
struct IngestEndpoint {
    // Whether `endpoint` lies at `base` or below it, compared as parsed URLs: the same scheme and host (both
    // case-insensitively), the same effective port (the scheme's default when none is written), and a path
    // equal to the base's path or continuing it after a "/". A text prefix test would also accept a
    // look-alike host such as the ingest host followed by ".example.net". An endpoint that is not a valid
    // absolute URL is never under the base.
    static bool isAtOrBelow(const QString &endpoint, const QString &base);
    // The host name of `base` ("All endpoints point to " + it).
    static QString hostName(const QString &base);
};

} // namespace tarnwick
