#pragma once

#include "usage/VibeMetricDelta.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tarnwick {

// The Mistral Vibe metrics: one resource entry per delta (service.name "mistral-vibe", session.id), with
// the sum metrics "mistral_vibe.token.usage" (input, output), "mistral_vibe.cost.usage" (usd),
// "mistral_vibe.lines_of_code.count" (added, removed) and "mistral_vibe.session.count" (count), each point
// attributed with its "type" and the "model". Values that are 0 are left out, and so is a metric left
// without points and a delta left without metrics. Every metric carries growth only (delta temporality).

// {"name": name, "sum": {"aggregationTemporality": 1, "isMonotonic": true, "dataPoints": points}}
nlohmann::json makeVibeSumMetric(std::string name, nlohmann::json points);

// The body for `deltas`, in their order; {"resourceMetrics":[]} for none.
nlohmann::json makeVibeOTLPPayload(const std::vector<VibeMetricDelta> &deltas);

} // namespace tarnwick
