#include "agents/IngestEndpoint.h"

#include <QtGlobal>

namespace tarnwick {

QString IngestEndpoint::baseURL() {
    QString url = qEnvironmentVariable("TARNWICK_INGEST_URL").trimmed();
    if (url.isEmpty()) {
        url = QStringLiteral("https://ingest.tarnwick.dev");
    }
    while (url.endsWith(QLatin1Char('/'))) {
        url.chop(1);
    }
    return url;
}

} // namespace tarnwick
