#pragma once

#include "saver/SaverMarks.h"
#include "saver/SaverStyleView.h"

#include <QDateTime>
#include <QQuickPaintedItem>

#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

// The base of the designs that paint themselves whole with QPainter (the dashboard and the leaderboard): it keeps
// the last snapshot, rate and live flag, asks for a repaint only when an update changed one of them, and paints
// the background and the design's marks. No timer of its own.
class DrawnStyleView : public QQuickPaintedItem, public SaverStyleView {
    Q_OBJECT

public:
    explicit DrawnStyleView(QQuickItem *parent = nullptr);

    // Nothing happens when the snapshot (both none, or equal), the rate (exactly) and the live flag are as
    // stored; otherwise all three are stored and the whole view is marked for repaint.
    void updateSnapshot(const std::optional<ScreensaverSnapshot> &snapshot, double tokensPerMinute, bool live) override;
    void liveEvent(qint64, const QString &, const QString &) override {}
    QQuickItem *item() override { return this; }

    void paint(QPainter *painter) override;

    // The marks for the current size and state, at the wall-clock time `now`.
    virtual std::vector<SaverMark> layout(const QDateTime &now) const = 0;
    std::vector<SaverMark> layout() const { return layout(wallClock_()); }

    const std::optional<ScreensaverSnapshot> &snapshot() const { return snapshot_; }
    double rate() const { return rate_; }
    bool live() const { return live_; }
    // How often a repaint was asked for, and how often the view painted.
    int repaintRequests() const { return repaintRequests_; }
    int paints() const { return paints_; }
    // The clock of the reset countdown; the system's unless replaced.
    void setWallClock(std::function<QDateTime()> clock) { wallClock_ = std::move(clock); }

protected:
    void requestRepaint();
    // Counts a repaint that a part of the design asks of itself.
    void noteRepaintRequest() { ++repaintRequests_; }
    // Whether this view paints `mark` itself; a part drawn by an item of its own over the view is left out.
    virtual bool paintsMark(const SaverMark &) const { return true; }
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    std::optional<ScreensaverSnapshot> snapshot_;
    double rate_ = 0;
    bool live_ = false;
    int repaintRequests_ = 0;
    int paints_ = 0;
    std::function<QDateTime()> wallClock_ = [] { return QDateTime::currentDateTimeUtc(); };
};

} // namespace tarnwick
