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

platform::Workspace::OpenResult openWeb(const platform::Workspace &workspace, const QString &path) {
    const QUrl url = webPageURL(path);
    if (url.isEmpty()) {
        return {false, QStringLiteral("not a valid address")};
    }
    return workspace.open(url, platform::Workspace::OpenPolicy::Trusted);
}

} // namespace tarnwick
