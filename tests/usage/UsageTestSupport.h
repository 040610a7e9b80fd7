/*
 * Supplies the usage tests with readable failure output, invented session logs and conversions of
 * cached states. GoogleTest picks up the `PrintTo` overloads by itself when an assertion on a
 * parsed line or a state fails. Tests feed the output of `sampleLogLines`, usually joined into one
 * text, to the code that reads logs. The last two helpers deal with the cache: one sends a state
 * through its text form and back, the other rewrites tool calls into their former shape.
 */
#pragma once

// Helpers of the usage tests: readable printing of parsed facts and states, and log lines like the ones
// Claude Code writes.
#include "QtPrinters.h"
#include "usage/ClaudeCacheJson.h"
#include "usage/ClaudeFileState.h"
#include "usage/ClaudeJSONLParser.h"
#include "usage/JsonWriter.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace tarnwick {

namespace detail {
// A missing value prints as a bare dash and an empty one as a pair of quotes, so the two can be
// told apart in a failure message.
inline void printOptional(std::ostream *out, const char *name, const std::optional<std::string> &value) {
    *out << name << '=' << (value ? '"' + *value + '"' : std::string("-")) << ' ';
}
} // namespace detail

// GoogleTest finds these overloads through the namespace of the printed type, so they have to stay
// in `tarnwick`. A usage without a message id prints as `assistantUsage(model="m" 12,3,100,40,30
// messageId=- )`, with the numbers in the order input, output, cache read, cache creation,
// one-hour creation.
inline void PrintTo(const ClaudeJSONLParser::ParsedLine::AssistantUsage &v, std::ostream *out) {
    *out << "assistantUsage(";
    detail::printOptional(out, "model", v.model);
    *out << v.input << ',' << v.output << ',' << v.cacheRead << ',' << v.cacheCreation << ',' << v.cacheCreation1h
         << ' ';
    detail::printOptional(out, "messageId", v.messageId);
    *out << ')';
}
inline void PrintTo(const ClaudeJSONLParser::ParsedLine::ToolUse &v, std::ostream *out) {
    *out << "toolUse(";
    detail::printOptional(out, "id", v.id);
    *out << "name=" << v.name << ' ';
    detail::printOptional(out, "filePath", v.filePath);
    detail::printOptional(out, "timestamp", v.timestamp);
    *out << ')';
}
inline void PrintTo(const ClaudeJSONLParser::ParsedLine::ToolResult &v, std::ostream *out) {
    *out << "toolResult(" << v.toolUseId << ',' << (v.isError ? "error" : "ok") << ')';
}
inline void PrintTo(const ClaudeJSONLParser::ParsedLine::HumanPrompt &v, std::ostream *out) {
    *out << "humanPrompt(\"" << v.text << "\" ";
    detail::printOptional(out, "timestamp", v.timestamp);
    *out << ')';
}
inline void PrintTo(const ClaudeJSONLParser::ParsedLine::Metadata &v, std::ostream *out) {
    *out << "metadata(";
    detail::printOptional(out, "sessionId", v.sessionId);
    detail::printOptional(out, "agentId", v.agentId);
    detail::printOptional(out, "timestamp", v.timestamp);
    detail::printOptional(out, "gitBranch", v.gitBranch);
    detail::printOptional(out, "permissionMode", v.permissionMode);
    *out << ')';
}
inline void PrintTo(const ClaudeJSONLParser::ParsedLine::SessionTitle &v, std::ostream *out) {
    *out << "sessionTitle(\"" << v.title << "\")";
}
inline void PrintTo(const ClaudeJSONLParser::ParsedLine::Entrypoint &v, std::ostream *out) {
    *out << "entrypoint(\"" << v.value << "\")";
}
inline void PrintTo(const ClaudeJSONLParser::ParsedLine &line, std::ostream *out) {
    // The lambda is instantiated for every alternative of `kind`, so a new kind of line needs a
    // matching `PrintTo` here.
    std::visit([out](const auto &value) { PrintTo(value, out); }, line.kind);
}

inline void PrintTo(const ClaudeFileState &state, std::ostream *out) {
    *out << nlohmann::json(state).dump();
}

namespace test {

// Realistic log lines of one session: prompts, assistant answers with usage and tool calls, tool results,
// summaries and titles, each line different.
inline std::vector<std::string> sampleLogLines(const std::string &sessionId, int count) {
    // The lines depend only on the session id and the index, so two calls with the same arguments
    // give the same log. The kinds repeat every six lines; a count below six leaves some of them
    // out.
    std::vector<std::string> lines;
    // The session id is pasted in without escaping, so it must not contain quotes, backslashes or
    // control characters.
    const std::string common = R"("sessionId":")" + sessionId + R"(","cwd":"/home/alice/code/app","version":"1.0.0")";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        const std::string time = "\"timestamp\":\"2025-06-01T10:" + std::to_string(10 + i % 50) + ":00.000Z\"";
        const std::string branch = std::string("\"gitBranch\":\"") + (i % 7 == 0 ? "feature" : "main") + "\"";
        switch (i % 6) {
        case 0:
            // In a raw string the backslashes stay as written, so the prompt's quotes and line
            // feed reach the log as JSON escapes and the record remains on one line.
            lines.push_back(R"({"parentUuid":null,"isSidechain":false,"userType":"external",)" + common + "," + branch +
                            R"(,"type":"user","message":{"role":"user","content":"Please fix bug )" + n +
                            R"( in \"parser\"\n"},"uuid":"u)" + n + "\"," + time + "}");
            break;
        case 1:
            // The two cache durations add up to the total: for i = 7 the total is 107, split into
            // 106 for five minutes and 1 for one hour. The tool is Edit for i = 1, Read for i = 7,
            // and so on in turn.
            lines.push_back(
                R"({"parentUuid":"u","isSidechain":false,"userType":"external",)" + common + "," + branch +
                R"(,"message":{"id":"msg_)" + n +
                R"(","type":"message","role":"assistant","model":"claude-sonnet-4","content":[{"type":"text","text":"Looking at it."},{"type":"tool_use","id":"toolu_)" +
                n + R"(","name":")" + (i % 4 == 1 ? "Edit" : "Read") +
                R"(","input":{"file_path":"/home/alice/code/app/src/f)" + std::to_string(i % 9) +
                R"(.cpp","old_string":"a","new_string":"b"}}],"usage":{"input_tokens":)" + std::to_string(3 + i % 5) +
                R"(,"cache_creation_input_tokens":)" + std::to_string(100 + i) + R"(,"cache_read_input_tokens":)" +
                std::to_string(2000 + i) + R"(,"cache_creation":{"ephemeral_5m_input_tokens":)" +
                std::to_string(100 + i - i % 3) + R"(,"ephemeral_1h_input_tokens":)" + std::to_string(i % 3) +
                R"(},"output_tokens":)" + std::to_string(20 + i % 11) + R"(}},"type":"assistant","uuid":"a)" + n +
                "\"," + time + "}");
            break;
        case 2:
            lines.push_back(
                R"({"parentUuid":"a","isSidechain":false,"userType":"external",)" + common + "," + branch +
                R"(,"type":"user","message":{"role":"user","content":[{"tool_use_id":"toolu_)" + std::to_string(i - 1) +
                R"(","type":"tool_result","content":"line 1\nline 2\n","is_error":)" + (i % 5 == 2 ? "true" : "false") +
                R"(}]},"toolUseResult":{"stdout":"ok","stderr":""},"uuid":"r)" + n + "\"," + time + "}");
            break;
        case 3:
            // A summary carries no session id, time or branch, so a reader has to cope with lines
            // that lack them.
            lines.push_back(R"({"type":"summary","summary":"Fixing the parser","leafUuid":"l)" + n + "\"}");
            break;
        case 4:
            // This answer has no message id and no cache counts, and no later line gives a result
            // for its call. The mode is plan for i = 4 and i = 28 and default for the ones
            // between.
            lines.push_back(
                R"({"parentUuid":"r",)" + common + "," + branch + R"(,"permissionMode":")" +
                (i % 8 == 4 ? "plan" : "default") +
                R"(","message":{"model":"claude-opus-4","role":"assistant","content":[{"type":"tool_use","id":"toolu_b)" +
                n +
                R"(","name":"Bash","input":{"command":"make test"}}],"usage":{"input_tokens":7,"output_tokens":9}},"type":"assistant",)" +
                time + "}");
            break;
        default:
            lines.push_back(R"({"type":"custom-title","customTitle":"Session )" + n + R"(",)" + common + "}");
            break;
        }
    }
    return lines;
}

// The lines joined, each ended by a line feed.
inline std::string joinedLines(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + '\n';
    return text;
}

// A state as the scanner's cache writes and reads it back.
inline ClaudeFileState throughCache(const ClaudeFileState &state) {
    std::string text;
    // The writer puts its output into `text`, which must outlive it. Decoding starts from that
    // string alone, so a member the cache does not store cannot come back, and comparing the
    // result with the original reveals it.
    JsonWriter writer(text);
    ClaudeCacheJson::write(writer, state);
    return ClaudeCacheJson::decodeFileState(text);
}

// Rewrites the tool calls of a Claude Code scanner cache, journal line or state in the form earlier releases
// wrote: each call an object of its member names instead of a list.
inline void toFormerToolCalls(nlohmann::json &json) {
    // Ends the recursion at plain values. Arrays are not searched either, except those under a
    // `toolCalls` key.
    if (!json.is_object())
        return;
    for (auto &[key, value] : json.items()) {
        if (key != "toolCalls" || !value.is_array()) {
            toFormerToolCalls(value);
            continue;
        }
        for (nlohmann::json &call : value) {
            // The list holds name, error flag, timestamp and path, with the time before the path,
            // unlike `ToolCallRecord`. So `["Write", true, "T1", "/f"]` becomes an object with
            // `toolName`, `isError`, `timestamp` and `filePath`. A call that is already an object
            // makes `at(0)` throw, so the rewrite can be applied only once.
            nlohmann::json object = {{"toolName", call.at(0)}, {"isError", call.at(1)}};
            // A list may stop early or hold null for an absent member. Either way the key is left
            // out, and the size is checked first because the index must exist.
            if (call.size() > 2 && !call[2].is_null())
                object["timestamp"] = call[2];
            if (call.size() > 3 && !call[3].is_null())
                object["filePath"] = call[3];
            // The call is replaced last, since the object is filled from its elements.
            call = std::move(object);
        }
    }
}

} // namespace test

} // namespace tarnwick
