/*
 * Loads the den's sprites by name into a hash through QImageReader, skipping those that are absent
 * or fail to decode, and rounds scene coordinates to the sprite-pixel grid.
 */
#include "saver/DenSprites.h"

#include <QImageReader>

#include <cmath>

namespace tarnwick {

double DenGrid::snap(double v) {
    // With a pixel of 1.57, 10 is 6.37 pixels, which rounds to 6 and gives 9.42.
    return std::round(v / pixel) * pixel;
}

QStringList DenSprites::names() {
    QStringList names{
        QStringLiteral("den"),          QStringLiteral("den_off"),      QStringLiteral("sea-fan"),
        QStringLiteral("kelp"),         QStringLiteral("pemble-idle"),  QStringLiteral("pemble-blink"),
        QStringLiteral("pemble-sleep"), QStringLiteral("pemble-cheer"), QStringLiteral("pemble-wave"),
        QStringLiteral("pemble-reach"), QStringLiteral("pemble-grip"),  QStringLiteral("pemble-push-left")};
    // DenView builds the same numbered names from its loop indices, so the numbering has to start
    // at 1 in both places.
    for (int i = 1; i <= 4; ++i) {
        names << QStringLiteral("pemble-walk-%1").arg(i) << QStringLiteral("pemble-carry-%1-left").arg(i);
    }
    for (int i = 1; i <= 8; ++i) {
        names << QStringLiteral("shell-%1").arg(i);
    }
    return names;
}

DenSprites::DenSprites(const SaverAssets &assets) {
    for (const QString &name : names()) {
        const auto path = assets.sprite(name);
        if (!path) {
            continue;
        }
        // The first image of the file, as premultiplied ARGB so that drawing it needs no conversion.
        QImageReader reader(*path);
        QImage image = reader.read();
        if (image.isNull()) {
            continue;
        }
        images_.insert(name, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

} // namespace tarnwick
