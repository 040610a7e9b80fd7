#pragma once

#include "costs/aws/CostSnapshot.h"

#include <optional>

namespace tarnwick {

// A thin bar of this month's spend against last month and the month-end forecast, on one scale: the track, the
// forecast part over it and the spent part on top, each a capsule of the bar's thickness, and a mark where last
// month ended. The strip is as wide as offered and `height` + 6 high; the mark stands the strip's full height.
struct CostSpendBar {
    struct Layout {
        double spentWidth = 0;
        double forecastWidth = 0;
        // The mark's leading edge, when last month is above 0 and below the scale.
        std::optional<double> tickOffset;
        bool operator==(const Layout &other) const = default;
    };

    static constexpr double tickWidth = 2;

    // A part's length for its fraction: none at 0 or below, else the fraction of the width, at most the width
    // and never shorter than the bar is thick, so a little spend still shows as a dot.
    static double partWidth(double fraction, double width, double height);
    static Layout layout(const SpendTrend &trend, double width, double height);
};

} // namespace tarnwick
