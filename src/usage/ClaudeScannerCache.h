#pragma once

#include "usage/ClaudeFileState.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tarnwick {

// The Claude Code scanner's cache file: one ClaudeFileState per log file, so the next scan (also after a
// restart) reads only what was added since. JSON keys are the member names.
struct ClaudeScannerCache {
    static constexpr std::int64_t currentVersion = 2;

    using Files = std::map<QString, ClaudeFileState>;    // log file's absolute path -> its state
    using WorktreeProjects = std::map<QString, QString>; // worktree folder name -> main project folder

    std::optional<std::int64_t> version = currentVersion; // "version"; absent only in an old file just decoded
    std::int64_t lastScanUnixMs = 0;                      // end of the last completed scan, ms since 1970 UTC
    Files files;
    std::optional<WorktreeProjects> worktreeProjects; // absent until the first mapping

    // What the cache's files on disk hold, so that a save writes only what changed (ClaudeCacheJournal). Not
    // part of the cache's value: two caches compare equal whatever their bookkeeping.
    struct OnDisk {
        // The parts of a state that any change to it changes: how far its log was read, and what was sent.
        struct Mark {
            std::int64_t mtimeUnixMs = 0;
            std::int64_t size = 0;
            std::int64_t parsedBytes = 0;
            std::int64_t totalTokens = 0;
            std::int64_t lastUploadedTokens = 0;
            std::int64_t toolCallCount = 0;
            std::optional<bool> countsEveryLine;
            std::optional<std::string> sessionId;
            bool operator==(const Mark &) const = default;
            static Mark of(const ClaudeFileState &state);
        };
        // Digests of a state's two long lists as the files hold them, so that a change can be written as what
        // it added to them.
        struct Lists {
            std::vector<std::uint64_t> toolCalls;            // one per tool call, oldest first
            std::unordered_set<std::uint64_t> filesModified; // one per path
            static Lists of(const ClaudeFileState &state);
        };
        struct Written {
            Mark mark;
            Lists lists;
        };
        bool known = false; // false: the files' content is not known here; the next save rewrites them whole
        std::uint64_t snapshotDigest = 0; // of the whole-cache file the journal follows
        std::int64_t snapshotSize = 0;
        std::int64_t journalSize = 0;     // bytes in the journal file, its first line included
        std::map<QString, Written> files; // the state of each log as the files hold it
        std::optional<WorktreeProjects> worktreeProjects;

        bool operator==(const OnDisk &) const { return true; }
    };
    OnDisk onDisk;

    bool operator==(const ClaudeScannerCache &) const = default;

    // The file's bytes: compact JSON of the whole cache.
    QByteArray encode() const;
    // Reads the file's bytes strictly (a required key missing or of the wrong type anywhere, also inside a file
    // state, throws DecodingError); the version is not looked at here.
    static ClaudeScannerCache decode(const QByteArray &bytes);

    // The cache a scanner starts from, given the file's bytes (nothing when the file could not be read):
    // - unreadable or undecodable: an empty cache of the current version, not written back;
    // - "version" missing or below 2: an empty cache of the current version keeping the old
    //   "worktreeProjects", to be written back at once (writeBack true);
    // - otherwise the decoded cache.
    struct Loaded;
    static Loaded load(const std::optional<QByteArray> &bytes);
};

struct ClaudeScannerCache::Loaded {
    ClaudeScannerCache cache;
    bool writeBack = false;
};

} // namespace tarnwick
