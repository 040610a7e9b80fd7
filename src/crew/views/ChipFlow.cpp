/*
 * Wraps chips into rows in one greedy pass; the measured size and the final rectangles both come
 * from that pass, so they agree when given the same width.
 */
#include "crew/views/ChipFlow.h"

#include <algorithm>

namespace tarnwick {

QList<ChipFlow::Row> ChipFlow::rows(const QList<QSizeF> &sizes, double spacing, std::optional<double> maxWidth) {
    // Starting with one empty row keeps the result non-empty, so size() can take the last row even
    // without chips and gets height 0.
    QList<Row> result{Row{}};
    for (int i = 0; i < sizes.size(); ++i) {
        const QSizeF chip = sizes.at(i);
        Row &last = result.last();
        const double widened = last.indices.isEmpty() ? chip.width() : last.width + spacing + chip.width();
        // With widths 40, 40, 40, spacing 10 and a maximum of 100, the row grows to 40, then 90;
        // the third chip would make it 140 and opens a new row.
        if (!last.indices.isEmpty() && maxWidth && widened > *maxWidth) {
            result.append(Row{{i}, last.y + last.height + spacing, chip.width(), chip.height()});
        } else {
            last.indices.append(i);
            last.width = widened;
            last.height = std::max(last.height, chip.height());
        }
    }
    return result;
}

QSizeF ChipFlow::size(const QList<QSizeF> &sizes, double spacing, std::optional<double> proposedWidth) {
    const QList<Row> laid = rows(sizes, spacing, proposedWidth);
    const Row &last = laid.last();
    const double height = last.y + last.height;
    if (proposedWidth) {
        return {*proposedWidth, height};
    }
    double widest = 0;
    for (const Row &row : laid) {
        widest = std::max(widest, row.width);
    }
    return {widest, height};
}

QList<QRectF> ChipFlow::placements(const QList<QSizeF> &sizes, double spacing, const QRectF &bounds) {
    // Sized up front so that each rectangle is stored at its chip's own index.
    QList<QRectF> result(sizes.size());
    for (const Row &row : rows(sizes, spacing, bounds.width())) {
        double x = bounds.left();
        for (const int index : row.indices) {
            result[index] = QRectF(QPointF(x, bounds.top() + row.y), sizes.at(index));
            x += sizes.at(index).width() + spacing;
        }
    }
    return result;
}

} // namespace tarnwick
