/*
 * Builds the quota snapshot body from a rate-limit reading. The constructor copies what the
 * reading holds and turns reset times into text through resetTime; toJson then writes just the
 * members that are set.
 */
#include "usage/CodexQuotaSnapshotPayload.h"

#include <QDateTime>
#include <QTimeZone>

#include <nlohmann/json.hpp>

namespace tarnwick {

// A window's percentage is kept even when its reset time is out of range, so a percentage can be
// sent without a reset time.
CodexQuotaSnapshotPayload::CodexQuotaSnapshotPayload(const CodexRateLimits &limits) {
    if (limits.primary) {
        codexPrimaryPct = limits.primary->usedPercent;
        codexPrimaryResetsAt = resetTime(limits.primary->resetsAt);
    }
    if (limits.secondary) {
        codexSecondaryPct = limits.secondary->usedPercent;
        codexSecondaryResetsAt = resetTime(limits.secondary->resetsAt);
    }
    codexPlanType = limits.planType;
}

std::optional<std::string> CodexQuotaSnapshotPayload::resetTime(std::int64_t unixSeconds) {
    // Years 0001-9999 only, so the text keeps its four-digit form.
    constexpr std::int64_t first = -62135596800; // 0001-01-01T00:00:00Z
    constexpr std::int64_t last = 253402300799;  // 9999-12-31T23:59:59Z
    // Both limits are themselves accepted; one second beyond either gives nothing.
    if (unixSeconds < first || unixSeconds > last)
        return std::nullopt;
    // The 'Z' in the format is literal text, so the instant must be in UTC for it to be true. 0
    // gives "1970-01-01T00:00:00Z".
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::utc());
    return instant.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'")).toStdString();
}

nlohmann::json CodexQuotaSnapshotPayload::toJson() const {
    nlohmann::json json{{"provider", provider}};
    if (codexPrimaryPct)
        json["codex_primary_pct"] = *codexPrimaryPct;
    if (codexPrimaryResetsAt)
        json["codex_primary_resets_at"] = *codexPrimaryResetsAt;
    if (codexSecondaryPct)
        json["codex_secondary_pct"] = *codexSecondaryPct;
    if (codexSecondaryResetsAt)
        json["codex_secondary_resets_at"] = *codexSecondaryResetsAt;
    if (codexPlanType)
        json["codex_plan_type"] = *codexPlanType;
    return json;
}

} // namespace tarnwick
