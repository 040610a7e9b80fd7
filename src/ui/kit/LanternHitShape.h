#pragma once

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The clickable and hoverable shape of a rounded control: a rounded rectangle of `width` × `height` with
// corners of `radius` (at most half the shorter side, so a large radius gives a capsule). Given to an item
// as its `containmentMask`, so pointer events in the corners outside the shape pass through, while the
// transparent inside of the shape still counts.
class LanternHitShape : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY shapeChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY shapeChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY shapeChanged)
public:
    explicit LanternHitShape(QObject *parent = nullptr)
        : QObject(parent) {}

    double width() const { return width_; }
    void setWidth(double width);
    double height() const { return height_; }
    void setHeight(double height);
    double radius() const { return radius_; }
    void setRadius(double radius);

    Q_INVOKABLE bool contains(const QPointF &point) const;

    // Whether `point` lies in the rounded rectangle at the origin of `size` with corners of `radius`.
    static bool roundedRectContains(const QSizeF &size, double radius, const QPointF &point);

signals:
    void shapeChanged();

private:
    double width_ = 0.0;
    double height_ = 0.0;
    double radius_ = 0.0;
};

} // namespace tarnwick
