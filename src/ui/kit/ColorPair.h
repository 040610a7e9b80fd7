#pragma once

#include <QColor>
#include <QtGlobal>

namespace tarnwick {

// A colour of the design kit: one 24-bit sRGB value (0xRRGGBB) for light appearance and one for dark,
// with one alpha for both (1 everywhere but the hairline). A pair holds no resolved colour: it is
// resolved each time something draws with it, so a view follows the appearance without being rebuilt.
struct ColorPair {
    quint32 light = 0;
    quint32 dark = 0;
    double alpha = 1.0;

    // The 24-bit value for the given appearance.
    constexpr quint32 value(bool darkAppearance) const { return darkAppearance ? dark : light; }
    // The sRGB colour for the given appearance: each component is its byte / 255, alpha as stored.
    QColor resolve(bool darkAppearance) const;
    // A 24-bit value as an opaque sRGB colour (red from bits 16-23, green 8-15, blue 0-7).
    static QColor fromRgb24(quint32 rgb, double alpha = 1.0);

    constexpr bool operator==(const ColorPair &) const = default;
};

} // namespace tarnwick
