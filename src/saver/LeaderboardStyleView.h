#pragma once

#include "saver/DrawnStyleView.h"
#include "saver/SaverAssets.h"

#include <QImage>
#include <QRectF>

namespace tarnwick {

// The leaderboard design: today's board of lines shipped on the left, the user's rank, the gap to the next
// place, today's tokens and the rate on the right, and Pemble cheering in the lower right corner. Painted whole
// with QPainter after an update that changed something; live events are not shown.
class LeaderboardStyleView : public DrawnStyleView {
    Q_OBJECT

public:
    // How many user-perceived characters of a name are shown.
    static constexpr int nameLength = 18;

    // Where the content lies in a view of that size, unflipped.
    struct Frame {
        qreal s = 1;
        QRectF content;
        qreal listWidth = 0; // L
        QRectF panel;        // the user's part
    };
    static Frame frame(QSizeF bounds);
    // Screen points per sprite pixel of the mascot: 2.2 × s rounded down to a multiple of one half.
    static qreal mascotScale(qreal s);

    // Reads the cheering sprite once from `assets`; without it the mascot is left out.
    explicit LeaderboardStyleView(QQuickItem *parent = nullptr, const SaverAssets &assets = SaverAssets());

    const QImage &pemble() const { return pemble_; }

    using DrawnStyleView::layout;
    std::vector<SaverMark> layout(const QDateTime &now) const override;

private:
    QImage pemble_;
};

} // namespace tarnwick
