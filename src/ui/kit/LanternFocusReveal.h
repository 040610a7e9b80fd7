#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// Keeps the control that holds the keyboard focus in view inside a scrolling area: whenever the window's focus
// moves onto an item inside `flickable`'s content, by Tab or otherwise, the area scrolls the least that shows
// it. Declare it inside the area.
//
//     Flickable { id: scroller; LanternFocusReveal { flickable: scroller } ... }
class LanternFocusReveal : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
    Q_PROPERTY(double margin READ margin WRITE setMargin NOTIFY marginChanged)
public:
    explicit LanternFocusReveal(QObject *parent = nullptr);

    QQuickItem *flickable() const;
    void setFlickable(QQuickItem *flickable);
    double margin() const { return margin_; }
    void setMargin(double margin);

    // Scrolls to the window's focused item now, when it is inside the area.
    Q_INVOKABLE bool revealFocus();

signals:
    void flickableChanged();
    void marginChanged();

private:
    void watchWindow();

    QPointer<QQuickItem> flickable_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection windowChange_;
    QMetaObject::Connection focusChange_;
    double margin_ = 8;
};

} // namespace tarnwick
