#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The measures and choices of the Lantern components that follow a rule rather than a constant: the dots
// row's geometry, the skeleton's corners, the page loader's dot size, the loader's spoken name, the button
// fill and the layers of the card's soft shadow. Pure functions, reached from QML through the
// `LanternMetrics` singleton (one stateless instance per engine).
class LanternMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit LanternMetrics(QObject *parent = nullptr)
        : QObject(parent) {}

    // Space between two dots of `size`: 0.8 × size. Sizes that are negative or not finite count as 0.
    static double dotSpacing(double size);
    // Width of the row of three dots: 3 × size + 2 × 0.8 × size = 4.6 × size.
    static double dotsWidth(double size);
    // Corner radius of a skeleton bar: min(0.5 × height, 5).
    static double skeletonRadius(double height);
    // The page loader draws its dots 3 pt larger than the inline one.
    static double pageDotSize(double dots);
    // "Loading" without a label, "Loading. " and the label with one; an empty label still counts as one.
    // A label is absent when `label` is undefined or null.
    static QString loaderAccessibleName(const QVariant &label);
    static bool hasLabel(const QVariant &label);
    // The capsule fill of a Lantern button: primary buttons are filled (at 85 % opacity while hovered),
    // secondary ones are clear until hovered, then show the hover colour.
    static QColor buttonFill(bool primary, bool hovering, const QColor &fill, const QColor &hover);
    // A soft shadow is drawn as `layers` stacked rings of black; the opacity of each so that where they all
    // overlap they add up to `opacity`.
    static double shadowLayerOpacity(double opacity, int layers);

    Q_INVOKABLE double dotSpacingFor(double size) const { return dotSpacing(size); }
    Q_INVOKABLE double dotsWidthFor(double size) const { return dotsWidth(size); }
    Q_INVOKABLE double skeletonRadiusFor(double height) const { return skeletonRadius(height); }
    Q_INVOKABLE double pageDotSizeFor(double dots) const { return pageDotSize(dots); }
    Q_INVOKABLE QString loaderNameFor(const QVariant &label) const { return loaderAccessibleName(label); }
    Q_INVOKABLE bool labelPresent(const QVariant &label) const { return hasLabel(label); }
    Q_INVOKABLE QColor buttonFillFor(bool primary, bool hovering, const QColor &fill, const QColor &hover) const {
        return buttonFill(primary, hovering, fill, hover);
    }
    Q_INVOKABLE double shadowLayerOpacityFor(double opacity, int layers) const {
        return shadowLayerOpacity(opacity, layers);
    }
};

} // namespace tarnwick
