#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The spend bar's lengths and the trend pill's texts and colours for QML, as the singleton CostKit. Colours
// come back as kit palette names, which the views look up in Palette for the current appearance.
//
//     readonly property var parts: CostKit.spendBar(bar.trend, bar.width, bar.barHeight)
class CostKit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit CostKit(QObject *parent = nullptr)
        : QObject(parent) {}

    // `trend` is {thisMonth, lastMonth, hasForecast, forecast}; gives {spent, forecast, hasTick, tick}.
    Q_INVOKABLE QVariantMap spendBar(const QVariantMap &trend, double width, double height) const;
    // Gives {text, textColor, fillColor, accessibleName}.
    Q_INVOKABLE QVariantMap trendPill(double change, bool rising, const QString &suffix) const;
    // An account row's fill: a palette name, or "" for none.
    Q_INVOKABLE QString rowBackground(bool hot, bool hovering, bool expanded) const;
    // The chevron of an account row: full while hovered or open, else half.
    Q_INVOKABLE double chevronOpacity(bool hovering, bool expanded) const { return hovering || expanded ? 1 : 0.5; }
    Q_INVOKABLE QString glyph(const QString &name) const;
};

} // namespace tarnwick
