#pragma once

#include "usage/ClaudeScannerCache.h"
#include "usage/ClaudeSessionFileReader.h"
#include "usage/SessionImportItem.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// The file work of one Claude Code scan, as plain values for a worker thread: list ~/.claude/projects, read the
// logs that changed and build and encode the session records to upload, session by session in parallel (each
// worker reads through a buffer it reuses). The scanner runs it off the main thread and then uploads, marks and saves;
// the benchmark runs the very same pass. Nothing here logs, uploads or touches the cache file.
class ClaudeSessionScan {
public:
    ClaudeSessionScan() = delete;

    // The main project folder of a folder that holds another agent tool's worktree: given the folder's name,
    // its absolute path and the names of its entries (hidden ones left out), the encoded folder name of the
    // main checkout, or nothing. Called on the scanning thread, one folder at a time, only for folders not yet
    // in the worktree map.
    using WorktreeResolver = std::function<std::optional<QString>(const QString &folderName, const QString &folderPath,
                                                                  const QStringList &entryNames)>;

    struct Options {
        QString projectsDir;               // ~/.claude/projects
        QString home;                      // whose encoded form project paths drop (ClaudeProjectFolder)
        bool sendSessionDetails = true;    // the "sendSessionDetails" preference, read once for the scan
        int threads = 0;                   // workers reading logs; 0 or less: one per core
        WorktreeResolver worktreeResolver; // may be empty: no folder maps to another tool's checkout
        std::size_t chunkSize = ClaudeSessionFileReader::defaultChunkSize;
        // A log with at least two of these new is read in parts by every free worker.
        std::size_t partSize = ClaudeSessionFileReader::defaultPartSize;
        // Also build the records as values (Result::records); the scanner needs only the encoded ones.
        bool keepRecords = true;
    };

    // A log whose record went into the record list, with the input + output total that record carries.
    struct SentLog {
        QString path;
        std::int64_t tokens = 0;
        bool operator==(const SentLog &) const = default;
    };

    struct Stats {
        std::int64_t logsSeen = 0;     // parent and subagent logs looked at
        std::int64_t logsRead = 0;     // of which were changed and read
        std::int64_t bytesRead = 0;    // bytes read from them
        std::int64_t repliesLetGo = 0; // replies let go because a log held as many at once as are kept
    };

    struct Result {
        // False when the projects folder is missing or cannot be listed: the scan ends there, nothing is to be
        // sent or written, and `files` and `worktreeProjects` come back as they were given.
        bool listed = false;
        ClaudeScannerCache::Files files;                                      // updated states
        std::optional<ClaudeScannerCache::WorktreeProjects> worktreeProjects; // with the mappings found
        std::vector<SessionImportItem> records; // in listing order: each parent, then its subagents (keepRecords)
        std::vector<EncodedSession> encoded;    // the same records, encoded by the workers for the upload
        std::vector<SentLog> sent;              // the logs behind `encoded` (and `records`)
        Stats stats;
    };

    // One pass over every log under options.projectsDir. `files` and `worktreeProjects` are the cache's (moved
    // in and handed back updated in the result). Folders and logs are taken in name order.
    static Result run(const Options &options, ClaudeScannerCache::Files files,
                      std::optional<ClaudeScannerCache::WorktreeProjects> worktreeProjects);

    // Drops the states of files that no longer exist.
    static void removeMissing(ClaudeScannerCache::Files &files);
    // After an accepted upload: each sent log's lastUploadedTokens becomes the total its record carried, for
    // the logs `files` still holds.
    static void markUploaded(ClaudeScannerCache::Files &files, const std::vector<SentLog> &sent);
    // One record per "session_id": the last record given for an id, at the place of the first one (what the
    // scanner uploads of a pass's records).
    static std::vector<SessionImportItem> deduplicatedBySession(std::vector<SessionImportItem> records);
    static std::vector<EncodedSession> deduplicatedBySession(std::vector<EncodedSession> records);
};

} // namespace tarnwick
