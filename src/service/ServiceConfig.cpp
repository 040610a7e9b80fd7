#include "service/ServiceConfig.h"

#include <QRegularExpression>
#include <QtGlobal>

#ifndef TARNWICK_API_KEY_PREFIX
#error "TARNWICK_API_KEY_PREFIX must be set by the build (src/service/CMakeLists.txt)"
#endif
#if !defined(TARNWICK_AUTH_URL) || !defined(TARNWICK_WEB_URL) || !defined(TARNWICK_CLIENT_ID)
#error                                                                                                                 \
    "TARNWICK_AUTH_URL, TARNWICK_WEB_URL and TARNWICK_CLIENT_ID must be set by the build (src/service/CMakeLists.txt)"
#endif

namespace tarnwick {

namespace {

// An absolute http or https URL with a host, which nothing but a path is joined onto later.
bool usableBaseURL(const QUrl &url) {
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty();
}

QUrl baseURL(const char *variable, const char *built) {
    const QString configured = qEnvironmentVariable(variable);
    if (!configured.isEmpty()) {
        const QUrl url(configured, QUrl::StrictMode);
        if (usableBaseURL(url)) {
            return url;
        }
    }
    return QUrl(QString::fromUtf8(built), QUrl::StrictMode);
}

} // namespace

QString ServiceConfig::apiKeyPrefix() {
    return QStringLiteral(TARNWICK_API_KEY_PREFIX);
}

QString ServiceConfig::vendorApiKeyPrefix() {
    return QStringLiteral("sk-ant-");
}

QUrl ServiceConfig::authBaseURL() {
    return baseURL("TARNWICK_AUTH_URL", TARNWICK_AUTH_URL);
}

QUrl ServiceConfig::webBaseURL() {
    return baseURL("TARNWICK_WEB_URL", TARNWICK_WEB_URL);
}

QString ServiceConfig::clientID() {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]{1,128}$"));
    const QString configured = qEnvironmentVariable("TARNWICK_CLIENT_ID");
    if (pattern.match(configured).hasMatch()) {
        return configured;
    }
    return QStringLiteral(TARNWICK_CLIENT_ID);
}

} // namespace tarnwick
