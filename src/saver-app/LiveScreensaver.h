#pragma once

#include "saver/ScreensaverStyle.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <random>

class QWindow;

namespace tarnwick {

class SaverStage;

// One design of the saver running live inside the app's own windows, on the built-in sample figures
// (SaverSample): the saver's stage at its fixed 1440 × 900, scaled to cover the item and centred, the overflow
// clipped by rounded corners of `cornerRadius`. It fires a sample live event every 2.5 to 4.5 s and animates at
// 15 frames a second, but only while it can be seen: the item and its ancestors visible, in a window that is
// shown, not minimised and exposed (re-checked when the window or the item's visibility changes and at every
// expose event). It takes no input: clicks and hovers reach what is behind it.
//
// The design is the one `style` names when the item is complete (a raw value; token rain for anything else);
// later changes are not followed: the gallery makes a new preview for each design. Qt Quick clips to rectangles
// only, so the corners outside the rounding are painted in `cornerColor` (the colour around the preview; nothing
// is painted while it is transparent).
class LiveScreensaver : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString style READ styleName WRITE setStyleName NOTIFY styleChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(QColor cornerColor READ cornerColor WRITE setCornerColor NOTIFY cornerColorChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)

public:
    static constexpr double frameInterval = 1.0 / 15.0;
    static constexpr int preRollFrames = 45;

    explicit LiveScreensaver(QQuickItem *parent = nullptr);
    ~LiveScreensaver() override;

    QString styleName() const { return style_.rawValue(); }
    void setStyleName(const QString &raw);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    QColor cornerColor() const { return cornerColor_; }
    void setCornerColor(const QColor &color);
    // The frame timer runs.
    bool animating() const { return timer_.isActive(); }

    SaverStage *stage() const { return stage_; }
    QQuickItem *scaler() const { return scaler_; }
    // Sample events fired so far; the next is row eventsFired() mod 8.
    qint64 eventsFired() const { return nextResponse_; }

    // One sample event and one frame step at `now` (the timer's work, for the tests to drive).
    void respond(const QDateTime &now);
    void step(const QDateTime &now);

    // Whether a window counts as exposed; QWindow::isExposed() unless replaced (tests cannot cover a window).
    static void setExposureProbe(std::function<bool(QWindow *)> probe);
    // Re-evaluates whether the preview may animate.
    void updateTimer();

    void componentComplete() override;

signals:
    void styleChanged();
    void cornerRadiusChanged();
    void cornerColorChanged();
    void animatingChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void layoutStage();
    void observe(QWindow *window);

    ScreensaverStyle style_ = ScreensaverStyle::standard();
    double cornerRadius_ = 0;
    QColor cornerColor_ = Qt::transparent;
    QQuickItem *scaler_ = nullptr;
    SaverStage *stage_ = nullptr;
    QQuickItem *corners_ = nullptr;
    QTimer timer_;
    qint64 nextResponse_ = 0;
    QDateTime nextResponseAt_;
    QPointer<QWindow> observedWindow_;
    std::mt19937 random_;
};

} // namespace tarnwick
