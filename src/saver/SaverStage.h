#pragma once

#include "saver/DenView.h"
#include "saver/SaverAssets.h"
#include "saver/SaverMarks.h"
#include "saver/SaverStyleView.h"
#include "saver/ScreensaverSnapshot.h"
#include "saver/ScreensaverStyle.h"

#include <QDateTime>
#include <QQuickPaintedItem>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwick {

// The item every design of the saver stands on. It always owns the den; for the other three designs it makes
// one design view as a child that covers the den. While the den is the design the stage paints the frame around
// it (wordmark, today's count, plan, session bar, seven days and the age line), an empty state without a
// snapshot, and a compact frame as a picker thumbnail. Once a minute (when its owner lays it out again) the
// content shifts by a few points against burn-in.
//
// The frame is laid out as marks in unflipped coordinates (origin at the lower left, y up), like the drawn
// designs, so that the tests read the geometry and paint() only draws it.
class SaverStage : public QQuickPaintedItem {
    Q_OBJECT

public:
    // A snapshot whose figures are older than this (in seconds) is stale; exactly this old is still fresh.
    static constexpr double staleAfter = 2700;

    struct Layout {
        qreal unit = 1;
        qreal statsLeft = 0;
        qreal statsTop = 0;
        QRectF den; // unflipped
        bool compact = false;
    };

    explicit SaverStage(QQuickItem *parent = nullptr, const SaverAssets &assets = SaverAssets());
    ~SaverStage() override;

    // Recomputes the layout for the current size, design and minute; nothing happens at an empty size.
    void relayout();
    // Stores the snapshot and switches to the design it names (token rain when it names none); without one, to
    // the den's frame and its empty state.
    void showSnapshot(const std::optional<ScreensaverSnapshot> &snapshot);
    // The token rate in tokens a minute and whether live events are arriving.
    void showRate(double tokensPerMinute, bool live);
    // One live agent event.
    void liveEvent(qint64 tokens, const QString &source, const QString &kind);
    // One frame step of `dt` seconds; `glide` animates the den's layer moves.
    void tick(double dt, bool glide);

    // True while the den or the token rain is on screen, the designs that move all the time.
    bool movesConstantly() const;
    ScreensaverStyle style() const { return style_; }
    qint64 laidOutMinute() const { return laidOutMinute_; }
    bool compact() const { return compact_; }
    void setCompact(bool compact) { compact_ = compact; }
    const Layout &currentLayout() const { return layout_; }
    const std::optional<ScreensaverSnapshot> &snapshot() const { return snapshot_; }

    DenView *den() const { return den_; }
    // The design view, none while the den is the design.
    SaverStyleView *styleView() const { return altView_.get(); }

    // The whole minutes from 2001-01-01 00:00:00 UTC to `date`, truncated toward zero.
    static qint64 minute(const QDateTime &date);
    // "resets in 2h 13m", "resets in 1m"; none with no reset date or one not later than `now`.
    static std::optional<QString> resetText(const std::optional<QDateTime> &resetsAt, const QDateTime &now);
    // The footer: "updated 3h ago", with "offline  ·  " before it, or "  ·  is Tarnwick running?" after it when
    // stale (the stale note wins over the offline prefix).
    static QString footerText(double ageSeconds, bool offline);
    // The den's caption for a rate and live flag, with or without a snapshot.
    static QString caption(double tokensPerMinute, bool live, bool hasSnapshot);

    // The frame's marks at `now` (none while a design view is shown: it paints itself).
    std::vector<SaverMark> marks(const QDateTime &now) const;
    std::vector<SaverMark> marks() const { return marks(wallClock_()); }

    void paint(QPainter *painter) override;

    // The wall clock for the layout's minute and the ages; the system's unless replaced.
    void setWallClock(std::function<QDateTime()> clock) { wallClock_ = std::move(clock); }
    // How many times the stage was marked for repaint.
    int repaintRequests() const { return repaintRequests_; }

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    struct ItemDeleter {
        void operator()(SaverStyleView *view) const;
    };

    void requestRepaint();
    void placeDen(const QRectF &unflipped);
    void frameMarks(SaverMarks &marks, const QDateTime &now) const;
    void compactMarks(SaverMarks &marks, const QDateTime &now) const;

    SaverAssets assets_;
    DenView *den_ = nullptr;
    ScreensaverStyle style_ = ScreensaverStyle::den;
    std::unique_ptr<SaverStyleView, ItemDeleter> altView_;
    std::optional<ScreensaverSnapshot> snapshot_;
    qint64 laidOutMinute_ = -1;
    Layout layout_;
    bool compact_ = false;
    int repaintRequests_ = 0;
    std::function<QDateTime()> wallClock_ = [] { return QDateTime::currentDateTimeUtc(); };
};

} // namespace tarnwick
