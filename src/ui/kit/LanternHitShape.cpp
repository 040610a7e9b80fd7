/*
 * Tests a point against a rounded rectangle by finding the nearest point of the inner rectangle
 * spanned by the corner centres, then comparing the squared distance to it with the squared
 * radius.
 */
#include "LanternHitShape.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

void LanternHitShape::setWidth(double width) {
    if (width_ != width) {
        width_ = width;
        emit shapeChanged();
    }
}

void LanternHitShape::setHeight(double height) {
    if (height_ != height) {
        height_ = height;
        emit shapeChanged();
    }
}

void LanternHitShape::setRadius(double radius) {
    if (radius_ != radius) {
        radius_ = radius;
        emit shapeChanged();
    }
}

bool LanternHitShape::contains(const QPointF &point) const {
    return roundedRectContains(QSizeF(width_, height_), radius_, point);
}

bool LanternHitShape::roundedRectContains(const QSizeF &size, double radius, const QPointF &point) {
    const double w = size.width();
    const double h = size.height();
    const double x = point.x();
    const double y = point.y();
    // Written as !(w > 0.0) so that a NaN size is refused along with zero and negative ones.
    if (!(w > 0.0) || !(h > 0.0) || !std::isfinite(x) || !std::isfinite(y)) {
        return false;
    }
    if (x < 0.0 || y < 0.0 || x > w || y > h) {
        return false;
    }
    // The cap keeps r <= w - r and r <= h - r, which the clamps below need. For 100 × 40 with
    // radius 50, r is 20; (2, 2) is 18 off on both axes, and 648 > 400 puts it outside.
    const double r = std::isfinite(radius) ? std::clamp(radius, 0.0, std::min(w, h) / 2.0) : 0.0;
    // Only the corner squares need the circle test; measure from the centre of the nearest corner circle.
    const double cx = std::clamp(x, r, w - r);
    const double cy = std::clamp(y, r, h - r);
    const double dx = x - cx;
    const double dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

} // namespace tarnwick

#include "moc_LanternHitShape.cpp"
