#pragma once

#include <QByteArray>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// What one Mistral Vibe "meta.json" says about its session: who it is, its model and its running totals so
// far (not per message). Texts are UTF-8 as the file holds them.
struct VibeSessionStats {
    std::string sessionId;
    std::optional<std::string> parentSessionId; // read and kept, not sent
    std::string model;                          // possibly empty
    std::optional<std::string> gitBranch;       // read and kept, not sent
    std::int64_t promptTokens = 0;
    std::int64_t completionTokens = 0;
    double cost = 0; // US dollars

    bool operator==(const VibeSessionStats &) const = default;
};

// The lines the agent's file-writing tool calls added and removed, as counted from messages.jsonl.
struct VibeLineCounts {
    std::int64_t added = 0;
    std::int64_t removed = 0;

    bool operator==(const VibeLineCounts &) const = default;
};

// A meta.json's bytes as stats; nothing when they are not a JSON object or lack a string "session_id" or an
// object "stats". A token total that is not a whole number within the signed 64-bit range counts as 0, a
// cost that is not a number as 0.
std::optional<VibeSessionStats> parseVibeStats(const QByteArray &bytes);

// The model of a decoded meta.json root: a non-empty "config"."model", else a non-empty
// "agent_profile"."overrides"."model", else the empty text.
std::string vibeModel(const nlohmann::json &meta);

// The lines added and removed by the "write_file" and "edit" calls of the assistant messages in `bytes`
// (whole lines of messages.jsonl only). Lines that are not JSON, not assistant messages or whose
// "tool_calls" is not an array of objects count nothing.
VibeLineCounts parseVibeMessages(const QByteArray &bytes);

// The line count of a text: 0 when empty, else its LF characters plus one when it does not end with LF.
// A CR LF pair counts as one line break (its LF).
std::int64_t vibeLineCount(std::string_view text);

} // namespace tarnwick
