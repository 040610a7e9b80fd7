#include "costs/views/CostKit.h"

#include "costs/views/CostSpendBar.h"
#include "costs/views/CostTrendPill.h"

namespace tarnwick {

QVariantMap CostKit::spendBar(const QVariantMap &trend, double width, double height) const {
    SpendTrend figures;
    figures.thisMonth = trend.value(QStringLiteral("thisMonth")).toDouble();
    figures.lastMonth = trend.value(QStringLiteral("lastMonth")).toDouble();
    if (trend.value(QStringLiteral("hasForecast")).toBool()) {
        figures.forecast = trend.value(QStringLiteral("forecast")).toDouble();
    }
    const CostSpendBar::Layout layout = CostSpendBar::layout(figures, width, height);
    return {
        {QStringLiteral("spent"), layout.spentWidth},
        {QStringLiteral("forecast"), layout.forecastWidth},
        {QStringLiteral("hasTick"), layout.tickOffset.has_value()},
        {QStringLiteral("tick"), layout.tickOffset.value_or(0)},
    };
}

QVariantMap CostKit::trendPill(double change, bool rising, const QString &suffix) const {
    const CostTrendPill pill{change, rising, suffix};
    return {
        {QStringLiteral("text"), pill.text()},
        {QStringLiteral("textColor"), pill.textColor()},
        {QStringLiteral("fillColor"), pill.fillColor()},
        {QStringLiteral("accessibleName"), pill.accessibleName()},
    };
}

} // namespace tarnwick
