#include "usage/ScannerCacheFile.h"

#include "platform/AtomicFile.h"

#include <QFile>

namespace tarnwick {

std::optional<QByteArray> ScannerCacheFile::read(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

bool ScannerCacheFile::write(const QString &path, const QByteArray &bytes) {
    platform::AtomicFile::Options options;
    options.mode = 0600;
    options.createFolders = true;
    options.folderMode = 0700;
    try {
        platform::AtomicFile::write(path, bytes, options);
        return true;
    } catch (const platform::AtomicFile::Error &) {
        return false;
    }
}

} // namespace tarnwick
