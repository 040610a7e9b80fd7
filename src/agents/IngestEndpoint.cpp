/*
 * Decides from parsed URL parts whether one address lies under another: both must parse and have a
 * host, then scheme, host, port and finally path are compared.
 */
#include "agents/IngestEndpoint.h"

#include <QUrl>

namespace tarnwick {

namespace {

// For any other scheme without a written port this gives -1.
int effectivePort(const QUrl &url) {
    const QString scheme = url.scheme();
    int fallback = -1;
    if (scheme == QLatin1String("https")) {
        fallback = 443;
    } else if (scheme == QLatin1String("http")) {
        fallback = 80;
    }
    return url.port(fallback);
}

QString withoutTrailingSlashes(QString path) {
    // A base path of "/" becomes empty, so every path beginning with "/" lies below it.
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

} // namespace

bool IngestEndpoint::isAtOrBelow(const QString &endpoint, const QString &base) {
    const QUrl candidate(endpoint, QUrl::StrictMode);
    const QUrl reference(base, QUrl::StrictMode);
    if (!candidate.isValid() || !reference.isValid() || candidate.host().isEmpty() || reference.host().isEmpty()) {
        return false;
    }
    // QUrl keeps the scheme and the host lower-cased already; the comparison states it anyway.
    if (candidate.scheme().compare(reference.scheme(), Qt::CaseInsensitive) != 0 ||
        candidate.host().compare(reference.host(), Qt::CaseInsensitive) != 0 ||
        effectivePort(candidate) != effectivePort(reference)) {
        return false;
    }
    const QString basePath = withoutTrailingSlashes(reference.path());
    const QString path = candidate.path();
    // With the base path "/v1", "/v1/logs" matches and "/v10" does not, because of the added "/".
    return path == basePath || path.startsWith(basePath + QLatin1Char('/'));
}

QString IngestEndpoint::hostName(const QString &base) {
    return QUrl(base).host();
}

} // namespace tarnwick
