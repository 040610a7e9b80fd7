/*
 * Picks the light or dark value and unpacks it by shift and mask: 0x3366CC gives 51, 102 and 204,
 * and bits above 23 are dropped.
 */
#include "ColorPair.h"

namespace tarnwick {

QColor ColorPair::resolve(bool darkAppearance) const {
    return fromRgb24(value(darkAppearance), alpha);
}

QColor ColorPair::fromRgb24(quint32 rgb, double alpha) {
    QColor colour = QColor::fromRgb(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                                    static_cast<int>(rgb & 0xFF));
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

} // namespace tarnwick
