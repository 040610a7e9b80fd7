#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace tarnwick {

// A new file in the user's private temporary folder, for what a run of a command line writes or reads
// (its output, a generated script). The folder is "tarnwick" in $XDG_RUNTIME_DIR when the session has one
// that belongs to this user and no one else can enter, else "tarnwick-<uid>" in the system's temporary
// folder; it is created 0700 and used only while it is a real folder of this user that no one else can
// enter. The file is created exclusively (never an existing file, never through a symbolic link) with the
// given mode, so no other user can read it or put something in its place.
class PrivateTempFile {
public:
    // Creates `prefix` + a new UUID in its standard text form + `suffix` holding `contents`. Never
    // throws; a failure gives an invalid value with errorText() set (and leaves no file behind).
    static PrivateTempFile create(const QString &prefix, const QString &suffix, const QByteArray &contents = {},
                                  mode_t mode = 0600);

    // The private temporary folder, created when missing; empty with `errorText` set when it cannot be
    // made or is not safe to use.
    static QString folder(QString *errorText = nullptr);

    // Deletes `path`, ignoring errors (a missing file included).
    static void remove(const QString &path);

    bool isValid() const { return !path_.isEmpty(); }
    QString path() const { return path_; }
    // Why the file could not be created: the system's description of the error, with what failed.
    QString errorText() const { return errorText_; }

private:
    QString path_;
    QString errorText_;
};

} // namespace tarnwick
