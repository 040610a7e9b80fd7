/*
 * Chains two connections: the area's windowChanged makes watchWindow listen to the window the area
 * is now in, and that window's activeFocusItemChanged makes revealFocus scroll.
 */
#include "LanternFocusReveal.h"

#include "LanternFocus.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace tarnwick {

LanternFocusReveal::LanternFocusReveal(QObject *parent)
    : QObject(parent) {}

QQuickItem *LanternFocusReveal::flickable() const {
    return flickable_.data();
}

void LanternFocusReveal::setFlickable(QQuickItem *flickable) {
    if (flickable_ == flickable) {
        return;
    }
    // The old area's connection goes first, or its later window changes would still run
    // watchWindow.
    if (flickable_) {
        disconnect(windowChange_);
    }
    flickable_ = flickable;
    if (flickable_) {
        windowChange_ = connect(flickable_, &QQuickItem::windowChanged, this, [this] { watchWindow(); });
    }
    // windowChanged does not fire for a window the area is already in, so it is looked up here.
    watchWindow();
    emit flickableChanged();
}

void LanternFocusReveal::setMargin(double margin) {
    if (margin_ == margin) {
        return;
    }
    margin_ = margin;
    emit marginChanged();
}

void LanternFocusReveal::watchWindow() {
    QQuickWindow *window = flickable_ ? flickable_->window() : nullptr;
    if (window_ == window) {
        return;
    }
    disconnect(focusChange_);
    window_ = window;
    if (window_) {
        focusChange_ = connect(window_, &QQuickWindow::activeFocusItemChanged, this, [this] { revealFocus(); });
    }
}

bool LanternFocusReveal::revealFocus() {
    // The area or the window can be destroyed after connecting; the QPointer members then read
    // null.
    if (!flickable_ || !window_) {
        return false;
    }
    return LanternFocus().reveal(flickable_, window_->activeFocusItem(), margin_);
}

} // namespace tarnwick

#include "moc_LanternFocusReveal.cpp"
