/*
 * Chooses and paints the tray icon as vector shapes. A state or a symbol is turned into a small
 * value holding a kind plus a percentage or a mark; icon() asks image() for each host size and
 * ratio, image() sets up a transparent square, and draw() scales the painter so that each kind can
 * be painted in its own design units. Colours are settled only while drawing, from the panel
 * passed in, so one value serves light and dark panels.
 */
#include "app/StatusItemImage.h"

#include "ui/kit/GlyphPaths.h"
#include "ui/kit/Palette.h"
#include "ui/kit/SVGPath.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

constexpr qreal trackOpacity = 0.3;
// Limits the side of the bitmap, and with it the memory: 4096 × 4096 pixels at 4 bytes each come
// to 64 MiB.
constexpr int largestImagePixels = 4096;

QColor inkColor(StatusItemImage::Panel panel) {
    return panel == StatusItemImage::Panel::dark ? QColor(Qt::white) : QColor(Qt::black);
}

QColor dangerColor(StatusItemImage::Panel panel) {
    // Building a QColor from a QRgb ignores the alpha byte, so the danger colour comes out opaque.
    return QColor(QRgb(Palette::dangerNS.value(panel == StatusItemImage::Panel::dark)));
}

QPen roundPen(const QColor &color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

const char *StatusItemImage::warningPath() {
    return GlyphPaths::warning;
}

StatusItemImage StatusItemImage::forState(const StatusItemState &state) {
    if (state.policyLevel == ClientPolicyLevel::block) {
        return warning();
    }
    if (const std::optional<double> percent = state.percentage()) {
        return gauge(*percent);
    }
    return mascot();
}

StatusItemImage StatusItemImage::gauge(double percent) {
    // NaN and infinity become 0, an empty ring. A stored NaN would also make the image unequal to
    // itself under the defaulted operator==.
    return StatusItemImage(Kind::gauge, std::isfinite(percent) ? percent : 0.0);
}

StatusItemImage StatusItemImage::mascot() {
    return StatusItemImage(Kind::mascot, 0);
}

StatusItemImage StatusItemImage::warning() {
    return StatusItemImage(Kind::warning, 0);
}

StatusItemImage StatusItemImage::of(const StatusItemSymbol &symbol) {
    StatusItemImage image(Kind::mark, 0);
    // A symbol without a mark gets an empty one: its box of 0 makes draw() skip the fill, and its
    // size of 0 makes designSize() fall back to 16.
    image.mark_ = symbol.mark.value_or(StatusItemMark());
    image.spoken_ = symbol.spoken;
    return image;
}

bool StatusItemImage::isTemplate() const {
    return kind_ == Kind::mascot || (kind_ == Kind::gauge && !warns());
}

QString StatusItemImage::accessibleDescription() const {
    switch (kind_) {
    case Kind::gauge:
        // Adding 0.0 keeps -0.4 from being read out as "-0". The words use the rounded figure and
        // warns() the exact one, so 79.5 is spoken as 80 percent while the ring keeps its plain
        // ink.
        return QStringLiteral("Tarnwick, ") + QString::number(std::round(percent_) + 0.0, 'f', 0) +
               QStringLiteral(" percent used");
    case Kind::mascot:
        return QStringLiteral("Tarnwick");
    case Kind::warning:
        return QStringLiteral("Update required");
    case Kind::mark:
        return spoken_;
    }
    return QString();
}

void StatusItemImage::drawGauge(QPainter *painter, bool warn, const QRectF &rect, double percent, Panel panel) {
    if (painter == nullptr || !painter->isActive()) {
        return;
    }
    const QColor ink = inkColor(panel);
    QColor track = ink;
    track.setAlphaF(float(trackOpacity));
    const QColor arc = warn ? dangerColor(panel) : ink;
    // The pen straddles the ring's edge. In a 16-unit rect the ring is 12 across and the 2.4 line
    // reaches 1.2 outside it, which leaves 0.8 free at each side.
    const QRectF ring = rect.adjusted(gaugeInset, gaugeInset, -gaugeInset, -gaugeInset);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(roundPen(track, gaugeLineWidth));
    painter->drawEllipse(ring);

    if (percent > 0) {
        const double fraction = percent > 100 ? 1.0 : percent / 100.0;
        // Tested again after the division, since an extremely small positive percentage can
        // underflow to 0 here and would give an arc without a sweep.
        if (fraction > 0) {
            // Qt's angles turn counter-clockwise on screen from three o'clock: 90 is the top, and a negative
            // sweep runs clockwise from there.
            QPainterPath path;
            path.arcMoveTo(ring, 90);
            // 62 percent sweeps -223.2 degrees, clockwise from the top.
            path.arcTo(ring, 90, -360.0 * fraction);
            QPen pen(arc, gaugeLineWidth);
            pen.setCapStyle(Qt::RoundCap);
            painter->setPen(pen);
            painter->drawPath(path);
        }
    }
    painter->restore();
}

void StatusItemImage::draw(QPainter *painter, const QRectF &rect, Panel panel) const {
    if (painter == nullptr || !painter->isActive() || !rect.isValid()) {
        return;
    }
    const qreal design = designSize();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Translation comes before scaling so that the rect's corner is taken in the caller's units. A
    // 32-unit rect then gives a 16-point design a scale of 2; width and height scale separately,
    // so a rect that is not square stretches the picture.
    painter->translate(rect.topLeft());
    painter->scale(rect.width() / design, rect.height() / design);

    switch (kind_) {
    case Kind::gauge:
        drawGauge(painter, warns(), QRectF(0, 0, design, design), percent_, panel);
        break;
    case Kind::mascot: {
        // The claw's 40-unit box, 15 points square, centred in the 16-point icon.
        constexpr qreal offset = (iconSize - mascotSize) / 2;
        QTransform toIcon;
        // Qt applies the later call to the points first: a coordinate is multiplied by 0.375, then
        // moved by 0.5, so the box's 0 to 40 lands on 0.5 to 15.5.
        toIcon.translate(offset, offset);
        toIcon.scale(mascotSize / 40.0, mascotSize / 40.0);
        const QPainterPath claw =
            SVGPath::painterPath(*SVGPath::cached(QString::fromLatin1(GlyphPaths::clawOutline)), toIcon);
        painter->fillPath(claw, inkColor(panel));
        break;
    }
    case Kind::warning: {
        // Stroked in its 24-unit box, so the line width is in those units.
        painter->scale(iconSize / 24.0, iconSize / 24.0);
        const QPainterPath triangle = SVGPath::painterPath(*SVGPath::cached(QString::fromLatin1(warningPath())));
        // A width of 2 in the 24-unit box is about 1.33 points in the 16-point icon.
        painter->strokePath(triangle, roundPen(dangerColor(panel), 2));
        break;
    }
    case Kind::mark:
        // Filled in its own box, scaled onto the design size.
        if (mark_.box > 0 && !mark_.path.isEmpty()) {
            // Together with the outer scale the design size cancels out, so the mark's box fills
            // `rect` whatever size the mark gives.
            painter->scale(design / mark_.box, design / mark_.box);
            painter->fillPath(SVGPath::painterPath(*SVGPath::cached(mark_.path)), mark_.color);
        }
        break;
    }
    painter->restore();
}

QImage StatusItemImage::image(int pixelSize, qreal devicePixelRatio, Panel panel) const {
    // The product is computed in floating point, so a huge pixelSize is turned away without
    // integer overflow.
    if (pixelSize <= 0 || !std::isfinite(devicePixelRatio) || devicePixelRatio <= 0 ||
        pixelSize * devicePixelRatio > largestImagePixels) {
        return QImage();
    }
    // Fractions round to the nearest pixel: 22 at 1.25 is 27.5 and gives 28. A tiny ratio still
    // gives one pixel.
    const int pixels = std::max(1, int(std::lround(pixelSize * devicePixelRatio)));
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    // Set before the painter starts, which lets draw() work in logical pixels: the rect below
    // stays pixelSize wide at each ratio.
    out.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&out);
    draw(&painter, QRectF(0, 0, pixelSize, pixelSize), panel);
    painter.end();
    return out;
}

QIcon StatusItemImage::icon(Panel panel) const {
    QIcon out;
    for (const int size : hostSizes) {
        for (const qreal ratio : {1.0, 2.0}) {
            // QPixmap needs a running QGuiApplication, unlike image(), which paints into a QImage.
            out.addPixmap(QPixmap::fromImage(image(size, ratio, panel)));
        }
    }
    return out;
}

} // namespace tarnwick
