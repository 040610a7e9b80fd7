#include "usage/SessionImportItem.h"

#include <nlohmann/json.hpp>

namespace tarnwick {

namespace {

using Json = nlohmann::json;

template <typename T> void putOptional(Json &json, const char *key, const std::optional<T> &value) {
    if (value)
        json[key] = *value;
}

} // namespace

SessionImportItem SessionImportItem::fromState(const ClaudeFileState &state, Origin origin, bool sendSessionDetails) {
    SessionImportItem item;
    item.sessionId = std::move(origin.sessionId);
    item.parentSessionId = std::move(origin.parentSessionId);
    item.isSubagent = origin.isSubagent;
    item.projectPath = std::move(origin.projectPath);
    item.startedAt = state.startedAt;
    item.inputTokens = state.inputTokens;
    item.outputTokens = state.outputTokens;
    item.cacheReadTokens = state.cacheReadTokens;
    item.cacheCreationTokens = state.cacheCreationTokens;
    item.subagentCount = origin.subagentCount;
    item.subagentTokens = origin.subagentTokens;
    if (sendSessionDetails) {
        if (state.firstPrompt)
            item.firstPrompt =
                ClaudeFileState::firstCharacters(*state.firstPrompt, ClaudeFileState::maxFirstPromptCharacters);
        item.sessionTitle = state.sessionTitle;
    }
    item.gitBranch = state.gitBranch;
    item.primaryModel = state.primaryModel;
    item.toolCallCount = state.toolCallCount;
    item.toolErrorCount = state.toolErrorCount;
    item.filesModifiedCount = state.filesModifiedCount;
    item.planModeTurns = state.planModeTurns;
    item.executionTurns = state.executionTurns;
    item.toolCalls.reserve(state.toolCalls.size());
    for (const ToolCallRecord &call : state.toolCalls) {
        item.toolCalls.push_back(ToolCallImportItem{call.toolName, call.isError,
                                                    sendSessionDetails ? call.filePath : std::nullopt, call.timestamp});
    }
    item.modelUsage.reserve(state.modelUsage.size());
    for (const auto &[model, record] : state.modelUsage) {
        item.modelUsage.push_back(ModelUsageImportItem{model, record.inputTokens, record.outputTokens,
                                                       record.cacheReadTokens, record.cacheCreationTokens,
                                                       record.messageCount, record.cacheCreation1hTokens.value_or(0)});
    }
    item.entrypoint = state.entrypoint;
    item.cacheCreation1hTokens = state.cacheCreation1hTokens.value_or(0);
    return item;
}

void to_json(Json &json, const ToolCallImportItem &item) {
    json = Json::object();
    json["tool_name"] = item.toolName;
    json["is_error"] = item.isError;
    putOptional(json, "file_path", item.filePath);
    putOptional(json, "timestamp", item.timestamp);
}

void to_json(Json &json, const ModelUsageImportItem &item) {
    json = Json::object();
    json["model"] = item.model;
    json["input_tokens"] = item.inputTokens;
    json["output_tokens"] = item.outputTokens;
    json["cache_read_tokens"] = item.cacheReadTokens;
    json["cache_creation_tokens"] = item.cacheCreationTokens;
    json["message_count"] = item.messageCount;
    json["cache_creation_1h_tokens"] = item.cacheCreation1hTokens;
}

void to_json(Json &json, const SessionImportItem &item) {
    json = Json::object();
    json["session_id"] = item.sessionId;
    putOptional(json, "parent_session_id", item.parentSessionId);
    json["is_subagent"] = item.isSubagent;
    putOptional(json, "project_path", item.projectPath);
    putOptional(json, "started_at", item.startedAt);
    json["input_tokens"] = item.inputTokens;
    json["output_tokens"] = item.outputTokens;
    json["cache_read_tokens"] = item.cacheReadTokens;
    json["cache_creation_tokens"] = item.cacheCreationTokens;
    json["subagent_count"] = item.subagentCount;
    json["subagent_tokens"] = item.subagentTokens;
    putOptional(json, "first_prompt", item.firstPrompt);
    putOptional(json, "session_title", item.sessionTitle);
    putOptional(json, "git_branch", item.gitBranch);
    putOptional(json, "primary_model", item.primaryModel);
    json["tool_call_count"] = item.toolCallCount;
    json["tool_error_count"] = item.toolErrorCount;
    json["files_modified_count"] = item.filesModifiedCount;
    json["plan_mode_turns"] = item.planModeTurns;
    json["execution_turns"] = item.executionTurns;
    if (!item.toolCalls.empty())
        json["tool_calls"] = item.toolCalls;
    if (!item.modelUsage.empty())
        json["model_usage"] = item.modelUsage;
    putOptional(json, "entrypoint", item.entrypoint);
    json["cache_creation_1h_tokens"] = item.cacheCreation1hTokens;
}

void to_json(Json &json, const SessionImportPayload &payload) {
    json = Json::object();
    json["sessions"] = payload.sessions;
}

std::optional<QByteArray> SessionImportPayload::encode(std::span<const SessionImportItem> sessions) {
    try {
        Json body = Json::object();
        Json list = Json::array();
        for (const SessionImportItem &item : sessions)
            list.push_back(item);
        body["sessions"] = std::move(list);
        return QByteArray::fromStdString(body.dump());
    } catch (const Json::exception &) {
        return std::nullopt; // a text that is not valid UTF-8
    }
}

} // namespace tarnwick
