/*
 * Builds the metrics body from a list of deltas. makeVibeOTLPPayload() gives each delta a resource
 * entry of its own, and metricsOf() fills it with sum metrics, leaving out whatever is zero.
 */
#include "usage/VibeMetricsBody.h"

#include "usage/OtlpMetricsBody.h"

#include <utility>

namespace tarnwick {

namespace {

using Json = nlohmann::json;

Json pointAttributes(const char *type, const std::string &model) {
    return Json::array({makeOTLPAttribute("type", type), makeOTLPAttribute("model", model)});
}

// The metrics of one delta, in the order tokens, cost, lines, session.
Json metricsOf(const VibeMetricDelta &delta) {
    const std::string time = otlpTimeUnixNano(delta.timestamp);
    // A new session with 300 input tokens, no output, a cost of 0.02 and no changed lines gives
    // three metrics: tokens with a single "input" point, cost, and session.
    Json metrics = Json::array();

    Json tokens = Json::array();
    if (delta.inputTokens != 0) {
        tokens.push_back(makeOTLPIntDataPoint(pointAttributes("input", delta.model), time, delta.inputTokens));
    }
    if (delta.outputTokens != 0) {
        tokens.push_back(makeOTLPIntDataPoint(pointAttributes("output", delta.model), time, delta.outputTokens));
    }
    // With both token numbers at 0 the metric is dropped as a whole, so none goes out without
    // points.
    if (!tokens.empty()) {
        metrics.push_back(makeVibeSumMetric("mistral_vibe.token.usage", std::move(tokens)));
    }

    if (delta.cost != 0) {
        Json cost = Json::array({makeOTLPDoubleDataPoint(pointAttributes("usd", delta.model), time, delta.cost)});
        metrics.push_back(makeVibeSumMetric("mistral_vibe.cost.usage", std::move(cost)));
    }

    Json lines = Json::array();
    if (delta.locAdded != 0) {
        lines.push_back(makeOTLPIntDataPoint(pointAttributes("added", delta.model), time, delta.locAdded));
    }
    if (delta.locRemoved != 0) {
        lines.push_back(makeOTLPIntDataPoint(pointAttributes("removed", delta.model), time, delta.locRemoved));
    }
    if (!lines.empty()) {
        metrics.push_back(makeVibeSumMetric("mistral_vibe.lines_of_code.count", std::move(lines)));
    }

    // The point's value is a fixed 1, so a session adds to the count only through the delta that
    // marks it as new.
    if (delta.isNewSession) {
        Json session = Json::array({makeOTLPIntDataPoint(pointAttributes("count", delta.model), time, 1)});
        metrics.push_back(makeVibeSumMetric("mistral_vibe.session.count", std::move(session)));
    }
    return metrics;
}

} // namespace

Json makeVibeSumMetric(std::string name, Json points) {
    // Delta temporality matches the input: each point holds the growth since the last baseline,
    // not a running total.
    return makeOTLPSumMetric(std::move(name), OtlpTemporality::Delta, std::move(points));
}

Json makeVibeOTLPPayload(const std::vector<VibeMetricDelta> &deltas) {
    Json resources = Json::array();
    for (const VibeMetricDelta &delta : deltas) {
        Json metrics = metricsOf(delta);
        // A delta that is all zeros and not a new session leaves no resource entry behind.
        if (metrics.empty()) {
            continue;
        }
        // The session id sits on the resource and not on the points, which is why deltas of
        // different sessions are not merged into one entry.
        Json attributes = Json::array(
            {makeOTLPAttribute("service.name", "mistral-vibe"), makeOTLPAttribute("session.id", delta.sessionId)});
        resources.push_back(makeOTLPResourceMetrics(std::move(attributes), std::move(metrics)));
    }
    return makeOTLPBody(std::move(resources));
}

} // namespace tarnwick
