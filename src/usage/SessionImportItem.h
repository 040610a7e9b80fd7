#pragma once

#include "usage/ClaudeFileState.h"

#include <QByteArray>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarnwick {

// One tool call of an uploaded session.
struct ToolCallImportItem {
    std::string toolName;                 // "tool_name"
    bool isError = false;                 // "is_error"
    std::optional<std::string> filePath;  // "file_path": left out when absent or withheld
    std::optional<std::string> timestamp; // "timestamp": left out when absent

    bool operator==(const ToolCallImportItem &) const = default;
};

// One model of an uploaded session; every key is always written.
struct ModelUsageImportItem {
    std::string model;                      // "model"
    std::int64_t inputTokens = 0;           // "input_tokens"
    std::int64_t outputTokens = 0;          // "output_tokens"
    std::int64_t cacheReadTokens = 0;       // "cache_read_tokens"
    std::int64_t cacheCreationTokens = 0;   // "cache_creation_tokens"
    std::int64_t messageCount = 0;          // "message_count"
    std::int64_t cacheCreation1hTokens = 0; // "cache_creation_1h_tokens"

    bool operator==(const ModelUsageImportItem &) const = default;
};

// One Claude Code session (or subagent session) as POST /v1/import/sessions receives it. Snake-case keys;
// an absent optional member is left out, never written as null.
struct SessionImportItem {
    std::string sessionId;                        // "session_id"
    std::optional<std::string> parentSessionId;   // "parent_session_id": subagents only
    bool isSubagent = false;                      // "is_subagent"
    std::optional<std::string> projectPath;       // "project_path"
    std::optional<std::string> startedAt;         // "started_at"
    std::int64_t inputTokens = 0;                 // "input_tokens"
    std::int64_t outputTokens = 0;                // "output_tokens"
    std::int64_t cacheReadTokens = 0;             // "cache_read_tokens"
    std::int64_t cacheCreationTokens = 0;         // "cache_creation_tokens"
    std::int64_t subagentCount = 0;               // "subagent_count"
    std::int64_t subagentTokens = 0;              // "subagent_tokens"
    std::optional<std::string> firstPrompt;       // "first_prompt": withheld without session details
    std::optional<std::string> sessionTitle;      // "session_title": withheld without session details
    std::optional<std::string> gitBranch;         // "git_branch"
    std::optional<std::string> primaryModel;      // "primary_model"
    std::int64_t toolCallCount = 0;               // "tool_call_count"
    std::int64_t toolErrorCount = 0;              // "tool_error_count"
    std::int64_t filesModifiedCount = 0;          // "files_modified_count"
    std::int64_t planModeTurns = 0;               // "plan_mode_turns"
    std::int64_t executionTurns = 0;              // "execution_turns"
    std::vector<ToolCallImportItem> toolCalls;    // "tool_calls": left out when empty
    std::vector<ModelUsageImportItem> modelUsage; // "model_usage": left out when empty
    std::optional<std::string> entrypoint;        // "entrypoint"
    std::int64_t cacheCreation1hTokens = 0;       // "cache_creation_1h_tokens"

    bool operator==(const SessionImportItem &) const = default;

    // Where an item comes from, beside its log's state.
    struct Origin {
        std::string sessionId;                      // the state's id, or a subagent log's file stem
        std::optional<std::string> parentSessionId; // the parent's id for a subagent
        bool isSubagent = false;
        std::optional<std::string> projectPath;
        std::int64_t subagentCount = 0;  // subagent items of this session sent by the same scan; 0 for a subagent
        std::int64_t subagentTokens = 0; // input + output of all its subagent logs that have any; 0 for a subagent
    };

    // The item of one log's state. Without session details (the "sendSessionDetails" preference off) the first
    // prompt, the title and every tool call's file path are left out; the state itself keeps them.
    static SessionImportItem fromState(const ClaudeFileState &state, Origin origin, bool sendSessionDetails);
};

// One session's record in its JSON form (an element of the body's "sessions" list), written straight from its
// log's state with no SessionImportItem in between: what the scanner's workers hand over for the upload.
struct EncodedSession {
    std::string sessionId;
    std::string json;
    bool valid = true; // false when a text was not valid UTF-8: no body holding it is sent

    bool operator==(const EncodedSession &) const = default;

    // The JSON of SessionImportItem::fromState(state, origin, sendSessionDetails), byte for byte.
    static EncodedSession fromState(const ClaudeFileState &state, const SessionImportItem::Origin &origin,
                                    bool sendSessionDetails);
};

// The body of POST /v1/import/sessions: {"sessions": [...]}.
struct SessionImportPayload {
    std::vector<SessionImportItem> sessions;

    bool operator==(const SessionImportPayload &) const = default;

    // Compact JSON of a body holding `sessions`; nothing when it cannot be encoded (a text that is not UTF-8).
    static std::optional<QByteArray> encode(std::span<const SessionImportItem> sessions);
    std::optional<QByteArray> encode() const { return encode(sessions); }
    // The same body from records already encoded, in order; nothing when one of them is not valid.
    static std::optional<QByteArray> join(std::span<const EncodedSession> sessions);
};

void to_json(nlohmann::json &json, const ToolCallImportItem &item);
void to_json(nlohmann::json &json, const ModelUsageImportItem &item);
void to_json(nlohmann::json &json, const SessionImportItem &item);
void to_json(nlohmann::json &json, const SessionImportPayload &payload);

} // namespace tarnwick
