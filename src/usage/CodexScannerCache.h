#pragma once

#include "usage/CodexFileState.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace tarnwick {

// The Codex scanner's cache file: one CodexFileState per log file, so the next pass (also after a restart)
// reads only what was added since and measures token increases against the totals last seen.
struct CodexScannerCache {
    using Files = std::map<QString, CodexFileState>; // log file's absolute path -> its state

    std::int64_t lastScanUnixMs = 0; // "lastScanUnixMs": end of the last completed pass, ms since 1970
    Files files;                     // "files"

    bool operator==(const CodexScannerCache &) const = default;

    // Compact JSON of the whole cache.
    QByteArray encode() const;
    // Strict reading: a required key missing or of the wrong kind anywhere throws.
    static CodexScannerCache decode(const QByteArray &bytes);
    // The cache a scanner starts from: the decoded file, or an empty cache when it is missing or undecodable.
    static CodexScannerCache load(const std::optional<QByteArray> &bytes);
};

} // namespace tarnwick
