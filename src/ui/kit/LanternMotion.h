#pragma once

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The motion of the kit's waiting indicators as pure functions of the frame's time, given as seconds since
// 2001-01-01T00:00:00Z. Nothing here keeps state, so every indicator on screen is in step with every other.
// Each look has a still form, used while motion is reduced.
//
// QML reaches the same functions through the `LanternMotion` singleton.
class LanternMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double stillSkeletonOpacity READ stillSkeletonOpacityValue CONSTANT)
public:
    // One pulse of a dot lasts this long, in seconds.
    static constexpr double dotPeriod = 1.2;
    // Dot i lags dot i - 1 by this fraction of a pulse.
    static constexpr double dotLag = 0.18;
    // The skeleton's opacity while motion is reduced: the middle of its swing.
    static constexpr double stillSkeletonOpacity = 0.825;

    // The fractional part of `x`, always in [0, 1) (a negative remainder has 1 added). A value that is not
    // finite gives 0, so a damaged clock draws a dot at rest instead of nothing.
    static double fractionalPart(double x);
    // The level (0 to 1) of dot `index` at time `t`: sin²(π p) with p the fractional part of t / 1.2 − 0.18 × index.
    static double dotLevel(double t, int index);
    // The fixed levels of the still row: 1.0, 0.55 and 0.2 for dots 0, 1 and 2 (0 for any other index).
    static double stillDotLevel(int index);
    // A dot's opacity and scale for its level: 22 % opaque at 78 % of its size at rest, fully opaque at full size
    // at its peak. Levels outside [0, 1] are clamped.
    static double dotOpacity(double level);
    static double dotScale(double level);
    // The skeleton bar's opacity at time `t`: 0.65 + 0.35 × sin²(π p), p the fractional part of t × 0.6 / 1.2,
    // so it swings between 0.65 and 1.0 once every 2 s.
    static double skeletonOpacity(double t);
    // Seconds since the reference date for `date` (0 for an invalid date).
    static double timeOf(const QDateTime &date);

    // For QML: the level, opacity and scale of a dot, and the skeleton's opacity, still when `reduceMotion`.
    Q_INVOKABLE double levelAt(double t, int index, bool reduceMotion) const;
    Q_INVOKABLE double opacityForLevel(double level) const { return dotOpacity(level); }
    Q_INVOKABLE double scaleForLevel(double level) const { return dotScale(level); }
    Q_INVOKABLE double skeletonOpacityAt(double t, bool reduceMotion) const;

    // QML makes one (stateless) instance per engine.
    explicit LanternMotion(QObject *parent = nullptr)
        : QObject(parent) {}

private:
    double stillSkeletonOpacityValue() const { return stillSkeletonOpacity; }
};

} // namespace tarnwick
