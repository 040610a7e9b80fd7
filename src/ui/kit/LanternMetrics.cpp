/*
 * Computes each value from its arguments alone, with sizes first passed through length so that a
 * NaN, infinite or negative one counts as 0.
 */
#include "LanternMetrics.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

double length(double value) {
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

} // namespace

double LanternMetrics::dotSpacing(double size) {
    return 0.8 * length(size);
}

double LanternMetrics::dotsWidth(double size) {
    return 3.0 * length(size) + 2.0 * dotSpacing(size);
}

double LanternMetrics::skeletonRadius(double height) {
    return std::min(0.5 * length(height), 5.0);
}

double LanternMetrics::pageDotSize(double dots) {
    return length(dots) + 3.0;
}

bool LanternMetrics::hasLabel(const QVariant &label) {
    return label.isValid() && !label.isNull();
}

QString LanternMetrics::loaderAccessibleName(const QVariant &label) {
    if (!hasLabel(label)) {
        return QStringLiteral("Loading");
    }
    return QStringLiteral("Loading. ") + label.toString();
}

QColor LanternMetrics::buttonFill(bool primary, bool hovering, const QColor &fill, const QColor &hover) {
    if (primary) {
        if (!hovering) {
            return fill;
        }
        QColor faded = fill;
        // Scales the fill's own alpha, so a fill at 0.5 drops to 0.425 rather than to 0.85.
        faded.setAlphaF(fill.alphaF() * 0.85f);
        return faded;
    }
    return hovering ? hover : QColor(Qt::transparent);
}

double LanternMetrics::shadowLayerOpacity(double opacity, int layers) {
    if (layers <= 0 || !std::isfinite(opacity) || opacity <= 0.0) {
        return 0.0;
    }
    const double total = std::min(opacity, 1.0);
    // Stacked layers multiply what they let through: n layers of opacity a pass (1 - a)^n, which
    // has to equal 1 - total. For 0.75 in 2 layers each gets 0.5, and 0.5 × 0.5 leaves 0.25
    // through.
    return 1.0 - std::pow(1.0 - total, 1.0 / layers);
}

} // namespace tarnwick

#include "moc_LanternMetrics.cpp"
