// Whether an agent's telemetry endpoint lies under the ingest base URL, compared as parsed URLs.
#include "agents/IngestEndpoint.h"

#include <gtest/gtest.h>

#include <vector>

using tarnwick::IngestEndpoint;

// Scheme, host and port must match, and then the path must match by whole segments: /otel/v1/logs
// lies under /otel, while /otelx/v1/logs shares only its first characters. A port left out counts
// as the scheme's default, so :443 equals no port under https, and a slash at the end of the base
// changes nothing. In the row with the @, the text before it is user information, which leaves
// evil.example as the host.
TEST(IngestEndpoint, AcceptsOnlyTheSameOriginAtOrBelowTheBasePath) {
    struct Case {
        const char *endpoint;
        const char *base;
        bool under;
    };
    const std::vector<Case> cases{
        {"https://ingest.example", "https://ingest.example", true},
        {"https://ingest.example/", "https://ingest.example", true},
        {"https://ingest.example/v1/logs", "https://ingest.example", true},
        {"HTTPS://INGEST.Example/v1/logs", "https://ingest.example", true},
        {"https://ingest.example:443/v1/logs", "https://ingest.example", true},
        {"https://ingest.example/otel/v1/logs", "https://ingest.example/otel", true},
        {"https://ingest.example/otel", "https://ingest.example/otel/", true},
        // Look-alikes and neighbours.
        {"https://ingest.example.example.net/v1/logs", "https://ingest.example", false},
        {"https://ingest.example@evil.example/v1/logs", "https://ingest.example", false},
        {"https://ingest.example/otelx/v1/logs", "https://ingest.example/otel", false},
        {"https://ingest.example/v1/logs", "https://ingest.example/otel", false},
        {"http://ingest.example/v1/logs", "https://ingest.example", false},
        {"https://ingest.example:8443/v1/logs", "https://ingest.example", false},
        {"http://127.0.0.1:4318/v1/logs", "http://127.0.0.1:4317", false},
        {"http://127.0.0.1:4317/v1/logs", "http://127.0.0.1:4317", true},
        {"", "https://ingest.example", false},
        {"ingest.example/v1/logs", "https://ingest.example", false},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each failing row, named
    // by the streamed pair.
    for (const Case &c : cases) {
        EXPECT_EQ(IngestEndpoint::isAtOrBelow(QString::fromLatin1(c.endpoint), QString::fromLatin1(c.base)), c.under)
            << c.endpoint << " under " << c.base;
    }
    // The name comes back without scheme, port or path.
    EXPECT_EQ(IngestEndpoint::hostName(QStringLiteral("https://ingest.example:8443/x")),
              QStringLiteral("ingest.example"));
}
