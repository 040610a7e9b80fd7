#include "saver/DenBackdrop.h"

#include "saver/SaverPalette.h"

#include <QPainter>

#include <cmath>

namespace tarnwick {

using DenGrid::pixel;
using DenGrid::snap;

std::optional<QImage> DenBackdrop::paint(const DenSprites &sprites, QSizeF bounds, bool signOn, double k, double floor,
                                         double backing) {
    const int width = int(std::ceil(bounds.width() * backing));
    const int height = int(std::ceil(bounds.height() * backing));
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return std::nullopt;
    }
    image.setDevicePixelRatio(backing);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Scene rectangles are given from the lower left, y up; the image's rows run down.
    const double viewHeight = bounds.height();
    const auto rect = [&](double x, double y, double w, double h) {
        return QRectF(x * k, viewHeight - (y + h) * k, w * k, h * k);
    };
    const auto fill = [&](double x, double y, double w, double h, QColor colour, double alpha = 1) {
        colour.setAlphaF(float(colour.alphaF() * alpha));
        painter.fillRect(rect(x, y, w, h), colour);
    };

    painter.fillRect(QRectF(QPointF(0, 0), bounds), SaverPalette::background);

    if (signOn) {
        const double signBottom = signY + floor;
        for (const GlowPass &pass : glow) {
            fill(snap(signX - pass.grow), snap(signBottom - pass.grow), signW + 2 * pass.grow, signH + 2 * pass.grow,
                 DenTint::neon, pass.alpha);
        }
    }

    const QImage fan = sprites.image(QStringLiteral("sea-fan"));
    if (!fan.isNull()) {
        const double w = fan.width() * pixel;
        painter.setOpacity(0.5);
        painter.drawImage(rect(846 - w / 2, 70.43, w, fan.height() * pixel), fan);
        painter.setOpacity(1);
    }

    const QImage den = sprites.image(signOn ? QStringLiteral("den") : QStringLiteral("den_off"));
    if (!den.isNull()) {
        painter.drawImage(rect(0, floor, den.width() * DenGrid::denPixel, den.height() * DenGrid::denPixel), den);
    }

    fill(0, 70.65, 900, pixel, DenTint::sand);
    for (int i = 0; i < sandColumns; ++i) {
        const double x = snap(i * pixel);
        if (i % 2 == 0) {
            fill(x, 69.08, pixel, pixel, DenTint::sandDark);
        }
        if (i % 5 == 2) {
            fill(x, 67.51, pixel, pixel, DenTint::sandDark, 0.6);
        }
        if (i % 37 == 11 || i % 53 == 29) {
            fill(x, 70.65, 2 * pixel, pixel, DenTint::pebble);
        }
    }
    painter.end();
    return image;
}

} // namespace tarnwick
