#pragma once

#include <QByteArray>
#include <QString>

namespace tarnwick {

// The crew's own folder, <Application Support>/Crew: the crew's briefs, reports, findings and calendar. It is
// private to the user, so whatever writes there first makes it (and every missing folder on the way) 0700.
class CrewSupportFolder {
public:
    CrewSupportFolder() = delete;

    static QString path();
    // Writes `bytes` to `file` whole (AtomicFile), making missing folders 0700 first. Throws AtomicFile::Error.
    static void write(const QString &file, const QByteArray &bytes);
};

} // namespace tarnwick
