#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <string>

namespace tarnwick::test {

// Where a picture of a window differs from a reference picture of it outside `allowed` (scene rectangles where
// something may change, a live preview's): how many pixels, and their bounding box (in pixels). A count of -1
// says the pictures differ in size.
struct StrayPixels {
    int count = 0;
    QRect box;

    std::string describe() const {
        if (count < 0) {
            return "the pictures differ in size";
        }
        return std::to_string(count) + " pixels differ outside, in " + std::to_string(box.x()) + "," +
               std::to_string(box.y()) + " " + std::to_string(box.width()) + "x" + std::to_string(box.height());
    }
};

// `scale` is the pictures' device pixel ratio: a pixel at (x, y) stands at (x, y) / scale in the scene.
inline StrayPixels strayPixels(const QImage &reference, const QImage &next, const QList<QRectF> &allowed,
                               qreal scale) {
    StrayPixels strays;
    const QImage a = reference.convertToFormat(QImage::Format_ARGB32);
    const QImage b = next.convertToFormat(QImage::Format_ARGB32);
    if (a.size() != b.size()) {
        strays.count = -1;
        return strays;
    }
    for (int y = 0; y < a.height(); ++y) {
        const auto *lineA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lineB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (lineA[x] == lineB[x]) {
                continue;
            }
            const QPointF at(x / scale, y / scale);
            if (std::any_of(allowed.begin(), allowed.end(), [&](const QRectF &rect) { return rect.contains(at); })) {
                continue;
            }
            ++strays.count;
            strays.box |= QRect(x, y, 1, 1);
        }
    }
    return strays;
}

} // namespace tarnwick::test
