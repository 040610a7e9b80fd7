#pragma once

#include "usage/ClaudeScannerCache.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnwick {

// The Claude Code scanner's cache on disk in two files, so that a scan that changed little writes little:
//
// - the cache file itself, the whole cache as ClaudeScannerCache::encode() writes it (a file of an older
//   release is one of these, with no journal beside it);
// - its journal, "<cache file>.journal": a first line naming the whole-cache file it follows (by a digest of
//   its bytes), then one line per save that changed something, holding the states that changed, the paths whose
//   states went, and the worktree map when it changed. A save that changed nothing writes nothing.
//
// Reading applies the journal's lines in order on top of the whole cache. A journal that follows another file
// (left over from a save cut short) is passed over; a line that cannot be read (the end of a write cut short)
// ends the journal there, and the next save writes the whole cache again. Either way what is read is a cache
// some earlier save wrote, so the logs are read on from there. When the journal has grown to the size of the
// whole cache (at least 1 MiB), the whole cache is written again and the journal starts over.
//
// Blocking file work for a worker thread; the cache's `onDisk` keeps what the files hold between saves.
class ClaudeCacheJournal {
public:
    ClaudeCacheJournal() = delete;

    // The journal grows up to this, or to the whole cache file's size when that is larger.
    static constexpr std::int64_t minimumJournalLimit = std::int64_t(1) << 20;

    static QString journalPath(const QString &cachePath);
    // The cache a scanner starts from (as ClaudeScannerCache::load for the whole-cache file alone).
    static ClaudeScannerCache::Loaded read(const QString &cachePath);
    // Writes what changed since the files were last read or written; true when the cache is on disk. Otherwise
    // `failure`, when given, says why (the path and the system's reason).
    static bool save(ClaudeScannerCache &cache, const QString &cachePath, QString *failure = nullptr);
    // The digest a journal's first line gives of the whole-cache file.
    static std::uint64_t digest(std::string_view bytes);
    // The same digest of bytes given part by part.
    class Digest {
    public:
        void add(std::string_view part);
        std::uint64_t value() const;

    private:
        std::uint64_t hash_ = 0xcbf29ce484222325ULL;
        std::uint64_t size_ = 0;
        unsigned char carry_[8] = {}; // the bytes of a word begun in an earlier part
        std::size_t carried_ = 0;
    };
};

} // namespace tarnwick
