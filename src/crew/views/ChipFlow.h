#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace tarnwick {

// A flow of chips: left to right, a new row when the next chip would make the row wider than the width given.
// The first chip of a row never wraps, even when it is wider than the width (it overhangs); a row exactly as
// wide as the width still fits. Chips of a row share its top edge.
class ChipFlow {
public:
    struct Row {
        QList<int> indices;
        double y = 0;
        double width = 0;
        double height = 0;
        bool operator==(const Row &) const = default;
    };

    // The rows for the chips' ideal sizes within `maxWidth` (unbounded when absent).
    static QList<Row> rows(const QList<QSizeF> &sizes, double spacing, std::optional<double> maxWidth);
    // The size the flow needs for a proposed width: that width when there is one, else the widest row.
    static QSizeF size(const QList<QSizeF> &sizes, double spacing, std::optional<double> proposedWidth);
    // Each chip's rectangle (its ideal size) in `bounds`.
    static QList<QRectF> placements(const QList<QSizeF> &sizes, double spacing, const QRectF &bounds);
};

} // namespace tarnwick
