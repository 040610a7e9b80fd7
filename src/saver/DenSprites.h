#pragma once

#include "saver/SaverAssets.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

namespace tarnwick {

// The den's pixel-art sprites, read once: "den" and "den_off" (the den with its sign lit and unlit), "sea-fan",
// "kelp", Pemble's poses and "shell-1" to "shell-8". A name whose file is missing or does not decode is left
// out; wherever it would be drawn, nothing is.
class DenSprites {
public:
    // Every name the den draws.
    static QStringList names();

    explicit DenSprites(const SaverAssets &assets = SaverAssets());

    // The sprite of that name, or a null image.
    QImage image(const QString &name) const { return images_.value(name); }
    bool contains(const QString &name) const { return images_.contains(name); }
    qsizetype count() const { return images_.size(); }

private:
    QHash<QString, QImage> images_;
};

// The den's own colours, sRGB.
namespace DenTint {
inline constexpr QColor sand{90, 76, 64};
inline constexpr QColor sandDark{58, 49, 42};
inline constexpr QColor pebble{124, 106, 88};
inline const QColor shadow = QColor::fromRgbF(0, 0, 0, 0.34f);
inline constexpr QColor neon{46, 200, 240};
inline constexpr QColor bubble{154, 216, 232};
} // namespace DenTint

// Sprite pixels: one covers 1.57 scene units (the den sprite's cover 0.8).
namespace DenGrid {
inline constexpr double pixel = 1.57;
inline constexpr double denPixel = 0.8;
// Puts a coordinate on the sprite-pixel grid, halves away from zero.
double snap(double v);
} // namespace DenGrid

} // namespace tarnwick
