#pragma once

#include <QDateTime>
#include <QString>

namespace tarnwick::platform {

// Keeps a file that could not be decoded: renames it to "<name>.damaged-<UTC time>" beside it (the time as
// 20250601T093012Z; "-2", "-3" … appended when such a copy exists already), never over another file. A
// symbolic link is followed: the file it names is moved, the link stays. Main thread or any thread; it does
// not log.
struct DamagedFile {
    struct Result {
        enum class Outcome {
            keptAside, // renamed to `aside`
            gone,      // there was no file (any more): nothing to keep
            failed,    // it could not be moved; `error` holds the errno
        };
        Outcome outcome = Outcome::gone;
        QString target; // the file that was (to be) moved, links followed
        QString aside;  // the name it got, or the last name tried
        int error = 0;
    };

    DamagedFile() = delete;

    static Result keepAside(const QString &path, const QDateTime &now);
    // The first name keepAside tries for `target` at `now`.
    static QString asideName(const QString &target, const QDateTime &now);
};

} // namespace tarnwick::platform
