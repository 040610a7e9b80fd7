#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

namespace tarnwick {

// Reads of the agents' session files and settings for the scanners. The file is opened non-blocking and read
// only when it is a regular file (symbolic links followed), so that a FIFO, a device or a link to one in a
// file's place can never hold a worker thread (or the main thread) on its open or its reads.
class SessionFileRead {
public:
    SessionFileRead() = delete;

    // The bytes from `offset` to the end; nothing when the item cannot be opened, is not a regular file, is
    // larger than `maxSize` bytes or a read fails. An offset at or past the end gives no bytes.
    static std::optional<QByteArray> read(const QString &path, std::int64_t offset = 0,
                                          std::int64_t maxSize = std::numeric_limits<std::int64_t>::max());
};

} // namespace tarnwick
