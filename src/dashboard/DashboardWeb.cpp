/*
 * Forms web app addresses from the configured base URL. Opening a path and testing a URL both go
 * through that one step, and an address without a scheme or host comes out empty, so nothing
 * opens.
 */
#include "dashboard/DashboardWeb.h"

#include "service/ServiceConfig.h"

namespace tarnwick {

QUrl webPageURL(const QString &path) {
    const QUrl url(ServiceConfig::webBaseURL() + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        return {};
    }
    return url;
}

bool isOwnWebPage(const QUrl &url) {
    const QUrl base = webPageURL(QString());
    if (base.isEmpty() || !url.isValid() || url.isRelative() || !url.userInfo().isEmpty()) {
        return false;
    }
    // A missing port counts as the scheme's default, so https with and without 443 match.
    const int defaultPort = base.scheme().toLower() == QLatin1String("https") ? 443 : 80;
    if (url.scheme().toLower() != base.scheme().toLower() || url.host().toLower() != base.host().toLower() ||
        url.port(defaultPort) != base.port(defaultPort)) {
        return false;
    }
    // The closing slash makes the match stop at a folder boundary: with a base path of /app, /app
    // and /app/x pass while /application does not.
    QString folder = base.path();
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return url.path() + QLatin1Char('/') == folder || url.path().startsWith(folder);
}

platform::Workspace::OpenResult openWeb(const platform::Workspace &workspace, const QString &path) {
    const QUrl url = webPageURL(path);
    if (url.isEmpty()) {
        return {false, QStringLiteral("not a valid address")};
    }
    return workspace.open(url, platform::Workspace::OpenPolicy::Trusted);
}

} // namespace tarnwick
