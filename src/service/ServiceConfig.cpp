#include "service/ServiceConfig.h"

#include <QRegularExpression>
#include <QUrl>
#include <QtGlobal>

#ifndef TARNWICK_API_KEY_PREFIX
#error "TARNWICK_API_KEY_PREFIX must be set by the build (src/service/CMakeLists.txt)"
#endif
#if !defined(TARNWICK_API_URL) || !defined(TARNWICK_INGEST_URL) || !defined(TARNWICK_AUTH_URL) ||                      \
    !defined(TARNWICK_WEB_URL) || !defined(TARNWICK_VENDOR_URL) || !defined(TARNWICK_VENDOR_CODE_URL) ||               \
    !defined(TARNWICK_CREW_RELEASES_URL) || !defined(TARNWICK_CLIENT_ID) || !defined(TARNWICK_COMMUNITY_P256_KEY) ||   \
    !defined(TARNWICK_COMMUNITY_MLDSA_KEY)
#error "The service URLs and the client id must be set by the build (src/service/CMakeLists.txt)"
#endif
#ifndef TARNWICK_SITE_URL
#error "The product web site must be set by the build (src/service/CMakeLists.txt)"
#endif

namespace tarnwick {

namespace {

QString fromEnvironment(const char *variable, const QString &built) {
    const QString value = ServiceConfig::normalizedBaseURL(qEnvironmentVariable(variable));
    return value.isEmpty() ? built : value;
}

} // namespace

QString ServiceConfig::apiKeyPrefix() {
    return QStringLiteral(TARNWICK_API_KEY_PREFIX);
}

QString ServiceConfig::vendorApiKeyPrefix() {
    return QStringLiteral("sk-ant-");
}

QString ServiceConfig::builtApiBaseURL() {
    return QStringLiteral(TARNWICK_API_URL);
}

QString ServiceConfig::builtIngestBaseURL() {
    return QStringLiteral(TARNWICK_INGEST_URL);
}

QString ServiceConfig::builtAuthBaseURL() {
    return QStringLiteral(TARNWICK_AUTH_URL);
}

QString ServiceConfig::builtWebBaseURL() {
    return QStringLiteral(TARNWICK_WEB_URL);
}

QString ServiceConfig::builtSiteURL() {
    return QStringLiteral(TARNWICK_SITE_URL);
}

QString ServiceConfig::builtVendorBaseURL() {
    return QStringLiteral(TARNWICK_VENDOR_URL);
}

QString ServiceConfig::builtVendorCodeURL() {
    return QStringLiteral(TARNWICK_VENDOR_CODE_URL);
}

QString ServiceConfig::builtCrewReleasesURL() {
    return QStringLiteral(TARNWICK_CREW_RELEASES_URL);
}

QString ServiceConfig::builtClientID() {
    return QStringLiteral(TARNWICK_CLIENT_ID);
}

QString ServiceConfig::apiBaseURL() {
    return fromEnvironment("TARNWICK_API_URL", builtApiBaseURL());
}

QString ServiceConfig::ingestBaseURL() {
    return fromEnvironment("TARNWICK_INGEST_URL", builtIngestBaseURL());
}

QString ServiceConfig::authBaseURL() {
    return fromEnvironment("TARNWICK_AUTH_URL", builtAuthBaseURL());
}

QString ServiceConfig::webBaseURL() {
    return fromEnvironment("TARNWICK_WEB_URL", builtWebBaseURL());
}

QString ServiceConfig::siteURL() {
    return fromEnvironment("TARNWICK_SITE_URL", builtSiteURL());
}

QString ServiceConfig::vendorBaseURL() {
    return fromEnvironment("TARNWICK_VENDOR_URL", builtVendorBaseURL());
}

QString ServiceConfig::vendorCodeURL() {
    const QString value = normalizedVendorCodeURL(qEnvironmentVariable("TARNWICK_VENDOR_CODE_URL"));
    return value.isEmpty() ? builtVendorCodeURL() : value;
}

QString ServiceConfig::crewReleasesURL() {
    return fromEnvironment("TARNWICK_CREW_RELEASES_URL", builtCrewReleasesURL());
}

QString ServiceConfig::builtCommunityP256Key() {
    return QStringLiteral(TARNWICK_COMMUNITY_P256_KEY);
}

QString ServiceConfig::builtCommunityMlDsaKey() {
    return QStringLiteral(TARNWICK_COMMUNITY_MLDSA_KEY);
}

QString ServiceConfig::communityP256Key() {
    const QString value = qEnvironmentVariable("TARNWICK_COMMUNITY_P256_KEY");
    return value.isEmpty() ? builtCommunityP256Key() : value;
}

QString ServiceConfig::communityMlDsaKey() {
    const QString value = qEnvironmentVariable("TARNWICK_COMMUNITY_MLDSA_KEY");
    return value.isEmpty() ? builtCommunityMlDsaKey() : value;
}

QString ServiceConfig::clientID() {
    const QString value = qEnvironmentVariable("TARNWICK_CLIENT_ID");
    return isValidClientID(value) ? value : builtClientID();
}

QString ServiceConfig::normalizedBaseURL(const QString &text) {
    // Paths are appended to the text as it is, so it must hold nothing a URL parser could read as a query, a
    // fragment, user info or white space.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._~:/\\[\\]%-]+$"));
    if (!plain.match(text).hasMatch()) {
        return {};
    }
    QString base = text;
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    const QUrl url(base, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        return {};
    }
    return base;
}

QString ServiceConfig::normalizedVendorCodeURL(const QString &text) {
    const QString base = normalizedBaseURL(text);
    if (base.isEmpty()) {
        return {};
    }
    const QUrl url(base, QUrl::StrictMode);
    if (url.scheme() != QLatin1String("https") || url.path() != QLatin1String("/code")) {
        return {};
    }
    return base;
}

bool ServiceConfig::isValidClientID(const QString &text) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._~-]{1,128}$"));
    return allowed.match(text).hasMatch();
}

} // namespace tarnwick
