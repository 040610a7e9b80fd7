#pragma once

#include "crew/engine/CrewDigest.h"
#include "crew/engine/CrewKeeper.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarnwick {

// The digest files in the Digests folder of the crew support folder: "digest-" and the save time as a UTC
// stamp ("yyyyMMdd'T'HHmmss'Z'"), perhaps followed by letters for later saves in the same second, and ".md".
// Nothing is cached: every call reads the folder afresh.
struct CrewDigestWriter {
    CrewKeeper keeper;

    QString folder() const;
    // The digest whose name is the last, in name order, of the names that carry a stamp; nothing when there is
    // none or that file cannot be read as UTF-8 (older digests are not tried then).
    std::optional<CrewDigest> latest() const;
    // Writes `text` as the digest of `date`, beside any digest of the same second (never over it). Throws
    // platform::AtomicFile::Error.
    CrewDigest save(const QString &text, const QDateTime &date) const;

    // The date of a digest file name, or nothing when the name is not "digest-", a stamp, letters a to z and ".md".
    static std::optional<QDateTime> dateOfName(const QString &fileName);
};

} // namespace tarnwick
