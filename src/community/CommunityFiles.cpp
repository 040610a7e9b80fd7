#include "community/CommunityFiles.h"

#include "platform/Paths.h"
#include "service/ServiceConfig.h"

namespace tarnwick {

QString CommunityFiles::signaturesName() {
    return QStringLiteral("community.sig.json");
}

QString CommunityFiles::catalogName() {
    return QStringLiteral("community.json");
}

QString CommunityFiles::stateName() {
    return QStringLiteral("state.json");
}

QString CommunityFiles::submissionsName() {
    return QStringLiteral("submissions.json");
}

QString CommunityFiles::facesFolderName() {
    return QStringLiteral("Faces");
}

QString CommunityFiles::remoteFacesFolder() {
    return QStringLiteral("faces");
}

QString CommunityFiles::folder() {
    return platform::Paths::applicationSupport() + QStringLiteral("/Community");
}

QString CommunityFiles::localFile(const QString &name) {
    return folder() + u'/' + name;
}

QString CommunityFiles::facesFolder() {
    return localFile(facesFolderName());
}

QString CommunityFiles::localFace(const QString &faceFileName) {
    return facesFolder() + u'/' + faceFileName;
}

QString CommunityFiles::remoteFacePath(const QString &faceFileName) {
    return remoteFacesFolder() + u'/' + faceFileName;
}

QUrl CommunityFiles::remoteURL(const QString &relativePath) {
    // Appended as text: resolving against a base without a trailing slash would drop its /crew.
    return QUrl(ServiceConfig::crewReleasesURL() + u'/' + relativePath);
}

} // namespace tarnwick
