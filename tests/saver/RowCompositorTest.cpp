// The row compositor against the raster engine: the same layers drawn both ways give the same pixels, within one
// step of rounding, whatever the layers' overlaps, clips and edges; what no layer covers is left as it was.
#include "saver/RowCompositor.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cstdlib>
#include <random>

using tarnwick::RowCompositor;

namespace {

// An image of `size` whose pixels come from a seeded source, each premultiplied; `opaque` makes every alpha full,
// `clear` leaves every third column fully transparent, as a glow's margins are.
QImage noise(QSize size, unsigned seed, bool opaque, bool clear = false) {
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 random(seed);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int alpha = opaque ? 255 : (clear && x % 3 == 0) ? 0 : int(random() % 256);
            // Scaling by alpha keeps each channel no larger than alpha, as a premultiplied pixel
            // requires: a draw of 200 at alpha 100 becomes 78.
            const auto channel = [&] { return int(random() % 256) * alpha / 255; };
            image.setPixel(x, y, qRgba(channel(), channel(), channel(), alpha));
        }
    }
    return image;
}

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage &a, const QImage &b) {
    // Alpha is compared along with the colours. The loops take their bounds from the first image,
    // so the second must not be smaller.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (int shift : {0, 8, 16, 24}) {
                largest = std::max(largest, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
            }
        }
    }
    return largest;
}

struct Case {
    const char *what;
    QImage::Format format;
    QRect clip;
    // Each layer: an image of the given size (none for a fill), its target's corner, its source corner.
    struct Piece {
        QSize size;
        QPoint at;
        QPoint source;
        // Used twice: it makes the noise fully opaque and is handed to the compositor as the
        // layer's own flag, so the two agree.
        bool opaque;
        // Premultiplied, and read just for fills, which are the pieces with an empty size.
        QRgb colour;
    };
    std::vector<Piece> pieces;
};

} // namespace

TEST(RowCompositor, DrawsWhatThePainterDrawsWithinOneStepOfRounding) {
    const QRect whole(0, 0, 97, 83);
    const QRgb background = qRgb(0x14, 0x12, 0x10);
    // Many pieces reach past the frame on purpose. In the first case the strip at y = -10 begins
    // above it, and the 30 by 9 piece at (80, 78) runs over the right and bottom edges of the 97
    // by 83 frame.
    const std::vector<Case> cases{
        {"a fill, opaque strips and blended ones overlapping, on an opaque frame", QImage::Format_RGB32, whole,
         {{{}, {0, 0}, {}, true, background},
          {{9, 40}, {3, -10}, {0, 0}, true, 0},
          {{9, 40}, {12, 50}, {0, 0}, true, 0},
          {{23, 60}, {0, 20}, {0, 0}, false, 0},
          {{23, 60}, {14, 5}, {0, 0}, false, 0},
          {{30, 9}, {80, 78}, {0, 0}, false, 0}}},
        {"no fill: the frame's own pixels lie below", QImage::Format_ARGB32_Premultiplied, whole,
         {{{17, 17}, {40, 40}, {0, 0}, false, 0}, {{5, 50}, {60, 10}, {0, 0}, true, 0}}},
        {"a clip that cuts every layer", QImage::Format_RGB32, QRect(10, 7, 50, 31),
         {{{}, {0, 0}, {}, true, background},
          {{40, 40}, {5, 0}, {0, 0}, false, 0},
          {{12, 70}, {30, -20}, {0, 0}, true, 0}}},
        {"layers drawn from inside their images, and a source running past its image's edge",
         QImage::Format_RGB32, whole,
         {{{}, {0, 0}, {}, true, background},
          {{40, 40}, {20, 20}, {10, 15}, false, 0},
          {{20, 20}, {60, 60}, {5, 5}, true, 0}}},
        {"opaque strips over one another, the later one leftmost", QImage::Format_RGB32, whole,
         {{{}, {0, 0}, {}, true, background},
          {{9, 40}, {14, 5}, {0, 0}, true, 0},
          {{9, 40}, {10, 20}, {0, 0}, true, 0},
          {{23, 30}, {5, 30}, {0, 0}, false, 0},
          {{9, 40}, {40, 0}, {0, 0}, true, 0}}},
        {"a translucent fill over strips", QImage::Format_RGB32, whole,
         {{{}, {0, 0}, {}, true, background},
          {{9, 40}, {30, 10}, {0, 0}, true, 0},
          {{}, {20, 20}, {}, false, qPremultiply(qRgba(200, 100, 50, 90))}}},
        {"an opaque fill of part of a clipped frame, with strips beginning and ending within it",
         QImage::Format_RGB32, QRect(5, 3, 80, 70),
         {{{}, {20, 10}, {}, true, background},
          {{9, 30}, {24, 4}, {0, 0}, true, 0},
          {{9, 12}, {2, 15}, {0, 0}, true, 0},
          {{23, 20}, {30, 33}, {0, 0}, false, 0},
          {{}, {50, 40}, {}, true, qRgb(0x30, 0x60, 0x90)},
          {{9, 50}, {60, 20}, {0, 0}, true, 0}}},
        {"strips one to five pixels wide, with gaps of as many between them", QImage::Format_RGB32, whole,
         {{{}, {0, 0}, {}, true, background},
          {{1, 30}, {2, 3}, {0, 0}, true, 0},
          {{2, 30}, {4, 5}, {0, 0}, true, 0},
          {{3, 30}, {9, 7}, {0, 0}, true, 0},
          {{5, 30}, {13, 9}, {0, 0}, true, 0},
          {{3, 20}, {6, 12}, {0, 0}, false, 0},
          {{}, {91, 0}, {}, true, qRgb(0x30, 0x60, 0x90)}}},
        {"layers wholly outside the frame", QImage::Format_RGB32, whole,
         {{{}, {0, 0}, {}, true, background}, {{9, 40}, {200, 10}, {0, 0}, false, 0},
          {{9, 40}, {10, -60}, {0, 0}, true, 0}}},
    };
    for (const Case &each : cases) {
        // Noise instead of a flat colour, so that a pixel wrongly written or wrongly left alone
        // shows up.
        const QImage start = noise(whole.size(), 1, true).convertToFormat(each.format);
        QImage painted = start;
        // A deep copy is needed: compose() refuses a frame that shares its pixels. The painter's
        // image may share them, as painting detaches it first.
        QImage composed = start.copy();
        std::vector<QImage> images;
        images.reserve(each.pieces.size());
        // All images are made before any layer points at one, because a vector that grows could
        // move them. The seeds start at 10 to differ from the frame's, and every second piece gets
        // transparent columns unless it is opaque.
        for (std::size_t i = 0; i < each.pieces.size(); ++i) {
            const Case::Piece &piece = each.pieces[i];
            images.push_back(piece.size.isEmpty() ? QImage()
                                                  : noise(piece.size, unsigned(10 + i), piece.opaque, i % 2 == 1));
        }
        std::vector<RowCompositor::Layer> layers;
        {
            // The painter lives in this inner block so that it has finished with its image before
            // the comparison.
            QPainter painter(&painted);
            painter.setClipRect(each.clip);
            for (std::size_t i = 0; i < each.pieces.size(); ++i) {
                const Case::Piece &piece = each.pieces[i];
                RowCompositor::Layer layer;
                if (images[i].isNull()) {
                    // A fill is of the whole frame from its corner.
                    layer.target = QRect(piece.at, whole.bottomRight());
                    layer.colour = piece.colour;
                    // QPainter expects a plain colour while the layer holds a premultiplied one,
                    // hence the conversion on this side alone.
                    painter.fillRect(layer.target, QColor::fromRgba(qUnpremultiply(piece.colour)));
                } else {
                    layer.image = &images[i];
                    layer.source = piece.source;
                    // Keeps the full size even where the source runs past its image; the
                    // compositor has to stop at the image's edge by itself.
                    layer.target = QRect(piece.at, piece.size);
                    // For the painter the source is cut to the image: 40 by 40 pixels from (10,
                    // 15) in a 40 by 40 image leave 30 by 25. Target and source then have equal
                    // sizes, so nothing is scaled.
                    const QRect source = QRect(piece.source, piece.size).intersected(images[i].rect());
                    painter.drawImage(QRect(piece.at + source.topLeft() - piece.source, source.size()), images[i],
                                      source);
                }
                layer.opaque = piece.opaque;
                layers.push_back(layer);
            }
        }
        ASSERT_TRUE(RowCompositor::compose(composed, each.clip, layers)) << each.what;
        // Blending may round differently in the two engines, so a difference of one per channel is
        // allowed.
        EXPECT_LE(largestDifference(composed, painted), 1) << each.what;
        // Outside the clip, nothing moved.
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                if (!each.clip.contains(x, y)) {
                    // No tolerance here: pixels outside the clip must be untouched. When the clip
                    // is the whole frame there are none to check.
                    ASSERT_EQ(composed.pixel(x, y), start.pixel(x, y)) << each.what << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(RowCompositor, RefusesAFrameItCannotPaintAndLeavesAStrangeLayerOut) {
    // Its pixels are never set, which does not matter: both calls that are given this layer must
    // refuse the frame.
    const QImage strip(QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    RowCompositor::Layer layer;
    layer.image = &strip;
    layer.target = QRect(0, 0, 4, 4);

    QImage indexed(QSize(8, 8), QImage::Format_Indexed8);
    EXPECT_FALSE(RowCompositor::accepts(indexed));
    EXPECT_FALSE(RowCompositor::compose(indexed, indexed.rect(), {layer}));

    // A frame shared with another image would be copied by the first write: the frame is refused instead.
    QImage frame(QSize(8, 8), QImage::Format_RGB32);
    frame.fill(Qt::black);
    // Copying a QImage shares its pixels until one side writes, which is what makes the frame
    // unacceptable.
    const QImage other = frame;
    EXPECT_FALSE(RowCompositor::compose(frame, frame.rect(), {layer}));
    EXPECT_EQ(frame.pixel(0, 0), other.pixel(0, 0));

    // An image not premultiplied is left out; the rest is drawn.
    QImage alone(QSize(8, 8), QImage::Format_RGB32);
    alone.fill(Qt::black);
    // ARGB32 holds colours that are not multiplied by alpha, so blending them as if they were
    // would give wrong results.
    const QImage straight = QImage(QSize(4, 4), QImage::Format_ARGB32);
    RowCompositor::Layer odd;
    odd.image = &straight;
    odd.target = QRect(0, 0, 4, 4);
    RowCompositor::Layer fill;
    // Clear of the other layer's 4 by 4 corner, so that each layer's effect can be read from a
    // pixel of its own.
    fill.target = QRect(4, 4, 4, 4);
    fill.colour = qRgb(255, 0, 0);
    // Leaving a layer out is not a failure: the frame itself was accepted, so the result is true.
    EXPECT_TRUE(RowCompositor::compose(alone, alone.rect(), {odd, fill}));
    // Still the black it was filled with, so the layer in the wrong format drew nothing.
    EXPECT_EQ(alone.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(alone.pixel(5, 5), qRgb(255, 0, 0));
}
