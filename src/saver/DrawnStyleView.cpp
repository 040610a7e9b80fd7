#include "saver/DrawnStyleView.h"

#include "saver/SaverPalette.h"

#include <QPainter>

namespace tarnwick {

DrawnStyleView::DrawnStyleView(QQuickItem *parent)
    : QQuickPaintedItem(parent) {
    setOpaquePainting(true);
    setFillColor(SaverPalette::background);
    setAntialiasing(true);
}

void DrawnStyleView::updateSnapshot(const std::optional<ScreensaverSnapshot> &snapshot, double tokensPerMinute,
                                    bool live) {
    if (snapshot == snapshot_ && tokensPerMinute == rate_ && live == live_) {
        return;
    }
    snapshot_ = snapshot;
    rate_ = tokensPerMinute;
    live_ = live;
    requestRepaint();
}

void DrawnStyleView::requestRepaint() {
    ++repaintRequests_;
    update();
}

void DrawnStyleView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        update();
    }
}

void DrawnStyleView::paint(QPainter *painter) {
    ++paints_;
    painter->fillRect(QRectF(0, 0, width(), height()), SaverPalette::background);
    std::vector<SaverMark> marks = layout();
    std::erase_if(marks, [this](const SaverMark &mark) { return !paintsMark(mark); });
    SaverMarks::paint(*painter, marks, height());
}

} // namespace tarnwick

#include "moc_DrawnStyleView.cpp"
