// The den's still picture: what the sign changes, the sand line's columns, its size at a backing scale of 2,
// and what is left without sprites.
#include "saver/DenBackdrop.h"
#include "saver/SaverPalette.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace tarnwick;

namespace {

// A scene rectangle (lower left, y up) in the pixels of a picture of a view `viewHeight` points high.
QRect pixels(double x, double y, double w, double h, double k, double viewHeight, double backing) {
    const QRectF points(x * k, viewHeight - (y + h) * k, w * k, h * k);
    return QRectF(points.topLeft() * backing, points.size() * backing).toAlignedRect();
}

// The pixel's colour at the centre of a scene rectangle.
QColor centre(const QImage &image, double x, double y, double w, double h, double k, double viewHeight,
              double backing) {
    const QPointF points((x + w / 2) * k, viewHeight - (y + h / 2) * k);
    return image.pixelColor((points * backing).toPoint());
}

QColor over(const QColor &top, double alpha, const QColor &below) {
    const auto mix = [alpha](int a, int b) { return int(std::lround(a * alpha + b * (1 - alpha))); };
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
}

void expectNear(const QColor &actual, const QColor &expected, int tolerance, const char *what) {
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << what;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << what;
}

constexpr double floorY = 28.4;

TEST(DenBackdrop, LitAndUnlitDifferOnlyInTheGlowAndTheDenSprite) {
    const DenSprites sprites;
    ASSERT_TRUE(sprites.contains(QStringLiteral("den")));
    ASSERT_TRUE(sprites.contains(QStringLiteral("den_off")));
    const QSizeF bounds(900, 460);
    const auto lit = DenBackdrop::paint(sprites, bounds, true, 1, floorY, 1);
    const auto unlit = DenBackdrop::paint(sprites, bounds, false, 1, floorY, 1);
    ASSERT_TRUE(lit && unlit);
    ASSERT_EQ(lit->size(), unlit->size());

    const QImage den = sprites.image(QStringLiteral("den"));
    const QRect glow = pixels(355, 175.4, 183, 78, 1, 460, 1);
    const QRect denArea = pixels(0, floorY, den.width() * 0.8, den.height() * 0.8, 1, 460, 1);
    int differing = 0;
    int inGlowOnly = 0;
    for (int y = 0; y < lit->height(); ++y) {
        for (int x = 0; x < lit->width(); ++x) {
            if (lit->pixel(x, y) == unlit->pixel(x, y)) {
                continue;
            }
            ++differing;
            const bool glowing = glow.adjusted(-1, -1, 1, 1).contains(x, y);
            inGlowOnly += glowing && !denArea.contains(x, y);
            ASSERT_TRUE(glowing || denArea.contains(x, y)) << x << "," << y;
        }
    }
    EXPECT_GT(differing, 1000);
    EXPECT_GT(inGlowOnly, 100); // the glow reaches past the den's right edge
}

TEST(DenBackdrop, SandColumnsCarryStipplePebblesAndALineThreePointOneFourThick) {
    const QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const DenSprites none{SaverAssets(empty.path())};
    const double k = 2;
    const double backing = 2;
    const QSizeF bounds(1800, 920);
    const auto image = DenBackdrop::paint(none, bounds, false, k, floorY, backing);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 3600);
    EXPECT_EQ(image->height(), 1840);
    EXPECT_DOUBLE_EQ(image->devicePixelRatio(), 2);

    const auto at = [&](int column, double y) {
        return centre(*image, DenGrid::snap(column * 1.57), y, 1.57, 1.57, k, bounds.height(), backing);
    };
    const QColor background = SaverPalette::background;
    const QColor faint = over(DenTint::sandDark, 0.6, background);
    struct Column {
        int column;
        QColor line;
        QColor dark;
        QColor faint;
    };
    const std::vector<Column> columns{
        {1, DenTint::sand, background, background},           // odd, no stipple
        {2, DenTint::sand, DenTint::sandDark, faint},         // even and 2 mod 5: both
        {3, DenTint::sand, background, background},           //
        {4, DenTint::sand, DenTint::sandDark, background},    // even only
        {7, DenTint::sand, background, faint},                // 2 mod 5 only
        {11, DenTint::pebble, background, background},        // 11 mod 37
        {29, DenTint::pebble, background, background},        // 29 mod 53
        {48, DenTint::pebble, DenTint::sandDark, background}, // 11 mod 37, even
    };
    for (const Column &c : columns) {
        const std::string name = "column " + std::to_string(c.column);
        expectNear(at(c.column, 70.65), c.line, 1, name.c_str());
        expectNear(at(c.column, 69.08), c.dark, 1, name.c_str());
        expectNear(at(c.column, 67.51), c.faint, 1, name.c_str());
    }

    // The line's thickness, from its cover of each pixel row in column 1 (odd: nothing below it).
    const int x = pixels(DenGrid::snap(1.57), 0, 1.57, 1, k, bounds.height(), backing).center().x();
    const QRect band = pixels(0, 60, 10, 20, k, bounds.height(), backing);
    double cover = 0;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        const QColor pixel = image->pixelColor(x, y);
        cover += double(pixel.green() - background.green()) / (DenTint::sand.green() - background.green());
    }
    EXPECT_NEAR(cover / backing, 3.14, 0.05);
}

TEST(DenBackdrop, WithoutDenSpritesTheRestIsStillDrawn) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/tarnwick/saver/saver-sea-fan.png"),
                            folder.filePath(QStringLiteral("saver-sea-fan.png"))));
    const DenSprites sprites{SaverAssets(folder.path())};
    ASSERT_FALSE(sprites.contains(QStringLiteral("den")));
    const QImage fan = sprites.image(QStringLiteral("sea-fan"));
    ASSERT_FALSE(fan.isNull());

    for (const bool lit : {true, false}) {
        const auto image = DenBackdrop::paint(sprites, QSizeF(900, 460), lit, 1, floorY, 1);
        ASSERT_TRUE(image);
        const auto sample = [&](double x, double y) { return centre(*image, x, y, 0, 0, 1, 460, 1); };
        const QColor background = SaverPalette::background;
        EXPECT_EQ(sample(5, 440), background);
        EXPECT_EQ(sample(311, 120), background); // where the den would stand
        // The glow's outer ring: neon at 3.5 % over the background.
        expectNear(sample(357, 200), lit ? over(DenTint::neon, 0.035, background) : background, 1, "outer glow");
        // Next to the sign all three passes lie over each other.
        EXPECT_EQ(sample(370, 200) != background, lit);
        EXPECT_EQ(sample(2, 71.8), DenTint::sand);
        // The sea fan, at half strength, somewhere in its box.
        const QRect box =
            pixels(846 - fan.width() * 1.57 / 2, 70.43, fan.width() * 1.57, fan.height() * 1.57, 1, 460, 1);
        int drawn = 0;
        for (int y = box.top(); y < box.top() + box.height() / 2; ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                drawn += image->pixelColor(x, y) != background;
            }
        }
        EXPECT_GT(drawn, 50);
    }

    // A backdrop of no pixels cannot be made.
    EXPECT_FALSE(DenBackdrop::paint(sprites, QSizeF(0, 460), true, 0, floorY, 1));
}

} // namespace
