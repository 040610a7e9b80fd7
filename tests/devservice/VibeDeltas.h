#pragma once

#include "usage/VibeMetricDelta.h"

#include <QDateTime>

#include <string>
#include <utility>

namespace tarnwick::devservice {

// The first metric delta of a Mistral Vibe session made at `at`, as the app uploads it: 100 input and 50
// output tokens for $0.25, and the lines given.
inline VibeMetricDelta firstVibeDelta(std::string sessionId, const QDateTime &at, std::int64_t linesAdded,
                                      std::int64_t linesRemoved) {
    VibeMetricDelta delta;
    delta.sessionId = std::move(sessionId);
    delta.model = "devstral";
    delta.timestamp = VibeMetricDelta::timestampOf(at.toUTC());
    delta.inputTokens = 100;
    delta.outputTokens = 50;
    delta.cost = 0.25;
    delta.locAdded = linesAdded;
    delta.locRemoved = linesRemoved;
    delta.isNewSession = true;
    return delta;
}

} // namespace tarnwick::devservice
