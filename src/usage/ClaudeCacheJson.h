#pragma once

#include "usage/ClaudeScannerCache.h"
#include "usage/JsonWriter.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

// The JSON form of the Claude Code scanner's cache and of its records (member names as keys, absent members
// left out), written straight into text and read straight from it: a cache of many large logs is tens of
// megabytes, and a tree in between would cost several times that in memory and time.
// A tool call, of which a log keeps hundreds, is a list instead: [toolName, isError, timestamp, filePath], the
// absent members at its end left out and an absent one before a present one null. The object form that earlier
// releases wrote is read as well.
//
// Reading is strict: a required member missing, null or of the wrong type, an optional member of the wrong type
// (null counts as absent), a tool call list of fewer than two or more than four members, or text that is not
// JSON throws DecodingError naming the key path. Unknown keys are ignored. Integers are whole numbers within
// the signed 64-bit range (3 and 3.0 alike).
class ClaudeCacheJson {
public:
    ClaudeCacheJson() = delete;

    static void write(JsonWriter &writer, const ModelTokenRecord &record);
    static void write(JsonWriter &writer, const ToolCallRecord &record);
    static void write(JsonWriter &writer, const ClaudeFileState &state);
    static std::string encode(const ClaudeScannerCache &cache);
    // The same bytes handed to `sink` part by part, in order, so that the whole is never held at once: the states
    // are encoded in runs on up to `threads` threads (the caller's own writes the parts), a few runs ahead of the
    // sink and each released once taken. An exception the sink or an encoding thread throws is passed on once
    // every encoding thread has stopped.
    using Sink = std::function<void(std::string_view part)>;
    static void encode(const ClaudeScannerCache &cache, const Sink &sink, int threads);

    static ModelTokenRecord decodeModelTokenRecord(std::string_view json);
    static ToolCallRecord decodeToolCallRecord(std::string_view json);
    static ClaudeFileState decodeFileState(std::string_view json);
    static ClaudeScannerCache decodeCache(std::string_view json);

    // One line of the cache's journal: what one save changed. `files` holds the states that changed or are new,
    // `removed` the paths whose states went, `worktreeProjects` the whole map when it changed.
    // A state given by what it added to the one before: only its newest tool calls (`toolCallsKept` calls of the
    // earlier list, from its `toolCallsFrom`th, stay before them) and the paths it added to filesModified; every
    // other member whole.
    struct StateChange {
        ClaudeFileState state;
        std::int64_t toolCallsFrom = 0;
        std::int64_t toolCallsKept = 0;
    };
    struct JournalEntry {
        std::int64_t version = ClaudeScannerCache::currentVersion;
        std::int64_t lastScanUnixMs = 0;
        ClaudeScannerCache::Files files;
        std::map<QString, StateChange> changes;
        std::vector<QString> removed;
        std::optional<ClaudeScannerCache::WorktreeProjects> worktreeProjects;
    };
    struct ChangeOut {
        QString path;
        const ClaudeFileState *state;
        std::int64_t toolCallsFrom;
        std::int64_t toolCallsKept;
    };
    // The entry as one line of compact JSON (no line feed); states are read through the pointers.
    static std::string encodeJournalEntry(std::int64_t lastScanUnixMs,
                                          const std::vector<std::pair<QString, const ClaudeFileState *>> &files,
                                          const std::vector<ChangeOut> &changes, const std::vector<QString> &removed,
                                          const std::optional<ClaudeScannerCache::WorktreeProjects> *worktreeProjects);
    // Strict, as decodeCache; "version" is required.
    static JournalEntry decodeJournalEntry(std::string_view json);
};

} // namespace tarnwick
