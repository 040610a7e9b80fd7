#pragma once

#include "usage/VibeFolderState.h"
#include "usage/VibeSessionStats.h"

#include <QDateTime>

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick {

// The growth of one Mistral Vibe session since its last accepted forward: what the metrics body is built
// from. The numbers are never negative.
struct VibeMetricDelta {
    std::string sessionId;
    std::string model;
    std::string timestamp; // when the delta was made, UTC to whole seconds, e.g. 2025-01-02T03:04:05Z
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    double cost = 0; // US dollars
    std::int64_t locAdded = 0;
    std::int64_t locRemoved = 0;
    bool isNewSession = false; // the first delta ever made for the folder

    bool operator==(const VibeMetricDelta &) const = default;

    struct Pass;
    // The delta rule for one session folder in one pass. `previous` is the folder's state before the pass (the
    // zero state for a folder not seen before), `counts` the lines counted from messages.jsonl in this pass.
    // The new state takes the current totals as its baseline, also when they fell (a fall counts as no
    // growth); there is no delta when nothing grew and the session was already counted. `metaMtimeMs` and
    // `messagesParsedBytes` are the values the scanner read and advanced to in this pass; `now` stamps the
    // delta.
    static Pass apply(const VibeSessionStats &stats, VibeLineCounts counts, const VibeFolderState &previous,
                      std::int64_t metaMtimeMs, std::int64_t messagesParsedBytes,
                      const QDateTime &now = QDateTime::currentDateTimeUtc());

    // `time` in UTC as an ISO 8601 internet date-time without fractional seconds.
    static std::string timestampOf(const QDateTime &time);
};

struct VibeMetricDelta::Pass {
    VibeFolderState state;
    std::optional<VibeMetricDelta> delta;
};

} // namespace tarnwick
