#pragma once

#include "usage/VibeFolderState.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace tarnwick {

// The Mistral Vibe scanner's cache file: one VibeFolderState per session folder, keyed by the folder's
// absolute path, so the next scan (also after a restart) measures only the growth since the last accepted
// forward. JSON keys are the member names.
struct VibeScannerCache {
    using Folders = std::map<QString, VibeFolderState>;

    std::int64_t lastScanUnixMs = 0; // end of the last completed scan, ms since 1970 UTC
    Folders folders;

    bool operator==(const VibeScannerCache &) const = default;

    // Compact JSON of the whole cache.
    QByteArray encode() const;
    // Reads strictly: a required key missing or of the wrong type anywhere throws DecodingError.
    static VibeScannerCache decode(const QByteArray &bytes);
    // The cache a scanner starts from, given the file's bytes: the decoded cache, or the empty cache when the
    // file could not be read or does not decode.
    static VibeScannerCache load(const std::optional<QByteArray> &bytes);
};

} // namespace tarnwick
