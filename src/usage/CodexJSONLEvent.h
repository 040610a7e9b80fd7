#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tarnwick {

// Token counts of a Codex session. In a token_count line and in a file's state: the session's running totals
// (`cached` is the part of `input` read from cache). In a TokenEvent: the increase since the previous report.
struct TokenTotals {
    std::int64_t input = 0;
    std::int64_t cached = 0;
    std::int64_t output = 0;

    bool operator==(const TokenTotals &) const = default;
};

// One rate-limit window as Codex reports it.
struct CodexRateWindow {
    double usedPercent = 0; // share of the window used, in percent
    std::int64_t windowMinutes = 0;
    std::int64_t resetsAt = 0; // seconds since 1970, UTC

    bool operator==(const CodexRateWindow &) const = default;
};

// A rate-limit reading; one with neither window is never made.
struct CodexRateLimits {
    std::optional<CodexRateWindow> primary;
    std::optional<CodexRateWindow> secondary;
    std::optional<std::string> planType;

    bool operator==(const CodexRateLimits &) const = default;
};

// What one line of a Codex session log yields. Timestamps are the line's "timestamp" text as written.
struct CodexJSONLEvent {
    struct SessionMeta {
        std::string sessionId;
        std::optional<std::string> historyMode;
        std::optional<std::string> originator;
        // A forked session's: the session it was forked from ("forked_from_id"), and when the fork was made (the
        // line's "timestamp"). Its log holds copies of the parent's lines from before that time, and its totals
        // go on from the parent's.
        std::optional<std::string> forkedFromId;
        std::optional<std::string> forkedAt;
        bool operator==(const SessionMeta &) const = default;
    };
    struct TurnContext {
        std::string model;
        bool operator==(const TurnContext &) const = default;
    };
    struct TokenCount {
        std::string timestamp;
        TokenTotals totals;
        // The figures of the model call that brought the totals to these ("last_token_usage"), when given.
        std::optional<TokenTotals> last;
        // The rate limits Codex writes on the same line as the totals, at every turn.
        std::optional<CodexRateLimits> rateLimits;
        bool operator==(const TokenCount &) const = default;
    };
    struct RateLimits {
        std::string timestamp;
        CodexRateLimits limits;
        bool operator==(const RateLimits &) const = default;
    };
    struct PatchApplied {
        std::string timestamp;
        std::int64_t added = 0;
        std::int64_t removed = 0;
        bool operator==(const PatchApplied &) const = default;
    };
    struct FileChangeApplied {
        std::string timestamp;
        std::int64_t added = 0;
        std::int64_t removed = 0;
        bool operator==(const FileChangeApplied &) const = default;
    };

    // The record Codex writes before the totals of each model call ("token_usage_record"): the thread (session)
    // the call was made in and the call's response id. In a forked session's log, copies of the parent's calls
    // name the parent's thread, whatever time they carry.
    struct UsageRecord {
        std::string threadId;
        std::optional<std::string> responseId;
        bool operator==(const UsageRecord &) const = default;
    };

    using Value =
        std::variant<SessionMeta, TurnContext, TokenCount, RateLimits, PatchApplied, FileChangeApplied, UsageRecord>;
    Value value;

    bool operator==(const CodexJSONLEvent &) const = default;
};

// One line (without its line feed) to at most one event. Never throws: anything unexpected yields nothing.
std::optional<CodexJSONLEvent> parseCodexLine(std::string_view line);

// (added, removed) of a patch text: "+" lines and "-" lines, the "+++" and "---" file headers left out.
std::pair<std::int64_t, std::int64_t> countPatchLines(std::string_view patch);

// The payload of an "item_completed" message holding a completed "FileChange" item, as counted edits.
std::optional<CodexJSONLEvent> countFileChangeLines(const nlohmann::json &payload, const std::string &timestamp);

// The "rate_limits" object to a reading; nothing when neither window is usable.
std::optional<CodexRateLimits> parseCodexRateLimits(const nlohmann::json &rateLimits);

// The window `name` ("primary" or "secondary") of a "rate_limits" object.
std::optional<CodexRateWindow> parseCodexRateWindow(std::string_view name, const nlohmann::json &rateLimits);

} // namespace tarnwick
