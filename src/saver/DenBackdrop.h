#pragma once

#include "saver/DenSprites.h"

#include <QImage>
#include <QSizeF>

#include <optional>

namespace tarnwick {

// The still picture behind the den: the background, the glow around the den's sign while it is lit, the sea fan
// behind the pile, the den itself (lit or unlit) and the sand line with its stipple and pebbles. Painted once
// per view size, backing scale and sign state; all motion lives above it.
class DenBackdrop {
public:
    DenBackdrop() = delete;

    // The picture for a view of `bounds` points: a premultiplied ARGB image of ceil(width × backing) by
    // ceil(height × backing) pixels with that device pixel ratio. k is points per scene unit (width / 900),
    // `floor` the scene y of the den sprite's lower edge. None when no image of that size can be made.
    static std::optional<QImage> paint(const DenSprites &sprites, QSizeF bounds, bool signOn, double k, double floor,
                                       double backing);

    // The sign's rectangle in scene units before it is moved up by the floor, and the glow's passes
    // (grow, alpha) in painting order.
    static constexpr double signX = 371, signY = 163, signW = 151, signH = 46;
    struct GlowPass {
        double grow;
        double alpha;
    };
    static constexpr GlowPass glow[3] = {{16, 0.035}, {9, 0.05}, {3, 0.07}};
    static constexpr int sandColumns = 573;
};

} // namespace tarnwick
