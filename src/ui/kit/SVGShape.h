#pragma once

#include "ui/kit/SVGPath.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QPainter;

namespace tarnwick {

// Path data drawn into an item: the design box (a square of `viewBox` units) is scaled by
// min(width, height) / viewBox and anchored at the item's top-left corner, then filled (non-zero winding) or,
// with a positive `lineWidth`, stroked with round caps and joins. The path is rasterised with QPainter at the
// item's size and the window's device pixel ratio on every change, so it stays sharp at whatever size it is
// given. A stroke with a `dashPattern` (dash and gap lengths in line widths, as QPen takes them) is dashed, with
// flat ends and mitred corners, which round ones would fill in. Hidden from accessibility unless a user gives it
// an Accessible role.
//
// Unlike a Qt Quick Shape, it is drawn as a picture, which the software renderer clips like any other: a Shape's
// own renderer there ignores the rectangular clip of a scrolling area around it.
//
// The path data is `pathData` rather than `data`: every Qt Quick item already has a `data` property (the list
// its children are declared into).
class SVGShape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString pathData READ pathData WRITE setPathData NOTIFY pathDataChanged)
    Q_PROPERTY(qreal viewBox READ viewBox WRITE setViewBox NOTIFY viewBoxChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    Q_PROPERTY(QList<qreal> dashPattern READ dashPattern WRITE setDashPattern NOTIFY dashPatternChanged)

public:
    explicit SVGShape(QQuickItem *parent = nullptr);

    QString pathData() const { return pathData_; }
    void setPathData(const QString &data);
    qreal viewBox() const { return viewBox_; }
    void setViewBox(qreal viewBox);
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    // Stroke width in item units; 0 (the default) fills the path instead.
    qreal lineWidth() const { return lineWidth_; }
    void setLineWidth(qreal width);
    // Empty (the default) for a solid line.
    QList<qreal> dashPattern() const { return dashPattern_; }
    void setDashPattern(const QList<qreal> &pattern);

    void paint(QPainter *painter) override;

    // The cached path of `data` scaled from its `viewBox` box into `rect`: a design point (x, y) lands at
    // (rect.x + scale·x, rect.y + scale·y) with scale = min(width, height) / viewBox. The unscaled path when no
    // scale can be made of the arguments (an empty or non-finite view box).
    static QPainterPath path(const QString &data, qreal viewBox, const QRectF &rect);
    QPainterPath path(const QRectF &rect) const { return path(pathData_, viewBox_, rect); }

    // Black: the colour of template images, which the tray tints itself.
    static QColor defaultColor() { return Qt::black; }

    // Draws a path into `painter` for images (the tray icon and the warning images): the painter is scaled by
    // rect.width() / viewBox on both axes (the rectangle's origin is not applied; callers draw into images of
    // their own, from their origin), the colour is asked for now, and the path is filled with the non-zero rule
    // or, given a line width in design units, stroked with round caps and joins. The painter's state is left as
    // it was. False, drawing nothing, when there is no active painter, the scale cannot be made or the line width
    // is not a positive number.
    static bool draw(QPainter *painter, const SVGPath::Segments &path, const QRectF &rect, qreal viewBox,
                     const std::function<QColor()> &color = defaultColor, std::optional<qreal> lineWidth = {});
    // The same for path data, through the process-wide cache.
    static bool draw(QPainter *painter, const QString &data, const QRectF &rect, qreal viewBox,
                     const std::function<QColor()> &color = defaultColor, std::optional<qreal> lineWidth = {});

signals:
    void pathDataChanged();
    void viewBoxChanged();
    void colorChanged();
    void lineWidthChanged();
    void dashPatternChanged();

private:
    QString pathData_;
    qreal viewBox_ = 24;
    QColor color_ = defaultColor();
    qreal lineWidth_ = 0;
    QList<qreal> dashPattern_;
};

} // namespace tarnwick
