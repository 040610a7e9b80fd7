#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace tarnwick {

// A window that holds one view made from QML and destroys it first, while the window still stands.
//
// A view parented to a plain QQuickWindow as a QObject is destroyed only by ~QObject, after ~QQuickWindow has
// already taken down the root item, the popup overlay and the delivery agent. Its items are then unparented
// against a window half gone: a page kept hidden (a settings tab shown once) turns visible as its parent goes,
// its controls and popups react, and they reach into what the window no longer has. Here the view is taken
// off the root item and deleted before any of that, the way a page is dropped while the window lives.
class ViewWindow : public QQuickWindow {
    Q_OBJECT

public:
    using QQuickWindow::QQuickWindow;
    ~ViewWindow() override;

    // Shows `view` filling the window; the window owns it from now on.
    void setView(QQuickItem *view);
    QQuickItem *view() const { return view_.data(); }

    // Destroys the view now, the window staying; the next setView shows a new one.
    void dropView();

private:
    QPointer<QQuickItem> view_;
};

} // namespace tarnwick
