#include "platform/FolderSwap.h"

#include "platform/TreeRemoval.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

std::filesystem::path fsPath(const QString &path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString systemText(int errorNumber) {
    return QString::fromStdString(std::generic_category().message(errorNumber));
}

} // namespace

FolderSwap::Error::Error(QString path, int errorNumber)
    : path_(std::move(path))
    , errorNumber_(errorNumber)
    , what_(userText().toUtf8()) {}

QString FolderSwap::Error::userText() const {
    return systemText(errorNumber_);
}

void FolderSwap::copyTree(const QString &from, const QString &to) {
    std::error_code error;
    std::filesystem::copy(fsPath(from), fsPath(to),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                          error);
    if (error) {
        throw Error(to, error.value());
    }
}

bool FolderSwap::exists(const QString &path) {
    struct stat info = {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString FolderSwap::replace(const QString &copy, const QString &installed) {
    const QByteArray from = QFile::encodeName(copy);
    const QByteArray to = QFile::encodeName(installed);
    if (!exists(installed)) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
            return {};
        }
        if (errno != EEXIST) {
            throw Error(installed, errno);
        }
    }
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        return TreeRemoval::remove(copy); // the old installed item now
    }
    if (errno != EINVAL && errno != ENOSYS) {
        throw Error(installed, errno);
    }
    // A file system without the exchange: rename aside, rename in, put the old one back on failure.
    const QString aside = installed + QStringLiteral(".old-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray asideName = QFile::encodeName(aside);
    if (::rename(to.constData(), asideName.constData()) != 0) {
        throw Error(installed, errno);
    }
    if (::rename(from.constData(), to.constData()) != 0) {
        const int failure = errno;
        ::rename(asideName.constData(), to.constData());
        throw Error(installed, failure);
    }
    return TreeRemoval::remove(aside);
}

namespace {

bool sameFileBytes(const std::filesystem::path &first, const std::filesystem::path &second) {
    QFile a(QFile::decodeName(first.c_str()));
    QFile b(QFile::decodeName(second.c_str()));
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size()) {
        return false;
    }
    while (!a.atEnd()) {
        if (a.read(65536) != b.read(65536)) {
            return false;
        }
    }
    return b.atEnd();
}

bool sameItem(const std::filesystem::path &first, const std::filesystem::path &second) {
    std::error_code error;
    const auto a = std::filesystem::symlink_status(first, error);
    if (error) {
        return false;
    }
    const auto b = std::filesystem::symlink_status(second, error);
    if (error || a.type() != b.type()) {
        return false;
    }
    switch (a.type()) {
    case std::filesystem::file_type::symlink: {
        const auto targetA = std::filesystem::read_symlink(first, error);
        if (error) {
            return false;
        }
        const auto targetB = std::filesystem::read_symlink(second, error);
        return !error && targetA == targetB;
    }
    case std::filesystem::file_type::regular:
        return sameFileBytes(first, second);
    case std::filesystem::file_type::directory: {
        std::vector<std::filesystem::path> namesA;
        std::vector<std::filesystem::path> namesB;
        for (const auto &entry : std::filesystem::directory_iterator(first, error)) {
            namesA.push_back(entry.path().filename());
        }
        if (error) {
            return false;
        }
        for (const auto &entry : std::filesystem::directory_iterator(second, error)) {
            namesB.push_back(entry.path().filename());
        }
        if (error) {
            return false;
        }
        std::sort(namesA.begin(), namesA.end());
        std::sort(namesB.begin(), namesB.end());
        if (namesA != namesB) {
            return false;
        }
        for (const auto &name : namesA) {
            if (!sameItem(first / name, second / name)) {
                return false;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool FolderSwap::sameContents(const QString &first, const QString &second) {
    return sameItem(fsPath(first), fsPath(second));
}

} // namespace tarnwick::platform
