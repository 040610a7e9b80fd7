#include "platform/DamagedFile.h"

#include "platform/AtomicFile.h"

#include <QFile>
#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {
constexpr int attempts = 100;
}

QString DamagedFile::asideName(const QString &target, const QDateTime &now) {
    return target + QStringLiteral(".damaged-") +
           QLocale::c().toString(now.toUTC(), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

DamagedFile::Result DamagedFile::keepAside(const QString &path, const QDateTime &now) {
    Result result;
    try {
        result.target = AtomicFile::resolvedTarget(path);
    } catch (const AtomicFile::Error &failure) {
        // A loop of links: there is no file to move.
        result.outcome = Result::Outcome::failed;
        result.target = path;
        result.error = failure.errorNumber();
        return result;
    }
    const QString first = asideName(result.target, now);
    const QByteArray from = QFile::encodeName(result.target);
    int error = EEXIST;
    for (int attempt = 1; attempt <= attempts && error == EEXIST; ++attempt) {
        result.aside = attempt == 1 ? first : first + QLatin1Char('-') + QString::number(attempt);
        const QByteArray to = QFile::encodeName(result.aside);
        error = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0 ? 0 : errno;
        if (error == EINVAL || error == ENOSYS) {
            // A file system without RENAME_NOREPLACE: a hard link refuses an existing name as well.
            error = ::link(from.constData(), to.constData()) == 0 ? 0 : errno;
            if (error == 0 && ::unlink(from.constData()) != 0) {
                error = errno;
                ::unlink(to.constData());
            }
        }
    }
    if (error == 0) {
        result.outcome = Result::Outcome::keptAside;
    } else if (error == ENOENT) {
        result.outcome = Result::Outcome::gone;
    } else {
        result.outcome = Result::Outcome::failed;
        result.error = error;
    }
    return result;
}

} // namespace tarnwick::platform
