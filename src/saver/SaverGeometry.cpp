#include "saver/SaverGeometry.h"

#include <algorithm>

namespace tarnwick {

qreal SaverGeometry::designScale(QSizeF bounds) {
    return std::min(bounds.width() / 1500.0, bounds.height() / 900.0);
}

QPointF SaverGeometry::point(QPointF unflipped, qreal boundsHeight) {
    return {unflipped.x(), boundsHeight - unflipped.y()};
}

QRectF SaverGeometry::rect(const QRectF &unflipped, qreal boundsHeight) {
    // The unflipped rectangle's y is its bottom edge; its top edge, flipped, is the item rectangle's top.
    const qreal top = unflipped.y() + unflipped.height();
    return {unflipped.x(), boundsHeight - top, unflipped.width(), unflipped.height()};
}

QPointF SaverGeometry::textBaseline(qreal x, qreal top, qreal boundsHeight, const QFontMetricsF &metrics) {
    return {x, boundsHeight - top + metrics.ascent()};
}

} // namespace tarnwick
