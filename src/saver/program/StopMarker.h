#pragma once

#include <QString>

#include <optional>

namespace tarnwick {

// The empty file a stopping saver leaves so that a process started within the next seconds stays still; only its
// modification time is ever read.
//
// It lives in a folder only this user can enter: the session's runtime folder ($XDG_RUNTIME_DIR) when it is one,
// else "tarnwick-saver-<uid>" of our own in the temporary folder, made 0700 and used only while it is a real folder
// owned by us with no access for anyone else. The shared temporary folder is anybody's to fill, and a link placed
// there under the marker's name would otherwise have the saver truncate whatever file the link names.
class StopMarker {
public:
    StopMarker() = delete;

    // The marker's path; empty when no private folder can be had.
    static QString path();
    // The marker at `path`, created or with its time set to now. Never through a link, never into anything but a
    // regular file, never blocking on a FIFO; the file's content is never changed. False with `failure` saying
    // why when it cannot be done.
    static bool touch(const QString &path, QString *failure = nullptr);
    // The marker's modification time in seconds since the epoch; none when it is missing or not a regular file.
    static std::optional<double> modified(const QString &path);
};

} // namespace tarnwick
