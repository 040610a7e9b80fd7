#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QSize>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

class QScreen;

namespace tarnwick {

class DebugLog;

// The popover's window: a frameless, always-on-top tool window holding one QML item, sized to what the item
// asks for and placed beside the point where the tray item was activated, on the screen that holds that point
// (on Wayland wherever the compositor puts it). It hides on Escape, and says when it lost the focus and when it
// was hidden; what that means for the popover is the controller's. Main thread only.
class PopoverWindow : public QObject {
    Q_OBJECT

public:
    // `owner` goes to the content's `controller` property when it declares one; the log takes the failures.
    PopoverWindow(QObject *owner, DebugLog &log);
    ~PopoverWindow() override;

    QQuickWindow *window() const { return window_.get(); }
    QQuickItem *content() const { return content_; }
    bool shown() const { return window_->isVisible(); }

    // Builds the item of `url` in place of the current content, with those of `properties` it declares; none
    // (and no content) on failure.
    QQuickItem *build(QQmlEngine &engine, const QUrl &url, const QVariantMap &properties);
    // Where the tray item was last activated (global coordinates).
    void setActivationPoint(QPoint point) { activationPoint_ = point; }
    // Fits the window to its content for the screen it opens on, places it, shows it.
    void show();
    void hide();

    // Where a popover of `size` goes for an activation at `point` on a screen whose usable area is `screen`:
    // centred under the point, or above it when it does not fit below; always kept inside the screen (its top
    // left corner when the popover is larger than the screen).
    static QPoint placement(QPoint point, QSize size, QRect screen);
    // The popover's size for content that asks for `content`: whole pixels, at least 1 by 1, and never larger
    // than `screen` (the usable area of the screen that holds it; an invalid one sets no bound).
    static QSize fittedSize(QSizeF content, QRect screen);
    static constexpr int gap = 6;

signals:
    // The window lost the focus while shown (it is still shown).
    void focusLost();
    void hidden();

private:
    void drop();
    void fit();
    void place();
    // The screen the popover opens on: the one under the last activation point, else the primary screen.
    QScreen *screen() const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QObject *owner_;
    DebugLog &log_;
    std::unique_ptr<QQuickWindow> window_;
    QPointer<QQuickItem> content_;
    std::optional<QPoint> activationPoint_;
};

} // namespace tarnwick
