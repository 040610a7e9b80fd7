#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <vector>

namespace tarnwick {

// Paints a frame made of rectangles, fills and images into a 32-bit image one row at a time, every layer that
// crosses a row applied to it before the next row. Painting the layers one after the other over a whole screen
// comes back to every row once a layer, when the screen has long left the processor's caches; here a blend finds
// its row just written, and the opaque layers at the bottom (a background and what is drawn over it whole) are
// copied each into its own part of the row, every pixel written once.
class RowCompositor {
public:
    struct Layer {
        // An image in Format_ARGB32_Premultiplied; none for a fill of `colour`.
        const QImage *image = nullptr;
        // Where it is drawn, in the destination's pixels.
        QRect target;
        // The image's pixel drawn at the target's top left corner.
        QPoint source;
        // A premultiplied colour, for a fill.
        QRgb colour = 0;
        // Every pixel of the image (or the fill) is opaque: it is copied over what lies below, not blended.
        bool opaque = false;
    };

    // Whether `image` is one compose() can paint into.
    static bool accepts(const QImage &image);
    // Paints `layers`, in order, source over, into the part of `image` within `clip`; what no layer covers keeps
    // its pixels. A layer whose image is not premultiplied 32-bit, or whose source lies outside its image, is
    // left out. False, painting nothing, when `image` is not one it accepts.
    static bool compose(QImage &image, const QRect &clip, const std::vector<Layer> &layers);
};

} // namespace tarnwick
