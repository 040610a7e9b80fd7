#include "crew/engine/CrewSupportFolder.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace tarnwick {

QString CrewSupportFolder::path() {
    return platform::Paths::applicationSupport() + QStringLiteral("/Crew");
}

void CrewSupportFolder::write(const QString &file, const QByteArray &bytes) {
    platform::AtomicFile::Options options;
    options.createFolders = true;
    options.folderMode = 0700;
    // A damaged file kept aside from behind a link leaves the link pointing nowhere: the new one goes there.
    options.createLinkTarget = true;
    platform::AtomicFile::write(file, bytes, options);
}

} // namespace tarnwick
