#include "usage/ScannerCacheFile.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <cstdint>

namespace tarnwick {

namespace {

// Far past the cache of the busiest history (a few hundred bytes per log). A larger file is not read into memory:
// it reads as no cache, which the scanner builds again from the logs.
constexpr std::int64_t cacheLimit = std::int64_t(1) << 30;

} // namespace

std::optional<QByteArray> ScannerCacheFile::read(const QString &path) {
    return platform::RegularFile::bytes(path, 0, cacheLimit);
}

namespace {

platform::AtomicFile::Options cacheOptions() {
    platform::AtomicFile::Options options;
    options.mode = 0600;
    options.createFolders = true;
    options.folderMode = 0700;
    // Flushed like every other file: a cache a power cut left empty or torn reads as damaged and the logs are
    // read again, but a Mistral Vibe cache read again sends its deltas a second time, counting usage twice.
    return options;
}

} // namespace

bool ScannerCacheFile::write(const QString &path, const QByteArray &bytes, QString *failure) {
    try {
        platform::AtomicFile::write(path, bytes, cacheOptions());
        return true;
    } catch (const platform::AtomicFile::Error &error) {
        if (failure) {
            *failure = error.userText();
        }
        return false;
    }
}

bool ScannerCacheFile::writeParts(const QString &path, const std::function<void(const Parts &sink)> &produce,
                                  QString *failure) {
    try {
        platform::AtomicFile::writeParts(path, produce, cacheOptions());
        return true;
    } catch (const platform::AtomicFile::Error &error) {
        if (failure) {
            *failure = error.userText();
        }
        return false;
    } catch (const std::exception &error) {
        if (failure) { // the parts could not be made
            *failure = QStringLiteral("The cache could not be encoded: ") + QString::fromUtf8(error.what());
        }
        return false;
    }
}

} // namespace tarnwick
