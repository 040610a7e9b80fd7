#pragma once

// Finding and pressing what a real window of the app shows, as the tests that drive the whole app meet it.
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

namespace tarnwick::test {

// The first shown item named `name` at or below `item`.
inline QQuickItem *shownNamed(QQuickItem *item, const QString &name) {
    if (item == nullptr || !item->isVisible()) {
        return nullptr;
    }
    if (item->objectName() == name) {
        return item;
    }
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = shownNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

inline QQuickItem *shownNamed(QQuickItem *item, const char *name) {
    return shownNamed(item, QString::fromLatin1(name));
}

inline QQuickItem *shownNamed(QQuickWindow *window, const char *name) {
    return shownNamed(window->contentItem(), QString::fromLatin1(name));
}

inline void click(QQuickItem *item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Whether the window's focus is on `item` or inside it.
inline bool holdsFocus(QQuickItem *item) {
    if (item == nullptr) {
        return false;
    }
    for (QQuickItem *focused = item->window()->activeFocusItem(); focused != nullptr; focused = focused->parentItem()) {
        if (focused == item) {
            return true;
        }
    }
    return false;
}

} // namespace tarnwick::test
