/*
 * Turns a time into a phase in [0, 1) and the phase into a squared sine, which sets a dot's level
 * or the skeleton's opacity. The squared sine is 0 at both ends of the phase, so the wrap between
 * pulses shows no jump. With reduced motion, fixed values replace the timed ones.
 */
#include "LanternMotion.h"

#include "platform/Clock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnwick {

namespace {

double sineSquared(double phase) {
    const double s = std::sin(std::numbers::pi * phase);
    return s * s;
}

double clampLevel(double level) {
    // std::clamp would hand a NaN back, so it is caught first; infinity also gives 0, not 1.
    if (!std::isfinite(level)) {
        return 0.0;
    }
    return std::clamp(level, 0.0, 1.0);
}

} // namespace

double LanternMotion::fractionalPart(double x) {
    if (!std::isfinite(x)) {
        return 0.0;
    }
    // fmod keeps the sign of x: -0.25 stays -0.25 here and becomes 0.75 below.
    double p = std::fmod(x, 1.0);
    if (p < 0.0) {
        p += 1.0;
    }
    // -1e-17 + 1 rounds to 1.0, which is outside the range.
    return p >= 1.0 ? 0.0 : p;
}

// Dot 0 first peaks at t = 0.6 (phase 0.5), dot 1 at t = 0.816 (0.68 - 0.18 = 0.5).
double LanternMotion::dotLevel(double t, int index) {
    return sineSquared(fractionalPart(t / dotPeriod - dotLag * index));
}

double LanternMotion::stillDotLevel(int index) {
    switch (index) {
    case 0:
        return 1.0;
    case 1:
        return 0.55;
    case 2:
        return 0.2;
    default:
        return 0.0;
    }
}

double LanternMotion::dotOpacity(double level) {
    return 0.22 + 0.78 * clampLevel(level);
}

double LanternMotion::dotScale(double level) {
    return 0.78 + 0.22 * clampLevel(level);
}

double LanternMotion::skeletonOpacity(double t) {
    return 0.65 + 0.35 * sineSquared(fractionalPart(t * 0.6 / 1.2));
}

double LanternMotion::timeOf(const QDateTime &date) {
    return platform::Clock::referenceSeconds(date).value_or(0.0);
}

double LanternMotion::levelAt(double t, int index, bool reduceMotion) const {
    return reduceMotion ? stillDotLevel(index) : dotLevel(t, index);
}

double LanternMotion::skeletonOpacityAt(double t, bool reduceMotion) const {
    return reduceMotion ? stillSkeletonOpacity : skeletonOpacity(t);
}

} // namespace tarnwick

#include "moc_LanternMotion.cpp"
