#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string_view>

namespace tarnwick {

// The session scanners' cache files on disk. Both calls block on the disk and belong on a worker thread.
//
// A write replaces the file whole (a reader, or a crash of the app, sees the old cache or the new one, never a
// mix), creating its folder first. It is not flushed to the disk: after a power cut the file may be the old
// one, empty or torn, which a scanner reads as a damaged cache and rebuilds from the logs. The file is the user's alone
// (0600, in a 0700 folder when the folder is made here): it holds prompts, titles and file paths of the user's
// sessions. A failed write answers false with a sentence saying why (for the scanner's log line); the scanner keeps its
// cache in memory and writes it again after the next scan.
class ScannerCacheFile {
public:
    // The file's bytes; none when it is missing, cannot be read, is not a regular file (a FIFO in its place is
    // never waited on) or is larger than any real cache.
    static std::optional<QByteArray> read(const QString &path);
    // True when the bytes are in place. Otherwise `failure`, when given, says why: what could not be done, to which
    // path, and the system's reason.
    static bool write(const QString &path, const QByteArray &bytes, QString *failure = nullptr);
    // The same for a file handed over part by part (see platform::AtomicFile::writeParts), so that a large cache is
    // never held whole: `produce` gives the parts to the sink in order. False also when `produce` throws.
    using Parts = std::function<void(std::string_view part)>;
    static bool writeParts(const QString &path, const std::function<void(const Parts &sink)> &produce,
                           QString *failure = nullptr);
};

} // namespace tarnwick
