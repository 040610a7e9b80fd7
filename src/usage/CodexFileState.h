#pragma once

#include "usage/CodexJSONLEvent.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// One token increase of a Codex session, ready for metrics.
struct TokenEvent {
    std::string timestamp; // of the token_count line
    std::string model;
    std::string sessionId;
    TokenTotals delta;
    std::optional<std::string> originator;

    bool operator==(const TokenEvent &) const = default;
};

// One counted edit of a Codex session.
struct LineEvent {
    std::string timestamp;
    std::string model;
    std::string sessionId;
    std::int64_t added = 0;
    std::int64_t removed = 0;
    std::optional<std::string> originator;

    bool operator==(const LineEvent &) const = default;
};

// What the Codex scanner remembers about one log file between passes; the JSON keys are the member names.
struct CodexFileState {
    std::int64_t mtimeUnixMs = 0; // modification time when last read, ms since 1970
    std::int64_t size = 0;        // size in bytes when last read
    std::int64_t parsedBytes = 0; // complete lines parsed up to here
    std::optional<std::string> sessionId;
    std::optional<std::string> lastModel;
    std::optional<TokenTotals> lastTotals;
    std::optional<CodexRateLimits> lastRateLimits;
    std::optional<std::string> lastRateLimitsTimestamp;
    std::optional<std::string> historyMode;
    std::optional<std::string> originator;
    std::optional<std::string> forkedFromId; // a forked session's parent
    std::optional<std::string> forkedAt;     // when the fork was made: lines timed before it are the parent's
    // The thread the next totals belong to, as the usage record before them names it (not kept in the cache: the
    // record and its totals are written together).
    std::optional<std::string> usageThread;

    bool operator==(const CodexFileState &) const = default;

    // Applies one event of this file, in file order, adding what it produces to the two lists. Token
    // increases are measured against the last totals (a component that fell counts 0 and the lower total
    // becomes the base); edits count from "apply_patch" calls, or from "FileChange" items in "paginated"
    // sessions, never both. A forked session counts from its parent's totals at the fork: the parent's lines it
    // copied (timed before the fork, or named by their usage record as the parent's thread's) only move the base,
    // and without them its first totals are based on what they held before their model call.
    void apply(const CodexJSONLEvent &event, std::vector<TokenEvent> &tokenEvents, std::vector<LineEvent> &lineEvents);
};

void to_json(nlohmann::json &json, const TokenTotals &totals);
void from_json(const nlohmann::json &json, TokenTotals &totals);
void to_json(nlohmann::json &json, const CodexRateWindow &window);
void from_json(const nlohmann::json &json, CodexRateWindow &window);
void to_json(nlohmann::json &json, const CodexRateLimits &limits);
void from_json(const nlohmann::json &json, CodexRateLimits &limits);
void to_json(nlohmann::json &json, const CodexFileState &state);
// Strict: the three counters must be whole numbers and every present optional of the right kind, or it throws.
void from_json(const nlohmann::json &json, CodexFileState &state);

} // namespace tarnwick
