#pragma once

#include "saver/SaverMarks.h"
#include "saver/ScreensaverSnapshot.h"

#include <QDateTime>
#include <QQuickPaintedItem>

#include <functional>
#include <optional>
#include <vector>

class QPropertyAnimation;

namespace tarnwick {

class TokenRainOverlayGhost;

// The token rain's numbers panel in its lower left corner: the wordmark, one large number with its caption and
// a legend of the rain's three colours. It shows one of four pages and moves to the next available one when the
// rain calls advance(), cross-fading over 0.9 s; the rain also dims it after long idle times through fade().
// Its rounded background hides the dim strips behind it; bright strips pass in front of it.
class TokenRainOverlay : public QQuickPaintedItem {
    Q_OBJECT

public:
    enum class Page { today, rate, session, week };
    static constexpr double crossFadeSeconds = 0.9;

    // `clock` is the rain's monotonic clock in seconds; both of the panel's times start at its reading now.
    explicit TokenRainOverlay(QQuickItem *parent, std::function<double()> clock);
    ~TokenRainOverlay() override;

    // A positive rate counts as activity (and brings a dimmed panel back over 0.6 s); the panel repaints only
    // when the snapshot, the rate or the live flag changed.
    void updateSnapshot(const std::optional<ScreensaverSnapshot> &snapshot, double tokensPerMinute, bool live);
    // The next available page, cross-fading; a page no longer available gives way to `today` at once.
    void advance();
    // Animates the panel's opacity to `alpha` over `seconds`.
    void fade(qreal alpha, double seconds);

    // The pages there is something to show for, in order.
    static std::vector<Page> available(const std::optional<ScreensaverSnapshot> &snapshot);
    // The marks of `page` in a panel of `size` at layout scale `unit`, the reset countdown read at `now`.
    static std::vector<SaverMark> layout(QSizeF size, qreal unit, Page page,
                                         const std::optional<ScreensaverSnapshot> &snapshot, double rate, bool live,
                                         const QDateTime &now);
    std::vector<SaverMark> layout() const;

    void paint(QPainter *painter) override;

    qreal unit() const { return unit_; }
    void setUnit(qreal unit);
    Page page() const { return page_; }
    double rate() const { return rate_; }
    bool live() const { return live_; }
    const std::optional<ScreensaverSnapshot> &snapshot() const { return snapshot_; }
    // Set and read by the rain's frame step and live events.
    double pageShownAt = 0;
    double lastActivity = 0;
    qreal brightness = 1;

    // For the tests: how often a repaint was asked for, the cross-fades begun, the running fade.
    int repaintRequests() const { return repaintRequests_; }
    int crossFades() const { return crossFades_; }
    QPropertyAnimation *fadeAnimation() const { return fade_; }
    QPropertyAnimation *crossFadeAnimation() const;
    void setWallClock(std::function<QDateTime()> clock) { wallClock_ = std::move(clock); }

private:
    void requestRepaint();

    std::function<double()> clock_;
    std::function<QDateTime()> wallClock_ = [] { return QDateTime::currentDateTimeUtc(); };
    qreal unit_ = 1;
    Page page_ = Page::today;
    std::optional<ScreensaverSnapshot> snapshot_;
    double rate_ = 0;
    bool live_ = false;
    int repaintRequests_ = 0;
    int crossFades_ = 0;
    QPropertyAnimation *fade_ = nullptr;
    TokenRainOverlayGhost *ghost_ = nullptr;
};

} // namespace tarnwick
