#pragma once

#include "usage/CodexFileState.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// The OpenTelemetry content of Codex usage: per session, "codex.token.usage" (cumulative temporality) with
// input (without the cached part), cacheRead and output points, and "codex.lines_of_code.count" (delta) with
// added and removed points. Only values above 0 become points.
struct CodexMetrics {
    // The whole body of one pass: every session's token entry first, then the line entries.
    static nlohmann::json makeCodexOTLPPayload(const std::vector<TokenEvent> &tokenEvents,
                                               const std::vector<LineEvent> &lineEvents);
    // The resource entry with the token metric of one session's events (in order).
    static nlohmann::json makeCodexTokenResource(const std::string &sessionID, const std::vector<TokenEvent> &events);
    // Up to three points of one event: "input", "cacheRead", "output".
    static nlohmann::json makeCodexTokenDataPoints(const TokenEvent &event);
    // "service.name" "codex", "session.id", and "originator" when there is one.
    static nlohmann::json makeCodexResourceAttributes(const std::string &sessionID,
                                                      const std::optional<std::string> &originator);
};

} // namespace tarnwick
