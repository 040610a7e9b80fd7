#pragma once

#include <QFontMetricsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace tarnwick {

// The designs are laid out in unflipped coordinates: the origin at the lower left, y growing upwards, and a
// text placed by its top edge. Qt Quick items draw with the origin at the top left and y growing downwards;
// these functions are the one place where the two meet.
class SaverGeometry {
public:
    SaverGeometry() = delete;

    // The design scale of a view: min(width / 1500, height / 900). Every size of the designs is a multiple of it.
    static qreal designScale(QSizeF bounds);

    // A point of the unflipped layout in an item `boundsHeight` high.
    static QPointF point(QPointF unflipped, qreal boundsHeight);
    // A rectangle given by its lower-left corner and size in the unflipped layout, as the item's rectangle.
    static QRectF rect(const QRectF &unflipped, qreal boundsHeight);
    // Where QPainter::drawText's baseline goes for a text whose top edge is at `top` (unflipped) and whose
    // left edge is at `x`: one ascent below the top.
    static QPointF textBaseline(qreal x, qreal top, qreal boundsHeight, const QFontMetricsF &metrics);
};

} // namespace tarnwick
