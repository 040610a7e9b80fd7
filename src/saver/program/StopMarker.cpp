/*
 * Picks the place of the stop marker, sets its time and reads that time back. path() returns a
 * name only inside a folder that passes the privacy check; its empty result makes touch() fail and
 * modified() return none, so callers can pass it on unchecked.
 */
#include "StopMarker.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace {

const QString markerName = QStringLiteral("tarnwick-saver-stopped");

// A real folder (not a link to one), owned by this user, that nobody else may enter.
bool isPrivateFolder(const QString &path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    // 077 covers every group and other permission bit: mode 0700 passes, 0750 does not. lstat()
    // describes a link itself, so a link to a folder fails the first test.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString StopMarker::path() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset variable reads as an empty string, which is not an absolute path, so it falls
    // through to the temporary folder.
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime)) {
        return QDir::cleanPath(runtime) + QLatin1Char('/') + markerName;
    }
    // Someone else may have made this name first (or put a link there): then it is not ours and no marker is left.
    const QString folder = QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/tarnwick-saver-%1").arg(::geteuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    // The result of mkdir() is ignored, since it also fails when the folder is left from an
    // earlier run; this check decides in both cases.
    if (!isPrivateFolder(folder)) {
        return {};
    }
    return folder + QLatin1Char('/') + markerName;
}

bool StopMarker::touch(const QString &path, QString *failure) {
    const auto fail = [&](const QString &text) {
        if (failure) {
            *failure = text;
        }
        return false;
    };
    if (path.isEmpty()) {
        return fail(QStringLiteral("no private folder for the stop marker"));
    }
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        const int error = errno;
        return fail(error == ELOOP ? QStringLiteral("%1 is a symbolic link, so it was left alone").arg(path)
                                   : QStringLiteral("could not open %1: %2").arg(path, reason(error)));
    }
    struct stat info {};
    bool done = false;
    QString text;
    // Checked on the open descriptor rather than the path, so the file examined is the very one
    // whose time is set.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        text = QStringLiteral("%1 is not a regular file, so it was left alone").arg(path);
    } else if (::futimens(fd, nullptr) != 0) {
        text = QStringLiteral("could not set the time of %1: %2").arg(path, reason(errno));
    } else {
        done = true;
    }
    ::close(fd);
    return done || fail(text);
}

std::optional<double> StopMarker::modified(const QString &path) {
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

} // namespace tarnwick
