#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick {

// What the Mistral Vibe scanner remembers of one session folder between scans, and the element of its cache
// file (JSON keys are the member names). The default value is the zero state of a folder never seen.
struct VibeFolderState {
    std::int64_t metaMtimeMs = 0;         // meta.json's modification time at the last pass, ms since 1970 UTC
    std::int64_t messagesParsedBytes = 0; // bytes of messages.jsonl counted; always the end of a whole line
    std::int64_t lastPromptTokens = 0;
    std::int64_t lastCompletionTokens = 0;
    double lastCost = 0;
    std::optional<std::string> sessionId;
    std::optional<std::string> model;
    bool emittedSession = false; // the session's first delta went out with an accepted forward

    bool operator==(const VibeFolderState &) const = default;
};

// Every key is required except "sessionId" and "model", which are left out when absent; from_json throws
// DecodingError on a missing key or a value of the wrong type.
void to_json(nlohmann::json &json, const VibeFolderState &state);
void from_json(const nlohmann::json &json, VibeFolderState &state);

} // namespace tarnwick
