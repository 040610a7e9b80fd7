/*
 * Computes bar geometry and builds row texts from the arguments alone, keeping no state; unusable
 * numbers become 0 so that no NaN reaches a layout.
 */
#include "LauncherMetrics.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

double LauncherMetrics::clampFraction(double fraction) {
    // std::clamp would hand NaN back, since both of its comparisons are false.
    if (std::isnan(fraction)) {
        return 0.0;
    }
    return std::clamp(fraction, 0.0, 1.0);
}

double LauncherMetrics::fillWidth(double fraction, double width, double height) {
    const double share = clampFraction(fraction);
    if (share <= 0.0) {
        return 0.0;
    }
    const double barWidth = std::isfinite(width) ? std::max(width, 0.0) : 0.0;
    const double barHeight = std::isfinite(height) ? std::max(height, 0.0) : 0.0;
    // On a bar 100 wide and 6 high, a share of 0.02 gives 2 and is raised to 6, while 0.5 gives
    // 50.
    return std::max(barWidth * share, barHeight);
}

double LauncherMetrics::slotWidth(double width, int count, double spacing) {
    if (count <= 0 || !std::isfinite(width) || !std::isfinite(spacing)) {
        return 0.0;
    }
    // Seven bars have six gaps: a width of 100 with spacing 5 leaves 70, so 10 each. Gaps wider
    // than the whole give 0.
    return std::max((width - spacing * (count - 1)) / count, 0.0);
}

QString LauncherMetrics::rowTooltip(const QString &title, const QVariant &help) {
    // Only a text counts as help: QML's undefined and null arrive as invalid or null variants.
    if (help.isValid() && !help.isNull() && help.metaType().id() == QMetaType::QString) {
        return help.toString();
    }
    return QStringLiteral("Open ") + title;
}

QString LauncherMetrics::rowAccessibleName(const QString &title, const QString &fact, bool loading) {
    QString name = title + QStringLiteral(": ") + fact;
    if (loading) {
        name += QStringLiteral(", loading");
    }
    return name;
}

QString LauncherMetrics::rowAccessibleDescription(const QString &title) {
    return QStringLiteral("Opens ") + title + QStringLiteral(" in the Tarnwick window");
}

} // namespace tarnwick

#include "moc_LauncherMetrics.cpp"
