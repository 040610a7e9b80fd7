/*
 * Turns a session's running totals into the growth since the folder's previous state. apply()
 * stores nothing itself: the caller gets the new baseline and the optional delta together and
 * decides what to keep.
 */
#include "usage/VibeMetricDelta.h"

#include <cmath>

namespace tarnwick {

namespace {

// current - last when that is above 0, else 0; a difference beyond the signed 64-bit range (a damaged
// total) counts as no growth rather than wrapping.
std::int64_t growth(std::int64_t current, std::int64_t last) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(current, last, &difference)) {
        return 0;
    }
    // 1500 after 1200 gives 300; 900 after 1200 gives -300 and so 0.
    return difference > 0 ? difference : 0;
}

double costGrowth(double current, double last) {
    const double difference = current - last;
    // An infinite or NaN difference also becomes 0, so the cost in a delta is finite.
    return std::isfinite(difference) && difference >= 0 ? difference : 0.0;
}

} // namespace

std::string VibeMetricDelta::timestampOf(const QDateTime &time) {
    // The Z is a quoted literal, so the conversion to UTC has to come first or a local time would
    // be labelled as UTC.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")).toStdString();
}

VibeMetricDelta::Pass VibeMetricDelta::apply(const VibeSessionStats &stats, VibeLineCounts counts,
                                             const VibeFolderState &previous, std::int64_t metaMtimeMs,
                                             std::int64_t messagesParsedBytes, const QDateTime &now) {
    Pass pass;
    pass.state.metaMtimeMs = metaMtimeMs;
    pass.state.messagesParsedBytes = messagesParsedBytes;
    pass.state.lastPromptTokens = stats.promptTokens;
    pass.state.lastCompletionTokens = stats.completionTokens;
    pass.state.lastCost = stats.cost;
    pass.state.sessionId = stats.sessionId;
    pass.state.model = stats.model;
    pass.state.emittedSession = true;

    const std::int64_t input = growth(stats.promptTokens, previous.lastPromptTokens);
    const std::int64_t output = growth(stats.completionTokens, previous.lastCompletionTokens);
    const double cost = costGrowth(stats.cost, previous.lastCost);
    // Token and cost totals need the subtraction above; the line counts already belong to this
    // pass alone.
    const bool grew = input != 0 || output != 0 || cost != 0 || counts.added != 0 || counts.removed != 0;
    // A session not yet emitted gets a delta even with all numbers at 0, so that it is counted
    // once as new.
    if (!grew && previous.emittedSession) {
        return pass;
    }
    pass.delta = VibeMetricDelta{
        .sessionId = stats.sessionId,
        .model = stats.model,
        .timestamp = timestampOf(now),
        .inputTokens = input,
        .outputTokens = output,
        .cost = cost,
        .locAdded = counts.added,
        .locRemoved = counts.removed,
        .isNewSession = !previous.emittedSession,
    };
    return pass;
}

} // namespace tarnwick
