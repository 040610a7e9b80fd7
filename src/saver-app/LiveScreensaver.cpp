/*
 * Drives a SaverStage on sample figures from a frame timer. componentComplete calls build, which
 * makes the stage, its scaler and the corner mask, fires the first events and runs the pre-roll.
 * From then on each timeout calls step, which fires an event when one is due, renews the snapshot
 * when the minute has changed, and ticks the stage. Window, exposure and visibility changes lead
 * to updateTimer, which alone starts and stops the timer. A null stage_ means build has not run:
 * the style can still change and the timer cannot start.
 */
#include "saver-app/LiveScreensaver.h"

#include "saver/SaverPalette.h"
#include "saver/SaverSample.h"
#include "saver/SaverStage.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QQuickWindow>

#include <algorithm>
#include <utility>

namespace tarnwick {

namespace {

constexpr double stageWidth = 1440;
constexpr double stageHeight = 900;

// One probe shared by all previews in the process; while it is empty, updateTimer asks the window
// itself.
std::function<bool(QWindow *)> &exposureProbe() {
    static std::function<bool(QWindow *)> probe;
    return probe;
}

// The four corners outside the rounding, in the colour around the preview.
class CornerMask : public QQuickPaintedItem {
public:
    explicit CornerMask(QQuickItem *parent)
        : QQuickPaintedItem(parent) {}

    void set(double radius, const QColor &color) {
        radius_ = radius;
        color_ = color;
        // With no radius or a fully transparent colour there is nothing to paint, so the item is
        // hidden.
        setVisible(radius_ > 0 && color_.alpha() > 0);
        update();
    }

    void paint(QPainter *painter) override {
        QPainterPath outside;
        outside.addRect(boundingRect());
        QPainterPath rounded;
        rounded.addRoundedRect(boundingRect(), radius_, radius_);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(outside.subtracted(rounded), color_);
    }

private:
    double radius_ = 0;
    QColor color_ = Qt::transparent;
};

} // namespace

LiveScreensaver::LiveScreensaver(QQuickItem *parent)
    : QQuickItem(parent)
    , random_(std::random_device{}()) {
    setFlag(ItemHasContents, false);
    setClip(true);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setAcceptTouchEvents(false);
    // The cast cuts 66.67 ms to 66, while step still advances the stage by the full 1/15 s for
    // each timeout.
    timer_.setInterval(int(frameInterval * 1000));
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { step(QDateTime::currentDateTimeUtc()); });
    connect(this, &QQuickItem::visibleChanged, this, &LiveScreensaver::updateTimer);
}

LiveScreensaver::~LiveScreensaver() {
    observe(nullptr);
}

void LiveScreensaver::setStyleName(const QString &raw) {
    const ScreensaverStyle style = ScreensaverStyle::fromRawValue(raw).value_or(ScreensaverStyle::standard());
    if (stage_ != nullptr || style == style_) {
        return;
    }
    style_ = style;
    emit styleChanged();
}

void LiveScreensaver::setCornerRadius(double radius) {
    // qFuzzyCompare is relative and does not work against 0, which is the starting radius; adding
    // 1 to both sides avoids that.
    if (qFuzzyCompare(radius + 1, cornerRadius_ + 1)) {
        return;
    }
    cornerRadius_ = radius;
    if (corners_ != nullptr) {
        static_cast<CornerMask *>(corners_)->set(cornerRadius_, cornerColor_);
    }
    emit cornerRadiusChanged();
}

void LiveScreensaver::setCornerColor(const QColor &color) {
    if (color == cornerColor_) {
        return;
    }
    cornerColor_ = color;
    if (corners_ != nullptr) {
        static_cast<CornerMask *>(corners_)->set(cornerRadius_, cornerColor_);
    }
    emit cornerColorChanged();
}

void LiveScreensaver::componentComplete() {
    QQuickItem::componentComplete();
    build();
}

void LiveScreensaver::build() {
    if (stage_ != nullptr) {
        return;
    }
    scaler_ = new QQuickItem(this);
    scaler_->setTransformOrigin(QQuickItem::TopLeft);
    stage_ = new SaverStage(scaler_);
    stage_->setSize(QSizeF(stageWidth, stageHeight));
    stage_->setFillColor(SaverPalette::background);
    auto *corners = new CornerMask(this);
    // Keeps the mask above the scaled stage, whose corners it has to cover.
    corners->setZ(1);
    corners_ = corners;
    corners->set(cornerRadius_, cornerColor_);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    nextResponseAt_ = now;
    stage_->showSnapshot(SaverSample::snapshot(style_, now));
    stage_->update();
    stage_->showRate(SaverSample::tokensPerMinute, true);
    // These events come before the pre-roll so that its frames already have them to work on. Each
    // call also sets nextResponseAt_ again, so only the last pause counts.
    for (int i = 0; i < 3; ++i) {
        respond(QDateTime::currentDateTimeUtc());
    }
    // Three seconds of motion at once, so the preview starts in the middle of things, not from an empty scene.
    for (int i = 0; i < preRollFrames; ++i) {
        stage_->tick(frameInterval, false);
    }
    layoutStage();
    updateTimer();
}

void LiveScreensaver::respond(const QDateTime &now) {
    // The rows are used in turn and start over after the last one, because nextResponse_ itself
    // only grows.
    const SaverSample::Event &event = SaverSample::events[size_t(nextResponse_ % qint64(SaverSample::events.size()))];
    ++nextResponse_;
    if (stage_ != nullptr) {
        stage_->liveEvent(event.tokens, QString::fromLatin1(event.source), QString::fromLatin1(event.kind));
    }
    std::uniform_int_distribution<int> pause(2500, 4500);
    // Counted from `now` and not from the time the event was due, so a preview that was stopped
    // for a minute fires one event on resuming, not a burst to catch up.
    nextResponseAt_ = now.addMSecs(pause(random_));
}

void LiveScreensaver::step(const QDateTime &now) {
    if (stage_ == nullptr) {
        return;
    }
    if (now >= nextResponseAt_) {
        respond(now);
    }
    // The snapshot is rebuilt only when the minute differs from the one the stage was laid out
    // for; the other frames just tick.
    if (SaverStage::minute(now) != stage_->laidOutMinute()) {
        stage_->showSnapshot(SaverSample::snapshot(style_, now));
        stage_->update();
        stage_->relayout();
    }
    stage_->tick(frameInterval, true);
}

void LiveScreensaver::layoutStage() {
    const double w = width();
    const double h = height();
    if (scaler_ == nullptr || w <= 0 || h <= 0) {
        return;
    }
    // The larger ratio makes the stage cover the item. At 720 × 400 the ratios are 0.5 and 0.444,
    // so s is 0.5, the scaler measures 1440 × 800 in stage units, and the stage sits at y = -50,
    // losing 50 units at the top and at the bottom.
    const double s = std::max(w / stageWidth, h / stageHeight);
    scaler_->setPosition(QPointF(0, 0));
    scaler_->setSize(QSizeF(w / s, h / s));
    scaler_->setScale(s);
    stage_->setPosition(QPointF((w / s - stageWidth) / 2, (h / s - stageHeight) / 2));
    corners_->setSize(QSizeF(w, h));
}

void LiveScreensaver::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    layoutStage();
}

void LiveScreensaver::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // value.window is null when the item leaves its scene, which detaches it from the old
        // window.
        observe(value.window);
        updateTimer();
    } else if (change == ItemVisibleHasChanged) {
        updateTimer();
    }
}

void LiveScreensaver::observe(QWindow *window) {
    if (observedWindow_ == window) {
        return;
    }
    // observedWindow_ is a QPointer and turns null when the window is destroyed, so a window that
    // is gone is not touched here.
    if (observedWindow_ != nullptr) {
        observedWindow_->removeEventFilter(this);
        disconnect(observedWindow_, nullptr, this, nullptr);
    }
    observedWindow_ = window;
    if (window != nullptr) {
        window->installEventFilter(this);
        connect(window, &QWindow::visibilityChanged, this, &LiveScreensaver::updateTimer);
    }
}

bool LiveScreensaver::eventFilter(QObject *watched, QEvent *event) {
    if (watched == observedWindow_ && event->type() == QEvent::Expose) {
        // The window's exposure is already updated when its expose event is delivered; look after it is handled.
        QMetaObject::invokeMethod(this, &LiveScreensaver::updateTimer, Qt::QueuedConnection);
    }
    // The event is only watched, and goes on to the window as usual.
    return QQuickItem::eventFilter(watched, event);
}

void LiveScreensaver::setExposureProbe(std::function<bool(QWindow *)> probe) {
    exposureProbe() = std::move(probe);
}

void LiveScreensaver::updateTimer() {
    QWindow *shown = window();
    const bool exposed = shown != nullptr && (exposureProbe() ? exposureProbe()(shown) : shown->isExposed());
    const bool canAnimate = stage_ != nullptr && shown != nullptr && shown->isVisible() &&
                            shown->visibility() != QWindow::Minimized && exposed && isVisible();
    // The timer's own state is the record of whether the preview animates, so repeated calls
    // change nothing and the signal is emitted only on a real switch.
    if (canAnimate == timer_.isActive()) {
        return;
    }
    if (canAnimate) {
        timer_.start();
    } else {
        timer_.stop();
    }
    emit animatingChanged();
}

} // namespace tarnwick

#include "moc_LiveScreensaver.cpp"
