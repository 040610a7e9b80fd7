#pragma once

#include <nlohmann/json_fwd.hpp>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The sums of one model within one Claude Code log (a "modelUsage" value of ClaudeFileState).
struct ModelTokenRecord {
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t cacheReadTokens = 0;
    std::int64_t cacheCreationTokens = 0; // the total, one-hour part included
    std::optional<std::int64_t> cacheCreation1hTokens;
    std::int64_t messageCount = 0;

    bool operator==(const ModelTokenRecord &) const = default;
};

// One tool call of a log (a "toolCalls" element, written as the list [toolName, isError, timestamp, filePath]).
// Equal, and hashed alike, when all four members are equal.
struct ToolCallRecord {
    std::string toolName; // "unknown" when the log gave none
    bool isError = false; // true once a result for this call reported an error
    std::optional<std::string> filePath;
    std::optional<std::string> timestamp;

    bool operator==(const ToolCallRecord &) const = default;
};

// A reply counted from the lines read so far (a "recentReplies" element, written as the list [messageId, model,
// input, output, cacheRead, cacheCreation, cacheCreation1h], the model null when the reply named none; its time in
// the "recentReplyTimes" list beside it, so that the list keeps the form older releases read). Claude Code writes
// one line per content block of a reply, each repeating the reply's whole usage as it stood then; a later line of a
// reply held here replaces these figures instead of adding to them, also when it comes in a later read.
struct CountedReply {
    std::string messageId;
    std::optional<std::string> model;
    std::int64_t input = 0;
    std::int64_t output = 0;
    std::int64_t cacheRead = 0;
    std::int64_t cacheCreation = 0;
    std::int64_t cacheCreation1h = 0;
    std::int64_t seenAt = 0; // the time of the reply's latest line, in seconds since 1970; 0 when no line had one

    bool operator==(const CountedReply &) const = default;
};

// What the scanner knows about one Claude Code log file: how far it has been read and the running totals of
// what was counted in it. Texts are UTF-8 as the log holds them. The JSON form uses the member names as keys
// (a tool call aside) and leaves absent members out; see to_json/from_json below.
struct ClaudeFileState {
    // The newest tool calls a state keeps, and the characters of the first prompt it keeps.
    static constexpr std::size_t maxToolCalls = 500;
    static constexpr std::size_t maxFirstPromptCharacters = 500;
    // How long a reply is held after its own latest line, measured against the newest time a reply began at (a
    // later line of a reply stamped far ahead, a clock jump, moves neither). A reply's lines are written while it
    // streams, minutes at most; in older logs, which hold the subagents' lines in the main file, any number of other
    // replies' lines may come between them, so what bounds the held replies is time, not how many there are.
    static constexpr std::int64_t replyWindowSeconds = 60 * 60;
    // The most replies held at once, a bound on memory only: far more than lines of different replies ever
    // interleave, with or without times. When it is reached the reply seen longest ago is let go; a later line of
    // it in the same read is not counted again.
    static constexpr std::size_t maxRecentReplies = 4096;
    // The rules a state was counted by. A state read from the cache with older ones starts over as soon as its log
    // changes, as its totals may hold what these rules no longer count (a reply once per line, a forked session's
    // copies of its parent, error answers, the prompts and tool results a fork copied with its parent's replies). A
    // state kept by an earlier release, which wrote no number, reads as 0.
    static constexpr std::int64_t currentCountingRules = 2;

    std::int64_t mtimeUnixMs = 0; // the log's modification time when last read, ms since 1970 UTC
    std::int64_t size = 0;        // the log's size in bytes when last read
    std::int64_t parsedBytes = 0; // bytes from the start cut into complete lines and parsed
    std::optional<std::string> sessionId;
    std::optional<std::string> startedAt; // timestamp of the first counted line that has one
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t cacheReadTokens = 0;
    std::int64_t cacheCreationTokens = 0;              // the total, one-hour part included
    std::optional<std::int64_t> cacheCreation1hTokens; // absent until the first assistant usage is counted
    std::optional<std::string> firstPrompt;            // at most 500 user-perceived characters
    std::int64_t lastUploadedTokens = 0;               // input + output at the last accepted upload
    std::optional<std::string> sessionTitle;           // the latest title
    std::optional<std::string> gitBranch;              // the latest branch
    std::optional<std::string> primaryModel;           // the model of the latest counted message naming one
    std::int64_t toolCallCount = 0;                    // every call counted, also those dropped from toolCalls
    std::int64_t toolErrorCount = 0;
    std::int64_t filesModifiedCount = 0; // the size of filesModified
    std::int64_t planModeTurns = 0;
    std::int64_t executionTurns = 0;
    std::vector<ToolCallRecord> toolCalls;                           // oldest first, at most the newest 500
    std::map<std::string, ModelTokenRecord, std::less<>> modelUsage; // by model name
    std::set<std::string, std::less<>> filesModified;                // paths written or edited
    std::optional<bool> countsEveryLine;                             // true: every line counts whatever its session id
    std::optional<std::string> entrypoint;                           // the first entry point met
    std::vector<CountedReply> recentReplies;                         // oldest first, those that may come back
    std::int64_t countingRules = currentCountingRules;               // see currentCountingRules

    bool operator==(const ClaudeFileState &) const = default;

    // inputTokens + outputTokens.
    std::int64_t totalTokens() const { return sum(inputTokens, outputTokens); }

    // The first `count` user-perceived characters (grapheme clusters) of a UTF-8 text.
    static std::string firstCharacters(std::string_view text, std::size_t count);

    // The running sums and counters stop at the signed 64-bit bounds rather than wrap.
    static std::int64_t sum(std::int64_t a, std::int64_t b) {
        std::int64_t result = 0;
        if (__builtin_add_overflow(a, b, &result))
            return b > 0 ? INT64_MAX : INT64_MIN;
        return result;
    }
};

// JSON with the member names as keys (a tool call is a list, see ClaudeCacheJson; its object form is read too);
// absent members are left out. from_json reads strictly: a required member missing, null or of the wrong type
// throws DecodingError, and so does an optional member present with the wrong type; unknown keys are ignored.
void to_json(nlohmann::json &json, const ModelTokenRecord &record);
void from_json(const nlohmann::json &json, ModelTokenRecord &record);
void to_json(nlohmann::json &json, const ToolCallRecord &record);
void from_json(const nlohmann::json &json, ToolCallRecord &record);
void to_json(nlohmann::json &json, const ClaudeFileState &state);
void from_json(const nlohmann::json &json, ClaudeFileState &state);

} // namespace tarnwick

template <> struct std::hash<tarnwick::ToolCallRecord> {
    std::size_t operator()(const tarnwick::ToolCallRecord &record) const noexcept;
};
