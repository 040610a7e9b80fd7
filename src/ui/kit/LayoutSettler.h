#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// Lays out again every Qt Quick layout below an item. Qt Quick Layouts of Qt 6.4 stop after two nested
// passes when a wrapped text changes its height once its width is known (a height-for-width chain), and then
// keep the rows at their old sizes until something else moves them; asking each layout for a new pass once
// the changes of a turn are in settles them.
class LayoutSettler : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit LayoutSettler(QObject *parent = nullptr)
        : QObject(parent) {}

    // Schedules a layout pass for `root` and each layout item below it; the number of layouts asked.
    Q_INVOKABLE int settle(QQuickItem *root);
};

} // namespace tarnwick
