#include "costs/views/CostSpendBar.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

double CostSpendBar::partWidth(double fraction, double width, double height) {
    if (!(fraction > 0) || !(width > 0)) {
        return 0;
    }
    const double length = fraction >= 1 ? width : fraction * width;
    return std::max(length, height);
}

CostSpendBar::Layout CostSpendBar::layout(const SpendTrend &trend, double width, double height) {
    Layout result;
    result.spentWidth = partWidth(trend.spentFraction(), width, height);
    result.forecastWidth = partWidth(trend.forecastFraction(), width, height);
    const double scale = std::max({trend.thisMonth, trend.lastMonth, trend.forecast.value_or(trend.lastMonth)});
    if (trend.lastMonth > 0 && trend.lastMonth < scale) {
        // std::round takes halves away from zero.
        result.tickOffset = std::round(width * trend.lastMonth / scale - tickWidth / 2);
    }
    return result;
}

} // namespace tarnwick
