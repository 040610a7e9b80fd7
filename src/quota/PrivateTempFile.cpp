#include "quota/PrivateTempFile.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace {

QString errnoText(int error) {
    return qt_error_string(error);
}

// A folder of this user's, not a symbolic link, that no one else can enter. Its permissions are
// tightened when it is ours but wider than 0700.
bool isPrivateFolder(const QString &path, bool tighten, QString *errorText) {
    const QByteArray bytes = QFile::encodeName(path);
    struct stat info = {};
    if (::lstat(bytes.constData(), &info) != 0) {
        *errorText = path + QStringLiteral(": ") + errnoText(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *errorText = path + QStringLiteral(" is not a folder");
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        *errorText = path + QStringLiteral(" belongs to another user");
        return false;
    }
    if ((info.st_mode & 077) != 0) {
        if (!tighten || ::chmod(bytes.constData(), 0700) != 0) {
            *errorText = path + QStringLiteral(" is open to other users");
            return false;
        }
    }
    return true;
}

QString makePrivateFolder(const QString &path, QString *errorText) {
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
        *errorText = path + QStringLiteral(": ") + errnoText(errno);
        return {};
    }
    return isPrivateFolder(path, true, errorText) ? path : QString();
}

} // namespace

QString PrivateTempFile::folder(QString *errorText) {
    QString ignored;
    QString &error = errorText != nullptr ? *errorText : ignored;
    error.clear();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString runtimeError;
    if (runtime.startsWith(QLatin1Char('/')) && isPrivateFolder(runtime, false, &runtimeError)) {
        const QString found = makePrivateFolder(QDir::cleanPath(runtime + QStringLiteral("/tarnwick")), &error);
        if (!found.isEmpty()) {
            return found;
        }
    }
    const QString shared = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/tarnwick-%1").arg(::geteuid()));
    return makePrivateFolder(shared, &error);
}

PrivateTempFile PrivateTempFile::create(const QString &prefix, const QString &suffix, const QByteArray &contents,
                                        mode_t mode) {
    PrivateTempFile file;
    QString folderError;
    const QString folderPath = folder(&folderError);
    if (folderPath.isEmpty()) {
        file.errorText_ = folderError;
        return file;
    }
    const QString path =
        folderPath + QLatin1Char('/') + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix;
    const QByteArray pathBytes = QFile::encodeName(path);
    const int fd = ::open(pathBytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
    if (fd < 0) {
        file.errorText_ = path + QStringLiteral(": ") + errnoText(errno);
        return file;
    }
    const auto fail = [&](const QString &what) {
        const int error = errno;
        ::close(fd);
        ::unlink(pathBytes.constData());
        file.errorText_ = path + QStringLiteral(": ") + what + QStringLiteral(": ") + errnoText(error);
        return file;
    };
    // The umask may have taken bits away from the mode asked for.
    if (::fchmod(fd, mode & 0777) != 0) {
        return fail(QStringLiteral("cannot set its permissions"));
    }
    qsizetype written = 0;
    while (written < contents.size()) {
        const ssize_t count = ::write(fd, contents.constData() + written, size_t(contents.size() - written));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return fail(QStringLiteral("cannot write it"));
        }
        written += count;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(pathBytes.constData());
        file.errorText_ = path + QStringLiteral(": cannot write it: ") + errnoText(error);
        return file;
    }
    file.path_ = path;
    return file;
}

void PrivateTempFile::remove(const QString &path) {
    if (!path.isEmpty()) {
        ::unlink(QFile::encodeName(path).constData());
    }
}

} // namespace tarnwick
