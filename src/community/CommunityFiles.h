#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

namespace tarnwick {

// Where the community library's files live, remotely and on disk, and how large each may be. The library is
// published as static files under the crew releases base URL; the verified copy is kept in the store folder.
class CommunityFiles {
public:
    CommunityFiles() = delete;

    // The largest sizes accepted, in bytes. A size equal to its limit is accepted; one byte more is refused.
    static constexpr qint64 signaturesLimit = 65'536; // community.sig.json
    static constexpr qint64 catalogLimit = 4'194'304; // community.json (4 MiB)
    static constexpr qint64 manifestLimit = 4'096;    // the manifest, after base64 decoding
    static constexpr qint64 faceLimit = 307'200;      // one face image
    static constexpr bool fits(qint64 size, qint64 limit) { return size >= 0 && size <= limit; }

    // The files' names: each is the same remotely (relative to the base URL) and locally (in the store folder).
    static QString signaturesName(); // "community.sig.json"
    static QString catalogName();    // "community.json"
    // Local only.
    static QString stateName();       // "state.json"
    static QString submissionsName(); // "submissions.json"
    static QString facesFolderName(); // "Faces": the face images on disk
    // The folder of the face images under the base URL ("faces", lower case).
    static QString remoteFacesFolder();

    // The store folder: Paths::applicationSupport() + "/Community" ($XDG_DATA_HOME/Tarnwick/Community).
    static QString folder();
    // A file of that name in the store folder.
    static QString localFile(const QString &name);
    // The folder of the face images, and one face image in it, by its face file name.
    static QString facesFolder();
    static QString localFace(const QString &faceFileName);

    // The relative address of a face image: "faces/" followed by its face file name.
    static QString remoteFacePath(const QString &faceFileName);
    // The address of a remote file given relative to the crew releases base URL (ServiceConfig::crewReleasesURL()):
    // "community.sig.json", "community.json" or a face's "faces/..." path, appended below /crew.
    static QUrl remoteURL(const QString &relativePath);
};

} // namespace tarnwick
