#include "costs/views/CostKit.h"

#include "costs/views/AccountCostRow.h"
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

QString CostKit::rowBackground(bool hot, bool hovering, bool expanded) const {
    return AccountCostRow::background(hot, hovering, expanded);
}

QString CostKit::glyph(const QString &name) const {
    if (name == QStringLiteral("bell")) {
        return AccountCostRow::bellGlyph;
    }
    if (name == QStringLiteral("chevron")) {
        return AccountCostRow::chevronGlyph;
    }
    if (name == QStringLiteral("billing")) {
        return AccountCostRow::billingGlyph;
    }
    if (name == QStringLiteral("copy")) {
        return QStringLiteral(
            "M9 10.5A1.5 1.5 0 0 1 10.5 9h7A1.5 1.5 0 0 1 19 10.5v7a1.5 1.5 0 0 1-1.5 1.5h-7A1.5 1.5 0 0 1 9 "
            "17.5ZM5 14.5v-8A1.5 1.5 0 0 1 6.5 5h8");
    }
    if (name == QStringLiteral("check")) {
        return QStringLiteral("M5 12.5l4.5 4.5L19 7.5");
    }
    return {};
}

} // namespace tarnwick

#include "moc_CostKit.cpp"
