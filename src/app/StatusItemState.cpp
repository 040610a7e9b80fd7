#include "app/StatusItemState.h"

#include <cmath>

namespace tarnwick {

std::optional<double> StatusItemState::percentage() const {
    // The vendor's five-hour window replaces the service's estimate for Claude Code alone.
    std::optional<double> vendorFiveHour;
    if (quotaState.anthropicState && quotaState.anthropicState->isVendorReading()) {
        vendorFiveHour = quotaState.anthropicState->fiveHourPct;
    }
    std::optional<double> largest;
    for (const SourceStatus &status : sourceStatuses) {
        double taken = status.percentUsed;
        if (vendorFiveHour && status.id == QStringLiteral("claude-code")) {
            taken = *vendorFiveHour;
        }
        if (!std::isfinite(taken)) {
            continue;
        }
        if (!largest || taken > *largest) {
            largest = taken;
        }
    }
    // Sources whose figures were all unusable still mean a source is known: the gauge shows 0 rather than the
    // mascot that stands for "nothing connected".
    if (!largest && !sourceStatuses.empty()) {
        largest = 0.0;
    }
    return largest;
}

} // namespace tarnwick
