#pragma once

#include "saver/DrawnStyleView.h"

#include <QDateTime>
#include <QRectF>

#include <array>
#include <vector>

namespace tarnwick {

// The dashboard design: the menu bar's figures full screen as five dark cards (today's tokens, the session ring,
// today by tool, the last seven days, the live feed), painted whole with QPainter whenever an update or a live
// event brought something new.
class DashboardStyleView : public DrawnStyleView {
    Q_OBJECT

public:
    // One live response of the feed.
    struct FeedRecord {
        QDateTime at; // arrival, not shown
        qint64 tokens = 0;
        QString source;
    };
    static constexpr std::size_t feedLimit = 7;
    // The cards' colour, #262019.
    static constexpr QColor cardColor{38, 32, 25};

    // Where the frame and the cards lie in a view of that size, unflipped.
    struct Frame {
        qreal s = 1;
        QRectF content;
        QRectF area;                 // the content less the heading's band
        std::array<QRectF, 5> cards; // A (tokens today), B (session), C (by tool), D (last 7 days), E (live)
    };
    static Frame frame(QSizeF bounds);

    explicit DashboardStyleView(QQuickItem *parent = nullptr);

    // Puts the response at the front of the feed, keeps the seven newest and repaints; the kind is not shown.
    void liveEvent(qint64 tokens, const QString &source, const QString &kind) override;
    const std::vector<FeedRecord> &feed() const { return feed_; }

    // The marks of card E, the live feed, for a card at `card` and scale `s`.
    static std::vector<SaverMark> feedLayout(const QRectF &card, qreal s, const std::vector<FeedRecord> &feed,
                                             bool live);

    using DrawnStyleView::layout;
    std::vector<SaverMark> layout(const QDateTime &now) const override;

    void updateSnapshot(const std::optional<ScreensaverSnapshot> &snapshot, double tokensPerMinute, bool live) override;
    // The item over card E that paints the feed, so that a live event repaints that card alone.
    QQuickPaintedItem *feedPart() const;
    // How often the feed's item painted.
    int feedPaints() const;

protected:
    bool paintsMark(const SaverMark &mark) const override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void placeFeedPart();

    std::vector<FeedRecord> feed_;
    class FeedPart;
    FeedPart *feedPart_ = nullptr; // a child item, owned by this one
};

} // namespace tarnwick
