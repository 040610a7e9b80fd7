#pragma once

#include "usage/CodexJSONLEvent.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace tarnwick {

// The body of the Codex quota snapshot (POST /v1/usage/quota): the newest rate-limit reading of a pass.
// Absent members are left out, never written as null; percentages go as Codex reported them.
struct CodexQuotaSnapshotPayload {
    std::string provider = "codex";                    // "provider"
    std::optional<double> codexPrimaryPct;             // "codex_primary_pct"
    std::optional<std::string> codexPrimaryResetsAt;   // "codex_primary_resets_at": "2025-01-02T03:04:05Z"
    std::optional<double> codexSecondaryPct;           // "codex_secondary_pct"
    std::optional<std::string> codexSecondaryResetsAt; // "codex_secondary_resets_at"
    std::optional<std::string> codexPlanType;          // "codex_plan_type"

    CodexQuotaSnapshotPayload() = default;
    explicit CodexQuotaSnapshotPayload(const CodexRateLimits &limits);

    bool operator==(const CodexQuotaSnapshotPayload &) const = default;

    nlohmann::json toJson() const;

    // Seconds since 1970 as ISO 8601 in UTC to the second ("2025-01-02T03:04:05Z"); empty for an instant
    // outside the years 0001 to 9999.
    static std::optional<std::string> resetTime(std::int64_t unixSeconds);
};

} // namespace tarnwick
