/*
 * Builds the text a user pastes into a cloud environment and works out from the key list how far
 * cloud sessions have come. The overloads that take no URL read the ingest base URL from
 * ServiceConfig at each call and hand it to the overload that does the work. Nothing is kept
 * between calls but the page's URL.
 */
#include "agents/CloudSessionsSetup.h"

#include "service/ServiceConfig.h"

#include <QStringList>

namespace tarnwick::CloudSessionsSetup {

namespace {

// A missing orphaned flag counts as not orphaned, while any revokedAt, whatever its time, ends the
// key.
bool isLive(const Instance &instance) {
    return !instance.revokedAt.has_value() && !instance.orphaned.value_or(false);
}

} // namespace

QUrl vendorPage() {
    static const QUrl page(ServiceConfig::vendorCodeURL());
    return page;
}

QString vendorDisplayAddress() {
    const QUrl page = vendorPage();
    return page.host() + page.path();
}

QString ingestHost() {
    return ingestHost(ServiceConfig::ingestBaseURL());
}

QString ingestHost(const QString &ingestBaseURL) {
    const QUrl url(ingestBaseURL, QUrl::StrictMode);
    // A text without a scheme can parse as a bare path, valid but with an empty host, so both
    // tests are needed.
    if (url.isValid() && !url.host().isEmpty()) {
        return url.host();
    }
    return QUrl(ServiceConfig::builtIngestBaseURL()).host();
}

QString environmentText(const QString &apiKey, bool includeRepository) {
    return environmentText(apiKey, includeRepository, ServiceConfig::ingestBaseURL());
}

QString environmentText(const QString &apiKey, bool includeRepository, const QString &ingestBaseURL) {
    QStringList lines{
        QStringLiteral("CLAUDE_CODE_ENABLE_TELEMETRY=1"),
        QStringLiteral("OTEL_METRICS_EXPORTER=otlp"),
        QStringLiteral("OTEL_LOGS_EXPORTER=otlp"),
        QStringLiteral("OTEL_EXPORTER_OTLP_PROTOCOL=http/json"),
        QStringLiteral("OTEL_EXPORTER_OTLP_ENDPOINT=") + ingestBaseURL,
        QStringLiteral("OTEL_EXPORTER_OTLP_HEADERS=x-api-key=") + apiKey,
    };
    if (includeRepository) {
        lines.append(QStringLiteral("OTEL_METRICS_INCLUDE_REPOSITORY=true"));
    }
    return lines.join(QLatin1Char('\n'));
}

Progress progress(const std::vector<Instance> &instances, const std::optional<QString> &keyID) {
    // This needs a pass of its own, since the stored key may come after older ones in the list.
    // With a live, unseen stored key "b" and a seen cloud-labelled key "a", only "b" counts:
    // waiting. Once "b" is revoked, "a" counts by its label: receiving.
    bool storedKeyIsLive = false;
    if (keyID.has_value()) {
        for (const Instance &instance : instances) {
            if (isLive(instance) && instance.id == *keyID) {
                storedKeyIsLive = true;
                break;
            }
        }
    }
    bool counted = false;
    for (const Instance &instance : instances) {
        if (!isLive(instance)) {
            continue;
        }
        const bool idMatches = keyID.has_value() && instance.id == *keyID;
        const bool counts = storedKeyIsLive ? idMatches : (idMatches || instance.label == cloudKeyLabel);
        if (!counts) {
            continue;
        }
        // One seen key settles the answer; an unseen one is only noted, as a later one may have
        // been seen.
        if (instance.lastSeenAt.has_value()) {
            return Progress::receiving;
        }
        counted = true;
    }
    return counted ? Progress::waiting : Progress::notStarted;
}

} // namespace tarnwick::CloudSessionsSetup
