#pragma once

#include "community/CommunityRecords.h"
#include "community/CommunityVerifier.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace tarnwick {

namespace platform {
class SystemLog;
}

// The verified copy of the library on disk: community.json, community.sig.json, state.json and the Faces
// folder. A plain value: blocking file I/O on whatever thread calls it (the catalog calls it on a worker).
class CommunityStore {
public:
    // Empty: the standard folder (CommunityFiles::folder()). The folder is only made when saving.
    explicit CommunityStore(QString directory = {});

    QString directory() const { return directory_; }
    QString file(const QString &name) const;
    QString facesFolder() const;
    QString facePath(const CommunityMember &member) const;

    // What the rollback guard starts from.
    struct Floor {
        qint64 highestVersion = 0;
        bool noState = true;
    };
    // state.json's highest version; no state when it is missing or unreadable.
    Floor readState() const;
    // The floor for a download: state.json's, else the version of a stored pair that verifies (deleting
    // state.json must not let an older library back in), else none at all.
    Floor downloadFloor(const CommunityKeys &keys) const;

    // The stored catalog verified again without a clock, or none. A file that cannot be read gives none
    // silently; a pair that fails verification gives none and the line "Tarnwick community: the stored
    // catalog was not used: <reason>". Never throws.
    std::optional<CommunityCatalogFile> load(const CommunityKeys &keys, platform::SystemLog *log = nullptr) const;

    // Saves a verified publication: the new faces (member id to bytes) and both files go to temporary files
    // first and only then are moved into place, so a failed write leaves the old pair whole; then state.json
    // (never lower than before) and the pruning of faces no member names. Throws AtomicFile::Error.
    void save(const QByteArray &catalogData, const QByteArray &signatureData, const CommunityCatalogFile &catalog,
              const QHash<QString, QByteArray> &faces) const;

private:
    QString directory_;
};

} // namespace tarnwick
