/*
 * Draws SVG path data by two routes that share the parse cache and scaleFactor(). A setter stores
 * a changed value, signals it, then asks for a repaint, and paint() maps the path's points to the
 * item, so its line width stays in item units. The static draw() leaves the points alone and
 * scales the painter instead, so there the line width grows with the picture.
 */
#include "ui/kit/SVGShape.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// A usable scale factor: finite and positive (a zero or negative one would fold the glyph onto a point or
// mirror it).
std::optional<qreal> scaleFactor(qreal length, qreal viewBox) {
    // The negated comparison also turns away NaN, which viewBox <= 0 would let through.
    if (!(viewBox > 0) || !std::isfinite(viewBox) || !std::isfinite(length)) {
        return std::nullopt;
    }
    const qreal scale = length / viewBox;
    // Two finite values can still overflow: 1e300 / 1e-300 is infinite.
    if (!std::isfinite(scale) || scale < 0) {
        return std::nullopt;
    }
    return scale;
}

QPen roundPen(const QColor &color, qreal width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Round joins ignore the miter limit; it counts once paint() switches a dashed pen to mitred
    // joins.
    pen.setMiterLimit(10);
    return pen;
}

} // namespace

SVGShape::SVGShape(QQuickItem *parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // Repaint at the new size rather than stretching the old picture.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void SVGShape::setPathData(const QString &data) {
    if (data == pathData_) {
        return;
    }
    pathData_ = data;
    emit pathDataChanged();
    update();
}

void SVGShape::setViewBox(qreal viewBox) {
    if (viewBox == viewBox_) {
        return;
    }
    viewBox_ = viewBox;
    emit viewBoxChanged();
    update();
}

void SVGShape::setColor(const QColor &color) {
    if (color == color_) {
        return;
    }
    color_ = color;
    emit colorChanged();
    update();
}

void SVGShape::setLineWidth(qreal width) {
    if (width == lineWidth_) {
        return;
    }
    lineWidth_ = width;
    emit lineWidthChanged();
    update();
}

void SVGShape::setDashPattern(const QList<qreal> &pattern) {
    if (pattern == dashPattern_) {
        return;
    }
    dashPattern_ = pattern;
    emit dashPatternChanged();
    update();
}

QPainterPath SVGShape::path(const QString &data, qreal viewBox, const QRectF &rect) {
    // Held in a local because the cache does not keep strings past its capacity, and this may then
    // be the only owner.
    const auto segments = SVGPath::cached(data);
    const auto scale = scaleFactor(std::min(rect.width(), rect.height()), viewBox);
    if (!scale || !std::isfinite(rect.x()) || !std::isfinite(rect.y())) {
        return SVGPath::painterPath(*segments);
    }
    // Scale first, then move to the rectangle's corner.
    const QTransform transform(*scale, 0, 0, *scale, rect.x(), rect.y());
    // With a view box of 24 and a 48 by 36 rectangle at (10, 20), the scale is 1.5 and point (12,
    // 12) lands at (28, 38).
    return SVGPath::painterPath(*segments, transform);
}

void SVGShape::paint(QPainter *painter) {
    if (pathData_.isEmpty()) {
        return;
    }
    const QPainterPath shape = path(boundingRect());
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Zero, negative, infinite and NaN widths all lead to the fill.
    if (lineWidth_ > 0 && std::isfinite(lineWidth_)) {
        QPen pen = roundPen(color_, lineWidth_);
        // Round caps reach half a line width past each end of a dash, so a gap of one line width
        // would close up.
        if (!dashPattern_.isEmpty()) {
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            pen.setDashPattern(dashPattern_);
        }
        painter->strokePath(shape, pen);
    } else {
        painter->fillPath(shape, color_);
    }
}

bool SVGShape::draw(QPainter *painter, const SVGPath::Segments &path, const QRectF &rect, qreal viewBox,
                    const std::function<QColor()> &color, std::optional<qreal> lineWidth) {
    if (painter == nullptr || !painter->isActive()) {
        return false;
    }
    // Only the width counts here: 48 by 36 with a view box of 24 gives 2, where path() gives 1.5.
    const auto scale = scaleFactor(rect.width(), viewBox);
    if (!scale || (lineWidth && !(std::isfinite(*lineWidth) && *lineWidth > 0))) {
        return false;
    }
    const QPainterPath shape = SVGPath::painterPath(path);
    const QColor ink = color ? color() : defaultColor();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->scale(*scale, *scale);
    if (lineWidth) {
        // In design units: the painter is scaled.
        painter->strokePath(shape, roundPen(ink, *lineWidth));
    } else {
        painter->fillPath(shape, ink);
    }
    painter->restore();
    return true;
}

bool SVGShape::draw(QPainter *painter, const QString &data, const QRectF &rect, qreal viewBox,
                    const std::function<QColor()> &color, std::optional<qreal> lineWidth) {
    // The temporary shared pointer lives until the call returns, so the segments outlast the
    // drawing.
    return draw(painter, *SVGPath::cached(data), rect, viewBox, color, lineWidth);
}

} // namespace tarnwick

#include "moc_SVGShape.cpp"
