#include "ui/kit/ViewWindow.h"

namespace tarnwick {

ViewWindow::~ViewWindow() {
    dropView();
}

void ViewWindow::setView(QQuickItem *view) {
    dropView();
    view_ = view;
    if (view == nullptr) {
        return;
    }
    view->setParent(this);
    view->setParentItem(contentItem());
    view->setSize(contentItem()->size());
    connect(contentItem(), &QQuickItem::widthChanged, view, [this, view] { view->setWidth(contentItem()->width()); });
    connect(contentItem(), &QQuickItem::heightChanged, view,
            [this, view] { view->setHeight(contentItem()->height()); });
}

void ViewWindow::dropView() {
    if (QQuickItem *view = view_.data()) {
        view_ = nullptr;
        // Off the root item first, with the window whole: every item lets go of the window, and a popup of the
        // view leaves the overlay, before anything of the view is destroyed.
        view->setParentItem(nullptr);
        delete view;
    }
}

} // namespace tarnwick

#include "moc_ViewWindow.cpp"
