#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarnwick {

// Turns one line of a Claude Code session log into the facts the usage upload counts. Stateless: it keeps
// nothing between lines, reads no files, logs nothing and never fails; whatever a line does not carry, or
// carries with the wrong JSON type, is simply missing from the answer.
//
// An assistant line that is Claude Code's own answer to a failed request (model "<synthetic>", or marked
// "isApiErrorMessage") gives no usage: no model served it, and it is no reply.
//
// The facts of one line always come in this order: sessionTitle; assistantUsage; the toolUse values in
// content order; the toolResult values in content order; humanPrompt; entrypoint; metadata. The file reader
// folds them one by one, and its "first value wins" and "last value wins" rules are rules over this order.
class ClaudeJSONLParser {
public:
    ClaudeJSONLParser() = delete;

    // One fact. Texts are the log's strings exactly (timestamps stay text); token counts are signed 64-bit.
    struct ParsedLine {
        struct AssistantUsage {
            std::optional<std::string> model;
            std::int64_t input = 0;
            std::int64_t output = 0;
            std::int64_t cacheRead = 0;
            std::int64_t cacheCreation = 0;   // the total, the one-hour part included
            std::int64_t cacheCreation1h = 0; // the one-hour part alone
            // The reply's "id": Claude Code writes a reply over one line per content block, each with the whole
            // reply's usage so far, so lines with one id are one reply.
            std::optional<std::string> messageId;
            bool operator==(const AssistantUsage &) const = default;
        };
        struct ToolUse {
            std::optional<std::string> id;
            std::string name; // "unknown" when the log gave none
            std::optional<std::string> filePath;
            std::optional<std::string> timestamp;
            bool operator==(const ToolUse &) const = default;
        };
        struct ToolResult {
            std::string toolUseId; // empty when the log gave none
            bool isError = false;
            bool operator==(const ToolResult &) const = default;
        };
        struct HumanPrompt {
            std::string text;
            std::optional<std::string> timestamp;
            bool operator==(const HumanPrompt &) const = default;
        };
        struct Metadata {
            std::optional<std::string> sessionId;
            std::optional<std::string> agentId;
            std::optional<std::string> timestamp;
            std::optional<std::string> gitBranch;
            std::optional<std::string> permissionMode;
            // The session whose request the line answers. A forked session's log begins with copies of its
            // parent's lines, each naming the parent here beside the fork's own "sessionId".
            std::optional<std::string> requestSessionId;
            bool operator==(const Metadata &) const = default;
        };
        struct SessionTitle {
            std::string title;
            bool operator==(const SessionTitle &) const = default;
        };
        struct Entrypoint {
            std::string value;
            bool operator==(const Entrypoint &) const = default;
        };
        using Kind = std::variant<AssistantUsage, ToolUse, ToolResult, HumanPrompt, Metadata, SessionTitle, Entrypoint>;

        Kind kind;
        bool operator==(const ParsedLine &) const = default;
    };

    // The same facts as views, for the hot path: the texts point into the Context that produced them and stay
    // valid until its next parse.
    struct LineView {
        struct AssistantUsage {
            std::optional<std::string_view> model;
            std::int64_t input = 0;
            std::int64_t output = 0;
            std::int64_t cacheRead = 0;
            std::int64_t cacheCreation = 0;
            std::int64_t cacheCreation1h = 0;
            std::optional<std::string_view> messageId;
        };
        struct ToolUse {
            std::optional<std::string_view> id;
            std::string_view name;
            std::optional<std::string_view> filePath;
            std::optional<std::string_view> timestamp;
        };
        struct ToolResult {
            std::string_view toolUseId;
            bool isError = false;
        };
        struct HumanPrompt {
            std::string_view text;
            std::optional<std::string_view> timestamp;
        };
        struct Metadata {
            std::optional<std::string_view> sessionId;
            std::optional<std::string_view> agentId;
            std::optional<std::string_view> timestamp;
            std::optional<std::string_view> gitBranch;
            std::optional<std::string_view> permissionMode;
            std::optional<std::string_view> requestSessionId;
        };
        struct SessionTitle {
            std::string_view title;
        };
        struct Entrypoint {
            std::string_view value;
        };
        using Kind = std::variant<AssistantUsage, ToolUse, ToolResult, HumanPrompt, Metadata, SessionTitle, Entrypoint>;
    };

    // The bytes a line may need after its end, readable (their value does not matter), for parseView().
    static constexpr std::size_t padding = 64;

    // A reusable parser with its scratch space. Not shared between threads: one per worker.
    class Context {
    public:
        Context();
        ~Context();
        Context(const Context &) = delete;
        Context &operator=(const Context &) = delete;

        // Parses one line (without its line feed). `capacity` is the number of bytes readable from `line`,
        // at least line.size() + padding. The answer and its texts stay valid until the next call.
        const std::vector<LineView::Kind> &parseView(const char *line, std::size_t size, std::size_t capacity);
        // The same for a line without padding after it: it is copied first.
        const std::vector<LineView::Kind> &parseView(std::string_view line);

    private:
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };

    // The facts of one line (the bytes without their line feed), possibly none. Any thread may call it.
    static std::vector<ParsedLine> parse(std::string_view line);

    // An owning copy of a view.
    static ParsedLine::Kind toOwned(const LineView::Kind &view);
};

} // namespace tarnwick
